/*
 * Shows a project version's schedule on three pages: the steps with their sources and relations, a
 * preview by source, and the link to an MS Project Server. The data module m_dm holds the tables,
 * the edits and the server calls; the form binds grids to its tables and turns named actions into
 * calls on it. Toolbars, menus and double clicks share those actions, so UpdateControls, which
 * enables them, is the one place that decides what the user may do now. Edits to steps and sources
 * stay in the module, marked by bProjectTimeSheetChanged, until a save, while key dates and link
 * changes go out at once. The constructor must create the module and the actions before the pages,
 * because building a page uses both.
 */
#include "planning/u_frmProjectTimeSheet.h"

#include "app/u_RowIcons.h"
#include "app/u_dmAppSession.h"
#include "lists/u_frmXLSReport.h"
#include "planning/u_dlgProjectTimeSheet.h"
#include "planning/u_dmProjectTimeSheet.h"
#include "planning/u_frmProjectTeam.h"
#include "platform/DataSet.h"
#include "platform/MessageBoxes.h"
#include "platform/ScreenCursor.h"
#include "platform/ServerError.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/FlowToolBar.h"
#include "platform/widgets/PaintNow.h"
#include "server/u_globalFunctions.h"
#include "toolkit/u_DialogParts.h"
#include "toolkit/u_ModalRunner.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QProgressDialog>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;
using platform::DataGrid;
using platform::DataSet;
using platform::MessageBoxes;

namespace {

constexpr qint64 finishedState = 40;
constexpr int indentPerLevel = 10;

// A save's progress: a dialog with the rows sent and a cancel, shown once the save has run a
// moment. It is modal to the whole program while shown, so the events it lets through repaint the
// windows but start nothing else; the dialog itself is pumped a few times a second, not per row.
TdmProjectTimeSheet::TSaveProgress saveProgressDialog(QWidget* owner)
{
    // Nothing appears before showAfterMs, so a quick save never flashes a dialog, and pumpEveryMs
    // caps how often events are run. With rows sent at 310, 330 and 355 ms, the first shows the
    // dialog, the second is skipped since only 20 ms have passed, and the third pumps again after
    // 45 ms.
    constexpr qint64 showAfterMs = 300;
    constexpr qint64 pumpEveryMs = 40;
    // Shared pointers let every copy of the returned callback drive the same dialog and clock.
    auto dialog = std::make_shared<QProgressDialog>(owner);
    dialog->setObjectName(u"dlgTimeSheetSaveProgress"_s);
    dialog->setWindowTitle(u"Uložit změny"_s);
    dialog->setCancelButtonText(u"Zrušit"_s);
    dialog->setWindowModality(Qt::ApplicationModal);
    // With auto close or auto reset on, reaching the maximum would hide or reset the dialog by
    // itself. Both are off, so the callback alone decides when it is seen.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    // Shown by the rows' count below, never by the dialog's own timer.
    dialog->setMinimumDuration(std::numeric_limits<int>::max());
    dialog->hide();
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    // Called with the rows sent so far and the total; a false result means that the user has
    // cancelled. The pump time starts one interval in the past, so the interval cannot hold back
    // the first call that gets beyond the opening delay.
    return [dialog, clock, pumped = qint64(-pumpEveryMs)](int sent, int total) mutable {
        const qint64 now = clock->elapsed();
        const bool last = sent >= total;
        // The last row ignores the pump interval, so a visible dialog ends on the full count, but
        // it does not ignore the opening delay: a save done in 200 ms shows nothing at all.
        if (now < showAfterMs || (!last && now - pumped < pumpEveryMs))
            return !dialog->wasCanceled();
        pumped = now;
        const QLocale locale;
        // A range of 0 to 0 would turn the bar into a busy indicator, so an empty save gets a
        // maximum of 1.
        dialog->setRange(0, std::max(total, 1));
        dialog->setLabelText(
            u"Ukládání harmonogramu: %1 z %2 řádků"_s.arg(locale.toString(sent), locale.toString(total)));
        dialog->setValue(sent);
        if (!dialog->isVisible() && !dialog->wasCanceled())
            dialog->show();
        // The cancel button can only be pressed while events run here, which is why the cancel
        // state is read again afterwards.
        platform::widgets::runModalEvents(*dialog);
        return !dialog->wasCanceled();
    };
}

// Shows only the named columns of a table, in the grid's titles and widths.
void showColumns(DataGrid* grid, DataSet* table, const std::vector<std::tuple<QString, QString, int>>& shown)
{
    for (const platform::Column& c : table->columns())
        table->setColumnVisible(c.name, false);
    for (const auto& [name, label, width] : shown) {
        table->setColumnLabel(name, label);
        table->setColumnVisible(name, true);
    }
    grid->setDataSet(table);
    QHeaderView* header = grid->horizontalHeader();
    for (int i = 0; i < int(shown.size()); ++i) {
        // Columns are placed from left to right, so a move to position i takes a section from i or
        // beyond and leaves those already placed alone. moveSection works with visual positions
        // while setColumnWidth takes the logical section, hence the visualIndex call. A name the
        // grid's model does not know is skipped.
        const auto& [name, label, width] = shown[size_t(i)];
        const int section = grid->dataModel()->modelColumn(name);
        if (section < 0)
            continue;
        header->moveSection(header->visualIndex(section), i);
        grid->setColumnWidth(section, width);
    }
}

// The step grid's drawing: parents in bold, names indented by level, row numbers in "Poř.č.".
class StepDelegate : public QStyledItemDelegate {
public:
    StepDelegate(const TdmProjectTimeSheet* dm, DataGrid* grid)
        : QStyledItemDelegate(grid)
        , m_dm(dm)
        , m_grid(grid)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const int row = index.row();
        // HAS_CHILD is read from the working copy. The row count is checked first, since a repaint
        // may come while the copy has fewer rows than the grid.
        const DataSet* temp = m_dm->mdStepTemp();
        // The steps and their working copy hold the same rows in the same order.
        if (row < temp->recordCount() && temp->value(row, u"HAS_CHILD"_s).toBool())
            opt.font.setBold(true);
        const QString column = m_grid->dataModel()->columnName(index.column()).toUpper();
        if (column == u"STEP_NUMBER") {
            // The number is the row's position, not a stored value: row 0 shows 1. It therefore
            // stays without gaps after steps are added or deleted.
            opt.text = QString::number(row + 1);
            opt.displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
        }
        if (column == u"NOTIF") {
            // The flag's picture at the cell's left edge, in place of the letter.
            opt.text.clear();
            // With the text emptied, the style still paints the background, selection and focus,
            // and the icon goes on top of that.
            QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
            const QIcon icon = RowIcons::GetCheckIcon(index.data(Qt::DisplayRole).toString());
            // The icon shrinks with a low row and is centred in a higher one: in a cell 20 pixels
            // high it is 16 wide and starts 2 below the top; in one of 12 it is 12 wide and starts
            // at the top.
            const int side = std::min(16, opt.rect.height());
            icon.paint(painter,
                QRect(opt.rect.left() + 1, opt.rect.top() + (opt.rect.height() - side) / 2, side, side));
            return;
        }
        if (column != u"NAME") {
            QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
            return;
        }
        // The style draws the empty cell first and the name is painted by hand after it, since the
        // indent must move the text but not the background or the selection.
        const QString text = opt.text;
        opt.text.clear();
        QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        const int level = int(m_dm->mdSteps()->value(row, u"STEP_LEVEL"_s).toDouble());
        const QRect cell = opt.rect;
        // Level 1 starts 2 pixels from the cell's edge and each further level adds 10, so level 3
        // starts at 22. A missing level reads as 0, and the lower bound then gives it the same
        // place as level 1.
        const int left = cell.left() + 2 + std::max(level - 1, 0) * indentPerLevel;
        painter->save();
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(
            opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        // In a narrow column a deep indent can start beyond the right edge. With the cell from 0
        // to 30 and level 5, the text starts at 42 and the width would be -12; it is held at 0.
        const QRect textRect(left, cell.top(), std::max(cell.right() - left, 0), cell.height());
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(opt.font).elidedText(text, Qt::ElideRight, textRect.width()));
        painter->restore();
    }

private:
    // Neither pointer is owned: the grid is the delegate's parent and the form frees the module.
    const TdmProjectTimeSheet* const m_dm;
    const DataGrid* const m_grid;
};

