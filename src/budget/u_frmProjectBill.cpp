/*
 * Builds the budget tab of a project card and routes its user actions between cards, questions,
 * the data module and the server. Each command is a named QAction whose enabling is worked out in
 * UpdateControls from the current rows, both before and after it runs. Commands then go through a
 * few shared runners, which save or call the data module, log and show failures, refresh the lists
 * and redraw the summary matrix. Lists are loaded when their page is entered, and unsaved edits in
 * the hosted table view hold the user on the current page. Construction order matters: the data
 * module exists before the pages, and m_ready opens UpdateControls only when all widgets stand.
 */
#include "budget/u_frmProjectBill.h"

#include "app/u_dmApp.h"
#include "budget/u_BillMatrix.h"
#include "budget/u_BillRules.h"
#include "budget/u_dlgProjectBill.h"
#include "budget/u_dmProjectBill.h"
#include "lists/u_Pagination.h"
#include "lists/u_PaginationBar.h"
#include "lists/u_dmDictionary.h"
#include "lists/u_frmXLSReport.h"
#include "platform/DataSet.h"
#include "platform/MessageBoxes.h"
#include "platform/ServerError.h"
#include "platform/UserStorage.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/FlowToolBar.h"
#include "platform/widgets/PaintNow.h"
#include "platform/widgets/SheetView.h"
#include "server/u_globalFunctions.h"
#include "toolkit/u_ModalRunner.h"
#include "toolkit/u_RegisterView.h"
#include "toolkit/u_dlgRegister.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

using platform::DataSet;
using platform::MessageBoxes;
using registers::IconColumn;
using registers::RowIcon;
// Callable as a plain function, which works only while the data module's idOf is a static member.
// The handlers use it to turn a data set into the id that a card or a server call needs.
constexpr auto idOf = &TdmProjectBill::idOf;

namespace {

// Serves both as the form's object name and as the settings group, so changing it also loses the
// remembered sub-page.
const QString kWindow = u"frmProjectBill"_s;
// The stored value is the page's object name, not its index, so reordering the sub-pages does not
// restore the wrong one.
const QString kActivePage = u"pcBillView.ActivePage"_s;
constexpr QRgb kGridColour = qRgb(240, 251, 255);

} // namespace

namespace budget {
// The static inside the function is built on the first call, so a module may assign its factory
// during static initialisation whatever the order of the source files. The factory is read once
// per form, in itemsPage; setting it later affects only forms opened afterwards.
BillTableViewFactory& billTableView()
{
    static BillTableViewFactory factory;
    return factory;
}
} // namespace budget

TfrmProjectBill::TfrmProjectBill(QWidget* owner, qint64 ID, qint64 IDVer)
    : TfrmProjectBill(owner, ID, IDVer, *dmApp, dmDictionary)
{
}

// The steps depend on each other. The pages bind to the data module's tables, so it comes before
// build(); the callbacks are set after build(), when the widgets they touch exist; m_ready is
// raised before initModule(), so that any refresh it asks for is carried out. Going to record 1
// then loads the first versions, and the last call enables the actions for them.
TfrmProjectBill::TfrmProjectBill(
    QWidget* owner, qint64 ID, qint64 IDVer, TdmAppSession& app, TdmDictionary* dictionary)
    : TProjectDetailForm(owner, ID, IDVer)
    , m_app(app)
{
    setObjectName(kWindow);
    setWindowTitle(u"Rozpočet"_s);
    m_dm = new TdmProjectBill(app, ID, IDVer, this, dictionary);
    build();
    m_dm->onUpdateControls = [this] { UpdateControls(); };
    m_dm->onResetBillFull = [this] { ResetBillFull(); };
    m_ready = true;
    m_dm->initModule();
    m_pgbProjectBill->GoToRecord(1);
    UpdateControls();
}

// The callbacks capture this, so they are cleared before the members go away. Lowering m_ready
// also turns UpdateControls and subPageChanging into no-ops for signals that arrive while the
// child widgets are torn down.
TfrmProjectBill::~TfrmProjectBill()
{
    m_ready = false;
    m_dm->onUpdateControls = nullptr;
    m_dm->onResetBillFull = nullptr;
    // An exception that left a destructor would end the program, hence the catch of every type.
    try {
        const auto storage = platform::userStorage();
        storage->beginGroup(kWindow);
        storage->setValue(kActivePage, m_pcBillView->currentWidget()->objectName());
        storage->endGroup();
    } catch (...) {
        // The chosen page is a convenience; closing goes on.
        m_app.AddToLogCaught(this, u"~TfrmProjectBill"_s);
    }
}

QString TfrmProjectBill::text(const QString& key) const
{
    return m_app.getMess(key);
}

bool TfrmProjectBill::ask(const QString& key) const
{
    return MessageBoxes::questionYesNo(text(key)) == MessageBoxes::Yes;
}

// An unknown name gives null instead of a new map entry, which the index operator would create.
// UpdateControls relies on this to pass over names that have no action here; callers that use the
// result directly must pass a name registered by addAction.
QAction* TfrmProjectBill::action(const QString& name) const
{
    const auto it = m_actions.find(name);
    return it == m_actions.end() ? nullptr : it->second;
}

platform::DataGrid* TfrmProjectBill::grid(const QString& name) const
{
    const auto it = m_grids.find(name);
    return it == m_grids.end() ? nullptr : it->second;
}

