// The project team tab and the team-member picker on a scripted channel.
#include "app/SessionFakes.h"
#include "planning/u_frmProjectTeam.h"
#include "planning/u_frmTeamSheets.h"
#include "platform/DataSet.h"
#include "platform/MessageBoxes.h"
#include "server/u_globalRecord.h"
#include "support/WindowShots.h"
#include "toolkit/u_ModalRunner.h"
#include "toolkit/u_RegisterView.h"
#include "toolkit/u_dlgRegister.h"
#include "toolkit/u_dmRegister.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;
using namespace registers;

namespace {

// Every tab and picker in these tests is opened with this pair. The two ids differ, so a mix-up of
// project and version would show in the checks for 70 in the filter and in the added record.
constexpr qint64 TeamProject = 7;
constexpr qint64 TeamVersion = 70;

// Holds the parts of a member row that the tests vary; members() fills the other columns with
// fixed values. An idAuth of -1 goes with type "UNKN" for a member typed in by hand, a positive
// one with "MEMB" for a member taken from a contact. State "A" is active and "N" archived.
struct Member {
    qint64 id;
    qint64 idAuth;
    const char* type;
    const char* name;
    const char* state;
};

// Builds the table the scripted server returns for the member list and for a single member's
// record, one row per entry and in the order given.
platform::ResultTable members(std::initializer_list<Member> list)
{
    using platform::FieldSubType;
    using platform::FieldType;
    platform::ResultTable t;
    t.columns = { { u"ID"_s, FieldType::Int64 }, { u"ID_VER"_s, FieldType::Int64 },
        { u"ID_AUTH"_s, FieldType::Int64 }, { u"CON_TYPE"_s, FieldType::WideString, FieldSubType::None, 4 },
        { u"FULL_NAME"_s, FieldType::WideString, FieldSubType::None, 120 },
        { u"PHONE"_s, FieldType::WideString, FieldSubType::None, 16 },
        { u"GSM"_s, FieldType::WideString, FieldSubType::None, 16 },
        { u"EMAIL"_s, FieldType::WideString, FieldSubType::None, 100 },
        { u"STATE"_s, FieldType::WideString, FieldSubType::None, 1 },
        { u"FUNC_POSITION"_s, FieldType::WideString, FieldSubType::None, 100 },
        { u"NAME"_s, FieldType::WideString, FieldSubType::None, 200 } };
    // Values are matched to columns by position, so the eleven values here must keep the order of
    // the eleven columns above. The name goes in twice, as FULL_NAME and as NAME, and is read as
    // UTF-8 because of its Czech letters.
    for (const Member& m : list)
        t.rows.push_back({ qlonglong(m.id), qlonglong(TeamVersion), qlonglong(m.idAuth),
            QLatin1String(m.type), QString::fromUtf8(m.name), u"777 111 222"_s, u"602 000 111"_s,
            u"clen@example.cz"_s, QLatin1String(m.state), u"Technický dozor"_s, QString::fromUtf8(m.name) });
    return t;
}

// Builds the server's answer to a write. The position counts from 1: with the three scripted rows,
// position 2 leads the list to member 32 and position 3 to member 33, whatever ID is answered with
// it.
platform::MethodValue written(qint64 id, qint64 position)
{
    TResultRecord answer;
    answer.ID = id;
    answer.Position = position;
    return TResultRecord::ToJSON(&answer);
}

// std::get throws when the value holds something other than JSON, so a call sent with the wrong
// kind of parameter fails the test instead of being compared as empty text.
nlohmann::ordered_json json(const platform::MethodValue& value)
{
    return std::get<nlohmann::ordered_json>(value);
}

// Finds the store name of a recorded call by walking its parameters from the back and taking the
// first text met. Numbers or JSON after the text are skipped, and a call without text gives an
// empty string, which matches no store name.
QString lastText(const FakeServerChannel::Call& call)
{
    for (auto p = call.params.rbegin(); p != call.params.rend(); ++p)
        if (const auto* text = std::get_if<QString>(&*p))
            return *text;
    return {};
}

// gtest creates a new fixture object for each test, so the session, its scripted answers and its
// recorded calls start fresh every time.
class ProjectTeam : public testing::Test {
protected:
    // Scripts what a tab or picker asks for while it is being built. A test that needs more, such
    // as the answer to a write, adds it before triggering the action.
    void SetUp() override
    {
        // The message boxes are shared by the whole test program, so what an earlier test left in
        // them has to go first.
        platform::MessageBoxes::reset();
        session.setTestLogin({ u"Role_I_Am_Contact"_s });
        for (const char* method : { "setFiltr", "setOrder" })
            session.channel->answer(u"TdsnProjectTeam."_s + QLatin1String(method), platform::NoValue {});
        // The count must agree with the number of rows scripted next. Member 31 is an active
        // contact, 32 was typed in by hand and 33 is an archived contact; the tests rely on these
        // roles and on this order.
        session.channel->answer(u"TdsnProjectTeam.getRecordCount"_s, qint64(3));
        session.channel->answer(u"TdsnProjectTeam.getResultLimit"_s,
            members({ { 31, 101, "MEMB", "Ing. Jana Svobodová", "A" }, { 32, -1, "UNKN", "Petr Dvořák", "A" },
                { 33, 102, "MEMB", "Marie Horká", "N" } }));
    }
    // The runners set by the tests capture local variables by reference. One left in place would
    // point at dead variables when a later test opens a dialog.
    void TearDown() override { setModalRunner({}); }

