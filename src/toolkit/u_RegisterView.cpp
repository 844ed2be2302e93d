/*
 * Builds a register's list from its Declaration: actions, toolbar, popup menu, grid, pager, search
 * panel and the read-only fields under them. The constructor makes the actions first, rebuilds the
 * bars where the declaration lists names, and then ties the grid and the pager to the data module,
 * which supplies the rows and the paging. From then on the signals of the module and the grid
 * drive UpdateControls and the click handlers. open runs the declared loader before it refreshes
 * the search trees and moves in the list. addToolbarActions and showIconColumns work on the
 * widgets passed to them and need no view.
 */
#include "toolkit/u_RegisterView.h"

#include "app/u_ProjectDetailForm.h"
#include "app/u_RowIcons.h"
#include "app/u_dmAppSession.h"
#include "lists/u_PaginationBar.h"
#include "lists/u_frmXLSReport.h"
#include "platform/widgets/DataGrid.h"
#include "toolkit/u_RegisterErrors.h"
#include "toolkit/u_RegisterSearchPanel.h"
#include "toolkit/u_dlgRegister.h"
#include "toolkit/u_dmRegister.h"

#include <QAction>
#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

using namespace registers;

namespace {

// The codes a row picture knows, in the order its images are added to the grid.
std::pair<QStringList, QIcon (*)(const QString&)> iconCodes(RowIcon icon)
{
    // A code's position in the list is its picture's position after the column's offset, so the
    // order matters. Approval has no codes and a null getter, which showIconColumns avoids by
    // handling that kind itself.
    const QStringList flags { u"A"_s, u"N"_s };
    switch (icon) {
    case RowIcon::State:
        return { flags, &RowIcons::GetStateIcon };
    case RowIcon::StateDoc:
        return { flags, &RowIcons::GetStateDocIcon };
    case RowIcon::Check:
        return { flags, &RowIcons::GetCheckIcon };
    case RowIcon::Flag:
        return { flags, &RowIcons::GetFlagIcon };
    case RowIcon::Source:
        return { { u"MEMB"_s, u"UNKN"_s }, &RowIcons::GetSourceIcon };
    case RowIcon::Lock:
        return { flags, &RowIcons::GetLockIcon };
    case RowIcon::BudgCalc:
        return { flags, &RowIcons::GetBudgCalcIcon };
    case RowIcon::External:
        return { flags, &RowIcons::GetExternalIcon };
    case RowIcon::Count:
        return { flags, &RowIcons::GetCheckIcon };
    case RowIcon::LinkKind:
        return { { u"TASK"_s, u"TSH"_s }, &RowIcons::GetLinkKindIcon };
    case RowIcon::Approval:
        break;
    }
    return {};
}

} // namespace