// Creates one command, wires it to a member function and registers it under its name for action()
// and UpdateControls. A null bar leaves it off the toolbar but still registered, so it can be
// triggered from code.
QAction* TfrmProjectBill::addAction(platform::widgets::FlowToolBar* bar, const QString& name,
    const QString& caption, const QString& hint, void (TfrmProjectBill::*run)())
{
    auto* const a = new QAction(caption, this);
    a->setObjectName(name);
    a->setToolTip(hint);
    a->setStatusTip(hint);
    if (bar)
        bar->addAction(a);
    connect(a, &QAction::triggered, this, [this, run, a] {
        // The rule holds again when the action fires, not only when it was drawn.
        UpdateControls();
        if (!a->isEnabled())
            return;
        (this->*run)();
        // The handler may have changed the rows or a lock, so the enabling is worked out once more
        // from the new state.
        UpdateControls();
    });
    m_actions[name] = a;
    return a;
}

namespace {

// Gives the grids of this form a common look and binds them to their table. The caller registers
// the grid in m_grids under its object name, since a free function cannot reach that map.
platform::DataGrid* makeGrid(
    QWidget* parent, const QString& name, DataSet* table, std::vector<IconColumn> icons)
{
    auto* const g = new platform::DataGrid(parent);
    g->setObjectName(name);
    g->setDataSet(table);
    QPalette p = g->palette();
    p.setColor(QPalette::Base, QColor(kGridColour));
    g->setPalette(p);
    g->verticalHeader()->setDefaultSectionSize(17);
    registers::showIconColumns(*g, icons);
    return g;
}

// A null entry stands for a separator, so { n, e, nullptr, l } gives two commands, a line and a
// third command. The menu holds the same QAction objects as the toolbar, so enabling one changes
// both places.
QMenu* popup(QWidget* parent, std::initializer_list<QAction*> actions)
{
    auto* const menu = new QMenu(parent);
    for (QAction* a : actions) {
        if (a)
            menu->addAction(a);
        else
            menu->addSeparator();
    }
    return menu;
}

} // namespace

// The versions page has to stay first, because m_page starts at 0 and is not set here. The signals
// are connected last: adding the first tab and restoring the remembered sub-page both emit
// currentChanged, which would otherwise start loading before the form is complete. It also means
// itemsPage has already created m_pcBillView.
void TfrmProjectBill::build()
{
    auto* const layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pgcProjectBill = new QTabWidget(this);
    m_pgcProjectBill->setObjectName(u"pgcProjectBill"_s);
    m_pgcProjectBill->addTab(versionsPage(), u"Verze"_s);
    m_pgcProjectBill->addTab(itemsPage(), u"Položky rozpočtu"_s);
    m_pgcProjectBill->addTab(opinionsPage(), u"Stanoviska"_s);
    layout->addWidget(m_pgcProjectBill);
    connect(m_pgcProjectBill, &QTabWidget::currentChanged, this, &TfrmProjectBill::pageChanging);
    connect(m_pcBillView, &QTabWidget::currentChanged, this, &TfrmProjectBill::subPageChanging);
}

QWidget* TfrmProjectBill::versionsPage()
{
    auto* const page = new QWidget(this);
    page->setObjectName(u"tsVersion"_s);
    auto* const v = new QVBoxLayout(page);
    auto* const bar = new platform::widgets::FlowToolBar(page);
    bar->setObjectName(u"tlbProjectBill"_s);
    QAction* const n = addAction(bar, u"actProjectBillNew"_s, u"Nová verze rozpočtu"_s,
        u"Vytvořit novou verzi rozpočtu"_s, &TfrmProjectBill::actProjectBillNewExecute);
    QAction* const e = addAction(bar, u"actProjectBillEdit"_s, u"Karta rozpočtu"_s,
        u"Nastavení parametrů rozpočtu"_s, &TfrmProjectBill::actProjectBillEditExecute);
    QAction* const l = addAction(bar, u"actProjectBillLock"_s, u"Uzavřít rozpočet"_s,
        u"Uzamknout rozpočet pro změny"_s, &TfrmProjectBill::actProjectBillLockExecute);
    QAction* const x = addAction(bar, u"actProjectBillExport"_s, u"Export"_s, u"Export do XLS"_s,
        &TfrmProjectBill::actProjectBillExportExecute);
    v->addWidget(bar);
    auto* const g = makeGrid(page, u"dbgProjectBill"_s, m_dm->mdProjectBill,
        { { u"STATE"_s, RowIcon::State }, { u"CALC_YES"_s, RowIcon::Check },
            { u"CALC_OO_YES"_s, RowIcon::Check }, { u"FIN_REPORT"_s, RowIcon::Check },
            { u"OO_DISABLE"_s, RowIcon::BudgCalc, u"CALC_YES"_s },
            { u"BUDG_LOCK"_s, RowIcon::Lock, u"CALC_YES"_s },
            { u"BUDG_OO_LOCK"_s, RowIcon::Lock, u"CALC_OO_YES"_s } });
    g->setPopupMenu(popup(g, { n, e, nullptr, l, nullptr, x }));
    connect(g, &platform::DataGrid::titleClicked, this, &TfrmProjectBill::titleClicked);
    // A double click goes through trigger(), so it passes the same recheck as the toolbar button;
    // the test before it only avoids a pointless call.
    connect(g, &platform::DataGrid::rowDoubleClicked, this, [this] {
        if (action(u"actProjectBillEdit"_s)->isEnabled())
            action(u"actProjectBillEdit"_s)->trigger();
    });
    m_grids[g->objectName()] = g;
    v->addWidget(g, 1);
    m_pgbProjectBill = new TPaginationBar(page);
    m_pgbProjectBill->setObjectName(u"pgbProjectBill"_s);
    m_pgbProjectBill->setPagination(m_dm->pgntnProjectBill);
    v->addWidget(m_pgbProjectBill);
    return page;
}