    // Returns copies of the recorded calls in the order they were made, so back() is the latest
    // one and the result does not change when the channel records more. The method name is
    // compared without regard to case.
    std::vector<FakeServerChannel::Call> callsOf(const QString& method) const
    {
        std::vector<FakeServerChannel::Call> found;
        for (const auto& call : session.channel->calls())
            if (call.method.compare(u"TdsnProjectTeam."_s + method, Qt::CaseInsensitive) == 0)
                found.push_back(call);
        return found;
    }

    TestSession session;
};

} // namespace

// The picker counts and reads one store, "DICTIONARY", filtered on the version; it returns the
// chosen member with the fields the schedule and the task card read.
TEST_F(ProjectTeam, ThePickerCountsAndReadsItsOwnStoreAndReturnsTheMember)
{
    // The last argument makes this form a picker; the tests of the card's tab pass false.
    TfrmProjectTeam picker(session, nullptr, TeamProject, TeamVersion, true);
    TRegisterView* const view = picker.view();
    // Nothing was loaded by hand: building the form has already read the three rows.
    ASSERT_EQ(view->dmData()->md()->recordCount(), 3);
    for (const char* method : { "getRecordCount", "getResultLimit", "setFiltr" }) {
        const auto calls = callsOf(QLatin1String(method));
        // This check must stop the test, because back() on an empty vector is undefined.
        ASSERT_FALSE(calls.empty()) << method;
        EXPECT_EQ(lastText(calls.back()), u"DICTIONARY"_s) << method;
    }
    const auto filter = json(callsOf(u"setFiltr"_s).back().params.at(0)).dump();
    EXPECT_NE(filter.find("ID_VER"), std::string::npos) << filter;
    // The quotes are part of the search: the version travels in the filter as the text "70", not
    // as a bare number.
    EXPECT_NE(filter.find("\"70\""), std::string::npos) << filter;

    QAction* const select = view->action(Select);
    for (Action off : { New, Edit, Delete, Renew })
        EXPECT_FALSE(view->action(off)->isEnabled()) << "a picker gets no rights";
    ASSERT_TRUE(view->dmData()->md()->locate(u"ID"_s, { qlonglong(33) }));
    // After the cursor has moved, the actions are judged again for the row it now stands on. Row
    // 33 is archived, so choosing is off; row 31 below is active, so it is on.
    view->UpdateControls();
    EXPECT_FALSE(select->isEnabled()) << "an archived member cannot be picked";

    ASSERT_TRUE(view->dmData()->md()->locate(u"ID"_s, { qlonglong(31) }));
    view->UpdateControls();
    ASSERT_TRUE(select->isEnabled());
    // A disabled QAction ignores trigger(), so the check above names the cause instead of leaving
    // only a missing selection to look at.
    select->trigger();
    ASSERT_NE(picker.Selected(), nullptr);
    EXPECT_EQ(picker.Selected()->ID, 31);
    EXPECT_EQ(picker.Selected()->IDAuth, 101);
    EXPECT_EQ(picker.Selected()->FullName, u"Ing. Jana Svobodová"_s);
    EXPECT_EQ(picker.Selected()->Gsm, u"602 000 111"_s);
    EXPECT_EQ(picker.Selected()->IDVer, 0) << "the version is not part of the pick";
    // The scripted row carries the version 70 and the position "Technický dozor", yet neither
    // reaches the picked record: the pick is a chosen set of fields, not a copy of the row.
    EXPECT_TRUE(picker.Selected()->FuncPosition.isEmpty());
}

