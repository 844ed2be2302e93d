/*
 * Describes the task register of a project version in one declaration and implements the card that
 * edits or solves a task. The declaration's callbacks decide from the project card, the current
 * row and the user's identity which actions are open, and they move values between a data set row
 * and the wire record sent to the server. The same card class serves two modes, ordinary editing
 * and solving, chosen when it is created. When a repeating task is solved, SaveRecord first stores
 * its next occurrence, dated by nextTaskDate, and then saves the task itself.
 */
#include "planning/u_frmProjectTask.h"

#include "app/u_ProjectDetailForm.h"
#include "app/u_dmApp.h"
#include "app/u_dmAppSession.h"
#include "planning/u_frmProjectTeam.h"
#include "platform/ColumnBuilder.h"
#include "platform/DataSet.h"
#include "platform/MessageBoxes.h"
#include "server/JsonCodec.h"
#include "server/u_ServerClass.h"
#include "toolkit/u_ModalRunner.h"
#include "toolkit/u_RegisterErrors.h"
#include "toolkit/u_RegisterView.h"
#include "toolkit/u_dmRegister.h"

using namespace Qt::StringLiterals;
using namespace registers;
using platform::column;
using platform::ColumnType;

namespace {

using ProjectTaskRec = TProjectTaskRecord;

// The ID_SOLVE value that makes SaveRecord store a next occurrence; new tasks start at 1.
constexpr qint64 solvedState = 3;
// The ID_TYPE value of a repeating task; the "Opakovat" check box writes this when ticked and 1
// when not.
constexpr int repeating = 2;
constexpr int maxPeriod = 999;

// The columns only the card's normal mode edits; solving changes the state alone.
const QStringList taskColumns = { u"NAME"_s, u"SOLVER_PERSON_NAME"_s, u"DATE_SUBMISSION"_s,
    u"DATE_SOLUTION"_s, u"NOTIF"_s, u"NOTIF_DATE"_s };

// Tests the card pointer before anything else. Callers that go on to read c.card rely on this
// running first in the same && chain. A card in state 40 takes no task changes even when its
// Editable flag is set.
bool openTask(const RightsContext& c)
{
    return c.card && c.card->flag(ProjectFlag::Editable) && c.card->state != 40;
}

// Reads c.card without a test, so it may be called only after openTask has returned true.
bool editsTasks(const RightsContext& c)
{
    return c.card->flag(ProjectFlag::CanEditProject) || c.card->flag(ProjectFlag::CanEditProjectTask);
}

// Either of the two editing rights covers all rows; a plain team member gets through only where
// ownRow() holds for the current row.
bool taskMayChange(const RightsContext& c)
{
    return openTask(c) && (editsTasks(c) || (c.card->flag(ProjectFlag::InProjectTeam) && c.ownRow()));
}

// The solver: a member of the version's team who has a contact (a login identity).
bool pickSolver(platform::DataSet& row, QWidget* dialog)
{
    // Stays null when no project detail form is found above the dialog; the picker then gets -1 as
    // the project ID.
    const TProjectDetailForm* card = nullptr;
    // Climbs from the dialog's parent towards the top-level window and stops at the first detail
    // form.
    for (QObject* up = dialog->parent(); up && !card; up = up->parent())
        card = qobject_cast<const TProjectDetailForm*>(up);
    TfrmProjectTeamPicker picker(
        *dmApp, dialog, card ? card->IDProject() : -1, row.value(u"ID_VER"_s).toLongLong(), card);
    // A cancelled picker returns before the row is touched, so the previous solver stays.
    if (execModal(picker) != QDialog::Accepted || !picker.Selected())
        return false;
    // The identity and the name must change together: the identity is what the solver field stores
    // in the record, while the name is what the card shows and fillRecord copies.
    row.setValue(u"SOLVER_ID_AUTH"_s, picker.Selected()->IDAuth);
    row.setValue(u"SOLVER_PERSON_NAME"_s, picker.Selected()->FullName);
    return true;
}

// "Zpracovat úkol": the card in solving mode; the list moves to what it saved, the card stays.
void workTask(TRegisterView& view)
{
    // The true handed to the card selects solving mode, which unlocks the solution state and locks
    // the columns in taskColumns.
    view.runCard(u"actTaskWorkExecute"_s,
        std::make_unique<TdlgProjectTask>(view.dmData()->app(), &view, true), view.dmData()->currentId(),
        false);
}

// Enabling rule of the period and its type. An empty ID_TYPE reads as 0, so both stay disabled
// until the task is marked as repeating.
bool repeats(const Values& value)
{
    return value(u"ID_TYPE"_s).toInt() == repeating;
}

Declaration declareProjectTask()
{
    Declaration d;
    d.name = u"ProjectTask"_s;
    d.word = u"Task"_s;
    d.caption = u"Úkoly"_s;
    d.dialogCaption = u"Karta úkolu"_s;
    d.proxy = registerProxy<TdsnProjectTaskClient>();
    d.scope = Scope::Version;
    d.scopeColumn = u"ID_VER"_s;
    d.actions = New | Edit | Delete | Renew | Export | Select;
    d.record = recordClass<ProjectTaskRec>(&ProjectTaskRec::ID);
    // Its writes change what the card shows, but for a renewal and a solve.
    d.reloadsCard = true;
    d.keepsCardOn = Renew;
    // The columns without a caption still matter: the rights, the commands, the picker and the
    // card read them from the row, for example SOLVER_ID_AUTH for "Zpracovat úkol" and ID_TYPE
    // with PERIOD for the repetition.
    d.columns = { column(u"STATE"_s, ColumnType::Text, 1, u"<>"_s, 18),
        column(u"NAME"_s, ColumnType::Text, 200, u"Název úkolu"_s, 200),
        column(u"SOLVE_NAME"_s, ColumnType::Text, 200, u"Stav úkolu"_s, 100),
        column(u"SOLVER_PERSON_NAME"_s, ColumnType::Text, 120, u"Řešitel"_s, 150),
        column(u"DATE_SOLUTION"_s, ColumnType::DateTime, 0, u"Datum řešení"_s, 100),
        column(u"DATE_SUBMISSION"_s, ColumnType::DateTime, 0, u"Datum zadání"_s, 100),
        column(u"CREATE_PERSON_NAME"_s, ColumnType::Text, 120, u"Založil"_s, 150),
        column(u"CREATE_TIME"_s, ColumnType::DateTime, 0, u"Založeno dne"_s, 150),
        column(u"CHANGE_PERSON_NAME"_s, ColumnType::Text, 120, u"Změnil"_s, 150),
        column(u"CHANGE_TIME"_s, ColumnType::DateTime, 0, u"Změněno dne"_s, 150),
        column(u"NOTIF"_s, ColumnType::Text, 1, u"N"_s, 18),
        column(u"NOTIF_DATE"_s, ColumnType::DateTime, 0, u"Datum notifikace"_s, 100),
        column(u"DESCRIPTION"_s, ColumnType::Text, 2000, {}, 0, false),
        column(u"SOLVED_DATE"_s, ColumnType::DateTime, 0, {}, 0, false),
        column(u"ID"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"ID_VER"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"SOLVER_ID_AUTH"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"ID_SOLVE"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"CREATE_ID_AUTH"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"CHANGE_ID_AUTH"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"ID_NOTIF"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"ID_PROJ"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"VERSION"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"ACTIVE_VERSION"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"ID_TYPE"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"PERIOD"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"PERIOD_TYPE"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"ID_BOND"_s, ColumnType::Id, 0, {}, 0, false) };
    // Takes DESCRIPTION and SOLVED_DATE too, which have no caption in the list.
    d.exportColumns = exportColumnsOf(d.columns,
        { { u"NAME"_s, u"Název"_s }, { u"DESCRIPTION"_s, u"Popis"_s },
            { u"SOLVER_PERSON_NAME"_s, u"Řešitel"_s }, { u"DATE_SOLUTION"_s, u"Termín"_s },
            { u"DATE_SUBMISSION"_s, u"Datum zadání"_s }, { u"STATE"_s, u"Stav"_s },
            { u"CREATE_PERSON_NAME"_s, u"Vytvořil"_s }, { u"CREATE_TIME"_s, u"Datum vytvoření"_s },
            { u"CHANGE_PERSON_NAME"_s, u"Změnil"_s }, { u"CHANGE_TIME"_s, u"Datum změny"_s },
            { u"NOTIF"_s, u"Notifikovat"_s }, { u"NOTIF_DATE"_s, u"Datum notifikace"_s },
            { u"SOLVE_NAME"_s, u"Stav řešení"_s }, { u"SOLVED_DATE"_s, u"Datum vyřešení"_s } });
    d.icons = { { u"STATE"_s, RowIcon::State } };
    // Pairs the state's text with its ID, so that sorting by the state follows the ID and not the
    // alphabet.
    d.sortKeys = { { u"SOLVE_NAME"_s, u"ID_SOLVE"_s } };
    d.rowInfo = { { u"DESCRIPTION"_s, u"Obsah"_s, true } };

    // Put together by hand because the card shows one column, the name, while the record takes
    // another, the identity.
    Field solver;
    solver.column = u"SOLVER_PERSON_NAME"_s;
    solver.label = u"Řešitel"_s;
    solver.kind = Field::Kind::Button;
    solver.idColumn = u"SOLVER_ID_AUTH"_s;
    solver.pick = pickSolver;
    solver.store = [](wire::Record& record, const QVariant& value) {
        static_cast<ProjectTaskRec&>(record).IDSolver = value.toLongLong();
    };
    Field state
        = field<ProjectTaskRec>(Field::Kind::Lookup, u"ID_SOLVE"_s, u"Stav"_s, &ProjectTaskRec::IDSolveState);
    state.lookupTable = u"mdProjectTaskSolve"_s;
    Field notify = field<ProjectTaskRec>(
        Field::Kind::Check, u"NOTIF"_s, u"Zaslat notifikaci"_s, &ProjectTaskRec::Notification);
    Field repeat
        = field<ProjectTaskRec>(Field::Kind::Check, u"ID_TYPE"_s, u"Opakovat"_s, &ProjectTaskRec::IdType);
    // ID_TYPE is a number, so the check box needs both of its values spelled out: 2 for repeating,
    // 1 for a single task.
    repeat.checked = qint64(repeating);
    repeat.unchecked = qint64(1);
    Field period
        = field<ProjectTaskRec>(Field::Kind::Number, u"PERIOD"_s, u"Perioda"_s, &ProjectTaskRec::Period);
    period.enabled = repeats;
    Field periodType = field<ProjectTaskRec>(
        Field::Kind::Lookup, u"PERIOD_TYPE"_s, u"Typ periody"_s, &ProjectTaskRec::PeriodType);
    periodType.lookupTable = u"mdProjectPeriodType"_s;
    periodType.enabled = repeats;
    // The two hidden fields have no control but carry their columns into the record; SaveRecord
    // relies on this for ID_BOND.
    d.fields = {
        field<ProjectTaskRec>(Field::Kind::Text, u"NAME"_s, u"Název"_s, &ProjectTaskRec::Name).mandatory(),
        field<ProjectTaskRec>(Field::Kind::Memo, u"DESCRIPTION"_s, u"Popis"_s, &ProjectTaskRec::Description),
        solver.mandatory(),
        field<ProjectTaskRec>(
            Field::Kind::Date, u"DATE_SUBMISSION"_s, u"Datum zadání"_s, &ProjectTaskRec::SubmissionDate)
            .mandatory(),
        field<ProjectTaskRec>(
            Field::Kind::Date, u"DATE_SOLUTION"_s, u"Datum splnění"_s, &ProjectTaskRec::SolutionDate)
            .mandatory(),
        state.mandatory(), notify,
        field<ProjectTaskRec>(
            Field::Kind::Date, u"NOTIF_DATE"_s, u"Datum notifikace"_s, &ProjectTaskRec::NotificationDate),
        repeat, period, periodType,
        field<ProjectTaskRec>(Field::Kind::Hidden, u"ID_VER"_s, {}, &ProjectTaskRec::IDVer),
        field<ProjectTaskRec>(Field::Kind::Hidden, u"ID_BOND"_s, {}, &ProjectTaskRec::IDBond)
    };
    // A new task is unsolved, does not repeat and counts its period in days. PERIOD itself stays
    // empty, which validate accepts.
    d.newRow = [](platform::DataSet& row) {
        row.setValue(u"NOTIF"_s, u"A"_s);
        row.setValue(u"DATE_SUBMISSION"_s, QVariant::fromValue(platform::DateTime::currentDateTime()));
        row.setValue(u"ID_SOLVE"_s, qint64(1));
        row.setValue(u"ID_TYPE"_s, qint64(1));
        row.setValue(u"PERIOD_TYPE"_s, qint64(1));
    };
    // The solver field stores only the identity, so the name is added to the record here.
    d.fillRecord = [](wire::Record& record, const platform::DataSet& row) {
        static_cast<ProjectTaskRec&>(record).SolverName = row.value(u"SOLVER_PERSON_NAME"_s).toString();
    };
    // Checks the period of repeating tasks only, and an empty one passes. Both limits are allowed:
    // 0 and 999 are accepted, -1 and 1000 are refused with a message tied to PERIOD.
    d.validate = [](const platform::DataSet& row) -> std::optional<Invalid> {
        const QVariant period = row.value(u"PERIOD"_s);
        if (row.value(u"ID_TYPE"_s).toInt() == repeating && !period.isNull()
            && (period.toLongLong() < 0 || period.toLongLong() > maxPeriod))
            return Invalid { u"PERIOD"_s, u"Perioda musí být číslo od 0 do %1."_s.arg(maxPeriod) };
        return std::nullopt;
    };
    // The register's own dialog is always the ordinary mode; solving mode is created by workTask.
    d.dialog = [](const Declaration&, TdmAppSession& app, QWidget* owner) {
        return std::unique_ptr<TRegisterDialog>(std::make_unique<TdlgProjectTask>(app, owner, false));
    };
    // Fills a new record that passes to the caller; members not set here keep their defaults.
    d.pick = [](const platform::DataSet& row) {
        auto r = std::make_unique<ProjectTaskRec>();
        r->ID = row.value(u"ID"_s).toLongLong();
        r->IDVer = row.value(u"ID_VER"_s).toLongLong();
        r->Name = row.value(u"NAME"_s).toString();
        r->SubmissionDate = row.value(u"DATE_SUBMISSION"_s).value<platform::DateTime>();
        r->SolutionDate = row.value(u"DATE_SOLUTION"_s).value<platform::DateTime>();
        return std::unique_ptr<wire::Record>(std::move(r));
    };
    // In the New, Edit, Delete and Renew cases openTask is evaluated before the card's other flags
    // are read, which establishes that c.card is set. Edit and Delete want an active row (state
    // A), Renew an archived one (N).
    d.rights = [](Action action, const RightsContext& c) {
        const bool active = c.hasRow && c.state == u"A"_s;
        switch (action) {
        case New:
            // Any team member may add a task, even one who may later change only his own rows.
            return openTask(c) && (editsTasks(c) || c.card->flag(ProjectFlag::InProjectTeam));
        case Edit:
        case Delete:
            return active && taskMayChange(c);
        case Renew:
            return c.hasRow && c.state == u"N"_s && taskMayChange(c);
        case Select:
            // An archived task is no task to pick.
            return active;
        case Export:
            return true;
        default:
            return false;
        }
    };
    d.commands = { { u"actTaskWork"_s, u"Zpracovat úkol"_s, u"Zpracovat úkol"_s,
        [](const RightsContext& c) {
            // Solving is left to the task's solver and needs no editing right. The test for a
            // positive identity matters because an empty SOLVER_ID_AUTH reads as 0 and would
            // otherwise match an identity of 0.
            return openTask(c) && c.hasRow && c.state == u"A"_s && c.identity > 0
                && c.value(u"SOLVER_ID_AUTH"_s).toLongLong() == c.identity;
        },
        workTask, false } };
    d.toolbar = { u"actTaskNew"_s, u"actTaskEdit"_s, u"actTaskDel"_s, u"|"_s, u"actTaskRenew"_s, u"|"_s,
        u"actTaskWork"_s, u"|"_s, u"actTaskExport"_s, u"actSelect"_s };
    d.popup = { u"actTaskNew"_s, u"actTaskEdit"_s, u"actTaskDel"_s, u"|"_s, u"actTaskRenew"_s, u"|"_s,
        u"actTaskWork"_s, u"|"_s, u"actTaskExport"_s };
    d.captions = { { New, { u"Nový úkol"_s, u"Přidat nový úkol"_s } },
        { Edit, { u"Editovat úkol"_s, u"Editovat úkol"_s } },
        { Delete, { u"Smazat úkol"_s, u"Odebrat úkol"_s } },
        { Renew, { u"Obnovit úkol"_s, u"Obnovit úkol z archivu"_s } },
        { Export, { u"Export"_s, u"Export do XLS"_s } }, { Select, { u"Vybrat úkol"_s, u"Vybrat úkol"_s } } };
    // Both questions are message keys, written like the one SaveRecord hands to getMess, not the
    // texts themselves.
    d.deleteQuestion = u"frmProjectTask\\Delete_Task"_s;
    d.renewQuestion = u"frmProjectTask\\UnDelete_Task"_s;
    d.exportName = u"SeznamUkolu"_s;
    d.logNames = { { Operation::GetRecords, u"pgntnProjectTaskGetRecords"_s },
        { Operation::TitleClick, u"dbgProjectTaskTitleBtnClick"_s },
        { Operation::SetOrder, u"TaskSetOrder"_s }, { Operation::New, u"actTaskNewExecute"_s },
        { Operation::Edit, u"actTaskEditExecute"_s }, { Operation::Delete, u"actTaskDelExecute"_s },
        { Operation::Renew, u"actTaskRenewExecute"_s }, { Operation::Export, u"getAllRecordsTask"_s } };
    return d;
}

} // namespace