// A date counts as set only when its msecs value is above zero; null, invalid and zero values all
// give an empty text. hasDateTime uses the same test, so a date shown as blank is also one that
// does not count as given.
QString dateText(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return {};
    const platform::DateTime d = v.value<platform::DateTime>();
    return d.msecs() > 0 ? d.date().toString(u"dd.MM.yyyy"_s) : QString();
}

bool hasDateTime(const QVariant& v)
{
    return v.isValid() && !v.isNull() && v.value<platform::DateTime>().msecs() > 0;
}

} // namespace

// The order of the steps matters: module, actions, pages, signal connections, then the first load.
// The pages look up actions by name and bind to the module's tables, and the load comes last so
// that its UpdateControls signals find every widget in place.
TfrmProjectTimeSheet::TfrmProjectTimeSheet(TdmAppSession& app, QWidget* Owner, qint64 ID, qint64 IDVer)
    : TProjectDetailForm(Owner, ID, IDVer)
    , m_app(app)
{
    setObjectName(u"frmProjectTimeSheet"_s);
    setWindowTitle(u"Harmonogram"_s);
    m_dm = new TdmProjectTimeSheet(app, this, ID, IDVer);
    // The module receives a function that builds a progress dialog, not a dialog, so each call
    // gives a fresh one with its clock at zero and no earlier cancel.
    m_dm->setSaveProgress([this] { return saveProgressDialog(this); });

    // Registers one action under the name by which toolbars, menus and UpdateControls later look
    // it up. A name changed here must change in those places too.
    const auto add = [this](const char* name, const char* caption, const char* hint,
                         void (TfrmProjectTimeSheet::*handler)()) {
        return m_actions.add(
            this, QLatin1String(name), QString::fromUtf8(caption), QString::fromUtf8(hint), handler);
    };
    add("actMainEdit", "Termíny projektu", "Editace základních termínu projektu",
        &TfrmProjectTimeSheet::actMainEditExecute);
    add("actStepNew", "Nový úkol", "Vytvořit nový úkol", &TfrmProjectTimeSheet::actStepNewExecute);
    add("actStepNewSub", "Nový podřízený úkol", "Vytvořit podúkol úkolu",
        &TfrmProjectTimeSheet::actStepNewSubExecute);
    add("actStepEdit", "Editace úkolu", "Editace vybraného úkolu", &TfrmProjectTimeSheet::actStepEditExecute);
    add("actStepDel", "Smazat úkol", "Smazání  vybraného úkolu", &TfrmProjectTimeSheet::actStepDelExecute);
    add("actSourceAdd", "Přidat realizační zdroj", "Přidat realizační zdroj z projektového týmu k úkolu",
        &TfrmProjectTimeSheet::actSourceAddExecute);
    add("actSourceDel", "Odebrat realizační zdroj", "Odebrat realizační zdroj z úkolu",
        &TfrmProjectTimeSheet::actSourceDelExecute);
    add("actSourceEdit", "Podíl realizačního zdroje", "Změna podílu na úkolu",
        &TfrmProjectTimeSheet::actSourceEditExecute);
    add("actTimeSheetSave", "Uložit změny", "Uložit provedené změny v harmonogramu",
        &TfrmProjectTimeSheet::actTimeSheetSaveExecute);
    add("actTimeSheetExport", "Export", "Export do XLS", &TfrmProjectTimeSheet::actTimeSheetExportExecute);
    add("actSourceExport", "Export", "Export do XLS", &TfrmProjectTimeSheet::actSourceExportExecute);
    add("actMSProjectList", "Načíst seznam projektů", "Načtení seznamu projektů z MS Project Serveru",
        &TfrmProjectTimeSheet::actMSProjectListExecute);
    add("actMSProjectAttach", "Připojit harmonogram",
        "Připojit vybrany harmonogram s projektem v MS Project serveru",
        &TfrmProjectTimeSheet::actMSProjectAttachExecute);
    add("actUpdateFromServer", "Načíst z MS Project Server", "Aktualizovat harmonogram z MS Project Serveru",
        &TfrmProjectTimeSheet::actUpdateFromServerExecute);
    add("actUpdateToServer", "Zapsat na MS Project Server", "Aktualizovat harmonogram na MS Project Serveru",
        &TfrmProjectTimeSheet::actUpdateToServerExecute);
    add("actClearGUID", "Zrušit vazbu na MS Project Server",
        "Odstranit vazbu na harmonogram na MS Project Serveru", &TfrmProjectTimeSheet::actClearGUIDExecute);

    auto* const layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pgcMain = new QTabWidget(this);
    pgcMain->setObjectName(u"pgcMain"_s);
    layout->addWidget(pgcMain);
    auto* const harmonogram = new QWidget(pgcMain);
    harmonogram->setObjectName(u"tshTimeSheet"_s);
    buildHarmonogram(harmonogram);
    pgcMain->addTab(harmonogram, u"Harmonogram"_s);
    tshSources = new QWidget(pgcMain);
    tshSources->setObjectName(u"tshSources"_s);
    buildSources(tshSources);
    pgcMain->addTab(tshSources, u"Zdroje"_s);
    tshMSProject = new QWidget(pgcMain);
    tshMSProject->setObjectName(u"tshMSProject"_s);
    buildMSProject(tshMSProject);
    pgcMain->addTab(tshMSProject, u"MS Project"_s);
    // Connected after the pages are added, so adding them does not trigger a load. The preview is
    // loaded each time its page is chosen, which lets it follow edits made on the first page in
    // between.
    connect(pgcMain, &QTabWidget::currentChanged, this, [this](int index) {
        if (pgcMain->widget(index) != tshSources)
            return;
        try {
            m_dm->loadSources();
        } catch (const platform::ServerError&) {
            // The overview stays as it was.
            m_app.AddToLogCaught(this, u"pgcMainChange"_s);
        }
        UpdateControls();
    });
    connect(m_dm, &TdmProjectTimeSheet::UpdateControls, this, &TfrmProjectTimeSheet::UpdateControls);

    m_dm->initDataModul();
    // The form starts with nothing to save, whatever the first load did to the flag.
    m_dm->bProjectTimeSheetChanged = false;
    UpdateControls();
}