// A host that brings its own data module shares it with the view; otherwise the view makes one.
// The search panel takes its filter row from m_dmData, so that member must be initialised before
// m_search, and the order is set by the class declaration, not by this list.
TRegisterView::TRegisterView(const Declaration& declaration, TdmAppSession& app, QWidget* parent, Host host)
    : QWidget(parent)
    , m_decl(declaration)
    , m_app(app)
    , m_host(host)
    , m_dmData(host.data
              ? host.data
              : new TdmRegister(declaration, app, this, host.IDProject, host.IDVersion, host.asDialog))
    , m_toolbar(new QToolBar(this))
    , m_popup(new QMenu(this))
    , m_grid(new platform::DataGrid(this))
    , m_bar(new TPaginationBar(this, { declaration.pagerCaptions, declaration.pagerRecordCount }))
    , m_search(declaration.search.empty() ? nullptr
                                          : new TRegisterSearchPanel(declaration.search, m_dmData->mdFiltr(),
                                              this, declaration.searchTree))
{
    setObjectName(u"view"_s + m_decl.name);
    m_toolbar->setObjectName(u"tlb"_s + m_decl.name);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_popup->setObjectName(u"ppm"_s + m_decl.name);
    m_grid->setObjectName(u"dbg"_s + m_decl.name);
    m_bar->setObjectName(u"pgb"_s + m_decl.name);

    // The word becomes part of the object names: with the word "Task", New is called "actTaskNew".
    // The declared toolbar and popup lists find the actions by these names.
    const QString& w = m_decl.word;
    addAction(Select, u"actSelect"_s, u"Vybrat"_s, {}, &TRegisterView::actSelectExecute);
    addAction(New, u"act%1New"_s.arg(w), u"Nový záznam"_s, {}, &TRegisterView::actNewExecute);
    addAction(Edit, u"act%1Edit"_s.arg(w), u"Editace záznamu"_s, {}, &TRegisterView::actEditExecute);
    addAction(Delete, u"act%1Del"_s.arg(w), u"Smazat záznam"_s, {}, &TRegisterView::actDelExecute);
    // The separator must be added before the action, since addAction appends to the popup at once.
    if (m_decl.has(Renew))
        m_popup->addSeparator();
    addAction(Renew, u"act%1Renew"_s.arg(w), u"Obnovit záznam"_s, u"Obnovit záznam z archivu"_s,
        &TRegisterView::actRenewExecute);
    addAction(Export, u"act%1Export"_s.arg(w), u"Export do XLS"_s, {}, &TRegisterView::actExportExecute);
    if (m_search) {
        addAction(Search, u"actSearch"_s, u"Hledat"_s, {}, &TRegisterView::actSearchExecute);
        // The reset action depends on the search panel and not on m_decl.has, so it is built by
        // hand. It is not entered in m_actions, so action(FiltrReset) does not find it; the
        // declared bars still do, by its object name.
        const auto own = m_decl.captions.find(FiltrReset);
        const auto [text, tip]
            = own == m_decl.captions.end() ? std::pair { u"Zrušit filtr"_s, QString() } : own->second;
        auto* const reset = new QAction(text, this);
        reset->setObjectName(u"actFiltrReset"_s);
        reset->setToolTip(tip.isEmpty() ? text : tip);
        reset->setStatusTip(tip);
        connect(reset, &QAction::triggered, this, &TRegisterView::actFiltrResetExecute);
        m_toolbar->addAction(reset);
        m_popup->addAction(reset);
        connect(m_search, &TRegisterSearchPanel::searchRequested, this, &TRegisterView::actSearchExecute);
    }
    // Runs before the bars are rebuilt, so that actions it adds as direct children of the view can
    // be found by name.
    addCommands();
    const auto byName
        = [this](const QString& name) { return findChild<QAction*>(name, Qt::FindDirectChildrenOnly); };
    // clear takes the actions off the bar but does not delete them, because the view is their
    // parent, so byName still finds them. An empty list keeps the default order in which they were
    // added.
    if (!m_decl.toolbar.isEmpty()) {
        m_toolbar->clear();
        addToolbarActions(*m_toolbar, m_decl.toolbar, byName);
    }
    // Clearing also removes the separator before Renew; a declared popup has just the separators
    // it lists.
    if (!m_decl.popup.isEmpty()) {
        m_popup->clear();
        addToolbarActions(*m_popup, m_decl.popup, byName);
    }
    // Select is created where declared, but shown just when the view runs as a dialog.
    if (QAction* select = action(Select))
        select->setVisible(m_host.asDialog);

    m_grid->setDataSet(m_dmData->md());
    m_grid->setPopupMenu(m_popup);
    setupIcons();
    m_bar->setPagination(m_dmData->pgntn());

    auto* const layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_toolbar);
    // With a tree, the panel stands at a fixed width to the left of the grid, which takes the
    // remaining space; without one it lies above the grid.
    if (m_search && m_search->hasTree()) {
        auto* const side = new QHBoxLayout;
        m_search->setFixedWidth(300);
        side->addWidget(m_search);
        side->addWidget(m_grid, 1);
        layout->addLayout(side, 1);
    } else {
        if (m_search)
            layout->addWidget(m_search);
        layout->addWidget(m_grid, 1);
    }
    layout->addWidget(addPageNote(m_bar));
    addRowInfo(layout);

    connect(m_dmData, &TdmRegister::updateControlsRequested, this, &TRegisterView::UpdateControls);
    connect(m_grid, &platform::DataGrid::titleClicked, this, &TRegisterView::titleClicked);
    connect(m_grid, &platform::DataGrid::rowDoubleClicked, this, &TRegisterView::doubleClicked);
    // The saved layout is applied after the data set and the icon columns are in place, under the
    // same name that saveLayout writes.
    m_grid->restoreLayout(m_decl.windowName());
    // The signal connected above reports later changes, so the first state has to be set by a
    // direct call.
    UpdateControls();
}