// The schedule and the task card open the picker from a card whose user may change the team: the
// picker still only picks and exports, while the card's own tab with the same rights writes.
TEST_F(ProjectTeam, APickerOpenedFromAnEditorsCardOnlyPicksAndExports)
{
    TfrmProjectTeam card(session, nullptr, TeamProject, TeamVersion, false);
    card.setEditable(true);
    card.setProjectState(20);
    card.setCanEditProject(true);
    card.setCanEditProjectTeam(true);
    TRegisterView* const tab = card.view();
    ASSERT_TRUE(tab->dmData()->md()->locate(u"ID"_s, { qlonglong(31) }));
    // Rights and row are both set by now, so the actions are worked out from the final state.
    card.UpdateControls();
    // The card must really have the right to write, otherwise the picker's lack of it below would
    // prove nothing.
    ASSERT_TRUE(tab->action(New)->isEnabled()) << "the card's user may change the team";
    ASSERT_TRUE(tab->command(u"actPersonActual"_s)->isEnabled());

    // The picker is given the card that holds all the rights, which is how those rights could leak
    // into it. Declared after the card, it is also destroyed before it.
    TfrmProjectTeamPicker picker(session, nullptr, TeamProject, TeamVersion, &card);
    TRegisterView* const view = picker.tab()->view();
    ASSERT_TRUE(view->dmData()->md()->locate(u"ID"_s, { qlonglong(31) }));
    picker.tab()->UpdateControls();
    // The test gathers whatever the toolbar offers instead of asking about known actions, so an
    // action added later and left enabled in the picker makes it fail. Separators are actions too
    // and are left out.
    QStringList enabled;
    for (QAction* act : view->toolbar()->actions())
        if (act->isEnabled() && act->isVisible() && !act->isSeparator())
            enabled << act->text();
    // Sorting makes the comparison independent of the order of the buttons.
    enabled.sort();
    EXPECT_EQ(enabled, (QStringList { u"Export"_s, u"Vybrat záznam"_s }));
}

