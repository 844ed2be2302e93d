/*
 * Shows a project's operating costs as a grid of financial sources, a grid of cost items and a
 * pivot sheet computed from them. The data module m_dm holds both tables and the current rows, and
 * the actions work on those rows. Adding and editing go through runDialog, which saves the record
 * and then merges it into the tables by its id, while deletions call the data module directly.
 * Each of these handlers ends in finish, which rebuilds the pivot and sets the enabled states, so
 * the sheet and the actions follow the tables.
 */
#include "budget/u_frmProjectCost.h"

#include "app/u_dmAppSession.h"
#include "budget/u_ProjectCostPivot.h"
#include "budget/u_dlgProjectCostPol.h"
#include "budget/u_dlgProjectCostPolSource.h"
#include "budget/u_dmProjectCost.h"
#include "lists/u_frmXLSReport.h"
#include "platform/MessageBoxes.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/PaintNow.h"
#include "platform/widgets/SheetView.h"
#include "toolkit/u_ModalRunner.h"
#include "toolkit/u_RegisterErrors.h"
#include "toolkit/u_RegisterView.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Finished projects take no change of their operating costs.
constexpr qint64 FinishedState = 40;
// Items are deleted only while the project is being prepared.
constexpr qint64 PreparedState = 10;

// Reacts to a double click anywhere on a grid, on a row or on its empty area.
class DoubleClick : public QObject {
public:
    // The viewport is both the watched object and the parent, so the filter lives as long as the
    // viewport and callers need not keep the pointer.
    DoubleClick(QWidget* viewport, std::function<void()> run)
        : QObject(viewport)
        , m_run(std::move(run))
    {
        viewport->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonDblClick)
            return false;
        m_run();
        // Returning true ends the event here, so the grid does not also handle the double click in
        // its own way.
        return true;
    }

private:
    std::function<void()> m_run;
};

} // namespace