TRegisterView::~TRegisterView() = default;

// Makes one read-only field per declared entry and stores a function in m_rowInfo that fills it;
// nothing is shown until showRowInfo runs them.
void TRegisterView::addRowInfo(QVBoxLayout* layout)
{
    if (m_decl.rowInfo.empty())
        return;
    auto* const form = new QFormLayout;
    for (const RowInfo& info : m_decl.rowInfo) {
        QWidget* widget = nullptr;
        std::function<void(const QString&)> show;
        if (info.memo) {
            auto* const memo = new QPlainTextEdit(this);
            memo->setReadOnly(true);
            memo->setMaximumHeight(70);
            show = [memo](const QString& text) { memo->setPlainText(text); };
            widget = memo;
        } else {
            auto* const edit = new QLineEdit(this);
            edit->setReadOnly(true);
            show = [edit](const QString& text) { edit->setText(text); };
            widget = edit;
        }
        const int up = info.levelsUp();
        // The name tells how far up the value comes from: for a column "Name", level 0 gives
        // "infoName", level 1 "infoMasterName" and level 2 "infoMaster2Name".
        widget->setObjectName(u"info%1%2"_s.arg(up == 0 ? QString()
                : up == 1                               ? u"Master"_s
                                                        : u"Master%1"_s.arg(up),
            info.column));
        widget->setFocusPolicy(Qt::NoFocus);
        form->addRow(info.label, widget);
        // The master chain is climbed at each refresh, not now, so a master set after construction
        // still counts. info and show are captured by value because they end with the loop pass.
        m_rowInfo.push_back([this, info, show, up] {
            const TRegisterView* source = this;
            for (int i = 0; i < up && source; ++i)
                source = source->m_master;
            const platform::DataSet* rows = source ? source->dmData()->md() : nullptr;
            const int column = rows ? rows->columnIndex(info.column) : -1;
            // recNo counts from 1 and displayText from 0, so record 1 reads row 0. A master that
            // is not there, an unknown column or an empty table clears the field, so no text of an
            // earlier row remains.
            show(rows && column >= 0 && !rows->isEmpty() ? rows->displayText(rows->recNo() - 1, column)
                                                         : QString());
        });
    }
    layout->addLayout(form);
}

// Returns the widget to put into the layout: the bar itself without a note, else a panel that
// holds both. Adding the bar to the panel's layout makes the panel its parent.
QWidget* TRegisterView::addPageNote(QWidget* bar)
{
    if (!m_decl.pageNote.read)
        return bar;
    auto* const panel = new QWidget(this);
    auto* const row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(bar, 1);
    auto* const note = new QLineEdit(panel);
    note->setObjectName(m_decl.pageNote.name);
    note->setReadOnly(true);
    note->setFocusPolicy(Qt::NoFocus);
    note->setFixedWidth(190);
    row->addWidget(note);
    connect(m_dmData, &TdmRegister::noteChanged, note, &QLineEdit::setText);
    return panel;
}

// Appends to the bar in the order of the names, with "|" for a separator. A name that find does
// not know is skipped without a message. Separators belong to the bar, while the other actions
// keep their owner.
void registers::addToolbarActions(
    QWidget& bar, const QStringList& names, const std::function<QAction*(const QString& name)>& find)
{
    for (const QString& name : names) {
        if (name == u"|"_s) {
            auto* const separator = new QAction(&bar);
            separator->setSeparator(true);
            bar.addAction(separator);
        } else if (QAction* act = find(name))
            bar.addAction(act);
    }
}

// Must be called again when the current row changes here or in a master, since the fields do not
// follow the rows by themselves.
void TRegisterView::showRowInfo()
{
    for (const auto& refresh : m_rowInfo)
        refresh();
}