// A member typed in by hand: contacts are editable, the name goes as both FullName and Name,
// the add goes to "DEFAULT" and the list moves to the answered position.
TEST_F(ProjectTeam, AMemberTypedInByHandIsAddedOnTheDefaultStore)
{
    // Scripted before the action is triggered, because the save asks the channel at once. Position
    // 2 is what the list is checked against at the end.
    session.channel->answer(u"TdsnProjectTeam.addRecord"_s, written(34, 2));
    TfrmProjectTeam tab(session, nullptr, TeamProject, TeamVersion, false);
    tab.setEditable(true);
    // The team right is given without the right to edit the project, which is enough to add a
    // member.
    tab.setCanEditProjectTeam(true);
    QAction* const add = tab.view()->action(New);
    ASSERT_TRUE(add->isEnabled());
    EXPECT_EQ(add->objectName(), u"actPersonNew"_s);
    EXPECT_EQ(add->text(), u"Nový člen"_s);
    int opened = 0;
    // The runner takes the place of the dialog's own event loop: it gets the opened window, works
    // in it as the user would and returns the result the caller sees.
    setModalRunner([&](QDialog& window) {
        if (++opened > 1)
            return int(QDialog::Rejected); // a refused save opens the card again
        // The cast to a reference throws if some other window was opened, so the steps below
        // cannot run on the wrong dialog.
        auto& dialog = dynamic_cast<TdlgRegister&>(window);
        EXPECT_EQ(dialog.findChild<QLineEdit*>(u"edtID_AUTH"_s), nullptr);
        EXPECT_FALSE(dialog.btnOk()->isEnabled()) << "no name yet";
        for (const char* column : { "FULL_NAME", "PHONE", "GSM", "EMAIL" })
            EXPECT_TRUE(dialog.control(QLatin1String(column))->isEnabled()) << column;
        auto* const name = qobject_cast<QLineEdit*>(dialog.control(u"FULL_NAME"_s));
        name->setText(u"   "_s);
        // QLineEdit::setText does not emit textEdited, which comes only from a user's typing. The
        // signal is sent by hand so that the dialog takes the text as typed and checks its OK
        // button again.
        emit name->textEdited(name->text());
        EXPECT_FALSE(dialog.btnOk()->isEnabled()) << "blanks are no name";
        name->setText(u"Karel Malý"_s);
        emit name->textEdited(name->text());
        auto* const phone = qobject_cast<QLineEdit*>(dialog.control(u"PHONE"_s));
        phone->setText(u"605 123 456"_s);
        emit phone->textEdited(phone->text());
        EXPECT_TRUE(dialog.btnOk()->isEnabled());
        return int(QDialog::Accepted);
    });
    add->trigger();
    // One opening means the save went through the first time. If not, the last log entry is
    // printed as the likely reason.
    EXPECT_EQ(opened, 1) << (session.log.empty() ? QString() : session.log.back().message).toStdString();
    const auto adds = callsOf(u"addRecord"_s);
    ASSERT_EQ(adds.size(), 1u);
    const auto record = json(adds.front().params.at(0));
    // dump() without arguments writes compact JSON and leaves Czech letters unescaped, so each
    // pair can be searched as "key":value with no space after the colon.
    const std::string text = record.dump();
    EXPECT_NE(text.find("\"IDVer\":70"), std::string::npos) << text;
    EXPECT_NE(text.find("\"IDAuth\":-1"), std::string::npos) << text;
    EXPECT_NE(text.find("\"FullName\":\"Karel Malý\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"Name\":\"Karel Malý\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"Phone\":\"605 123 456\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"SourceType\":\"\""), std::string::npos) << text;
    EXPECT_EQ(lastText(adds.front()), u"DEFAULT"_s);
    EXPECT_TRUE(callsOf(u"updRecord"_s).empty());
    // The answer named record 34 at position 2. The scripted list still has its three rows, so the
    // second one, member 32, shows that the list followed the position.
    EXPECT_EQ(tab.view()->dmData()->md()->value(u"ID"_s).toLongLong(), 32) << "the answered position";
}

