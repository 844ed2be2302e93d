#pragma once

#include "platform/ServerChannel.h"
#include "toolkit/u_ModalRunner.h"
#include "toolkit/u_RegisterDecl.h"

#include <memory>

// The capital budget proposal registers: the proposals and, under the current one, the budgets
// of project versions attached to it. The city's proposals and the sectoral departments' differ
// only in what a Variant names.
namespace budget {

struct CapitalVariant {
    QString name; // Capital, CapitalOO
    QString projectName; // CapitalProject, CapitalOOProject
    QString rightWord; // Capital, Capital_OO: Role_<word>_New, ..., Role_<word>_Project
    QString caption;
    QString dialogCaption;
    QString menuAction;
    // The language keys of its four questions.
    QString deleteQuestion;
    QString renewQuestion;
    QString unlockQuestion;
    QString releaseQuestion;
    QString projectStore; // CAPITAL, CAPITAL_OO
    QString link; // the budget's link to its proposal: ID_CALC, ID_OO_CALC
    QString proposalLog; // the log names' stems: Capital, CapitalOO; Project, ProjectOO
    QString projectLog;
    bool department = false;
    TRegisterProxyFactory proposals;
    TRegisterProxyFactory projects;
    registers::RecordClass record;
    // The proposal's fields as its record takes them.
    std::vector<registers::Field> fields;
    // unlockProject and removeProject of the attached budgets' module: the answer's position.
    std::function<qint64(platform::ServerChannel&, qint64 id, const QString& store, bool unlock)> budgetWrite;
    std::function<void(QWidget* owner)> window;
};

// The proposal card's fields: the year is the new record's (next year) and stays; the
// notification date counts while a notification is to be sent; a department's proposal shows
// its department, which the filter chose. The picker returns the id, name, year and closing date.
template <class Rec> std::vector<registers::Field> proposalFields()
{
    using registers::Field;
    using registers::field;
    Field year = field<Rec>(Field::Kind::ReadOnly, u"CALC_YEAR"_s, u"Pro rok"_s, &Rec::BudgetYear);
    Field name = field<Rec>(Field::Kind::Text, u"NAME"_s, u"Název"_s, &Rec::Name).mandatory();
    Field description = field<Rec>(Field::Kind::Memo, u"DESCRIPTION"_s, u"Popis"_s, &Rec::Description);
    description.picked = false;
    Field deadline
        = field<Rec>(Field::Kind::Date, u"CALC_DEADLINE"_s, u"Datum uzavření"_s, &Rec::DeadLineDate)
              .mandatory();
    Field notify = field<Rec>(Field::Kind::Check, u"NOTIF"_s, u"Zaslat notifikaci"_s, &Rec::Notification);
    notify.picked = false;
    Field notified
        = field<Rec>(Field::Kind::Date, u"NOTIF_DATE"_s, u"Datum notifikace"_s, &Rec::NotificationDate);
    notified.picked = false;
    notified.enabled = [](const registers::Values& value) { return value(u"NOTIF"_s).toString() == u"A"_s; };
    std::vector<Field> fields { year, name, description, deadline, notify, notified };
    if constexpr (requires { &Rec::IdSubjOO; }) {
        Field department
            = field<Rec>(Field::Kind::Lookup, u"ID_SUBJ_OO"_s, u"Odvětvový odbor"_s, &Rec::IdSubjOO);
        department.required = true;
        department.lookupTable = u"mdOrganizationOOAuth"_s;
        department.lookupText = u"BUSSINESS_NAME"_s;
        department.enabled = [](const registers::Values&) { return false; };
        department.picked = false;
        fields.push_back(department);
    }
    return fields;
}

// Both lists of a variant, made once.
struct CapitalRegisters {
    registers::Declaration proposals;
    registers::Declaration projects;
};
CapitalRegisters capitalRegisters(const CapitalVariant& variant);
// The names of the city's variant or the department's.
CapitalVariant capitalVariant(bool department);

// A variant's registers over its modules, record and window.
template <class Proposals, class Projects, class Window, class Rec>
CapitalRegisters capitalRegistersOf(bool department, qint64 Rec::*id)
{
    CapitalVariant v = capitalVariant(department);
    v.proposals = registerProxy<Proposals>();
    v.projects = registerProxy<Projects>();
    v.record = registers::recordClass<Rec>(id);
    v.fields = proposalFields<Rec>();
    v.budgetWrite = [](platform::ServerChannel& channel, qint64 budget, const QString& store, bool unlock) {
        Projects proxy(channel);
        const auto answer
            = unlock ? proxy.unlockProject(budget, store, true) : proxy.removeProject(budget, store, true);
        return answer ? answer->Position : qint64(0);
    };
    v.window = [](QWidget* owner) {
        Window window(owner, false);
        registers::execModal(window);
    };
    return capitalRegisters(v);
}

// The city's proposals.
const registers::Declaration& capitalProposals();
const registers::Declaration& capitalProjects();
// The sectoral departments' proposals.
const registers::Declaration& capitalOOProposals();
const registers::Declaration& capitalOOProjects();

} // namespace budget