// Builds two sub-pages: the full view at index 0, with sources above items and coverage and the
// matrix at the bottom, and the table view at index 1. enterItems tells them apart by index, so
// the full view must be added first.
QWidget* TfrmProjectBill::itemsPage()
{
    auto* const page = new QWidget(this);
    page->setObjectName(u"tsBill"_s);
    auto* const v = new QVBoxLayout(page);
    m_pcBillView = new QTabWidget(page);
    m_pcBillView->setObjectName(u"pcBillView"_s);
    v->addWidget(m_pcBillView);

    auto* const full = new QWidget(m_pcBillView);
    full->setObjectName(u"tsBillFull"_s);
    auto* const fv = new QVBoxLayout(full);
    auto* const bar = new platform::widgets::FlowToolBar(full);
    bar->setObjectName(u"tlbBill"_s);
    QAction* const srcAdd = addAction(bar, u"actBillSourceAdd"_s, u"Přidat finanční zdroj"_s,
        u"Přidat finanční zdroj "_s, &TfrmProjectBill::actBillSourceAddExecute);
    QAction* const srcEdit = addAction(bar, u"actBillSourceEdit"_s, u"Editovat finanční zdroj"_s,
        u"Úprava parametrů zdroje"_s, &TfrmProjectBill::actBillSourceEditExecute);
    QAction* const srcDel = addAction(bar, u"actBillSourceDel"_s, u"Odebrat finanční zdroj"_s,
        u"Odebrat finanční zdroj z projektu"_s, &TfrmProjectBill::actBillSourceDelExecute);
    bar->addSeparator();
    QAction* const polNew = addAction(bar, u"actBIllPolNew"_s, u"Přidat položku "_s,
        u"Přidat rok financování"_s, &TfrmProjectBill::actBillPolNewExecute);
    // Reached by a double click on an item only.
    addAction(nullptr, u"actBillPolEdit"_s, u"Editovat položku"_s, u"Editovat rok financování"_s,
        &TfrmProjectBill::actBillPolEditExecute);
    QAction* const polDel = addAction(bar, u"actBillPolDel"_s, u"Smazat položku"_s,
        u"Odebrat rok financování"_s, &TfrmProjectBill::actBillPolDelExecute);
    QAction* const yearAdd = addAction(bar, u"actBillPolYearAdd"_s, u"Posunout rok vpřed"_s,
        u"Posun položek o rok vpřed"_s, &TfrmProjectBill::actBillPolYearAddExecute);
    QAction* const yearDel = addAction(bar, u"actBillPolYearDel"_s, u"Posunout rok vzad"_s,
        u"Posun položek o rok vzad"_s, &TfrmProjectBill::actBillPolYearDelExecute);
    bar->addSeparator();
    QAction* const covNew = addAction(
        bar, u"actCovNew"_s, u"Nové krytí"_s, u"Nové krytí"_s, &TfrmProjectBill::actCovNewExecute);
    QAction* const covEdit = addAction(
        bar, u"actCovEdit"_s, u"Editovat krytí"_s, u"Editovat krytí"_s, &TfrmProjectBill::actCovEditExecute);
    QAction* const covDel = addAction(
        bar, u"actCovDel"_s, u"Smazat krytí"_s, u"Smazat krytí"_s, &TfrmProjectBill::actCovDelExecute);
    bar->addSeparator();
    QAction* const exportMatrix = addAction(bar, u"actProjectSrcExport"_s, u"Export"_s, u"Export do XLS"_s,
        &TfrmProjectBill::actProjectSrcExportExecute);
    fv->addWidget(bar);

    auto* const split = new QSplitter(Qt::Vertical, full);
    split->setObjectName(u"splBill"_s);
    auto* const sources
        = makeGrid(split, u"dbgBillSource"_s, m_dm->mdBillSrc, { { u"EXTERNAL_SRC"_s, RowIcon::External } });
    sources->setPopupMenu(popup(sources, { srcAdd, srcEdit, srcDel }));
    auto* const middle = new QSplitter(Qt::Horizontal, split);
    auto* const items = makeGrid(middle, u"dbgBillPol"_s, m_dm->mdBillPol, {});
    items->setPopupMenu(popup(items, { polNew, polDel, nullptr, yearAdd, yearDel }));
    auto* const covers
        = makeGrid(middle, u"dbgBillCov"_s, m_dm->mdBillCov, { { u"CALC_YES"_s, RowIcon::Check } });
    covers->setPopupMenu(popup(covers, { covNew, covEdit, covDel }));
    m_strgBillView = new platform::SheetView(m_matrix, split);
    m_strgBillView->setObjectName(u"strgBillView"_s);
    m_strgBillView->setMoney(true);
    m_strgBillView->setSelectionMode(QAbstractItemView::ContiguousSelection);
    m_strgBillView->setContextMenuPolicy(Qt::CustomContextMenu);
    QMenu* const matrixMenu = popup(m_strgBillView, { exportMatrix });
    // For a scrolling view Qt reports this position in viewport coordinates, so it is mapped from
    // the viewport; mapping from the view itself would shift the menu by the size of the headers.
    connect(m_strgBillView, &QWidget::customContextMenuRequested, this, [this, matrixMenu](const QPoint& at) {
        matrixMenu->popup(m_strgBillView->viewport()->mapToGlobal(at));
    });
    // Registration by object name lets grid() find these three the same way as the grids of the
    // other pages.
    for (platform::DataGrid* g : { sources, items, covers })
        m_grids[g->objectName()] = g;
    connect(sources, &platform::DataGrid::rowDoubleClicked, this,
        [this, sources] { doubleClicked(sources, u"actBillSourceEdit"_s, u"actBillSourceAdd"_s); });
    connect(items, &platform::DataGrid::rowDoubleClicked, this,
        [this, items] { doubleClicked(items, u"actBillPolEdit"_s, u"actBIllPolNew"_s); });
    connect(covers, &platform::DataGrid::rowDoubleClicked, this,
        [this, covers] { doubleClicked(covers, u"actCovEdit"_s, u"actCovNew"_s); });
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 2);
    split->setStretchFactor(2, 3);
    fv->addWidget(split, 1);
    m_pcBillView->addTab(full, u"Plné zobrazení"_s);

    // Without a factory, or when it returns null, an empty widget takes the place and m_tableView
    // stays null, which is why each use of it is tested first. The object name is set in both
    // cases, so the remembered sub-page is found either way.
    QWidget* table = nullptr;
    if (budget::billTableView()) {
        m_tableView = budget::billTableView()(m_pcBillView, *m_dm);
        table = m_tableView;
    }
    if (!table)
        table = new QWidget(m_pcBillView);
    table->setObjectName(u"tsBillTable"_s);
    m_pcBillView->addTab(table, u"Tabulkové zobrazení"_s);

    // Looks for the sub-page whose object name the destructor stored. If none matches, or reading
    // the settings fails, the first sub-page stays current and the form opens normally.
    try {
        const auto storage = platform::userStorage();
        storage->beginGroup(kWindow);
        const QString kept = storage->value(kActivePage).toString();
        storage->endGroup();
        for (int i = 0; i < m_pcBillView->count(); ++i)
            if (m_pcBillView->widget(i)->objectName() == kept)
                m_pcBillView->setCurrentIndex(i);
    } catch (...) {
        m_app.AddToLogCaught(this, u"itemsPage"_s);
    }
    // The restored tab was set before any signal was connected, so subPageChanging has not seen
    // it. Without this line m_subPage could stay 0 while the table view is showing, and a refused
    // change would then return to the wrong tab.
    m_subPage = m_pcBillView->currentIndex();
    return page;
}