// "Aktualizace údajů" only for an active member taken from a contact; it sends the member's ID and
// contact identity and asks nothing.
TEST_F(ProjectTeam, RefreshSendsTheMemberAndItsContact)
{
    session.channel->answer(u"TdsnProjectTeam.actualContact"_s, written(31, 3));
    TfrmProjectTeam tab(session, nullptr, TeamProject, TeamVersion, false);
    tab.setEditable(true);
    tab.setCanEditProject(true);
    QAction* const refresh = tab.view()->command(u"actPersonActual"_s);
    ASSERT_NE(refresh, nullptr);
    platform::DataSet* const list = tab.view()->dmData()->md();
    // Member 32 has the contact identity -1, so there is no contact to read fresh data from.
    ASSERT_TRUE(list->locate(u"ID"_s, { qlonglong(32) }));
    tab.UpdateControls();
    EXPECT_FALSE(refresh->isEnabled()) << "a member typed in has no contact";
    ASSERT_TRUE(list->locate(u"ID"_s, { qlonglong(33) }));
    tab.UpdateControls();
    EXPECT_FALSE(refresh->isEnabled()) << "an archived member";
    // Archiving turns the offer round: member 33 can be renewed but not edited.
    EXPECT_TRUE(tab.view()->action(Renew)->isEnabled());
    EXPECT_FALSE(tab.view()->action(Edit)->isEnabled());
    ASSERT_TRUE(list->locate(u"ID"_s, { qlonglong(31) }));
    tab.UpdateControls();
    ASSERT_TRUE(refresh->isEnabled());
    refresh->trigger();
    const auto calls = callsOf(u"actualContact"_s);
    ASSERT_EQ(calls.size(), 1u);
    const std::string text = json(calls.front().params.at(0)).dump();
    EXPECT_NE(text.find("\"ID\":31"), std::string::npos) << text;
    EXPECT_NE(text.find("\"IDAuth\":101"), std::string::npos) << text;
    EXPECT_EQ(list->value(u"ID"_s).toLongLong(), 33) << "the list moved to the answered position";
    // Each error entry is reported without ending the test, so one run lists them all.
    for (const auto& entry : session.log)
        if (entry.level == 'E')
            ADD_FAILURE() << entry.function.toStdString() << ": " << entry.message.toStdString();
    // Whatever the channel opened has been closed again by now, although the tab still exists.
    EXPECT_EQ(session.channel->openCount(), session.channel->closeCount());
}