// Returns null for an action the declaration does not have, and then nothing is added. A caption
// of the declaration replaces text and hint together: with its hint empty, the default hint is not
// used, the tool tip falls back to the text and the status tip stays empty.
QAction* TRegisterView::addAction(Action which, const QString& name, const QString& caption,
    const QString& hint, void (TRegisterView::*handler)())
{
    if (!m_decl.has(which))
        return nullptr;
    const auto own = m_decl.captions.find(which);
    const QString text = own == m_decl.captions.end() ? caption : own->second.first;
    const QString tip = own == m_decl.captions.end() ? hint : own->second.second;
    auto* const act = new QAction(text, this);
    act->setObjectName(name);
    act->setToolTip(tip.isEmpty() ? text : tip);
    act->setStatusTip(tip);
    connect(act, &QAction::triggered, this, handler);
    m_toolbar->addAction(act);
    m_popup->addAction(act);
    m_actions[which] = act;
    return act;
}

// Null means the action was not declared, so callers have to check the result.
QAction* TRegisterView::action(Action which) const
{
    const auto it = m_actions.find(which);
    return it == m_actions.end() ? nullptr : it->second;
}

void TRegisterView::setupIcons()
{
    registers::showIconColumns(*m_grid, m_decl.icons);
}

// All icon columns share one image list, so each remembers the offset where its own pictures
// start. With a State column first and an Approval column second, State uses images 0 and 1 and
// Approval 2 and 3.
void registers::showIconColumns(platform::DataGrid& grid, const std::vector<IconColumn>& icons)
{
    QList<QIcon> images;
    for (const IconColumn& icon : icons) {
        if (icon.icon == RowIcon::Approval) {
            const int offset = int(images.size());
            images << RowIcons::GetApprIcon(true) << RowIcons::GetApprIcon(false);
            // Null shows no picture, 0 the first of the two and another number the second: with
            // offset 2 that is -1, 2 and 3.
            grid.setIconColumn(icon.column, [offset](const QVariant& value) {
                return value.isNull() ? -1 : value.toLongLong() == 0 ? offset : offset + 1;
            });
            continue;
        }
        const auto known = iconCodes(icon.icon);
        const QStringList codes = known.first;
        const auto getter = known.second;
        const int offset = int(images.size());
        for (const QString& code : codes)
            images << getter(code);
        // The function outlives this call inside the grid, so it holds copies of the codes and the
        // offset. It asks the grid for its data set at each use and so follows a later change of
        // it.
        const platform::DataGrid::RowIconIndex index = [codes, offset, kind = icon.icon,
                                                           onlyWhen = icon.onlyWhen,
                                                           grid = &grid](const QVariant& value, int row) {
            // With onlyWhen set, the picture appears just in rows where that column holds "A", in
            // either case.
            if (!onlyWhen.isEmpty() && grid->dataSet()
                && grid->dataSet()->value(row, onlyWhen).toString().toUpper() != u"A"_s)
                return -1;
            // A count shows as the check of any.
            const QString code = kind == RowIcon::Count ? QString(value.toDouble() > 0 ? u"A"_s : u"N"_s)
                                                        : value.toString().toUpper();
            // A count of 3 becomes "A" and gives the offset itself; 0 or null becomes "N" and
            // gives offset + 1. A code that is not in the list shows no picture.
            const int at = int(codes.indexOf(code));
            return at < 0 ? -1 : offset + at;
        };
        grid.setIconColumn(icon.column, index);
    }
    // Handed over after the loop, when the list is complete and the offsets given to the columns
    // fit it.
    grid.setImages(images);
}

// The order matters: the module is reset first, if declared, and the loader runs before the trees
// are refilled, so that they can show the rows it loaded.
void TRegisterView::open()
{
    if (m_decl.resetOnOpen)
        m_dmData->initModule();
    if (m_decl.onOpen) {
        // Catches exceptions of every type, so that the steps below still run after a failed
        // loader.
        try {
            m_decl.onOpen();
        } catch (...) {
            // The loader reports its own failures; the list opens regardless.
            m_app.AddToLogCaught(this, u"open"_s);
        }
    }
    if (m_search)
        m_search->refresh();
    moveTo(1);
    UpdateControls();
}

// Uses the same window name as the restore in the constructor; views with an equal name share one
// saved layout.
void TRegisterView::saveLayout() const
{
    m_grid->saveLayout(m_decl.windowName());
}
