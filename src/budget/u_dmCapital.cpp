/*
 * Builds the two linked registers of the capital budget, the proposals and the projects attached
 * to them, for either the city or a department. capitalVariant supplies the names, message keys
 * and link column of one of the two, and capitalRegisters turns a completed variant into
 * declarations. The projects register offers only searching plus two commands, unlock and release.
 * Both commands run through budgetCommand, which asks the user, writes to the server, moves the
 * list and then notifies the other windows.
 */
#include "budget/u_dmCapital.h"

#include "app/u_dmApp.h"
#include "app/u_dmAppSession.h"
#include "budget/u_recCapital.h"
#include "platform/ColumnBuilder.h"
#include "platform/MessageBoxes.h"
#include "server/u_ServerClass.h"
#include "toolkit/u_RegisterView.h"
#include "toolkit/u_dmRegister.h"

#include <QDate>

using namespace Qt::StringLiterals;
using namespace registers;
using platform::column;
using platform::ColumnType;

namespace budget {

namespace {

// Only the exact text A counts; an empty or null state is not active.
bool capitalActive(const QVariant& state)
{
    return state.toString() == QLatin1String("A");
}

// Unlocking a budget for editing or taking it out of its proposal; then the project list window
// and an open card of the budget's project are reloaded.
void budgetCommand(TRegisterView& view, const CapitalVariant& v, bool unlock)
{
    TdmAppSession& app = view.dmData()->app();
    // The variant carries keys, not texts; getMess supplies the question for the key.
    const QString& key = unlock ? v.unlockQuestion : v.releaseQuestion;
    if (platform::MessageBoxes::questionYesNo(app.getMess(key)) != platform::MessageBoxes::Yes)
        return;
    const platform::DataSet& row = *view.dmData()->md();
    if (row.isEmpty())
        return;
    // The project whose card is reloaded is the one of the budget acted on, read before the list moves.
    const qint64 project = row.value(u"ID_PROJ"_s).toLongLong();
    // Like the project, the budget's id is taken before the write, while the list still stands on
    // the chosen row.
    const qint64 budget = view.dmData()->currentId();
    qint64 position = 0;
    {
        // The block ends the bracket as soon as the write returns, before the list moves. An
        // exception from the write leaves the whole function, so then neither the move nor the
        // notifications below happen.
        TConnectionBracket bracket(app);
        position = v.budgetWrite(bracket.channel(), budget, v.projectStore, unlock);
    }
    try {
        if (position > 0) {
            view.moveTo(position);
        } else {
            // Without a position from the server the list steps back one record: from record 5 it
            // goes to 4, while 0 stays 0.
            const int recNo = view.dmData()->pgntn()->RecNo();
            view.moveTo(recNo > 0 ? recNo - 1 : recNo);
        }
    } catch (const std::exception& e) {
        // The server took the change; the list stays where it was.
        app.AddToLogError(view.dmData(), u"budgetCommand"_s, QString::fromUtf8(e.what()));
    }
    // Sent even when moving the list failed, because the write has already gone through and the
    // other windows would otherwise show the old state.
    emit app.changes().tableChanged(TChangeNotifier::Table::Projects);
    emit app.changes().projectChanged(project, -1);
}

} // namespace

// Fills both declarations from one variant. The functions stored in them run long after this call
// has returned, so they capture copies and never refer to the parameter or to locals here.
CapitalRegisters capitalRegisters(const CapitalVariant& v)
{
    CapitalRegisters r;
    const QString rightWord = v.rightWord;
    const bool department = v.department;
    // Joins the right's code from its parts: Capital_OO with the suffix _Project asks for
    // Role_Capital_OO_Project. Role_Admin passes whatever the suffix.
    auto may = [rightWord](const RightsContext& c, const QString& suffix) {
        return c.hasRights(u"Role_"_s + rightWord + suffix) || c.hasRights(u"Role_Admin"_s);
    };
    // In a department's register every write needs a department chosen in the filter.
    auto departmentChosen = [department](const RightsContext& c) {
        // Passes at once for the city. For a department, a context without a filter function
        // counts the same as no department chosen, and so does an id of 0.
        return !department || (c.filter && c.filter(u"ID_SUBJ_OO"_s).toLongLong() > 0);
    };

    Declaration& p = r.proposals;
    p.name = v.name;
    p.word = v.name;
    p.rightWord = v.rightWord;
    p.caption = v.caption;
    p.dialogCaption = v.dialogCaption;
    p.menuAction = v.menuAction;
    p.proxy = v.proposals;
    p.columns = { column(u"ID"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"STATE"_s, ColumnType::Text, 1, u"<>"_s, 18),
        column(u"NAME"_s, ColumnType::Text, 200, u"Název"_s, 300),
        column(u"CALC_YEAR"_s, ColumnType::Integer, 0, u"Rok"_s, 40),
        column(u"CALC_DEADLINE"_s, ColumnType::DateTime, 0, u"Datum uzavření"_s, 100),
        column(u"NOTIF"_s, ColumnType::Text, 1, u"N"_s, 18),
        column(u"NOTIF_DATE"_s, ColumnType::DateTime, 0, u"Datum zaslání"_s, 100),
        column(u"CREATE_ID_AUTH"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"CREATE_PERSON_NAME"_s, ColumnType::Text, 120, u"Založil"_s, 150),
        column(u"CREATE_TIME"_s, ColumnType::DateTime, 0, u"Datum a čas"_s, 100),
        column(u"CHANGE_PERSON_NAME"_s, ColumnType::Text, 120, u"Změnil"_s, 150),
        column(u"CHANGE_TIME"_s, ColumnType::DateTime, 0, u"Datum a čas"_s, 100),
        column(u"DESCRIPTION"_s, ColumnType::Text, 2000, {}, 0, false),
        column(u"ID_NOTIF"_s, ColumnType::Id, 0, {}, 0, false) };
    if (department)
        p.columns.push_back(column(u"ID_SUBJ_OO"_s, ColumnType::Id, 0, {}, 0, false));
    p.icons = { { u"STATE"_s, RowIcon::State }, { u"NOTIF"_s, RowIcon::Check } };
    p.actions = New | Edit | Delete | Renew | Select | Search;
    // Selecting, searching and exporting skip the department test, so the list can still be read
    // before a department is chosen. Other actions need both the department and the user's right.
    p.rights = [rightWord, departmentChosen](Action action, const RightsContext& c) {
        if (action == Select || action == Search || action == Export)
            return standaloneRights(rightWord)(action, c);
        return departmentChosen(c) && standaloneRights(rightWord)(action, c);
    };
    p.record = v.record;
    p.fields = v.fields;
    p.newRow = [](platform::DataSet& row) {
        // A proposal is prepared for the following year: one created in 2025 starts with 2026.
        row.setValue(u"CALC_YEAR"_s, QDate::currentDate().year() + 1);
        row.setValue(u"NOTIF"_s, u"A"_s);
    };
    // The reset empties the panel; the proposals keep their filter until the next search.
    p.resetApplies = false;
    p.search = { { u"FULL_TEXT"_s, u"Hledaný text"_s, SearchField::Kind::FullText, {} },
        { u"CALC_YEAR"_s, u"Rok"_s, SearchField::Kind::Number, {} } };
    if (department) {
        SearchField oo { u"ID_SUBJ_OO"_s, u"Odvětvový odbor"_s, SearchField::Kind::Lookup,
            u"mdOrganizationOOAuth"_s };
        oo.lookupText = u"BUSSINESS_NAME"_s;
        oo.always = true;
        oo.fillsNew = true;
        // The first department the user may act for; none: 0.
        oo.initial = [] {
            // The table is read when the initial value is asked for, not when the register is
            // declared. The fallback 0 does not pass departmentChosen, so a user without a
            // department can read proposals but not write them.
            const platform::DataSet* departments = lookupTable(u"mdOrganizationOOAuth"_s);
            return QVariant(departments && !departments->isEmpty()
                    ? departments->value(0, IdColumn).toLongLong()
                    : qlonglong(0));
        };
        p.search.push_back(oo);
    }
    p.captions = { { New, { u"Nový návrh"_s, u"Zaloźit nový návrh kapitálového rozpočtu"_s } },
        { Edit, { u"Editace návrhu"_s, u"Editovat návrh kapitálového rozpočtu"_s } },
        { Delete, { u"Smazat návrh"_s, u"Smazat návrh kapitálového rozpočtu"_s } },
        { Renew, { u"Obnovit návrh"_s, u"Obnovit návrh kapitálového rozpočtu"_s } },
        { Select, { u"Výběr návrhu"_s, {} } }, { Search, { u"Nastavit filtr"_s, u"Nastavení filtru"_s } } };
    p.deleteQuestion = v.deleteQuestion;
    p.renewQuestion = v.renewQuestion;
    // The log names are put together from the variant: for CapitalOO the first one is
    // pgntnCapitalOOGetRecords.
    p.logNames = { { Operation::GetRecords, u"pgntn%1GetRecords"_s.arg(v.proposalLog) },
        { Operation::TitleClick, u"dbg%1TitleBtnClick"_s.arg(v.proposalLog) },
        { Operation::Search, department ? u"actCapitalOOSearchExecute"_s : u"btnSearchClick"_s } };
    p.rowInfo = { { u"DESCRIPTION"_s, u" Popis"_s, true, false } };
    // Any contact opens and reads the proposals; the writes ask for their own codes, here and on
    // the server.
    p.menuAnyOf = { u"Role_I_Am_Contact"_s };
    p.window = v.window;

    Declaration& b = r.projects;
    b.name = v.projectName;
    b.word = v.projectLog;
    b.rightWord = v.rightWord;
    b.caption = u"Projekty"_s;
    b.proxy = v.projects;
    b.store = v.projectStore;
    b.scope = Scope::Master;
    // The projects follow the selected proposal through this column, which is ID_CALC for the city
    // and ID_OO_CALC for a department.
    b.scopeColumn = v.link;
    b.columns = { column(u"ID"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"ID_PROJ"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"ID_VER"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"ID_CALC"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"STATE"_s, ColumnType::Text, 1, {}, 0, false) };
    // The columns are added in steps so that the department's own ones stand between STATE and
    // PROJECT_ID; moving a step changes the column order.
    if (department)
        b.columns.insert(b.columns.end(),
            { column(u"ID_OO_CALC"_s, ColumnType::Id, 0, {}, 0, false),
                column(u"BUDG_APPR_COUNT"_s, ColumnType::Integer, 0, u"ST"_s, 18),
                column(u"OO_DISABLE"_s, ColumnType::Text, 1, u"X"_s, 18) });
    b.columns.insert(b.columns.end(),
        { column(u"PROJECT_ID"_s, ColumnType::Text, 20, u"ID projektu"_s, 100),
            column(u"NAME"_s, ColumnType::Text, 2000, u"Název projektu"_s, 566) });
    if (department)
        b.columns.push_back(column(u"BUDG_OO_LOCK"_s, ColumnType::Text, 1, u"ST"_s, 18));
    // The same column carries a different title in each register: a department's list already uses
    // ST for BUDG_OO_LOCK, so here it becomes LK.
    b.columns.push_back(column(u"BUDG_LOCK"_s, ColumnType::Text, 1, department ? u"LK"_s : u"ST"_s, 18));
    b.columns.push_back(column(u"VERSION"_s, ColumnType::Integer, 0, u"Verze rozpočtu"_s, 80));
    b.icons = { { u"BUDG_LOCK"_s, RowIcon::Lock } };
    if (department)
        b.icons.insert(b.icons.end(),
            { { u"BUDG_OO_LOCK"_s, RowIcon::Lock }, { u"OO_DISABLE"_s, RowIcon::BudgCalc },
                { u"BUDG_APPR_COUNT"_s, RowIcon::Approval } });
    b.actions = Search;
    // Searching is open whatever rights the user has. Changes go only through the two commands
    // below, which make their own checks.
    b.rights = [](Action action, const RightsContext&) { return action == Search; };
    b.search = { { u"FULL_TEXT_PROJECT"_s, u"Hledaný text"_s, SearchField::Kind::FullText, {} } };
    b.captions = { { Search, { u"Nastavit filtr"_s, u"Nastavit filtr projektů"_s } } };
    // The city's name is built from proposalLog, giving pgntnCapitalGetRecords, the same as in its
    // proposals register; a department's is pgntnProjectOOGetRecords.
    b.logNames
        = { { Operation::GetRecords, u"pgntn%1GetRecords"_s.arg(department ? v.projectLog : v.proposalLog) },
              { Operation::TitleClick, u"dbg%1TitleBtnClick"_s.arg(v.projectLog) } };
    b.rowInfo = { { u"CALC_YEAR"_s, u"Rok"_s, false, true }, { u"DESCRIPTION"_s, u" Popis"_s, true, true } };
    auto lock = [](const RightsContext& c, const char* column) {
        return c.value(QLatin1String(column)).toString();
    };
    // The condition both commands share: the register is not open as a dialog, a row is selected,
    // the user has the project right and, for a department, one is chosen in the filter.
    auto attachedRow = [may, departmentChosen](const RightsContext& c) {
        return !c.asDialog && c.hasRow && may(c, u"_Project"_s) && departmentChosen(c);
    };
    Command unlockBudget;
    unlockBudget.name = u"act%1Unlock"_s.arg(v.projectLog);
    unlockBudget.caption = u"Uvolnit finanční plán"_s;
    unlockBudget.hint = u"Uvolnit finanční plán k úpravě"_s;
    unlockBudget.enabled = [attachedRow, lock, department](const RightsContext& c) {
        if (!attachedRow(c))
            return false;
        // The registers test BUDG_LOCK for different letters. The city needs A there; a department
        // needs N there and A in its own BUDG_OO_LOCK.
        return department
            ? lock(c, "BUDG_LOCK") == QLatin1String("N") && capitalActive(lock(c, "BUDG_OO_LOCK"))
            : capitalActive(lock(c, "BUDG_LOCK"));
    };
    // The command keeps its own copy of the variant, including budgetWrite, so the variant has to
    // be complete before capitalRegisters is called.
    unlockBudget.run = [v](TRegisterView& view) { budgetCommand(view, v, true); };
    // budgetCommand moves the list itself, to the position after the write, so no further reload
    // is requested.
    unlockBudget.reload = false;
    Command release;
    release.name = u"act%1Release"_s.arg(v.projectLog);
    release.caption = u"Vyjmout finanční plán"_s;
    release.hint = u"Vyjmout finanční plán z návrhu"_s;
    release.enabled = [attachedRow, lock, department](const RightsContext& c) {
        // Looser than unlocking: the city may release a budget in any lock state, and a department
        // does not need its own lock to be A.
        return attachedRow(c) && (!department || lock(c, "BUDG_LOCK") == QLatin1String("N"));
    };
    release.run = [v](TRegisterView& view) { budgetCommand(view, v, false); };
    release.reload = false;
    b.commands = { unlockBudget, release };
    return r;
}

// Fills in the names, message keys and link column that tell the two registers apart. It sets no
// proxies, record class, fields, window or budgetWrite; capitalRegisters and its commands use
// those too, so the caller adds them first.
CapitalVariant capitalVariant(bool department)
{
    // A department's register is named after the city's with "OO" in it.
    const QString oo = department ? u"OO"_s : QString();
    CapitalVariant v;
    v.name = u"Capital"_s + oo;
    // Here the OO goes into the middle, giving CapitalOOProject, while the other names take it at
    // the end.
    v.projectName = u"Capital%1Project"_s.arg(oo);
    v.rightWord = department ? u"Capital_OO"_s : u"Capital"_s;
    v.caption = department ? u"Návrhy kapitálového rozpočtu odvětvových odborů"_s
                           : u"Návrhy kapitálového rozpočtu"_s;
    v.dialogCaption = department ? u"Karta návrhu kapitálového rozpočtu odvětvového odboru"_s
                                 : u"Karta návrhu kapitálového rozpočtu"_s;
    v.menuAction = u"actCapital"_s + oo;
    v.deleteQuestion = department ? u"frmCapitalOO\\Delete_Budget_OO"_s : u"frmCapital\\Delete_Budget"_s;
    v.renewQuestion = department ? u"frmCapitalOO\\UnDelete_Budget_OO"_s : u"frmCapital\\UnDelete_Budget"_s;
    v.unlockQuestion = department ? u"frmCapitalOO\\Unlock_Budget_OO"_s : u"frmCapital\\Unlock_Budget"_s;
    v.releaseQuestion = department ? u"frmCapitalOO\\Release_Budget_OO"_s : u"frmCapital\\Release_Budget"_s;
    v.projectStore = department ? u"CAPITAL_OO"_s : u"CAPITAL"_s;
    v.link = department ? u"ID_OO_CALC"_s : u"ID_CALC"_s;
    v.proposalLog = u"Capital"_s + oo;
    // Also the stem of the command names: ProjectOO leads to actProjectOOUnlock and
    // actProjectOORelease.
    v.projectLog = u"Project"_s + oo;
    v.department = department;
    return v;
}

} // namespace budget