// Builds the opinions list with its commands, a read-only text of the current opinion and a pager.
// The list itself is filled by pageChanging when the page is entered.
QWidget* TfrmProjectBill::opinionsPage()
{
    auto* const page = new QWidget(this);
    page->setObjectName(u"tsAppr"_s);
    auto* const v = new QVBoxLayout(page);
    auto* const bar = new platform::widgets::FlowToolBar(page);
    bar->setObjectName(u"tlbProjectBillAppr"_s);
    QAction* const set = addAction(bar, u"actApprSet"_s, u"Vydat stanovisko"_s,
        u"Vydat stanovisko k rozpočtu"_s, &TfrmProjectBill::actApprSetExecute);
    addAction(bar, u"actApprLock"_s, u"Uzavřít rozpočet"_s, u"Uzamknout rozpočet pro změny"_s,
        &TfrmProjectBill::actApprLockExecute);
    addAction(bar, u"actApprOOYes"_s, u"Povolit rozpočet"_s, u"Povolit rozpočet do kapitálového rozpočtu"_s,
        &TfrmProjectBill::actApprOOYesExecute);
    addAction(bar, u"actApprOONo"_s, u"Nepovolit rozpočet"_s,
        u"Nepovolit rozpočet do kapitálového rozpočtu"_s, &TfrmProjectBill::actApprOONoExecute);
    v->addWidget(bar);
    auto* const g = makeGrid(
        page, u"dbgProjectBillAppr"_s, m_dm->mdProjectBillAppr, { { u"OO_DISABLE"_s, RowIcon::BudgCalc } });
    m_grids[g->objectName()] = g;
    connect(g, &platform::DataGrid::rowDoubleClicked, this, [set] {
        if (set->isEnabled())
            set->trigger();
    });
    v->addWidget(g, 1);
    v->addWidget(new QLabel(u"Popis"_s, page));
    m_memApproach = new QPlainTextEdit(page);
    m_memApproach->setObjectName(u"memAPPROACH"_s);
    m_memApproach->setReadOnly(true);
    m_memApproach->setMaximumHeight(90);
    v->addWidget(m_memApproach);
    // The text box is not bound to the table, so it is rewritten at each scroll; an empty table
    // clears it instead of leaving the previous opinion on show.
    connect(m_dm->mdProjectBillAppr, &DataSet::afterScroll, this, [this] {
        m_memApproach->setPlainText(m_dm->mdProjectBillAppr->isEmpty()
                ? QString()
                : m_dm->mdProjectBillAppr->value(u"APPROACH"_s).toString());
    });
    m_pgbProjectBillAppr = new TPaginationBar(page);
    m_pgbProjectBillAppr->setObjectName(u"pgbProjectBillAppr"_s);
    m_pgbProjectBillAppr->setPagination(m_dm->pgntnProjectBillAppr);
    // Another version empties the opinions; the bar shows it.
    connect(m_dm->mdProjectBill, &DataSet::afterScroll, m_pgbProjectBillAppr, &TPaginationBar::Empty);
    v->addWidget(m_pgbProjectBillAppr);
    return page;
}

