// The register list's actions: rights, sorting, the edit loop, archive and renew, export, pick.
#include "app/u_ProjectDetailForm.h"
#include "app/u_dmAppSession.h"
#include "lists/u_PaginationBar.h"
#include "lists/u_frmXLSReport.h"
#include "platform/MessageBoxes.h"
#include "platform/widgets/DataGrid.h"
#include "registers/u_RegisterErrors.h"
#include "registers/u_RegisterSearchPanel.h"
#include "registers/u_RegisterView.h"
#include "registers/u_dlgRegister.h"
#include "registers/u_dmRegister.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>

using namespace Qt::StringLiterals;

using namespace registers;

// Gathers the state afresh on each call, so the answer fits the row that is current now. A
// declaration without a rule of its own gets the stand-alone one. On an empty list createdBy stays
// 0.
bool TRegisterView::allowed(Action which) const
{
    RightsContext context;
    context.loaded = m_dmData->pgntn()->IfLoaded();
    context.hasRow = !m_dmData->md()->isEmpty();
    context.state = m_dmData->currentState();
    if (context.hasRow)
        context.createdBy = m_dmData->md()->value(u"CREATE_ID_AUTH"_s).toLongLong();
    context.asDialog = m_host.asDialog;
    context.tab = m_host.tab;
    context.hasRights = [this](const QString& code) { return m_app.hasRights(code); };
    const RightsRule rule = m_decl.rights ? m_decl.rights : standaloneRights(m_decl.word);
    return rule(which, context);
}

// The actions here end with this call, because a move or a write can change the current row and
// with it what is allowed.
void TRegisterView::UpdateControls()
{
    for (const auto& [which, act] : m_actions)
        act->setEnabled(allowed(which));
}

// Waiting events are handled first, so the record number is read after anything they change. The
// list then goes to that same number again.
void TRegisterView::ReloadData()
{
    QCoreApplication::processEvents();
    moveTo(m_dmData->pgntn()->RecNo());
    UpdateControls();
}

void TRegisterView::moveTo(qint64 position)
{
    try {
        m_bar->GoToRecord(position);
    } catch (...) {
        // The pager reports its own failures; a move that cannot be made leaves the list as it is.
    }
}