TfrmProjectCost::TfrmProjectCost(QWidget* owner, TdmAppSession& app, qint64 ID, qint64 IDVer)
    : TProjectDetailForm(owner, ID, IDVer)
    , m_app(app)
    , m_dm(new TdmProjectCost(this, app, ID, IDVer))
{
    setObjectName(u"frmProjectCost"_s);
    setWindowTitle(u"Provozní náklady"_s);
    auto* const layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* const toolbar = new QToolBar(this);
    toolbar->setObjectName(u"tbProjectCost"_s);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(toolbar);

    QAction* srcAdd = m_actions.add(this, u"actCostSourceAdd"_s, u"Přidat finanční zdroj"_s,
        u"Přidat finanční zdroj do seznamu zdrojů"_s, &TfrmProjectCost::actCostSourceAddExecute);
    QAction* srcEdit = m_actions.add(this, u"actCostSourceEdit"_s, u"Editovat finanční zdroj"_s,
        u"Úprava parametrů zdroje"_s, &TfrmProjectCost::actCostSourceEditExecute);
    QAction* srcDel = m_actions.add(this, u"actCostSourceDel"_s, u"Odebrat finanční zdroj"_s,
        u"Odebrat finanční zdroj z projektu"_s, &TfrmProjectCost::actCostSourceDelExecute);
    QAction* polNew = m_actions.add(this, u"actCostPolNew"_s, u"Přidat položku "_s,
        u"Přidat rok provozních nákladů z finančního zdroje"_s, &TfrmProjectCost::actCostPolNewExecute);
    QAction* polEdit = m_actions.add(this, u"actCostPolEdit"_s, u"Editovat položku"_s,
        u"Editovat rok provozních nákladů z finančního zdroje"_s, &TfrmProjectCost::actCostPolEditExecute);
    QAction* polDel = m_actions.add(this, u"actCostPolDel"_s, u"Smazat položku"_s,
        u"Odebrat rok provozních nákladů z finančního zdroje"_s, &TfrmProjectCost::actCostPolDelExecute);
    QAction* exportPivot = m_actions.add(this, u"actProjectSrcExport"_s, u"Export"_s, u"Export do XLS"_s,
        &TfrmProjectCost::actProjectSrcExportExecute);
    // The source edit action is put neither here nor in the popup menu; a double click on the
    // source grid triggers it.
    toolbar->addActions({ srcAdd, srcDel });
    toolbar->addSeparator();
    toolbar->addActions({ polNew, polEdit, polDel });
    toolbar->addSeparator();
    toolbar->addAction(exportPivot);

    auto* const splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(u"splProjectCost"_s);
    layout->addWidget(splitter, 1);
    m_dbgSource = new platform::DataGrid(splitter);
    m_dbgSource->setObjectName(u"dbgCostSource"_s);
    m_dbgSource->setDataSet(m_dm->mdCostSrc);
    registers::showIconColumns(*m_dbgSource, { { u"EXTERNAL_SRC"_s, registers::RowIcon::External } });
    auto* const srcMenu = new QMenu(m_dbgSource);
    srcMenu->setObjectName(u"pmCostSource"_s);
    srcMenu->addActions({ srcAdd, srcDel });
    m_dbgSource->setPopupMenu(srcMenu);

    m_dbgPol = new platform::DataGrid(splitter);
    m_dbgPol->setObjectName(u"dbgCostPol"_s);
    m_dbgPol->setDataSet(m_dm->mdCostPol);
    auto* const polMenu = new QMenu(m_dbgPol);
    polMenu->setObjectName(u"pmCostPol"_s);
    polMenu->addActions({ polNew, polEdit, polDel });
    m_dbgPol->setPopupMenu(polMenu);

    m_pivotView = new platform::SheetView(m_pivot, splitter);
    m_pivotView->setObjectName(u"strgCostView"_s);
    m_pivotView->setMoney(true);
    // With this policy Qt builds the context menu from the widget's own actions, so the addAction
    // below is what fills it.
    m_pivotView->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_pivotView->addAction(exportPivot);
    QPalette palette = m_pivotView->palette();
    palette.setColor(QPalette::Base, QColor(240, 251, 255));
    m_pivotView->setPalette(palette);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 2);
    splitter->setStretchFactor(2, 3);

    // The filter sits on the viewport because that is the widget that receives a scroll area's
    // mouse events.
    new DoubleClick(m_dbgSource->viewport(),
        [this, srcEdit, srcAdd] { gridDoubleClicked(m_dbgSource, srcEdit, srcAdd); });
    new DoubleClick(
        m_dbgPol->viewport(), [this, polEdit, polNew] { gridDoubleClicked(m_dbgPol, polEdit, polNew); });
    // Moving to another row can change which actions apply, but not the pivot, so only the enabled
    // states are set.
    connect(m_dm, &TdmProjectCost::scrolled, this, [this] { UpdateControls(); });

    // The layouts are stored under the form's object name, which therefore has to be set before
    // this point; the destructor saves them under the same key.
    m_dbgSource->restoreLayout(objectName());
    m_dbgPol->restoreLayout(objectName());
    m_dm->initModule();
    m_dm->loadCostPol();
    fillPivot();
    UpdateControls();
}

// The grids are children of the form and are deleted only after this body has run, so their
// layouts can still be read here.
TfrmProjectCost::~TfrmProjectCost()
{
    m_dbgSource->saveLayout(objectName());
    m_dbgPol->saveLayout(objectName());
}

QAction* TfrmProjectCost::action(const QString& name) const
{
    return m_actions[name];
}

// Repeats the loading steps of the constructor except initModule, then brings the pivot and the
// actions into line with the new rows.
void TfrmProjectCost::ReloadData()
{
    platform::widgets::paintNow(this);
    m_dm->loadCostPol();
    fillPivot();
    UpdateControls();
}