// Who may touch the team: the project's editors and the version's manager; a member only
// refreshes his own row; another version's card only exports.
TEST_F(ProjectTeam, RightsOfTheTeamTab)
{
    // Each case pairs the rights of a card and the identity of the user with the answers expected
    // for them. The row judged belongs to identity 101, so me = 101 is the member himself and 9 is
    // somebody else.
    struct Case {
        const char* who;
        bool editable, canEditProject, canEditTeam;
        qint64 me;
        bool add, edit, refresh;
    };
    // In the last case both edit rights and the user's own row are present, yet everything but the
    // export is off: a card that is not editable outweighs them.
    const Case cases[] = {
        { "the project's editor", true, true, false, 9, true, true, true },
        { "the version's manager", true, false, true, 9, true, true, true },
        { "the member himself", true, false, false, 101, false, false, true },
        { "another member", true, false, false, 9, false, false, false },
        { "an editor of another version", false, true, true, 101, false, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        // The rules are called directly on a context filled in by hand, without a tab, so a
        // failure points at the declaration and not at the wiring of the buttons.
        RightsContext ctx;
        ctx.loaded = true;
        ctx.hasRow = true;
        ctx.state = u"A"_s;
        ctx.identity = c.me;
        // No role is granted, so a right that comes out true can only stem from the card's flags
        // or from the user's identity.
        ctx.hasRights = [](const QString&) { return false; };
        // Stands in for the current row: it knows the two columns given here and returns an
        // invalid value for others.
        ctx.value = [](const QString& column) -> QVariant {
            if (column == u"ID_AUTH"_s)
                return qlonglong(101);
            if (column == u"CON_TYPE"_s)
                return u"MEMB"_s;
            return {};
        };
        ProjectRights r;
        r.flags[size_t(ProjectFlag::Editable)] = c.editable;
        r.flags[size_t(ProjectFlag::CanEditProject)] = c.canEditProject;
        r.flags[size_t(ProjectFlag::CanEditProjectTeam)] = c.canEditTeam;
        ctx.card = r;
        const Declaration& d = projectTeam();
        EXPECT_EQ(d.rights(New, ctx), c.add);
        EXPECT_EQ(d.rights(Edit, ctx), c.edit);
        // Deleting is checked against the same expectation as editing; the two rights go together
        // in all the cases.
        EXPECT_EQ(d.rights(Delete, ctx), c.edit);
        EXPECT_FALSE(d.rights(Renew, ctx)) << "an active member is not renewed";
        EXPECT_TRUE(d.rights(Export, ctx));
        // The refresh is expected to be the first declared command. One declared before it would
        // be tested here in its place.
        EXPECT_EQ(d.commands.front().enabled(ctx), c.refresh);
    }
}

// The export's columns in their order with their titles, the ids of people hidden; the contract's
// tab is titled by its look.
TEST_F(ProjectTeam, ExportColumnsAndTheContractLook)
{
    QStringList shown;
    QStringList hidden;
    // Each column is written as NAME=title into one of two lists in its declared order, so a
    // moved, renamed or newly hidden column changes a joined text.
    for (const platform::Column& c : projectTeam().exportColumns)
        (c.visible ? shown : hidden) << c.name + u'=' + c.label;
    EXPECT_EQ(shown.join(u'|'),
        u"ID=ID|ID_VER=ID_VER|CON_TYPE=CON_TYPE|FULL_NAME=Jméno/název|PHONE=Telefon|GSM=Mobil|EMAIL=Email|"
        "BUSSINESS_NAME_ORG=Organizace|BUSSINESS_NAME_DEPT=Útvar|CREATE_PERSON_NAME=Založil|"
        "CREATE_TIME=Datum a čas|CHANGE_PERSON_NAME=Změnil|CHANGE_TIME=Datum a čas|STATE=<>|"
        "FUNC_POSITION=Pozice|NAME=Název"_s);
    EXPECT_EQ(hidden.join(u'|'), u"ID_AUTH=|CREATE_ID_AUTH=|CHANGE_ID_AUTH="_s);
    EXPECT_EQ(projectTeam().exportName, u"SeznamProjektovyTym"_s);

    TfrmProjectTeam tab(session, nullptr, TeamProject, TeamVersion, false);
    EXPECT_EQ(tab.windowTitle(), u"Projektový tým"_s);
    tab.LookAsContract();
    EXPECT_EQ(tab.windowTitle(), u"Realizační tým smlouvy"_s);
}

// How the tab, the picker and the member card look (the files go to KORMID_SHOT_DIR).
TEST_F(ProjectTeam, Screenshots)
{
    SKIP_WITHOUT_SHOT_FOLDER();
    TfrmProjectTeam tab(session, nullptr, TeamProject, TeamVersion, false);
    tab.setEditable(true);
    tab.setCanEditProject(true);
    tab.resize(1200, 420);
    tab.UpdateControls();
    EXPECT_TRUE(saveShot(tab, u"team_tab"_s));
    TfrmProjectTeamPicker picker(session, nullptr, TeamProject, TeamVersion);
    picker.resize(1000, 420);
    EXPECT_TRUE(saveShot(picker, u"team_picker"_s));
    // The picture is taken while the card is open, and the card is then rejected so that nothing
    // is sent to be saved.
    setModalRunner([&](QDialog& window) {
        window.adjustSize();
        EXPECT_TRUE(saveShot(window, u"team_card"_s));
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(tab.view()->dmData()->md()->locate(u"ID"_s, { qlonglong(32) }));
    // Editing reads the member's record on its own, so that answer has to be in place before the
    // action is triggered below.
    session.channel->answer(
        u"TdsnProjectTeam.getRecord"_s, members({ { 32, -1, "UNKN", "Petr Dvořák", "A" } }));
    tab.UpdateControls();
    tab.view()->action(Edit)->trigger();
}

namespace {

// Builds the list of months the scripted server returns. The member column is 31 in each row,
// whichever member a case selects.
platform::ResultTable months(std::initializer_list<std::tuple<qint64, int, int, const char*>> list)
{
    using platform::FieldSubType;
    using platform::FieldType;
    platform::ResultTable t;
    t.columns = { { u"ID"_s, FieldType::Int64 }, { u"ID_CON"_s, FieldType::Int64 },
        { u"SHEET_YEAR"_s, FieldType::Int64 }, { u"SHEET_MONTH"_s, FieldType::Int64 },
        { u"STATE"_s, FieldType::WideString, FieldSubType::None, 1 } };
    for (const auto& [id, year, month, state] : list)
        t.rows.push_back(
            { qlonglong(id), qlonglong(31), qlonglong(year), qlonglong(month), QLatin1String(state) });
    return t;
}

} // namespace

// Who may make and remove months: the team's writers on an active member from the address book,
// never a second month for the current month, never on an archived month.
TEST_F(ProjectTeam, RightsOfTheWorkReportPage)
{
    const QDate today = QDate::currentDate();
    // Year and month are both taken from the shifted date, because going two months back from
    // January or February leads into the previous year.
    const QDate past = today.addMonths(-2);
    struct Case {
        const char* who;
        bool editable, canEditProject, canEditTeam;
        qint64 member;
        const char* monthState;
        bool currentMonthToo;
        bool add, remove;
    };
    // In the third case the current month already exists, so adding is off, while the selected
    // past month can still go. In the fourth the past month is archived, so removing is off, but
    // the current month is missing and may be added.
    const Case cases[] = {
        { "the project's editor", true, true, false, 31, "A", false, true, true },
        { "the version's manager", true, false, true, 31, "A", false, true, true },
        { "the member has the current month", true, true, false, 31, "A", true, false, true },
        { "an archived month", true, true, false, 31, "N", false, true, false },
        { "no team right", true, false, false, 31, "A", false, false, false },
        { "a version not open to changes", false, true, true, 31, "A", false, false, false },
        { "a member typed in", true, true, false, 32, "A", false, false, false },
        { "an archived member", true, true, false, 33, "A", false, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        // The months are scripted anew for each case before its tab is built, so that the page
        // reads the rows of this case.
        if (c.currentMonthToo)
            session.channel->answer(u"TdsnProjectTeamSheet.getResult"_s,
                months({ { 501, past.year(), past.month(), c.monthState },
                    { 502, today.year(), today.month(), "A" } }));
        else
            session.channel->answer(u"TdsnProjectTeamSheet.getResult"_s,
                months({ { 501, past.year(), past.month(), c.monthState } }));
        TfrmProjectTeam tab(session, nullptr, TeamProject, TeamVersion, false);
        tab.setEditable(c.editable);
        tab.setCanEditProject(c.canEditProject);
        tab.setCanEditProjectTeam(c.canEditTeam);
        // The member decides the last cases: 31 is an active contact, 32 was typed in by hand and
        // 33 is archived.
        ASSERT_TRUE(tab.view()->dmData()->md()->locate(u"ID"_s, { c.member }));
        tab.pageControl()->setCurrentWidget(tab.sheetPage());
        TTeamSheetPage& page = *tab.sheetPage();
        // The cursor is put on the past month, whose state is the one the case sets. Removing is
        // judged by this row, adding by the whole list.
        ASSERT_TRUE(page.mdTeamSheet()->locate(u"ID"_s, { qlonglong(501) }));
        EXPECT_EQ(page.action(u"actSheetNew"_s)->isEnabled(), c.add);
        EXPECT_EQ(page.action(u"actSheetDel"_s)->isEnabled(), c.remove);
        EXPECT_FALSE(page.action(u"actSheetListEdit"_s)->isEnabled()) << "no month opened";
        EXPECT_TRUE(page.action(u"actSheetExport"_s)->isEnabled());
    }
}
