// The register list's actions: rights, sorting, the edit loop, archive and renew, export, pick.
#include "app/u_ProjectDetailForm.h"
#include "app/u_dmApp.h"
#include "app/u_dmAppSession.h"
#include "lists/u_PaginationBar.h"
#include "lists/u_frmXLSReport.h"
#include "platform/EditKey.h"
#include "platform/MessageBoxes.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/PaintNow.h"
#include "toolkit/u_ModalRunner.h"
#include "toolkit/u_RegisterErrors.h"
#include "toolkit/u_RegisterSearchPanel.h"
#include "toolkit/u_RegisterView.h"
#include "toolkit/u_dlgRegister.h"
#include "toolkit/u_dmRegister.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QMenu>
#include <QToolBar>
#include <optional>

using namespace Qt::StringLiterals;

using namespace registers;

// Answers a fresh snapshot at each call, except for its functions: hasRights, value and filter
// look at the live data when a rule calls them. They hold plain pointers to the view and its data,
// so a context must not be kept longer than the view.
RightsContext TRegisterView::rightsContext() const
{
    RightsContext context;
    context.loaded = m_dmData->pgntn()->IfLoaded();
    context.hasRow = !m_dmData->md()->isEmpty();
    context.state = m_dmData->currentState();
    if (m_master)
        context.masterState = m_master->dmData()->currentState();
    // The chain runs from the direct master outwards, so the first entry equals masterState and
    // the last belongs to the outermost list. It ends at a list without a master; lists that
    // follow each other in a circle would keep it running forever.
    for (const TRegisterView* up = m_master; up; up = up->m_master)
        context.masterStates.push_back(up->dmData()->currentState());
    if (context.hasRow)
        context.createdBy = m_dmData->md()->value(u"CREATE_ID_AUTH"_s).toLongLong();
    context.identity = m_app.Identity();
    context.asDialog = m_host.asDialog;
    if (m_host.tab)
        context.card = m_host.tab->rights();
    context.hasRights = [this](const QString& code) { return m_app.hasRights(code); };
    const platform::DataSet* rows = m_dmData->md();
    // A rule may ask for a column this register lacks, or ask while the list is empty: both answer
    // an invalid QVariant.
    context.value = [rows](const QString& column) {
        return rows->isEmpty() || rows->columnIndex(column) < 0 ? QVariant() : rows->value(column);
    };
    // A detail sees its master's search fields beside its own.
    const TdmRegister* data = m_dmData;
    const TdmRegister* masterData = m_master ? m_master->dmData() : nullptr;
    // The list's own value wins whenever it is valid, even if it is an empty text. Failing that,
    // the direct master is asked, but none further up the chain.
    context.filter = [data, masterData](const QString& column) {
        const QVariant own = data->filterValue(column);
        return own.isValid() || !masterData ? own : masterData->filterValue(column);
    };
    return context;
}

bool TRegisterView::allowed(Action which) const
{
    // Without a rule of its own the declaration gets the standalone one, built on rightWord or,
    // when that is empty, on the register's word.
    const RightsRule rule = m_decl.rights
        ? m_decl.rights
        : standaloneRights(m_decl.rightWord.isEmpty() ? m_decl.word : m_decl.rightWord);
    const RightsContext context = rightsContext();
    // In such a picker Select and Export go on to the rule; everything else is refused before the
    // rule is asked.
    if (context.asDialog && m_decl.pickerOnlyPicks && which != Select && which != Export)
        return false;
    // The host's pick rule can take Select away but cannot grant it, as the declaration's rule has
    // to agree first.
    return rule(which, context) && (which != Select || !m_pickRule || m_pickRule(context));
}

// A command without an `enabled` rule is allowed, except in a picker that only picks, where
// commands are refused altogether.
bool TRegisterView::commandAllowed(const Command& command, const RightsContext& context) const
{
    if (context.asDialog && m_decl.pickerOnlyPicks)
        return false;
    return !command.enabled || command.enabled(context);
}