// Built on the first call and kept until the program ends, so the reference may be held; the
// card's constructor and SaveRecord use the same object.
const Declaration& registers::projectTask()
{
    static const Declaration d = declareProjectTask();
    return d;
}

platform::DateTime registers::nextTaskDate(const platform::DateTime& base, int period, int periodType)
{
    // QDate's month arithmetic keeps the day where the month has it, else takes its last.
    switch (periodType) {
    // The cast comes first so that the product is computed in 64 bits: 999 days are 86,313,600,000
    // milliseconds, far beyond a 32-bit int.
    case 1:
        return platform::DateTime::fromMsecs(base.msecs() + qint64(period) * 24 * 60 * 60 * 1000);
    case 2:
        // One month after 31 January 2023 is 28 February 2023; the time of day is carried over
        // from the base.
        return platform::DateTime::fromDate(base.date().addMonths(period), base.time());
    case 3:
        // Years are counted as months, so 29 February 2024 plus one year gives 28 February 2025.
        return platform::DateTime::fromDate(base.date().addMonths(period * 12), base.time());
    default:
        return base;
    }
}

TdlgProjectTask::TdlgProjectTask(TdmAppSession& app, QWidget* owner, bool bSolving)
    : TdlgRegister(projectTask(), app, owner)
    , m_app(app)
    , _bSolving(bSolving)
{
    // A virtual call made inside the base constructor cannot reach this class's override, so the
    // locks of the mode are applied here, once _bSolving is set.
    UpdateControls();
}