// The form must be editable and the state not finished, but either of the two rights is enough.
bool TfrmProjectCost::costsMayChange() const
{
    return Editable() && (CanEditProject() || CanEditProjectCost()) && ProjectState() != FinishedState;
}

// Editing or deleting needs a row to act on: a source for the source actions, and a source and an
// item for the item actions. A new item needs only a source to belong to.
void TfrmProjectCost::UpdateControls()
{
    if (m_actions.empty())
        return; // the base calls it while the form is still being built
    const bool change = costsMayChange();
    const bool source = !m_dm->mdCostSrc->isEmpty();
    const bool item = !m_dm->mdCostPol->isEmpty();
    action(u"actCostSourceAdd"_s)->setEnabled(change);
    action(u"actCostSourceEdit"_s)->setEnabled(change && source);
    action(u"actCostSourceDel"_s)->setEnabled(change && source);
    action(u"actCostPolNew"_s)->setEnabled(change && source);
    action(u"actCostPolEdit"_s)->setEnabled(change && source && item);
    // Deleting an item has a narrower condition than change: in a state that is neither 10 nor 40
    // the item can be edited but not deleted.
    action(u"actCostPolDel"_s)
        ->setEnabled(Editable() && (CanEditProject() || CanEditProjectCost())
            && ProjectState() == PreparedState && source && item);
    // Export only reads the pivot, so it depends on neither rights nor rows.
    action(u"actProjectSrcExport"_s)->setEnabled(true);
}

void TfrmProjectCost::fillPivot()
{
    // Painting is held back while the sheet is being refilled. The catch below lets the code reach
    // the line that turns it on again after a failed fill too.
    m_pivotView->setUpdatesEnabled(false);
    try {
        costpivot::fill(m_pivot, m_dm->costPivot(),
            { m_app.getMess(u"frmProjectCost\\Summary"_s),
                m_app.getMess(u"frmProjectCost\\Summary_Project"_s) });
    } catch (const std::exception&) {
        // What was built stays; the pivot is a view of the tables, which are whole.
        m_app.AddToLogCaught(this, u"fillPivot"_s);
    }
    m_pivotView->refresh();
    m_pivotView->setUpdatesEnabled(true);
}

// With rows present a double click means edit, even on the empty area below them; with no rows it
// means add. A disabled edit action does not fall back to add.
void TfrmProjectCost::gridDoubleClicked(platform::DataGrid* grid, QAction* edit, QAction* add)
{
    if (!grid->dataSet()->isEmpty()) {
        if (edit->isEnabled())
            edit->trigger();
    } else if (add->isEnabled()) {
        add->trigger();
    }
}

void TfrmProjectCost::finish()
{
    fillPivot();
    UpdateControls();
}

// Shows the same dialog again until the record is saved or the user gives up, so what was entered
// survives a failed check or a failed save. merge receives the id of the saved record.
void TfrmProjectCost::runDialog(
    TdlgRegister& dialog, const QString& logName, const std::function<void(qint64 id)>& merge)
{
    while (registers::execModal(dialog) == QDialog::Accepted) {
        if (!dialog.ValidateRecord())
            continue;
        qint64 id = 0;
        const bool saved = registers::guarded(m_app, this, logName, [&] {
            // The id is read before stop(). If SaveRecord throws, stop() is not reached and the
            // bracket just goes out of scope.
            TConnectionBracket bracket(m_app);
            dialog.SaveRecord(false);
            id = dialog.savedId();
            bracket.stop();
        });
        if (!saved)
            continue;
        // The record is already stored here, so a failing merge is only logged; going round the
        // loop again would invite a second save.
        try {
            merge(id);
        } catch (const std::exception&) {
            // The row shows after the next reload.
            m_app.AddToLogCaught(this, u"merge"_s);
        }
        return;
    }
}

namespace {

// The project list shows the costs' totals.
void updateProjectGrid(TdmAppSession& app)
{
    emit app.changes().tableChanged(TChangeNotifier::Table::Projects);
}

} // namespace