// The last chance to save comes first, while the module and the widgets are whole. Each part has
// its own catch, because an exception that leaves a destructor ends the program.
TfrmProjectTimeSheet::~TfrmProjectTimeSheet()
{
    try {
        m_dm->controlChanges(TdmProjectTimeSheet::TChangeGuard::DropChanges, u"_controlChanges"_s);
    } catch (...) {
        // Closing goes on whatever the save did.
        m_app.AddToLogCaught(this, u"~TfrmProjectTimeSheet"_s);
    }
    // Nothing may reach the module while it is freed.
    TdmProjectTimeSheet* const dm = std::exchange(m_dm, nullptr);
    // The member is already null here, so an UpdateControls signal sent while the module goes away
    // makes the form's method return at once instead of reading freed tables.
    try {
        delete dm;
    } catch (...) {
        // A failing free must not stop the card closing.
        m_app.AddToLogCaught(this, u"~TfrmProjectTimeSheet"_s);
    }
}

// Builds the main page from top to bottom: toolbar, load failure notice, key dates, then the steps
// beside their sources and relations. The notice starts hidden and is shown by UpdateControls when
// the module is not loaded.
void TfrmProjectTimeSheet::buildHarmonogram(QWidget* page)
{
    auto* const layout = new QVBoxLayout(page);
    // Its captions are long: the buttons wrap rather than hide behind an overflow button.
    auto* const toolbar = new platform::widgets::FlowToolBar(page);
    toolbar->setObjectName(u"tlbTimeSheet"_s);
    // Names must match those registered in the constructor; a bar stands for a separator.
    for (const char* name : { "actMainEdit", "|", "actStepNew", "actStepNewSub", "actStepEdit", "actStepDel",
             "|", "actSourceAdd", "actSourceDel", "actSourceEdit", "|", "actTimeSheetSave", "|",
             "actUpdateFromServer", "actUpdateToServer", "actClearGUID", "|", "actTimeSheetExport" }) {
        if (name[0] == '|')
            toolbar->addSeparator();
        else
            toolbar->addAction(m_actions[QLatin1String(name)]);
    }
    layout->addWidget(toolbar);

    lblNotLoaded = new QLabel(page);
    lblNotLoaded->setObjectName(u"lblNotLoaded"_s);
    lblNotLoaded->setWordWrap(true);
    lblNotLoaded->setStyleSheet(u"QLabel { color: #b00000; font-weight: bold; }"_s);
    lblNotLoaded->hide();
    layout->addWidget(lblNotLoaded);

    // The key dates, read only.
    auto* const summary = new QWidget(page);
    summary->setObjectName(u"pnlSummary"_s);
    auto* const dates = new QHBoxLayout(summary);
    dates->setContentsMargins(0, 0, 0, 0);
    // Creates a caption and its read-only field and stores both through the references, since
    // LookAsContract later renames or hides them.
    const auto field = [&](QLabel*& label, QLineEdit*& edit, const QString& name, const QString& caption) {
        label = new QLabel(caption, summary);
        edit = registers::readOnlyEdit(summary, name);
        edit->setMaximumWidth(100);
        label->setBuddy(edit);
        dates->addWidget(label);
        dates->addWidget(edit);
    };
    field(lblSTART_DATE_PREP, edtSTART_DATE_PREP, u"edtSTART_DATE_PREP"_s, u"Začátek přípravy projektu"_s);
    field(lblSTART_DATE_RUN, edtSTART_DATE_RUN, u"edtSTART_DATE_RUN"_s, u"Začátek realizace projektu"_s);
    field(lblSTOP_DATE, edtSTOP_DATE, u"edtSTOP_DATE"_s, u"Konec realizace projektu"_s);
    field(lblBILL_DATE, edtBILL_DATE, u"edtBILL_DATE"_s, u"Vyúčtování projektu"_s);
    dates->addStretch();
    layout->addWidget(summary);

    auto* const splitter = new QSplitter(Qt::Horizontal, page);
    grdSteps = new DataGrid(splitter);
    grdSteps->setObjectName(u"grdSteps"_s);
    DataSet* steps = m_dm->mdSteps();
    for (const char* date : { "START_DATE", "STOP_DATE", "NOTIF_DATE" })
        steps->setColumnFormat(QLatin1String(date), u"dd.MM.yyyy"_s);
    steps->setColumnFormat(u"STEP_DURATION"_s, u"#,##0"_s);
    grdSteps->setItemDelegate(new StepDelegate(m_dm, grdSteps));
    // The header's usual minimum may be wider than the icon column. Taking the smaller of the two
    // lets that column be narrow and never raises the limit for the others.
    grdSteps->horizontalHeader()->setMinimumSectionSize(
        std::min(grdSteps->horizontalHeader()->minimumSectionSize(), DataGrid::IconColumnWidth));
    showColumns(grdSteps, steps,
        { { u"STEP_NUMBER"_s, u"Poř.č."_s, 40 }, { u"NAME"_s, u"Název"_s, 397 },
            { u"START_DATE"_s, u"Začátek"_s, 115 }, { u"STOP_DATE"_s, u"Konec"_s, 110 },
            { u"STEP_DURATION"_s, u"Trvání (dny)"_s, 81 }, { u"NOTIF"_s, u"N"_s, DataGrid::IconColumnWidth },
            { u"NOTIF_DATE"_s, u"Zaslat kdy"_s, 131 } });
    // The flag column keeps its width whatever the user drags.
    connect(
        grdSteps->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
            // Setting the width back sends sectionResized again, this time with the wanted size.
            // The size test stops there, so the handler does not call itself without end.
            if (size != DataGrid::IconColumnWidth
                && section == grdSteps->dataModel()->modelColumn(u"NOTIF"_s))
                grdSteps->horizontalHeader()->resizeSection(section, DataGrid::IconColumnWidth);
        });
    auto* const stepMenu = new QMenu(grdSteps);
    for (const char* name : { "actStepNew", "actStepNewSub", "actStepEdit", "actStepDel", "|",
             "actUpdateToServer", "actUpdateFromServer", "|", "actClearGUID" }) {
        if (name[0] == '|')
            stepMenu->addSeparator();
        else
            stepMenu->addAction(m_actions[QLatin1String(name)]);
    }
    grdSteps->setPopupMenu(stepMenu);
    connect(grdSteps, &DataGrid::rowDoubleClicked, this, &TfrmProjectTimeSheet::stepDoubleClicked);

    auto* const right = new QSplitter(Qt::Vertical, splitter);
    grdSources = new DataGrid(right);
    grdSources->setObjectName(u"grdSources"_s);
    m_dm->mdSources()->setColumnFormat(u"SNIP"_s, u"#,##0"_s);
    showColumns(grdSources, m_dm->mdSources(),
        { { u"FULL_NAME"_s, u"Příjmení a jméno"_s, 150 }, { u"SNIP"_s, u"Podíl"_s, 49 } });
    auto* const sourceMenu = new QMenu(grdSources);
    for (const char* name : { "actSourceAdd", "actSourceDel", "actSourceEdit" })
        sourceMenu->addAction(m_actions[QLatin1String(name)]);
    grdSources->setPopupMenu(sourceMenu);
    connect(grdSources, &DataGrid::rowDoubleClicked, this, [this](int row) {
        // A double click does not pass through the action, so its enabled state is tested here;
        // otherwise the click would get round the rights and state checks of UpdateControls.
        if (row >= 0 && m_actions[u"actSourceEdit"_s]->isEnabled())
            actSourceEditExecute();
    });
    grdRelations = new DataGrid(right);
    grdRelations->setObjectName(u"grdRelations"_s);
    showColumns(grdRelations, m_dm->mdRelations(), { { u"STEP_ROW"_s, u"Úkol"_s, 199 } });
    splitter->addWidget(grdSteps);
    splitter->addWidget(right);
    splitter->setStretchFactor(0, 1);
    splitter->setSizes({ 900, 260 });
    layout->addWidget(splitter, 1);
}

