#include "budget/u_dmCapital.h"
#include "budget/u_frmCapitalOO.h"
#include "budget/u_recCapitalOO.h"
#include "server/u_ServerClass.h"

using namespace Qt::StringLiterals;
using namespace registers;

namespace budget {

namespace {

const CapitalRegisters& departments()
{
    static const CapitalRegisters registers = [] {
        using Rec = TCapitalOORecord;
        CapitalVariant v;
        v.name = u"CapitalOO"_s;
        v.projectName = u"CapitalOOProject"_s;
        v.rightWord = u"Capital_OO"_s;
        v.caption = u"Návrhy kapitálového rozpočtu odvětvových odborů"_s;
        v.dialogCaption = u"Karta návrhu kapitálového rozpočtu odvětvového odboru"_s;
        v.menuAction = u"actCapitalOO"_s;
        v.messages = u"frmCapitalOO"_s;
        v.messageSuffix = u"_OO"_s;
        v.projectStore = u"CAPITAL_OO"_s;
        v.link = u"ID_OO_CALC"_s;
        v.proposalLog = u"CapitalOO"_s;
        v.projectLog = u"ProjectOO"_s;
        v.department = true;
        v.proposals = registerProxy<TdsnCapitalOOClient>();
        v.projects = registerProxy<TdsnCapitalOOProjectClient>();
        v.record = recordClass<Rec>(&Rec::Id);
        v.fields = proposalFields<Rec>();
        v.budgetWrite = [](platform::ServerChannel& channel, qint64 id, const QString& store, bool unlock) {
            TdsnCapitalOOProjectClient proxy(channel);
            const auto answer = unlock ? proxy.unlockProject(id, store, true) : proxy.removeProject(id, store, true);
            return answer ? answer->Position : qint64(0);
        };
        v.window = [](QWidget* owner) {
            TfrmCapitalOO window(owner, false);
            window.exec();
        };
        return capitalRegisters(v);
    }();
    return registers;
}

} // namespace

const Declaration& capitalOOProposals()
{
    return departments().proposals;
}

const Declaration& capitalOOProjects()
{
    return departments().projects;
}

} // namespace budget