void TfrmProjectBill::ReloadData()
{
    // A reload would drop the table's unsaved edits: the table asks first.
    if (m_tableView && !m_tableView->ReloadAllowed())
        return;
    platform::widgets::paintNow(this);
    // Reloads at the position the user had. A position of 0, with no current row, becomes 1, while
    // 7 stays 7.
    m_pgbProjectBill->GoToRecord(std::max(1, m_dm->pgntnProjectBill->RecNo()));
    UpdateControls();
}

// Copies the facts that decide the enabling into one BillState and lets budget::billActions judge
// them, so the rules live there and not in the form. It runs often, including around each command,
// and only reads tables already in memory.
void TfrmProjectBill::UpdateControls()
{
    // Calls can come while the form is being built or destroyed, when the tables and widgets read
    // below may not be usable.
    if (!m_ready)
        return;
    try {
        budget::BillState s;
        s.editable = Editable();
        s.canEditProject = CanEditProject();
        s.canEditProjectBill = CanEditProjectBill();
        const DataSet* v = m_dm->mdProjectBill;
        s.versionRows = v->recordCount();
        s.hasVersion = !v->isEmpty();
        // Fields are read only when there is a current version; otherwise the state keeps its
        // defaults and hasVersion tells the rules so. The opinion fields below follow the same
        // pattern.
        if (s.hasVersion) {
            s.version = v->value(u"VERSION"_s).toLongLong();
            s.budgetVersion = v->value(u"BUDGET_VERSION"_s).toLongLong();
            s.budgetYear = v->value(u"BUDG_YEAR"_s).toLongLong();
            s.lock = v->value(u"BUDG_LOCK"_s).toString();
            s.ooLock = v->value(u"BUDG_OO_LOCK"_s).toString();
            s.calcYes = v->value(u"CALC_YES"_s).toString();
            s.idCalc = v->value(u"ID_CALC"_s).toLongLong();
            s.calcOOYes = v->value(u"CALC_OO_YES"_s).toString();
            s.idOOCalc = v->value(u"ID_OO_CALC"_s).toLongLong();
        }
        s.hasSource = !m_dm->mdBillSrc->isEmpty();
        s.hasItem = !m_dm->mdBillPol->isEmpty();
        s.hasCover = !m_dm->mdBillCov->isEmpty();
        const DataSet* o = m_dm->mdProjectBillAppr;
        s.hasOpinion = !o->isEmpty();
        if (s.hasOpinion) {
            s.conInGroup = o->value(u"CON_IN_GROUP"_s).toLongLong();
            s.opinionDisabled = o->value(u"OO_DISABLE"_s).toString();
            s.opinionAuthor = o->value(u"ID_AUTH"_s).toLongLong();
        }
        s.tableEditing = m_tableView && m_tableView->editing();
        s.tableRows = m_dm->mdBillFull->recordCount();
        const std::map<QString, bool> enabled = budget::billActions(s);
        // Names without an action in this form are skipped, and the complete map is then handed to
        // the table view, which applies it to its own actions.
        for (const auto& [name, on] : enabled)
            if (QAction* a = action(name))
                a->setEnabled(on);
        if (m_tableView)
            m_tableView->UpdateControls(enabled);
    } catch (...) {
        // A table in the middle of a change: the actions keep their state until the next call.
        m_app.AddToLogCaught(this, u"UpdateControls"_s);
    }
}

void TfrmProjectBill::ResetBillFull()
{
    if (m_tableView)
        m_tableView->ResetBillFull();
}

// Rebuilds the summary matrix from the data module's pivot, with the two translated captions for
// the sums. A failure is only logged, and the view is refreshed in either case so that it shows
// what m_matrix now holds.
void TfrmProjectBill::_fillBillGrid()
{
    try {
        billmatrix::fill(m_matrix, m_dm->billPivot(),
            { text(u"frmProjectBill\\Summary"_s), text(u"frmProjectBill\\Summary_Project"_s) });
    } catch (const std::exception& e) {
        m_app.AddToLogError(this, u"_fillBillGrid"_s, QString::fromUtf8(e.what()));
    }
    m_strgBillView->refresh();
}

// A server refusal is logged and shown to the user; another standard exception is only logged.
// Nothing is returned, so code after the call runs whether or not the action succeeded. Steps that
// need success, such as going to the returned position, belong inside run.
void TfrmProjectBill::guarded(const QString& logName, const std::function<void()>& run)
{
    try {
        run();
    } catch (const platform::ServerError& e) {
        m_app.AddToLogAnswerDetail(this, logName, e);
        MessageBoxes::error(shownServerError(e.message()));
    } catch (const std::exception& e) {
        m_app.AddToLogError(this, logName, QString::fromUtf8(e.what()));
    }
}