void TfrmProjectTimeSheet::buildSources(QWidget* page)
{
    auto* const layout = new QVBoxLayout(page);
    auto* const toolbar = new platform::widgets::FlowToolBar(page);
    toolbar->setObjectName(u"tlbSources"_s);
    toolbar->addAction(m_actions[u"actSourceExport"_s]);
    layout->addWidget(toolbar);
    grdPreview = new DataGrid(page);
    grdPreview->setObjectName(u"grdSourcePreview"_s);
    DataSet* preview = m_dm->mdSourcePreview();
    preview->setColumnFormat(u"START_DATE"_s, u"dd.MM.yyyy"_s);
    preview->setColumnFormat(u"STOP_DATE"_s, u"dd.MM.yyyy"_s);
    showColumns(grdPreview, preview,
        { { u"FULL_NAME"_s, u"Název zdroje"_s, 300 }, { u"NAME"_s, u"Úkol"_s, 420 },
            { u"START_DATE"_s, u"Začátek"_s, 90 }, { u"STOP_DATE"_s, u"Konec"_s, 90 },
            { u"SNIP"_s, u"Podíl"_s, 60 } });
    layout->addWidget(grdPreview, 1);
}

// The list starts empty and is filled only by actMSProjectList; until it has rows, UpdateControls
// keeps the attach action disabled.
void TfrmProjectTimeSheet::buildMSProject(QWidget* page)
{
    auto* const layout = new QVBoxLayout(page);
    auto* const toolbar = new platform::widgets::FlowToolBar(page);
    toolbar->setObjectName(u"tlbMSProject"_s);
    toolbar->addAction(m_actions[u"actMSProjectList"_s]);
    toolbar->addAction(m_actions[u"actMSProjectAttach"_s]);
    layout->addWidget(toolbar);
    grdMSProject = new DataGrid(page);
    grdMSProject->setObjectName(u"grdMSProject"_s);
    showColumns(grdMSProject, m_dm->mdMSProjectList(),
        { { u"NAME"_s, u"Název projektu"_s, 550 }, { u"PROJ_GUID"_s, u"Identifikátor projektu"_s, 300 } });
    layout->addWidget(grdMSProject, 1);
}