// Each action gets its own context through allowed(), while the commands share one, which is built
// only if there are any. It depends on the current row, the page and the filter, so call it after
// whatever changes one of them.
void TRegisterView::UpdateControls()
{
    showRowInfo();
    for (const auto& [which, act] : m_actions)
        act->setEnabled(allowed(which));
    if (m_commands.empty())
        return;
    const RightsContext context = rightsContext();
    for (const auto& [command, act] : m_commands)
        act->setEnabled(commandAllowed(*command, context));
}

void TRegisterView::addCommands()
{
    if (!m_decl.commands.empty())
        m_popup->addSeparator();
    for (const Command& command : m_decl.commands) {
        auto* const act = new QAction(command.caption, this);
        act->setObjectName(command.name);
        act->setToolTip(command.hint.isEmpty() ? command.caption : command.hint);
        act->setStatusTip(command.hint);
        // The handler keeps a reference to the command and m_commands keeps its address. The
        // declaration must therefore outlive the view, and its list of commands must not change
        // once the view is built.
        connect(act, &QAction::triggered, this, [this, &command] { runCommand(command); });
        if (command.separator)
            m_toolbar->addSeparator();
        m_toolbar->addAction(act);
        m_popup->addAction(act);
        m_commands.emplace_back(&command, act);
    }
}

QAction* TRegisterView::command(const QString& name) const
{
    for (const auto& [command, act] : m_commands)
        if (command->name == name)
            return act;
    return nullptr;
}

void TRegisterView::runCommand(const Command& command)
{
    // The rule is checked again: a shortcut or a stale menu must not get past it.
    if (!commandAllowed(command, rightsContext()))
        return;
    const bool done = guarded(m_app, this, command.name + u"Execute"_s, [&] {
        if (command.run)
            command.run(*this);
    });
    // After a failed run the rows are left as they are; the actions are set again in either case.
    if (done && command.reload)
        ReloadData();
    UpdateControls();
}

// Loads nothing itself: the first move of the master does that, since masterMoved lets an unloaded
// list through even when the key is unchanged. The key is read after setMaster because it comes
// from the new master's row. Call it once per view, as a second call would add a second set of
// connections.
void TRegisterView::followMaster(TRegisterView& master, bool reloadNow)
{
    m_master = &master;
    m_reloadWithMaster = reloadNow;
    m_dmData->setMaster(master.dmData()->md());
    m_masterKey = m_dmData->scopeKey();
    connect(master.dmData()->md(), &platform::DataSet::afterScroll, this, &TRegisterView::masterMoved);
    connect(master.dmData()->md(), &platform::DataSet::reset, this, &TRegisterView::masterMoved);
    connect(&master, &TRegisterView::filterCleared, this, &TRegisterView::masterFilterCleared);
}

void TRegisterView::masterMoved()
{
    const qint64 key = m_dmData->scopeKey();
    // One move of the master can arrive both as a scroll and as a reset, and a reload often lands
    // on the same row. If the list shows master 7 and the key is still 7, it stays; if the key
    // becomes 9, it is emptied and its search starts afresh.
    if (key == m_masterKey && m_dmData->pgntn()->IfLoaded())
        return;
    m_masterKey = key;
    // The old master's rows go at once, also when the new ones cannot be read.
    m_bar->Empty();
    if (m_search) {
        m_dmData->initFiltr();
        m_search->showFilter();
    }
    if (m_reloadWithMaster)
        moveTo(1);
    UpdateControls();
}

void TRegisterView::masterFilterCleared()
{
    // The master's reset runs the detail's search afresh.
    if (m_search) {
        m_dmData->initFiltr();
        m_search->showFilter();
    }
    // A detail that waits for its host is reloaded here only if it already has a page; otherwise
    // its host still brings the first one.
    if (m_reloadWithMaster || m_dmData->pgntn()->IfLoaded())
        moveTo(1);
    UpdateControls();
}

// The row is kept by its position: the pager's current RecNo is read and handed back to it.
void TRegisterView::ReloadData()
{
    platform::widgets::paintNow(this);
    moveTo(m_dmData->pgntn()->RecNo());
    UpdateControls();
}

void TRegisterView::moveTo(qint64 position)
{
    // The records event reports its own failures; what gets past it (a connection that cannot
    // be opened) is reported here.
    guarded(m_app, this, m_decl.logName(Operation::GetRecords), [&] { m_bar->GoToRecord(position); });
}