// The loop has two ways out: the user cancels, giving false with result untouched, or the save
// succeeds. After a failure the same card object is shown again. With getPosition, result is the
// record's position in its list, for a pager; without it, result is the saved id, for merging a
// single line.
bool TfrmProjectBill::runCard(TdlgRegister& card, bool getPosition, const QString& logName, qint64& result)
{
    for (;;) {
        if (registers::execModal(card) != QDialog::Accepted)
            return false;
        try {
            const qint64 position = card.SaveRecord(getPosition);
            result = getPosition ? position : card.savedId();
            return true;
        } catch (const platform::ServerError& e) {
            m_app.AddToLogAnswerDetail(this, logName, e);
            MessageBoxes::error(shownServerError(e.message()));
        } catch (const std::exception& e) {
            m_app.AddToLogError(this, logName, QString::fromUtf8(e.what()));
        }
    }
}

// The merge comes first, so this form is up to date before other listeners hear of the change. Its
// failure does not stop the notifications, because the server already holds the new data and other
// views still have to reload.
void TfrmProjectBill::afterSave(const std::function<void()>& merge, bool reloadProjects, bool reloadCard)
{
    try {
        merge();
    } catch (...) {
        // The record is saved; the lists catch up with the next load.
        m_app.AddToLogCaught(this, u"afterSave"_s);
    }
    if (reloadProjects)
        emit m_app.changes().tableChanged(TChangeNotifier::Table::Projects);
    if (reloadCard)
        emit m_app.changes().versionChanged(IDProject(), IDVersion());
}

// Opens the current row for editing, or a new one when that is not possible. A list with a row
// whose edit action is disabled also falls through to adding, if adding is enabled; when both are
// disabled nothing happens. The enabling is refreshed first because the click may just have
// changed the current row.
void TfrmProjectBill::doubleClicked(platform::DataGrid* list, const QString& edit, const QString& add)
{
    UpdateControls();
    const bool hasRow = !list->dataSet()->isEmpty();
    if (hasRow && action(edit)->isEnabled())
        action(edit)->trigger();
    else if (action(add)->isEnabled())
        action(add)->trigger();
}

// The current version is the pattern for the new one, and its number and year are shown in the
// title. The user chooses which parts to copy, and the list then moves to the position returned
// for the new version.
void TfrmProjectBill::actProjectBillNewExecute()
{
    const DataSet* v = m_dm->mdProjectBill;
    TdlgProjectBillCopy options(this);
    options.setWindowTitle(options.windowTitle() + u" verze "_s + v->value(u"BUDGET_VERSION"_s).toString()
        + u" pro rok "_s + v->value(u"BUDG_YEAR"_s).toString());
    if (registers::execModal(options) != QDialog::Accepted)
        return;
    guarded(u"actProjectBillNewExecute"_s, [&] {
        const qint64 position = m_dm->newBill(v->value(u"ID_VER"_s).toLongLong(), idOf(v), options.CopyPol(),
            options.CopyCov(), options.CopyPrefin());
        m_pgbProjectBill->GoToRecord(position);
    });
}

void TfrmProjectBill::actProjectBillEditExecute()
{
    TdlgRegister card(budget::billCard(), m_app, this);
    card.LoadRecord(idOf(m_dm->mdProjectBill));
    // The card is asked for a position, not an id, because the saved change may have moved the
    // version to another place in the sorted list.
    qint64 position = 0;
    if (!runCard(card, true, u"actProjectBillEditExecute"_s, position))
        return;
    afterSave([&] { m_pgbProjectBill->GoToRecord(position); }, true);
}

void TfrmProjectBill::actProjectBillLockExecute()
{
    if (ask(u"frmProjectBill\\Lock_Budget"_s))
        guarded(u"actProjectBillLockExecute"_s,
            [&] { m_pgbProjectBill->GoToRecord(m_dm->lockBill(idOf(m_dm->mdProjectBill))); });
    // The matrix is redrawn after No or a refusal too, which costs only a rebuild from data
    // already loaded.
    _fillBillGrid();
}

// The report works on the set from getAllRecordsBill, not on the one behind the grid, which is
// filled through the pager.
void TfrmProjectBill::actProjectBillExportExecute()
{
    guarded(u"actProjectBillExportExecute"_s, [&] {
        TfrmXLSReport report(this, m_dm->getAllRecordsBill());
        report.Execute(u"SeznamRozpoctuProjektu"_s, ProjectID(), ProjectName());
    });
}

// Shared path for sources, items and coverage. prepare must leave the card with a new or loaded
// record; after a save, merge brings just that line into the local tables by its id, so the whole
// version need not be read again. A cancelled card skips the merge and the notification, but the
// matrix is still redrawn.
void TfrmProjectBill::lineCard(const registers::Declaration& declaration,
    const std::function<void(TdlgRegister& card)>& prepare, const QString& logName,
    void (TdmProjectBill::*merge)(qint64 ID), bool reloadProjects)
{
    TdlgRegister card(declaration, m_app, this);
    prepare(card);
    qint64 id = 0;
    if (runCard(card, false, logName, id))
        afterSave([&] { (m_dm->*merge)(id); }, reloadProjects);
    _fillBillGrid();
}

// For deletions and year moves. The data module call is expected to update the local tables
// itself, so afterSave gets an empty merge and serves only to notify the project list.
void TfrmProjectBill::confirmed(
    const QString& question, const QString& logName, const std::function<void()>& run, bool reloadProjects)
{
    if (ask(question)) {
        guarded(logName, run);
        afterSave([] {}, reloadProjects);
    }
    _fillBillGrid();
}