// Three conditions must all hold: the version is editable, the project is not in the finished
// state, and the user may edit either the project or its schedule. In the finished state no right
// helps.
bool TfrmProjectTimeSheet::mayEdit() const
{
    return Editable() && ProjectState() != finishedState && (CanEditProject() || CanEditProjectTimeSheet());
}

// Reads the first row of the summary table; when the table is empty, all four fields are cleared
// rather than left with old dates.
void TfrmProjectTimeSheet::showSummary()
{
    const DataSet* summary = m_dm->mdSummary();
    const bool any = !summary->isEmpty();
    const auto date = [&](const char* column) {
        return any ? dateText(summary->value(0, QLatin1String(column))) : QString();
    };
    edtSTART_DATE_PREP->setText(date("START_DATE_PREP"));
    edtSTART_DATE_RUN->setText(date("START_DATE_RUN"));
    edtSTOP_DATE->setText(date("STOP_DATE"));
    edtBILL_DATE->setText(date("BILL_DATE"));
}

// Recomputes every action from the module's present state, so it can be called at any time and
// after any change. The edit handlers end with it, and the module asks for it through its signal.
void TfrmProjectTimeSheet::UpdateControls()
{
    try {
        if (!m_dm)
            return;
        showSummary();
        const bool loaded = m_dm->loaded();
        lblNotLoaded->setVisible(!loaded);
        lblNotLoaded->setText(loaded ? QString() : m_dm->loadFailure());
        const DataSet* steps = m_dm->mdSteps();
        // Counts from 1, with 0 or less meaning no current row, while value takes rows from 0. The
        // first row is special: it is edited through the key dates, so most step actions ask for a
        // row above 1.
        const int row = steps->recNo();
        const bool e = mayEdit();
        const bool p = e && row > 0 && loaded;
        const DataSet* summary = m_dm->mdSummary();
        // New steps need both project dates. If PROJ_START is set and PROJ_STOP is null, both
        // actions for new steps are disabled, while editing and deleting existing steps do not
        // depend on it.
        const bool keyDates = !summary->isEmpty() && hasDateTime(summary->value(0, u"PROJ_START"_s))
            && hasDateTime(summary->value(0, u"PROJ_STOP"_s));
        const bool sources = !m_dm->mdSources()->isEmpty();
        const auto set = [this](const QString& name, bool on) { m_actions[name]->setEnabled(on); };
        set(u"actMainEdit"_s, p);
        set(u"actStepNew"_s, p && row > 1 && keyDates && m_dm->canNewStep());
        set(u"actStepNewSub"_s, p && keyDates && m_dm->canNewSubStep());
        set(u"actStepEdit"_s, p && row > 1 && m_dm->canEditStep());
        set(u"actStepDel"_s, p && row > 1 && m_dm->canDeleteStep());
        set(u"actSourceAdd"_s, p && row > 1 && m_dm->canEditSources());
        set(u"actSourceDel"_s, p && row > 1 && m_dm->canEditSources() && sources);
        set(u"actSourceEdit"_s, p && row > 1 && m_dm->canEditSources() && sources);
        set(u"actTimeSheetSave"_s, e && m_dm->canSave());
        set(u"actTimeSheetExport"_s, true);
        set(u"actSourceExport"_s, true);
        // The link: offered by the server, to who holds its role, and, but for the list, only
        // while nothing is unsaved.
        const bool link = m_app.MSProjectEnabled() && m_app.hasRights(u"Role_Project_TimeSheet_Msp"_s);
        // Link actions end in a reload that replaces the module's data, so they wait until nothing
        // is unsaved. Clearing the link has the same condition but needs no current row.
        const bool m = link && e && loaded && !m_dm->bProjectTimeSheetChanged && row > 0;
        set(u"actMSProjectList"_s, link);
        set(u"actMSProjectAttach"_s, m && !m_dm->mdMSProjectList()->isEmpty() && !m_dm->linked());
        set(u"actUpdateFromServer"_s, m && m_dm->linked());
        set(u"actUpdateToServer"_s, m);
        set(u"actClearGUID"_s, link && e && loaded && !m_dm->bProjectTimeSheetChanged && m_dm->linked());
    } catch (...) {
        // The actions keep their last state.
        m_app.AddToLogCaught(this, u"UpdateControls"_s);
    }
}