void TdlgProjectTask::UpdateControls()
{
    // The base goes first so that the mode has the last word on the controls it governs. In
    // ordinary mode the state is locked, which leaves a new task at the 1 set by newRow.
    TdlgRegister::UpdateControls();
    for (const QString& c : taskColumns)
        if (QWidget* w = control(c))
            w->setEnabled(!_bSolving);
    if (QWidget* w = control(u"ID_SOLVE"_s))
        w->setEnabled(_bSolving);
}

// Returns the position the list should move to: that of the next occurrence if one was stored by
// this card, otherwise that of the task.
qint64 TdlgProjectTask::SaveRecord(bool _bGetPosition)
{
    // Everything below reads the row, so the controls must be written into it first; otherwise the
    // state just chosen would be missed.
    readControls();
    platform::DataSet& row = *mdData();
    row.edit();
    // Set before any record is built, so that the next occurrence carries the bond as well as the
    // task.
    row.setValue(u"ID_BOND"_s, _iIDBond);
    row.post();
    // Entered on the first attempt only: m_occurrencePosition is empty until an occurrence is
    // stored. The state must be 3 and the type 2, and the card must be in solving mode.
    if (_bSolving && !m_occurrencePosition && row.value(u"ID_TYPE"_s).toInt() == repeating
        && row.value(u"ID_SOLVE"_s).toLongLong() == solvedState) {
        // Yes counts the next term from the current due date; any other answer counts it from
        // today.
        const bool fromDue
            = platform::MessageBoxes::questionYesNo(m_app.getMess(u"frmProjectTask\\WhatDate_Task"_s))
            == platform::MessageBoxes::Yes;
        const platform::DateTime today
            = platform::DateTime::fromDate(platform::DateTime::currentDateTime().date());
        const platform::DateTime base
            = fromDue ? row.value(u"DATE_SOLUTION"_s).value<platform::DateTime>() : today;
        // A copy of the row as it now stands, so the solver, the period and the repeating type
        // pass on to the next occurrence. Only the ID, the two dates and the state are replaced
        // below.
        std::unique_ptr<wire::Record> record = recordFromRow();
        auto& next = static_cast<ProjectTaskRec&>(*record);
        // The copy bears the ID of the task being solved; it is cleared because this record is
        // written as an addition.
        next.ID = 0;
        next.SubmissionDate = today;
        // With a due date of 10 March, period 2 and type 2, answering Yes gives 10 May; any other
        // answer gives today's date two months on.
        next.SolutionDate
            = nextTaskDate(base, row.value(u"PERIOD"_s).toInt(), row.value(u"PERIOD_TYPE"_s).toInt());
        next.IDSolveState = 1;
        // Lives to the end of this block, so the connection covers the addition and is given back
        // before the task's own save.
        TConnectionBracket bracket(m_app);
        const std::unique_ptr<TResultRecord> answer
            = projectTask()
                  .proxy(bracket.channel())
                  ->write(TRegisterProxy::Write::Add, wire::toJson(record.get()),
                      store.isEmpty() ? projectTask().store : store, _bGetPosition);
        // Thrown before the position is kept and before the task's own save, so the task is not
        // saved in this attempt and a retry enters this branch again.
        if (!answer)
            throw ERegisterNoAnswer(
                "the server answered the next occurrence's save without its result record");
        // Kept for a retry of the task's own save: one occurrence per solve.
        m_occurrencePosition = answer->Position;
    }
    // Comes last on purpose: if this save throws, the stored position survives in the open card
    // and a retry skips straight to here.
    const qint64 position = TdlgRegister::SaveRecord(_bGetPosition);
    return m_occurrencePosition ? *m_occurrencePosition : position;
}