void TfrmProjectBill::actBillSourceAddExecute()
{
    lineCard(
        budget::billSourceCard(),
        [this](TdlgRegister& card) {
            // The parent's id must be set before InitRecord. Each level hangs on the one above: a
            // source on the version, an item on the source, a coverage line on the item.
            card.scopeKey = idOf(m_dm->mdProjectBill);
            card.InitRecord(-1);
        },
        u"actBillSourceAddExecute"_s, &TdmProjectBill::addBillSrc, true);
}

void TfrmProjectBill::actBillSourceEditExecute()
{
    lineCard(
        budget::billSourceCard(), [this](TdlgRegister& card) { card.LoadRecord(idOf(m_dm->mdBillSrc)); },
        u"actBillSourceEditExecute"_s, &TdmProjectBill::updBillSrc, true);
}

void TfrmProjectBill::actBillSourceDelExecute()
{
    confirmed(
        u"frmProjectBill\\Delete_source"_s, u"actBillSourceDelExecute"_s,
        [this] { m_dm->delBillSrc(idOf(m_dm->mdBillSrc)); }, true);
}

void TfrmProjectBill::actBillPolNewExecute()
{
    lineCard(
        budget::billItemCard(),
        [this](TdlgRegister& card) {
            card.scopeKey = idOf(m_dm->mdBillSrc);
            // Offers the version's budget year as the starting value of the new item; it has to be
            // in newValues before InitRecord uses them.
            card.newValues[u"BUDG_YEAR"_s] = m_dm->mdProjectBill->value(u"BUDG_YEAR"_s);
            card.InitRecord(-1);
        },
        u"actBillPolNewExecute"_s, &TdmProjectBill::addBillPol, false);
}

void TfrmProjectBill::actBillPolEditExecute()
{
    lineCard(
        budget::billItemCard(), [this](TdlgRegister& card) { card.LoadRecord(idOf(m_dm->mdBillPol)); },
        u"actBillPolEditExecute"_s, &TdmProjectBill::updBillPol, true);
}

void TfrmProjectBill::actBillPolDelExecute()
{
    confirmed(
        u"frmProjectBill\\Delete_item"_s, u"actBillPolDelExecute"_s,
        [this] { m_dm->delBillPol(idOf(m_dm->mdBillPol)); }, true);
}

// Moving forward and moving back ask the same question; only the data module call differs,
// pushPolYear here and popPolYear below.
void TfrmProjectBill::actBillPolYearAddExecute()
{
    confirmed(
        u"frmProjectBill\\Year_Move"_s, u"actBillPolYearAddExecute"_s,
        [this] { m_dm->pushPolYear(idOf(m_dm->mdBillPol)); }, false);
}

void TfrmProjectBill::actBillPolYearDelExecute()
{
    confirmed(
        u"frmProjectBill\\Year_Move"_s, u"actBillPolYearDelExecute"_s,
        [this] { m_dm->popPolYear(idOf(m_dm->mdBillPol)); }, false);
}

// The coverage card keeps the project and version for its action picker.
void TfrmProjectBill::keepProject(TdlgRegister& card) const
{
    // Callers do this after InitRecord or LoadRecord, when the card has its row. Both values go
    // into one edit and post, so they appear in the row together.
    card.mdData()->edit();
    card.mdData()->setValue(u"KEPT_ID_PROJ"_s, IDProject());
    card.mdData()->setValue(u"KEPT_ID_VER"_s, IDVersion());
    card.mdData()->post();
}

void TfrmProjectBill::actCovNewExecute()
{
    lineCard(
        budget::billCoverCard(),
        [this](TdlgRegister& card) {
            card.scopeKey = idOf(m_dm->mdBillPol);
            card.InitRecord(-1);
            keepProject(card);
        },
        u"actCovNewExecute"_s, &TdmProjectBill::addCovPol, false);
}

void TfrmProjectBill::actCovEditExecute()
{
    lineCard(
        budget::billCoverCard(),
        [this](TdlgRegister& card) {
            card.LoadRecord(idOf(m_dm->mdBillCov));
            keepProject(card);
        },
        u"actCovEditExecute"_s, &TdmProjectBill::updCovPol, false);
}

void TfrmProjectBill::actCovDelExecute()
{
    confirmed(
        u"frmProjectBill\\Delete_cov"_s, u"actCovDelExecute"_s,
        [this] { m_dm->delCovPol(idOf(m_dm->mdBillCov)); }, false);
}

// Exports the matrix as it was last filled, with no reload, so the file matches what the view
// shows.
void TfrmProjectBill::actProjectSrcExportExecute()
{
    TfrmXLSReport::exportSheet(this, u"actProjectSrcExportExecute"_s, u"RozpocetProjektu"_s, m_matrix,
        billmatrix::exportOptions(), TfrmXLSReport::shortOverwriteQuestion());
}

void TfrmProjectBill::actApprSetExecute()
{
    TdlgRegister card(budget::billOpinionCard(), m_app, this);
    card.LoadRecord(idOf(m_dm->mdProjectBillAppr));
    qint64 position = 0;
    if (!runCard(card, true, u"actApprSetExecute"_s, position))
        return;
    // The one command that also reports the version as changed, since an opinion concerns the
    // whole card and not just the budget lists.
    afterSave([&] { m_pgbProjectBillAppr->GoToRecord(position); }, true, true);
}