// A click on another column sorts it ascending, a second click on the same one turns the order
// round: NAME gives ascending, NAME again descending, CREATE_TIME ascending.
void TRegisterView::titleClicked(const QString& column)
{
    guarded(m_app, this, m_decl.logName(Operation::TitleClick), [&] {
        if (column.compare(_sSortField, Qt::CaseInsensitive) != 0) {
            _sSortField = column;
            _srtSort = TSorting::srtAscending;
        } else {
            _srtSort = _srtSort == TSorting::srtAscending ? TSorting::srtDescending : TSorting::srtAscending;
        }
        // A lookup column sorts by its id, not by the name it shows.
        const platform::Column* c = m_decl.column(column);
        const QString sortColumn = c && c->lookup ? c->lookup->keyColumn : column;
        TConnectionBracket bracket(m_app);
        // Has a guard of its own so that a failure is logged under the SetOrder name and not as a
        // title click.
        guarded(m_app, this, m_decl.logName(Operation::SetOrder),
            [&] { m_dmData->SetOrder(sortColumn, _srtSort); });
        m_grid->setSortIndicator(
            column, _srtSort == TSorting::srtAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
        moveTo(1);
    });
    UpdateControls();
}

// A picker prefers Select and falls back to Edit when Select is hidden or disabled. Either action
// can be null when the register does not have it, and the enabled state is that of the last
// UpdateControls.
void TRegisterView::doubleClicked()
{
    if (m_dmData->md()->isEmpty())
        return;
    QAction* const select = action(Select);
    QAction* const edit = action(Edit);
    if (m_host.asDialog && select && select->isVisible() && select->isEnabled())
        select->trigger();
    else if (edit && edit->isEnabled())
        edit->trigger();
}

void TRegisterView::actNewExecute()
{
    // The -1 is only a filler: runDialog uses the id for an edit alone.
    runDialog(Operation::New, -1);
}

void TRegisterView::actEditExecute()
{
    runDialog(Operation::Edit, m_dmData->currentId());
}

// Two guards are nested here. The outer one covers making and loading the dialog, and its failure
// ends the command; the inner one covers a single save, and its failure leads back to the dialog.
void TRegisterView::runDialog(Operation operation, qint64 ID)
{
    const QString logName = m_decl.logName(operation);
    guarded(m_app, this, logName, [&] {
        TdlgRegister dialog(m_decl, m_app, this);
        // A record made on a project card's tab starts from the card's version; a stand-alone list
        // has none to pass.
        if (operation == Operation::New && m_host.tab)
            dialog.InitRecord(m_host.IDVersion);
        if (operation == Operation::Edit)
            dialog.LoadRecord(ID);
        // A refused save shows its error and the same dialog comes back with the user's input.
        while (dialogRunner()(dialog) == QDialog::Accepted) {
            const bool saved = guarded(m_app, this, logName, [&] {
                TConnectionBracket bracket(m_app);
                const qint64 position = dialog.SaveRecord(true);
                // moveTo swallows its own failures. If it threw, a record already saved would
                // count as refused and the dialog would come back to save it again.
                moveTo(position);
            });
            if (saved) {
                // Runs after the save's bracket has ended and outside the inner guard, so an
                // exception from the hook ends the command and does not repeat the save.
                if (m_decl.afterWrite)
                    m_decl.afterWrite();
                break;
            }
        }
    });
    UpdateControls();
}

void TRegisterView::actDelExecute()
{
    archive(Operation::Delete, u"Delete_"_s, false);
}

void TRegisterView::actRenewExecute()
{
    archive(Operation::Renew, u"UnDelete_"_s, true);
}

void TRegisterView::archive(Operation operation, const QString& keyPrefix, bool renew)
{
    // The message key joins window name and record word: for ProjPlaces and Place it is
    // frmProjPlaces\Delete_Place, or frmProjPlaces\UnDelete_Place for a renew.
    const QString key = m_decl.windowName() + QLatin1Char('\\') + keyPrefix + m_decl.word;
    if (platform::MessageBoxes::questionYesNo(m_app.getMess(key)) == platform::MessageBoxes::Yes) {
        const bool done = guarded(m_app, this, m_decl.logName(operation), [&] {
            TConnectionBracket bracket(m_app);
            const qint64 id = m_dmData->currentId();
            const qint64 position = renew ? m_dmData->undel(id) : m_dmData->del(id);
            if (position > 0) {
                moveTo(position);
            } else {
                // The row left the list: show the one before it.
                const int recNo = m_dmData->pgntn()->RecNo();
                // With the pager at record 5 this goes to 4; a number of 0 is passed on unchanged,
                // so it never becomes negative.
                moveTo(recNo > 0 ? recNo - 1 : recNo);
            }
        });
        // Outside the guard, so an exception from the hook is not caught here.
        if (done && m_decl.afterWrite)
            m_decl.afterWrite();
    }
    UpdateControls();
}

void TRegisterView::actExportExecute()
{
    guarded(m_app, this, m_decl.logName(Operation::Export), [&] {
        TfrmXLSReport report(this, m_dmData->getAllRecords());
        // On a project card the project's id and name go into the export; elsewhere both are left
        // empty.
        if (m_host.tab)
            report.Execute(m_decl.exportName, m_host.tab->ProjectID(), m_host.tab->ProjectName());
        else
            report.Execute(m_decl.exportName, {}, {});
    });
    UpdateControls();
}

void TRegisterView::actSelectExecute()
{
    if (m_dmData->md()->isEmpty())
        return;
    const platform::DataSet& row = *m_dmData->md();
    // The picked record carries the id and the declared dialog fields only. A grid column without
    // a field, such as CREATE_TIME in the code lists, does not reach whoever picked it.
    std::unique_ptr<wire::Record> record = m_decl.record.create();
    m_decl.record.setId(*record, m_dmData->currentId());
    for (const Field& f : m_decl.fields)
        if (f.store)
            f.store(*record, row.value(f.column));
    // Stored before the signal, so a receiver already finds the new record.
    m_selected = std::move(record);
    emit selected();
}

void TRegisterView::actSearchExecute()
{
    if (!m_search)
        return;
    guarded(m_app, this, m_decl.logName(Operation::Search), [&] {
        // The panel's input must be posted before SetFiltr applies the filter. The list then
        // starts at record 1, since the old position belonged to another set of rows.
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
    // The panel has to show the reset filter before the search runs, because the search begins by
    // posting the panel and would otherwise bring the old input back.
    m_search->showFilter();
    actSearchExecute();
}