void TfrmProjectCost::actCostSourceAddExecute()
{
    {
        // The inner block destroys the dialog before finish rebuilds the pivot. The new source is
        // started for the version this form shows.
        TdlgProjectCostPolSource dialog(m_app, this);
        dialog.InitRecord(IDVersion());
        runDialog(dialog, u"actCostSourceAddExecute"_s, [this](qint64 id) { m_dm->addCostSrc(id); });
    }
    finish();
}

void TfrmProjectCost::actCostSourceEditExecute()
{
    if (action(u"actCostSourceEdit"_s)->isEnabled()) {
        TdlgProjectCostPolSource dialog(m_app, this);
        dialog.LoadRecord(m_dm->currentSourceId());
        runDialog(dialog, u"actCostSourceEditExecute"_s, [this](qint64 id) { m_dm->updCostSrc(id); });
    }
    finish();
}

void TfrmProjectCost::actCostSourceDelExecute()
{
    // The enabled state is tested before the question, so a call that may not delete asks nothing.
    if (action(u"actCostSourceDel"_s)->isEnabled()
        && platform::MessageBoxes::questionYesNo(m_app.getMess(u"frmProjectCost\\Delete_source"_s))
            == platform::MessageBoxes::Yes) {
        const qint64 id = m_dm->currentSourceId();
        // The project list is told only after a deletion that succeeded; after a failed one
        // nothing has changed for it.
        if (registers::guarded(m_app, this, u"actCostSourceDelExecute"_s, [&] { m_dm->delCostSrc(id); }))
            updateProjectGrid(m_app);
    }
    finish();
}

void TfrmProjectCost::actCostPolNewExecute()
{
    if (action(u"actCostPolNew"_s)->isEnabled()) {
        TdlgProjectCostPol dialog(*m_dm, m_app, this);
        // Ties the new item to the source that is current now; the action is enabled only when
        // there is a source row.
        dialog.scopeKey = m_dm->currentSourceId();
        dialog.InitRecord(-1);
        runDialog(dialog, u"actCostPolNewExecute"_s, [this](qint64 id) {
            m_dm->addCostPol(id);
            updateProjectGrid(m_app);
        });
    }
    finish();
}

void TfrmProjectCost::actCostPolEditExecute()
{
    if (action(u"actCostPolEdit"_s)->isEnabled()) {
        TdlgProjectCostPol dialog(*m_dm, m_app, this);
        dialog.LoadRecord(m_dm->mdCostPol->value(u"ID"_s).toLongLong());
        // Here the notice to the project list is part of the merge step, so a cancelled dialog
        // sends none.
        runDialog(dialog, u"actCostPolEditExecute"_s, [this](qint64 id) {
            m_dm->updCostPol(id);
            updateProjectGrid(m_app);
        });
    }
    finish();
}

void TfrmProjectCost::actCostPolDelExecute()
{
    if (action(u"actCostPolDel"_s)->isEnabled()
        && platform::MessageBoxes::questionYesNo(m_app.getMess(u"frmProjectCost\\Delete_item"_s))
            == platform::MessageBoxes::Yes) {
        // Read after the user has agreed and before the deletion, while the item's row is still
        // the current one.
        const qint64 id = m_dm->mdCostPol->value(u"ID"_s).toLongLong();
        if (registers::guarded(m_app, this, u"actCostPolDelExecute"_s, [&] { m_dm->delCostPol(id); }))
            updateProjectGrid(m_app);
    }
    finish();
}

void TfrmProjectCost::actProjectSrcExportExecute()
{
    // Exports m_pivot as the last fillPivot left it, without loading anything anew.
    TfrmXLSReport::exportSheet(
        this, u"actProjectSrcExportExecute"_s, u"ProvozniNaklady"_s, m_pivot, costpivot::exportOptions());
}