// Unsaved edits are settled first. A false answer means that they must be kept, so the load is
// skipped and the rows on screen stay as they are.
void TfrmProjectTimeSheet::ReloadData()
{
    // Edits the user wanted saved are not thrown away by the reload when their save failed.
    if (!m_dm->controlChanges(TdmProjectTimeSheet::TChangeGuard::DropUnlessSaveFails, u"_controlChanges"_s)) {
        UpdateControls();
        return;
    }
    // Repaints now, so that what the guard's dialogs covered is drawn before the load holds up the
    // program.
    platform::widgets::paintNow(this);
    m_dm->loadData();
    UpdateControls();
}

// Leaving the tab with unsaved edits brings up the question here. When the whole card is going
// away it is left to the destructor, so that the user is not asked twice.
void TfrmProjectTimeSheet::hideEvent(QHideEvent* event)
{
    TProjectDetailForm::hideEvent(event);
    if (m_dm && m_dm->bProjectTimeSheetChanged && !cardHidden())
        m_dm->controlChanges(TdmProjectTimeSheet::TChangeGuard::KeepChanges, u"FormHide"_s);
    UpdateControls();
}

// Looks only at the nearest card and stops there. With no card above the form the answer is false,
// and the hide is treated as a plain change of tab.
bool TfrmProjectTimeSheet::cardHidden() const
{
    // The card is the nearest detail form above the tab; a card that hides with the tab is closing
    // (or minimized), and its closing asks once, as the tab is destroyed.
    for (const QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (qobject_cast<const TProjectDetailForm*>(w))
            return !w->isVisible();
    return false;
}

// A contract uses only two of the four dates, under other captions, and has no MS Project page.
// The choice is remembered in m_contract because the key dates dialog is created anew for each
// edit and must be given the same look.
void TfrmProjectTimeSheet::LookAsContract()
{
    m_contract = true;
    lblSTART_DATE_PREP->setText(u"Datum uzavření smlouvy"_s);
    lblSTOP_DATE->setText(u"Datum vypršení smlouvy"_s);
    lblSTART_DATE_RUN->hide();
    edtSTART_DATE_RUN->hide();
    lblBILL_DATE->hide();
    edtBILL_DATE->hide();
    pgcMain->setTabVisible(pgcMain->indexOf(tshMSProject), false);
}

// A server error is logged with its details and its message shown without the prefix; any other
// exception is passed to the log under the same place name.
void TfrmProjectTimeSheet::report(const std::exception& e, const QString& where)
{
    if (const auto* server = dynamic_cast<const platform::ServerError*>(&e)) {
        m_app.AddToLogAnswerDetail(this, where, *server);
        MessageBoxes::error(stripErrorPrefix(server->message()));
    } else
        m_app.AddToLogError(this, where, QString::fromUtf8(e.what()));
}

// Falls back to the key dates on the first row, where step editing is disabled because it needs a
// row above 1.
void TfrmProjectTimeSheet::stepDoubleClicked(int row)
{
    if (row < 0)
        return;
    if (m_actions[u"actStepEdit"_s]->isEnabled())
        actStepEditExecute();
    else if (m_actions[u"actMainEdit"_s]->isEnabled() && m_dm->mdSteps()->recNo() == 1)
        actMainEditExecute();
}

// --- steps -----------------------------------------------------------------------------------

void TfrmProjectTimeSheet::runStepCard(int kind)
{
    using Kind = TdmProjectTimeSheet::TStepCardKind;
    const Kind k = Kind(kind);
    TdlgProjectTimeSheetStep card(this, k == Kind::NewSubStep);
    // Only an edit starts from the current step's values; a new step keeps what the card's
    // constructor set.
    if (k == Kind::EditStep)
        card.setCard(m_dm->stepCard());
    card.setNotificationEnabled(TdmProjectTimeSheet::cardNotificationEnabled(k));
    while (registers::execModal(card) == QDialog::Accepted) {
        TdmProjectTimeSheet::TStepEditResult result;
        switch (k) {
        case Kind::NewStep:
            result = m_dm->newStep(card.card());
            break;
        case Kind::NewSubStep:
            result = m_dm->newSubStep(card.card());
            break;
        case Kind::EditStep:
            result = m_dm->editStep(card.card());
            break;
        }
        if (result.outcome != TdmProjectTimeSheet::TStepEditResult::InvalidDate)
            break;
        MessageBoxes::warning(result.warning);
    }
    UpdateControls();
}

void TfrmProjectTimeSheet::actStepNewExecute()
{
    runStepCard(int(TdmProjectTimeSheet::TStepCardKind::NewStep));
}

void TfrmProjectTimeSheet::actStepNewSubExecute()
{
    runStepCard(int(TdmProjectTimeSheet::TStepCardKind::NewSubStep));
}

void TfrmProjectTimeSheet::actStepEditExecute()
{
    runStepCard(int(TdmProjectTimeSheet::TStepCardKind::EditStep));
}

void TfrmProjectTimeSheet::actStepDelExecute()
{
    m_dm->deleteStep();
    UpdateControls();
}

// Key dates are saved to the server straight away, apart from the schedule's own save. A limit
// conflict or a failed save opens the same card again, and only a successful save or a cancel
// leaves the loop.
void TfrmProjectTimeSheet::actMainEditExecute()
{
    TdlgProjectTimeSheetMain card(m_app, this);
    if (m_contract)
        card.lookAsContract();
    card.LoadRecord(IDVersion());
    while (registers::execModal(card) == QDialog::Accepted) {
        const TdlgProjectTimeSheetMain::Dates d = card.dates();
        // The preparation date is the project's start when it is given, otherwise the realization
        // date is. With no preparation date and realization on 1 March, the steps are checked from
        // 1 March.
        const platform::DateTime start = d.prepare.msecs() > 0 ? d.prepare : d.run;
        // The check comes before the save, so dates that do not fit the steps never reach the
        // server. A result above zero is added to the warning: for 3, the message ends in 3.
        if (const int n = m_dm->controlLimitOut(start, d.stop); n > 0) {
            MessageBoxes::warning(
                m_app.getMess(u"frmProjectTimeSheet\\Invalid_Step_Date"_s) + u' ' + QString::number(n));
            continue;
        }
        try {
            // The cursor and the bracket live inside the try block, so both are gone before a
            // handler shows its message.
            const platform::WaitCursor wait;
            TConnectionBracket bracket(m_app);
            card.SaveRecord();
            bracket.stop();
        } catch (const std::exception& e) {
            if (dynamic_cast<const platform::ServerError*>(&e))
                report(e, u"actMainEditExecute"_s);
            else
                m_app.AddToLogError(this, u"actMainEditExecute"_s, QString::fromUtf8(e.what()));
            continue;
        }
        // Reached only after a successful save: the module takes over the new dates first, then
        // other parts of the program hear that the projects have changed.
        m_dm->applyKeyDates();
        emit m_app.changes().tableChanged(TChangeNotifier::Table::Projects);
        break;
    }
    UpdateControls();
}

// --- resources -------------------------------------------------------------------------------

void TfrmProjectTimeSheet::actSourceAddExecute()
{
    TfrmProjectTeamPicker picker(m_app, this, IDProject(), IDVersion(), this);
    if (registers::execModal(picker) == QDialog::Accepted && picker.Selected()) {
        try {
            // The picker's ID is the team member's, and it is what ID_MEM holds in the sources
            // table.
            const qint64 member = picker.Selected()->ID;
            m_dm->loadProjectTeam();
            DataSet* sources = m_dm->mdSources();
            DataSet* steps = m_dm->mdSteps();
            const QString key = steps->value(u"ID_TEMP"_s).toString();
            bool exists = false;
            {
                sources->disableControls();
                // The same member may be on many steps but only once on each, so both the step key
                // and the member must match. Member 7 on step A can be added to step B, but a
                // second time on A is refused.
                for (int r = 0; r < sources->recordCount() && !exists; ++r)
                    exists = sources->value(r, u"ID_TEMP"_s).toString() == key
                        && sources->value(r, u"ID_MEM"_s).toLongLong() == member;
                sources->enableControls();
            }
            if (exists) {
                MessageBoxes::error(m_app.getMess(u"frmProjectTimeSheet\\Source_exists"_s));
            } else {
                // The row is only added to the module's table, tied to its step by ID_TEMP and
                // starting with a share of 100; the changed flag leaves the sending to a later
                // save.
                sources->append();
                sources->setValue(u"ID"_s, -1);
                sources->setValue(u"ID_TEMP"_s, key);
                sources->setValue(u"ID_MEM"_s, member);
                sources->setValue(u"SNIP"_s, 100.0);
                sources->post();
                m_dm->bProjectTimeSheetChanged = true;
            }
        } catch (const std::exception& e) {
            report(e, u"actSourceAddExecute"_s);
        }
    }
    UpdateControls();
}

void TfrmProjectTimeSheet::actSourceDelExecute()
{
    DataSet* sources = m_dm->mdSources();
    // The action can still be enabled with no row left, since UpdateControls keeps the old states
    // when it fails; the table is therefore tested here as well.
    if (sources->isEmpty())
        return;
    sources->deleteRow();
    m_dm->bProjectTimeSheetChanged = true;
    UpdateControls();
}

void TfrmProjectTimeSheet::actSourceEditExecute()
{
    DataSet* sources = m_dm->mdSources();
    if (sources->isEmpty())
        return;
    TdlgProjectTimeSheetSnip dialog(this);
    dialog.setSnip(sources->value(u"SNIP"_s).toDouble());
    if (registers::execModal(dialog) == QDialog::Accepted) {
        // The row is changed only after the dialog is accepted, so a cancel leaves both the share
        // and the changed flag as they were.
        sources->edit();
        sources->setValue(u"SNIP"_s, double(dialog.snip()));
        sources->post();
        m_dm->bProjectTimeSheetChanged = true;
    }
    UpdateControls();
}

// --- save and export -------------------------------------------------------------------------

void TfrmProjectTimeSheet::actTimeSheetSaveExecute()
{
    m_dm->saveChanges(u"actTimeSheetSaveExecute"_s);
    UpdateControls();
}

void TfrmProjectTimeSheet::exportCopy(const DataSet& table, const QString& fileName, const QString& where)
{
    // The exporter gets a copy, so nothing it does can reach the rows the next save sends.
    DataSet copy(table.columns());
    copy.appendFrom(table);
    // The grid draws step numbers from row positions, so the copy gets the same numbers written
    // in: row 0 becomes 1. A table without this column gives a negative index and the loop does
    // not start.
    const int number = copy.columnIndex(u"STEP_NUMBER"_s);
    for (int r = 0; number >= 0 && r < copy.recordCount(); ++r)
        copy.putValue(r, number, double(r + 1));
    try {
        TfrmXLSReport exporter(this, &copy);
        exporter.Execute(fileName, QString(), QString());
    } catch (const std::exception& e) {
        m_app.AddToLogError(this, where, QString::fromUtf8(e.what()));
    }
}

void TfrmProjectTimeSheet::actTimeSheetExportExecute()
{
    exportCopy(*m_dm->mdSteps(), u"Harmonogram"_s, u"actTimeSheetExportExecute"_s);
}

void TfrmProjectTimeSheet::actSourceExportExecute()
{
    exportCopy(*m_dm->mdSourcePreview(), u"Zdroje"_s, u"actSourceExportExecute"_s);
}

// --- external project server -----------------------------------------------------------------

void TfrmProjectTimeSheet::actMSProjectListExecute()
{
    try {
        m_dm->loadMsProjectList();
    } catch (const std::exception& e) {
        report(e, u"actMSProjectListExecute"_s);
    }
    UpdateControls();
}

// Shared path for every action that changes the link. A failed change is reported and the method
// returns before the reload, leaving the module's rows alone; a successful one loads the schedule
// again and clears the changed flag, since the rows then come from the load.
void TfrmProjectTimeSheet::changeLink(const QString& where, const std::function<void()>& change)
{
    try {
        const platform::WaitCursor wait;
        TConnectionBracket bracket(m_app);
        change();
        bracket.stop();
    } catch (const std::exception& e) {
        report(e, where);
        return;
    }
    // The load reports its own failures.
    m_dm->loadData();
    m_dm->bProjectTimeSheetChanged = false;
}

// Takes the key of a message, not its text. Anything but Yes counts as a refusal.
bool TfrmProjectTimeSheet::confirmed(const QString& question) const
{
    return MessageBoxes::questionYesNo(m_app.getMess(question)) == MessageBoxes::Yes;
}

// Has three outcomes: no value when the dialog is cancelled, otherwise true or false for the
// chosen start. Callers must test for the presence of a value, not for the value itself.
std::optional<bool> TfrmProjectTimeSheet::chosenStart()
{
    TdlgProjectTImeSheetDate dialog(this);
    if (registers::execModal(dialog) != QDialog::Accepted)
        return std::nullopt;
    return dialog.startPrepare();
}

void TfrmProjectTimeSheet::actMSProjectAttachExecute()
{
    std::optional<bool> prepare;
    // The assignment tests whether a choice was made, so a choice of false still goes on to
    // attach. The date dialog opens only after the question is answered with Yes.
    if (confirmed(u"frmProjectTimeSheet\\MSProjectConnect_Question"_s) && (prepare = chosenStart())) {
        // The GUID is read before changeLink starts, and the lambda may hold it by reference
        // because changeLink runs it before returning.
        const QString guid = m_dm->currentMsProject();
        changeLink(u"actMSProjectAttachExecute"_s, [&] { m_dm->attachMSProject(guid, *prepare); });
    }
    UpdateControls();
}

void TfrmProjectTimeSheet::actUpdateFromServerExecute()
{
    // There is no yes or no question here; cancelling the start dialog is the way to back out, and
    // a choice of false still starts the update.
    if (const std::optional<bool> prepare = chosenStart()) {
        const QString guid = m_dm->linkTarget();
        changeLink(u"actUpdateFromServerExecute"_s, [&] { m_dm->updateFromMsProject(guid, *prepare); });
    }
    UpdateControls();
}

void TfrmProjectTimeSheet::actUpdateToServerExecute()
{
    // It replaces the external project's tasks: asked first.
    if (confirmed(u"frmProjectTimeSheet\\MSProjectWrite_Question"_s)) {
        const QString guid = m_dm->linkTarget();
        changeLink(u"actUpdateToServerExecute"_s, [&] { m_dm->updateToMsProject(guid); });
    }
    UpdateControls();
}

void TfrmProjectTimeSheet::actClearGUIDExecute()
{
    if (confirmed(u"frmProjectTimeSheet\\GUID_Question"_s))
        changeLink(u"actClearGUIDExecute"_s, [&] { m_dm->removeMsProject(); });
    UpdateControls();
}