void TRegisterView::titleClicked(const QString& column)
{
    if (!m_decl.sorts)
        return;
    guarded(m_app, this, m_decl.logName(Operation::TitleClick), [&] {
        // Another column starts ascending, the same one turns the order round, whatever the case
        // of its name: NAME gives ascending, name then descending, DATE ascending again.
        if (column.compare(_sSortField, Qt::CaseInsensitive) != 0) {
            _sSortField = column;
            _srtSort = TSorting::srtAscending;
        } else {
            _srtSort = _srtSort == TSorting::srtAscending ? TSorting::srtDescending : TSorting::srtAscending;
        }
        // A lookup column sorts by its id, not by the name it shows.
        const platform::Column* c = m_decl.column(column);
        const auto key = m_decl.sortKeys.find(column);
        // A declared sort key comes first, then the key column of a lookup, then the column
        // itself. The sort mark below still goes on the clicked column, since the grid may not
        // show the one sorted by.
        const QString sortColumn = key != m_decl.sortKeys.end() ? key->second
            : c && c->lookup                                    ? c->lookup->keyColumn
                                                                : column;
        TConnectionBracket bracket(m_app);
        guarded(m_app, this, m_decl.logName(Operation::SetOrder),
            [&] { m_dmData->SetOrder(sortColumn, _srtSort); });
        m_grid->setSortIndicator(
            column, _srtSort == TSorting::srtAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
        // The old position means nothing in the new order, so the list starts at its first row.
        moveTo(1);
    });
    UpdateControls();
}

// The host's handler goes first. An empty list can then offer New, a picker selects, and whatever
// is left edits. The actions are triggered instead of their methods being called, so one that
// UpdateControls has disabled stays out of reach here too.
void TRegisterView::doubleClicked()
{
    if (m_doubleClick && m_doubleClick())
        return;
    if (m_dmData->md()->isEmpty()) {
        QAction* const add = action(New);
        if (m_decl.newOnEmptyDoubleClick && !m_host.asDialog && add && add->isEnabled())
            add->trigger();
        return;
    }
    QAction* const select = action(Select);
    QAction* const edit = action(Edit);
    if (m_host.asDialog && select && select->isVisible() && select->isEnabled())
        select->trigger();
    else if (edit && edit->isEnabled())
        edit->trigger();
}

void TRegisterView::actNewExecute()
{
    runDialog(Operation::New, -1);
}

void TRegisterView::actEditExecute()
{
    runDialog(Operation::Edit, m_dmData->currentId());
}

void TRegisterView::runDialog(Operation operation, qint64 ID)
{
    const QString logName = m_decl.logName(operation);
    guarded(m_app, this, logName, [&] {
        runCard(logName,
            m_decl.dialog ? m_decl.dialog(m_decl, m_app, this)
                          : std::make_unique<TdlgRegister>(m_decl, m_app, this),
            operation == Operation::New ? -1 : ID,
            !(m_decl.keepsCardOn & (operation == Operation::New ? New : Edit)));
    });
    UpdateControls();
}

// The dialog is prepared once and then shown until a save succeeds or the user leaves it. A new
// record refused once is thus shown twice but initialised once, which keeps the input. All
// settings go in before the record is made or read.
void TRegisterView::runCard(const QString& logName, const std::unique_ptr<TRegisterDialog>& dialog, qint64 ID,
    bool reloadsCard, const std::function<void(qint64 position)>& place)
{
    // A card of another register (a task opened from an obligation's links) brings its own.
    if (dialog->scopeKey < 0)
        dialog->scopeKey = m_dmData->scopeKey();
    if (dialog->store.isEmpty())
        dialog->store = m_dmData->saveStore();
    if (m_contractLook)
        for (const auto& [column, label] : m_decl.contractLook.labels)
            dialog->relabel(column, label);
    // A new record starts from what the user is searching for: with a filter value of 5 in such a
    // field, 5 is handed to the dialog for that column.
    for (const SearchField& f : m_decl.search)
        if (f.fillsNew)
            dialog->newValues[f.column] = m_dmData->filterValue(f.column);
    // Both 0 and -1 mean a new record; only a positive ID is read from the server.
    if (ID <= 0)
        dialog->InitRecord(m_host.IDVersion);
    else
        dialog->LoadRecord(ID);
    // A refused save shows its error and the same dialog comes back with the user's input.
    qint64 position = 0;
    while (registers::execModal(*dialog) == QDialog::Accepted) {
        if (!dialog->ValidateRecord())
            continue;
        // `saved` tells whether the record was written, not whether the list moved. moveTo has a
        // guard of its own; if its failure counted here, the dialog would come back and a new
        // record could be saved a second time.
        const bool saved = guarded(m_app, this, logName, [&] {
            TConnectionBracket bracket(m_app);
            // The answered position follows the store's filter, which another window may
            // have changed since this list's last page.
            m_dmData->resendFilter();
            position = dialog->SaveRecord(true);
            // The record is saved; a failing move is reported, the save stands.
            if (!place)
                moveTo(position);
        });
        // A save that went out unanswered may have been done: the dialog shows the record as the
        // server has it before it is saved again, and saving that is a new edit. A new record is
        // found again by its key when it is saved again.
        if (!saved && ID > 0 && editKeyOf(*dialog).wasUnanswered()) {
            // This read is outside the guard, so its failure ends the run and reaches the caller.
            dialog->LoadRecord(ID);
            editKeyOf(*dialog).renew();
        }
        if (saved) {
            if (reloadsCard)
                reloadCard();
            if (place) {
                try {
                    place(position);
                } catch (...) {
                    // The record is saved; the list shows it at its next move.
                    m_app.AddToLogCaught(this, u"runCard"_s);
                }
            }
            if (m_decl.afterWrite)
                m_decl.afterWrite(m_app.changes());
            break;
        }
    }
}

// Changes the existing actions at once, so it has to be called after they are made. The labels
// wait for runCard, because each run has a new dialog.
void TRegisterView::lookAsContract()
{
    m_contractLook = true;
    for (const auto& [which, texts] : m_decl.contractLook.captions) {
        // The reset action is found by its object name among the view's children, the others
        // through action(). A caption for an action this view lacks is skipped.
        QAction* const act = which == FiltrReset ? findChild<QAction*>(u"actFiltrReset"_s) : action(which);
        if (!act)
            continue;
        act->setText(texts.first);
        act->setToolTip(texts.second.isEmpty() ? texts.first : texts.second);
        act->setStatusTip(texts.second);
    }
}

void TRegisterView::actDelExecute()
{
    archive(Operation::Delete, false);
}

void TRegisterView::actRenewExecute()
{
    archive(Operation::Renew, true);
}

void TRegisterView::archive(Operation operation, bool renew)
{
    if (platform::MessageBoxes::questionYesNo(m_app.getMess(m_decl.questionKey(renew)))
        == platform::MessageBoxes::Yes) {
        // A failing move does not make `done` false, as moveTo reports it itself: the row is
        // archived or renewed by then, so the card and afterWrite must still follow. Answering No
        // changes nothing.
        const bool done = guarded(m_app, this, m_decl.logName(operation), [&] {
            TConnectionBracket bracket(m_app);
            const qint64 id = m_dmData->currentId();
            moveAfterRemoval(renew ? m_dmData->undel(id) : m_dmData->del(id));
        });
        if (done && !(m_decl.keepsCardOn & (renew ? Renew : Delete)))
            reloadCard();
        if (done && m_decl.afterWrite)
            m_decl.afterWrite(m_app.changes());
    }
    UpdateControls();
}

void TRegisterView::moveAfterRemoval(qint64 position)
{
    if (position > 0) {
        moveTo(position);
        return;
    }
    // The row left the list: show the one before it.
    const int recNo = m_dmData->pgntn()->RecNo();
    // When row 5 leaves the list, position 4 is shown; from row 1 the answer is 0. A RecNo of 0 is
    // passed on unchanged, so nothing is subtracted from an empty pager.
    moveTo(recNo > 0 ? recNo - 1 : recNo);
}

void TRegisterView::reloadCard()
{
    if (m_decl.reloadsCard)
        reloadHostCard(*this, m_host.tab);
}

void registers::reloadHostCard(const QObject& from, const TProjectDetailForm* except)
{
    TProjectDetailForm* card = nullptr;
    // The walk does not stop at the first form: each one higher up replaces the last, which leaves
    // the outermost. It follows QObject parents, so a dialog made without a parent cuts the card
    // off.
    for (QObject* up = from.parent(); up; up = up->parent())
        if (auto* form = qobject_cast<TProjectDetailForm*>(up); form && form != except)
            card = form;
    if (!card)
        return;
    try {
        card->ReloadData();
    } catch (...) {
        // The write stands; the card shows it at its next reload.
        logCaught(&from, u"reloadHostCard"_s);
    }
}

void TRegisterView::actExportExecute()
{
    guarded(m_app, this, m_decl.logName(Operation::Export), [&] {
        TfrmXLSReport report(this, m_dmData->getAllRecords());
        if (m_host.tab)
            report.Execute(m_decl.exportName, m_host.tab->ProjectID(), m_host.tab->ProjectName());
        else
            report.Execute(m_decl.exportName, {}, {});
    });
    UpdateControls();
}

void TRegisterView::actSelectExecute()
{
    // An empty list or a row the rule refuses (archived) gives no pick.
    if (m_dmData->md()->isEmpty() || !allowed(Select))
        return;
    const platform::DataSet& row = *m_dmData->md();
    // The pick is built in one of three ways: from the row and its masters' rows, nearest first;
    // from the row alone; or field by field from the declaration. Assigning m_selected destroys
    // the previous pick, so a pointer from an earlier Selected() is no longer valid.
    if (m_decl.pickUnder) {
        std::vector<const platform::DataSet*> masters;
        for (const TRegisterView* up = m_master; up; up = up->m_master)
            masters.push_back(up->dmData()->md());
        m_selected = m_decl.pickUnder(row, masters);
    } else if (m_decl.pick) {
        m_selected = m_decl.pick(row);
    } else {
        std::unique_ptr<wire::Record> record = m_decl.record.create();
        m_decl.record.setId(*record, m_dmData->currentId());
        for (const Field& f : m_decl.fields)
            if (f.store && f.picked)
                f.store(*record, row.value(f.column));
        // Runs after the id and the fields are stored, so it can complete or replace them.
        if (m_decl.fillRecord)
            m_decl.fillRecord(*record, row);
        m_selected = std::move(record);
    }
    // Comes last because a receiver may read Selected() straight away.
    emit selected();
}

void TRegisterView::actSearchExecute()
{
    if (!m_search)
        return;
    guarded(m_app, this, m_decl.logName(Operation::Search), [&] {
        // The panel's input has to be posted before SetFiltr, or the search would run with the
        // former values. It then starts at row 1, as the old position belongs to the old result.
        m_search->post();
        TConnectionBracket bracket(m_app);
        m_dmData->SetFiltr();
        moveTo(1);
    });
    UpdateControls();
}

void TRegisterView::actFiltrResetExecute()
{
    if (!m_search)
        return;
    m_dmData->initFiltr();
    m_search->showFilter();
    // With resetApplies the cleared search runs at once, and details follow through the master's
    // rows. Otherwise the rows stay until the next search, and filterCleared tells the details to
    // start theirs afresh.
    if (m_decl.resetApplies) {
        actSearchExecute();
        return;
    }
    emit filterCleared();
    UpdateControls();
}

void TRegisterView::addPicked(
    const QString& operation, const std::function<std::unique_ptr<wire::Record>()>& pick)
{
    // Stays empty when the pick was cancelled or failed, which a plain 0 could not tell from an
    // answered position. Moving and reloading wait until after the guard, so they happen only for
    // a record that was added.
    std::optional<qint64> position;
    guarded(m_app, this, operation, [&] {
        const std::unique_ptr<wire::Record> record = pick();
        if (!record)
            return;
        TConnectionBracket bracket(m_app);
        position = m_dmData->add(*record);
    });
    if (position) {
        moveTo(*position);
        reloadCard();
        if (m_decl.afterWrite)
            m_decl.afterWrite(m_app.changes());
    }
    UpdateControls();
}