// Shared by locking, enabling and disabling a budget from the opinions page. The member pointer
// selects the call, which returns the version's position in the list.
void TfrmProjectBill::departmentSwitch(
    const QString& question, const QString& logName, qint64 (TdmProjectBill::*call)(qint64))
{
    if (ask(question))
        guarded(logName, [&] {
            const qint64 position = (m_dm->*call)(idOf(m_dm->mdProjectBill));
            // The order matters: moving in the versions list fires afterScroll, which empties the
            // opinions pager. Loading the opinions first would leave their list blank.
            m_pgbProjectBill->GoToRecord(position);
            m_pgbProjectBillAppr->GoToRecord(1);
        });
    _fillBillGrid();
}

void TfrmProjectBill::actApprLockExecute()
{
    // Asks the same question and makes the same call as the lock on the versions page, but goes
    // through departmentSwitch so that the opinions are reloaded too.
    departmentSwitch(u"frmProjectBill\\Lock_Budget"_s, u"actApprLockExecute"_s, &TdmProjectBill::lockBill);
}

void TfrmProjectBill::actApprOONoExecute()
{
    departmentSwitch(
        u"frmProjectBill\\Disable_Budget"_s, u"actApprOONoExecute"_s, &TdmProjectBill::disableBill);
}

void TfrmProjectBill::actApprOOYesExecute()
{
    departmentSwitch(
        u"frmProjectBill\\Enable_Budget"_s, u"actApprOOYesExecute"_s, &TdmProjectBill::enableBill);
}

// The first click on a column sorts ascending and further clicks on it alternate. Clicking
// BUDG_YEAR twice gives ascending, then descending; a click on VERSION then starts ascending
// again. The state name is sorted by its id column, so the comparison uses the translated field,
// not the clicked one.
void TfrmProjectBill::titleClicked(const QString& column)
{
    try {
        const QString field
            = column.compare(u"STATE_NAME_VER"_s, Qt::CaseInsensitive) == 0 ? u"ID_STATE_VER"_s : column;
        if (field.compare(_sProjectBillSortField, Qt::CaseInsensitive) == 0)
            _srtProjectBillSort
                = _srtProjectBillSort == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        else {
            _sProjectBillSortField = field;
            _srtProjectBillSort = Qt::AscendingOrder;
        }
        // Lives to the end of the try block, so it spans both setting the order and loading the
        // first page.
        TConnectionBracket bracket(m_app);
        m_dm->ProjectBillSetOrder(_sProjectBillSortField, _srtProjectBillSort);
        m_pgbProjectBill->GoToRecord(1);
        // The indicator goes to the clicked column, because for the state name the sort field is a
        // different column from the one the user sees.
        grid(u"dbgProjectBill"_s)->setSortIndicator(column, _srtProjectBillSort);
    } catch (const platform::ServerError&) {
        // The list keeps its order; anything but a refusal goes on to the error report.
        m_app.AddToLogCaught(this, u"titleClicked"_s);
    }
}

// Qt has already switched the tab when this runs, so a change can only be undone, not prevented.
// m_page holds the last accepted index and is updated only after the check for unsaved edits.
void TfrmProjectBill::pageChanging(int index)
{
    if (m_tableView && m_tableView->editing() && index != m_page) {
        MessageBoxes::warning(text(u"frmProjectBill\\Bill_edited"_s));
        // Without the blocker, switching back would emit currentChanged again and run this method
        // a second time, reloading a page whose edits are still open.
        const QSignalBlocker quiet(m_pgcProjectBill);
        m_pgcProjectBill->setCurrentIndex(m_page);
        return;
    }
    m_page = index;
    QWidget* const page = m_pgcProjectBill->widget(index);
    if (page->objectName() == u"tsVersion"_s)
        m_pgbProjectBill->GoToRecord(std::max(1, m_dm->pgntnProjectBill->RecNo()));
    else if (page->objectName() == u"tsBill"_s)
        enterItems();
    else
        m_pgbProjectBillAppr->GoToRecord(1);
    UpdateControls();
}

// Same refusal as in pageChanging, one level down, with m_subPage as the last accepted index.
void TfrmProjectBill::subPageChanging(int index)
{
    if (!m_ready)
        return;
    if (m_tableView && m_tableView->editing() && index != m_subPage) {
        MessageBoxes::warning(text(u"frmProjectBill\\Bill_edited"_s));
        const QSignalBlocker quiet(m_pcBillView);
        m_pcBillView->setCurrentIndex(m_subPage);
        return;
    }
    m_subPage = index;
    // Data is loaded only while the items page is on show; otherwise pageChanging loads it when
    // the user gets there.
    if (m_pgcProjectBill->currentWidget()->objectName() == u"tsBill"_s) {
        // A refusal by the server is logged here, so the enabling is still updated for the
        // sub-page now showing.
        try {
            enterItems();
        } catch (const platform::ServerError&) {
            m_app.AddToLogCaught(this, u"subPageChanging"_s);
        }
    }
    UpdateControls();
}

// Loads what the current sub-page needs: the lines and the matrix for the full view, or the flat
// table for the table view.
void TfrmProjectBill::enterItems()
{
    if (m_pcBillView->currentIndex() == 0) {
        m_dm->loadBillPol();
        _fillBillGrid();
        return;
    }
    // The default order is restored before the load, so that the table view opens in it whatever
    // sort was used last. The view is filled afterwards, from rows that are then in place.
    m_dm->BillSort = TdmProjectBill::DefaultBillSort;
    m_dm->loadFullBill();
    if (m_tableView)
        m_tableView->fillBillView();
}
