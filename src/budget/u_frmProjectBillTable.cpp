/*
 * Shows a project's budget as one flat grid over m_dm.mdBillFull and lets the user edit it in
 * memory before a single save. The constructor sets which fields show and under which titles, and
 * _fillBillView builds a fresh grid model with the editing rules of each column. The m_editing
 * flag, kept in step with the model's read-only state, decides whether the handlers may touch
 * rows. Save checks the rows first and, like a confirmed cancel, goes through leaveEditMode, which
 * loads the table again. The action handlers end in finish, so the hosting tab can set the enabled
 * states anew.
 */
#include "budget/u_frmProjectBillTable.h"

#include "app/u_dmAppSession.h"
#include "budget/u_dmProjectBill.h"
#include "platform/DataSet.h"
#include "platform/MessageBoxes.h"
#include "toolkit/u_EditableGridDelegate.h"
#include "toolkit/u_EditableGridModel.h"
#include "toolkit/u_RegisterDecl.h"
#include "toolkit/u_RegisterErrors.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using registers::GridColumn;
using Kind = registers::GridColumn::Kind;

namespace {

const QString Required = u"Povinná hodnota"_s;
const QString YearMissing = u"Rok musí být uveden."_s;

// The table's columns in their order: the field, its title and width.
struct Shown {
    const char* field;
    const char* title;
    int width;
};
// The position in this list is the column number used by setCursor, commitCell and the checks in
// Save: 0 is BUDG_VERSION, 1 ID_CAT, 2 ID_FS_DON, 3 ID_FS_SRC, 5 ID_PHASE and 6 POL_YEAR. Changing
// the order means changing those numbers too.
const Shown Columns[] = { { "BUDG_VERSION", "Verze", 40 }, { "ID_CAT", "Kategorie", 150 },
    { "ID_FS_DON", "Donátor", 200 }, { "ID_FS_SRC", "Zdroj", 200 }, { "EXTERNAL_SRC", "Typ", 60 },
    { "ID_PHASE", "Fáze", 150 }, { "POL_YEAR", "Rok", 40 }, { "CALC_YES", "KR", 30 },
    { "COVER_ORJ", "ORJ", 80 }, { "COVER_POL", "Položka", 80 }, { "COVER_PAR", "Paragraf", 80 },
    { "COST_REQ", "Částka", 80 }, { "COST_CARE", "Převod", 80 }, { "ID_ACTION", "Akce", 200 } };
constexpr int ColumnCount = int(std::size(Columns));

QString fieldOf(int column)
{
    return QString::fromLatin1(Columns[column].field);
}

// The type column names the source type the row's flag stands for.
class BillDelegate : public TEditableGridDelegate {
public:
    using TEditableGridDelegate::TEditableGridDelegate;

protected:
    // Only the painted text is replaced; the data set keeps the raw flag, which the phase list is
    // matched against. Other columns, and models that are not a DataSetModel, keep the text set by
    // the base class.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        TEditableGridDelegate::initStyleOption(option, index);
        const auto* model = qobject_cast<const platform::DataSetModel*>(index.model());
        if (!model || model->columnName(index.column()) != u"EXTERNAL_SRC"_s)
            return;
        // The lookup table may be absent, so the pointer is tested; without the table, or with an
        // empty flag, the cell stays blank.
        const platform::DataSet* types = registers::lookupTable(u"mdSourceType"_s);
        const QString flag = index.data(platform::DataSetModel::RawValueRole).toString();
        option->text = types && !flag.isEmpty() ? types->lookup(u"ID_YES"_s, { flag }, u"NAME"_s).toString()
                                                : QString();
    }
};

} // namespace

TfrmProjectBillTable::TfrmProjectBillTable(TdmProjectBill& dm, TdmAppSession& app, QWidget* parent)
    : TBillTableView(parent)
    , m_dm(dm)
    , m_app(app)
    , m_grid(new QTableView(this))
{
    setObjectName(u"tsBillTable"_s);
    auto* const layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* const toolbar = new QToolBar(this);
    toolbar->setObjectName(u"tbBillTable"_s);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(toolbar);
    layout->addWidget(m_grid, 1);

    // The names given here are the keys by which UpdateControls, the constructor's last loop and
    // the handlers find the actions, so a renamed action must be renamed there too.
    QAction* edit = m_actions.add(this, u"actProjectBillSmallEdit"_s, u"Upravit rozpočet"_s,
        u"Upravit rozpočet"_s, &TfrmProjectBillTable::actProjectBillSmallEditExecute);
    QAction* save = m_actions.add(this, u"actProjectBillSmallSave"_s, u"Uložit rozpočet"_s,
        u"Uložit rozpočet"_s, &TfrmProjectBillTable::actProjectBillSmallSaveExecute);
    QAction* cancel = m_actions.add(this, u"actProjectBillSmallCancel"_s, u"Zrušit změny"_s,
        u"Zrušit provedené změny"_s, &TfrmProjectBillTable::actProjectBillSmallCancelExecute);
    QAction* add = m_actions.add(this, u"actProjectBillSmallAdd"_s, u"Vložit řádek"_s, u"Vložit nový řádek"_s,
        &TfrmProjectBillTable::actProjectBillSmallAddExecute);
    QAction* addAfter = m_actions.add(this, u"actProjectBillSmallAddAfter"_s, u"Vložit řádek za"_s,
        u"Vložit nový řádek za vybraný řádek"_s, &TfrmProjectBillTable::actProjectBillSmallAddAfterExecute);
    QAction* copy = m_actions.add(this, u"actProjectBillSmallCopy"_s, u"Kopírovat řádek"_s,
        u"Vložit nový ŕádek jako kopii vybraného řádku"_s,
        &TfrmProjectBillTable::actProjectBillSmallCopyExecute);
    QAction* del = m_actions.add(this, u"actProjectBillSmallDel"_s, u"Smazat řádek"_s,
        u"Smazat vybraný řádek"_s, &TfrmProjectBillTable::actProjectBillSmallDelExecute);
    toolbar->addActions({ edit, save, cancel });
    toolbar->addSeparator();
    toolbar->addActions({ add, addAfter, copy, del });

    // The menu holds the same QAction objects as the toolbar, so one setEnabled call changes both
    // places.
    auto* const popup = new QMenu(m_grid);
    popup->setObjectName(u"pmBillTable"_s);
    popup->addActions({ add, del });
    popup->addSeparator();
    popup->addAction(addAfter);
    popup->addSeparator();
    popup->addAction(copy);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area such as QTableView, Qt gives this position in viewport coordinates.
    // Mapping it from the grid itself would shift the menu by the size of the headers.
    connect(m_grid, &QWidget::customContextMenuRequested, this,
        [this, popup](const QPoint& at) { popup->popup(m_grid->viewport()->mapToGlobal(at)); });

    m_grid->setObjectName(u"asgrdBill"_s);
    // A view does not take ownership of its delegate, so the grid is made its parent to have it
    // deleted.
    m_grid->setItemDelegate(new BillDelegate(m_grid));
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
        | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    m_grid->verticalHeader()->setDefaultSectionSize(17);
    QFont bold = m_grid->horizontalHeader()->font();
    bold.setBold(true);
    m_grid->horizontalHeader()->setFont(bold);
    // sectionClicked passes the logical index, not the place on screen, and titleClicked hands it
    // to columnName as it is.
    connect(
        m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, &TfrmProjectBillTable::titleClicked);

    // The table shows its own columns under its own titles, in its own order.
    platform::DataSet& table = *m_dm.mdBillFull;
    // Hiding every field first keeps those not listed in Columns, such as the keys ID_POL and
    // ID_SRC, out of the grid.
    for (const platform::Column& c : table.columns())
        table.setColumnVisible(c.name, false);
    for (const Shown& s : Columns) {
        table.setColumnVisible(QLatin1String(s.field), true);
        table.setColumnLabel(QLatin1String(s.field), QString::fromUtf8(s.title));
    }
    table.setColumnFormat(u"COST_REQ"_s, u"0.00"_s);
    table.setColumnFormat(u"COST_CARE"_s, u"0.00"_s);
    // Creates m_model, which setCursor, setEditing and titleClicked use without a null check, so
    // it has to run before any of them.
    _fillBillView();
    // The table starts outside edit mode, so only the edit action stays enabled until the host
    // sends its own states.
    for (const char* name :
        { "actProjectBillSmallSave", "actProjectBillSmallCancel", "actProjectBillSmallAdd",
            "actProjectBillSmallDel", "actProjectBillSmallAddAfter", "actProjectBillSmallCopy" })
        action(QLatin1String(name))->setEnabled(false);
}

TfrmProjectBillTable::~TfrmProjectBillTable() = default;

// Walks up the parent chain to the nearest TProjectDetailForm. The search runs anew at each call,
// so it holds after the widget gets another parent.
TProjectDetailForm* TfrmProjectBillTable::host() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* tab = qobject_cast<TProjectDetailForm*>(w))
            return tab;
    return nullptr;
}

// UpdateControls skips a name for which this gives null. The constructor and the edit handler use
// the result unchecked, so the names they pass must be registered.
QAction* TfrmProjectBillTable::action(const QString& name) const
{
    return m_actions[name];
}

// The lookups form a chain: the donor narrows the sources, the source sets the type, and the type
// narrows the phases. A change early in the chain therefore clears what follows it, with 0 as the
// unset id that Save refuses for category, donor, source and phase.
void TfrmProjectBillTable::_fillBillView()
{
    const QString selectAny = m_app.getMess(u"frmProjectBill\\Select_any"_s);
    GridColumn category { u"ID_CAT"_s, Kind::Lookup, {}, u"mdProjectBillCat"_s };
    category.emptyText = selectAny;
    // A row of a stored source line keeps that line's category.
    category.editable = [](const platform::DataSet& rows, int row) {
        // insertRow gives new and copied rows ID_SRC 0, so their category stays open to change,
        // while a row with ID_SRC 57 has it locked.
        return rows.value(row, u"ID_SRC"_s).toLongLong() <= 0;
    };
    GridColumn donor { u"ID_FS_DON"_s, Kind::Lookup, {}, u"mdFinancialDonator"_s };
    donor.emptyText = selectAny;
    donor.changed = [](platform::DataSet& row) {
        row.setValue(u"ID_FS_SRC"_s, 0);
        row.setValue(u"ID_PHASE"_s, 0);
        row.setValue(u"EXTERNAL_SRC"_s, QString());
    };
    GridColumn source { u"ID_FS_SRC"_s, Kind::Lookup, {}, u"mdFinancialSource"_s };
    source.emptyText = selectAny;
    source.matchColumn = u"ID_DON"_s;
    source.matchRowColumn = u"ID_FS_DON"_s;
    // Copies the type from the chosen source's row in the lookup table, or empties it when the
    // table or the source is not found. The phase is cleared because it was picked for the former
    // type.
    source.changed = [](platform::DataSet& row) {
        const platform::DataSet* sources = registers::lookupTable(u"mdFinancialSource"_s);
        const QVariant type = sources
            ? sources->lookup(u"ID"_s, { row.value(u"ID_FS_SRC"_s) }, u"EXTERNAL_SRC"_s)
            : QVariant();
        row.setValue(u"EXTERNAL_SRC"_s, type.isValid() ? type.toString() : QString());
        row.setValue(u"ID_PHASE"_s, 0);
    };
    GridColumn phase { u"ID_PHASE"_s, Kind::Lookup, {}, u"mdProjectBillPhase"_s };
    phase.emptyText = selectAny;
    phase.matchColumn = u"EXTERNAL_SRC"_s;
    phase.matchRowColumn = u"EXTERNAL_SRC"_s;
    GridColumn year { u"POL_YEAR"_s, Kind::Number, u"\\d{0,4}"_s, {} };
    // Year 0 stands for no year; Save tests for that same value.
    year.blankZero = true;
    GridColumn action { u"ID_ACTION"_s, Kind::Lookup, {}, {} };
    // The actions come straight from the data module's own table, so this column names no shared
    // lookup table.
    action.lookupRows = m_dm.mdProjectAction;
    action.emptyText = m_app.getMess(u"frmProjectBill\\Select_variable"_s);
    // BUDG_VERSION and EXTERNAL_SRC are shown but have no entry here: insertRow fills in the
    // version, and the type follows from the source.
    std::vector<GridColumn> columns
        = { category, donor, source, phase, year, { u"CALC_YES"_s, Kind::Check, {}, {} } };
    for (const char* text : { "COVER_ORJ", "COVER_POL", "COVER_PAR" })
        columns.push_back({ QLatin1String(text), Kind::Text, u".{0,10}"_s, {} });
    // The pattern allows a minus and up to 15 digits, spaces, commas or dots. For example, "-1
    // 234,50" fits, with 8 characters after the minus.
    for (const char* amount : { "COST_REQ", "COST_CARE" })
        columns.push_back({ QLatin1String(amount), Kind::Money, u"-?[0-9 ,.]{0,15}"_s, {} });
    columns.push_back(action);

    // A new model each time: the lists it offers are the ones just loaded.
    registers::TEditableGridModel* const old = m_model;
    m_model = new registers::TEditableGridModel(columns, m_dm.mdBillFull, this);
    // A rebuilt model takes over the current mode, so a refill alone does not switch editing on or
    // off.
    m_model->setReadOnly(!m_editing);
    // The view must let go of the old model before that is deleted, as setModel does not delete
    // it. On the first call old is null and the delete does nothing. The new model starts without
    // a current cell, so cursorRow gives 0 until setCursor is called.
    m_grid->setModel(m_model);
    delete old;
    QHeaderView* const header = m_grid->horizontalHeader();
    for (int c = 0; c < ColumnCount; ++c) {
        const int logical = m_model->modelColumn(fieldOf(c));
        // Places 0 to c - 1 are already settled in pass c. If the field for place 1 stands at
        // place 4, it moves to 1 and those at 1 to 3 shift right, which is why visualIndex is read
        // again in each pass.
        header->moveSection(header->visualIndex(logical), c);
        m_grid->setColumnWidth(logical, Columns[c].width);
    }
}

int TfrmProjectBillTable::cursorRow() const
{
    const QModelIndex at = m_grid->currentIndex();
    return at.isValid() ? at.row() + 1 : 0;
}

// Returns 0 both for the first column and for no current cell, so a caller has to look at
// cursorRow to tell them apart.
int TfrmProjectBillTable::cursorColumn() const
{
    const QModelIndex at = m_grid->currentIndex();
    return at.isValid() ? m_grid->horizontalHeader()->visualIndex(at.column()) : 0;
}

// Row 3, column 1 becomes model row 2 and the logical column shown second. Row 0 or a row past the
// end clears the current cell, which the callers rely on for an empty table.
void TfrmProjectBillTable::setCursor(int row, int column)
{
    if (row <= 0 || row > m_model->rowCount()) {
        m_grid->setCurrentIndex(QModelIndex());
        return;
    }
    const QModelIndex at = m_model->index(row - 1, m_grid->horizontalHeader()->logicalIndex(column));
    m_grid->setCurrentIndex(at);
    m_grid->scrollTo(at);
}

// Moves the current cell to another column and back, because the view commits and closes an open
// editor when the current cell changes. Column 1 steps to 2 and the others to 1, so the cell does
// change. An exception is logged and the caller carries on.
void TfrmProjectBillTable::commitCell()
{
    try {
        const int row = cursorRow();
        const int column = cursorColumn();
        if (row > 0) {
            setCursor(row, column == 1 ? 2 : 1);
            setCursor(row, column);
        }
    } catch (const std::exception&) {
        m_app.AddToLogCaught(this, u"commitCell"_s);
    }
}

// Changes the mode but not the enabled states of the actions; those follow when finish reaches the
// host.
void TfrmProjectBillTable::setEditing(bool on)
{
    m_editing = on;
    m_model->setReadOnly(!on);
}

// Actions missing from the map keep their state, and names unknown to this view are passed over.
void TfrmProjectBillTable::UpdateControls(const std::map<QString, bool>& actions)
{
    for (const auto& [name, on] : actions)
        if (QAction* a = action(name))
            a->setEnabled(on);
}

void TfrmProjectBillTable::finish()
{
    if (TProjectDetailForm* tab = host())
        tab->UpdateControls();
}

void TfrmProjectBillTable::ResetBillFull()
{
    try {
        // A reload put off earlier is forgotten here, so that the end of a later edit does not
        // start it.
        m_reloadDeferred = false;
        setEditing(false);
        m_dm.mdBillFull->clear();
        _fillBillView();
        setCursor(0, 0);
    } catch (const std::exception&) {
        m_app.AddToLogCaught(this, u"ResetBillFull"_s);
    }
}

// On a yes only the mode is left, without loading the table, since the caller reloads next. On a
// no the flag is set, and leaveEditMode makes up for the reload.
bool TfrmProjectBillTable::ReloadAllowed()
{
    if (!m_editing)
        return true;
    if (platform::MessageBoxes::questionYesNo(m_app.getMess(u"frmProjectBill\\Reload_edited"_s))
        == platform::MessageBoxes::Yes) {
        setEditing(false);
        finish();
        return true;
    }
    m_reloadDeferred = true;
    return false;
}

// Serves both a successful save and a confirmed cancel: the reload replaces the rows in memory
// with the loaded ones, which is how cancelled edits disappear.
void TfrmProjectBillTable::leaveEditMode()
{
    setEditing(false);
    m_dm.loadFullBill();
    _fillBillView();
    setCursor(0, 0);
    if (m_reloadDeferred) {
        // Cleared before ReloadData, so a call that comes back here does not start the reload a
        // second time.
        m_reloadDeferred = false;
        if (TProjectDetailForm* tab = host())
            tab->ReloadData();
    }
}

void TfrmProjectBillTable::titleClicked(int logical)
{
    // Sorting loads the table again and would drop unsaved edits, so title clicks do nothing while
    // editing.
    if (m_editing)
        return;
    m_dm.BillSort = m_model->columnName(logical);
    m_dm.loadFullBill();
    _fillBillView();
    finish();
}

void TfrmProjectBillTable::actProjectBillSmallEditExecute()
{
    if (action(u"actProjectBillSmallEdit"_s)->isEnabled()) {
        setEditing(true);
        // On an empty table row 1 is past the end, so this just leaves no current cell.
        setCursor(1, 0);
    }
    finish();
}

// Stops at the first row that fails, puts the cursor on the offending cell and saves nothing; edit
// mode stays on, so the user can correct it.
void TfrmProjectBillTable::actProjectBillSmallSaveExecute()
{
    if (!m_editing)
        return finish();
    // Text still in an open cell editor is not in the data set yet, and the checks below would
    // miss it.
    commitCell();
    const platform::DataSet& rows = *m_dm.mdBillFull;
    for (int r = 1; r <= rows.recordCount(); ++r) {
        const auto value = [&](const char* column) { return rows.value(r - 1, QLatin1String(column)); };
        // Stays -1 while the row is in order. Rows count from 1 here for setCursor, while the data
        // set counts from 0, hence r - 1 in the reader above.
        int column = -1;
        QString message = Required;
        if (value("ID_CAT").toLongLong() == 0)
            column = 1;
        else if (value("ID_FS_DON").toLongLong() == 0)
            column = 2;
        else if (value("ID_FS_SRC").toLongLong() == 0)
            column = 3;
        else if (value("ID_PHASE").toLongLong() == 0)
            column = 5;
        else if (value("POL_YEAR").toLongLong() == 0) {
            // A row without a year may stand only when it holds nothing else.
            const bool empty = value("COST_REQ").toDouble() <= 0 && value("COST_CARE").toDouble() <= 0
                && value("CALC_YES").toString() != u"A"_s && value("COVER_ORJ").toString().trimmed().isEmpty()
                && value("COVER_PAR").toString().trimmed().isEmpty()
                && value("COVER_POL").toString().trimmed().isEmpty() && value("ID_ACTION").toLongLong() <= 0;
            // A row with category, donor, source and phase but no year passes when both amounts
            // are 0, CALC_YES is not "A", and the coverage texts and the action are unset. With
            // COST_REQ 100 it is refused at column 6.
            if (!empty) {
                column = 6;
                message = YearMissing;
            }
        }
        if (column >= 0) {
            setCursor(r, column);
            platform::MessageBoxes::error(message);
            return finish();
        }
    }
    // Edit mode ends only when guarded reports success; otherwise the typed rows stay for another
    // try.
    if (registers::guarded(m_app, this, u"actProjectBillSmallSaveExecute"_s, [&] { m_dm.saveFullBill(); }))
        leaveEditMode();
    finish();
}

void TfrmProjectBillTable::actProjectBillSmallCancelExecute()
{
    if (m_editing
        && platform::MessageBoxes::questionYesNo(m_app.getMess(u"frmProjectBill\\Cancel_changes"_s))
            == platform::MessageBoxes::Yes)
        leaveEditMode();
    finish();
}

// With 3 rows, r = 4 appends, while r = 2 selects record 2 and inserts before it. fill runs
// between the insert and the post, so its values land in the new row.
void TfrmProjectBillTable::insertRow(int r, const std::function<void()>& fill)
{
    platform::DataSet& rows = *m_dm.mdBillFull;
    if (r > rows.recordCount()) {
        rows.append();
    } else {
        rows.setRecNo(r);
        rows.insert();
    }
    // A new coverage line: no line, item or source-line id of its own yet.
    for (const char* id : { "ID", "ID_POL", "ID_SRC" })
        rows.setValue(QLatin1String(id), 0);
    rows.setValue(u"ID_BUDG"_s, m_dm.currentBill());
    rows.setValue(u"BUDG_VERSION"_s, m_dm.mdProjectBill->value(u"BUDGET_VERSION"_s));
    fill();
    rows.post();
}

namespace {

// Writes to the current record, so it must run as the fill step of insertRow, while the new row is
// open.
void blankRow(platform::DataSet& rows)
{
    for (const char* id : { "ID_CAT", "ID_FS_DON", "ID_FS_SRC", "ID_PHASE", "ID_ACTION" })
        rows.setValue(QLatin1String(id), 0);
    rows.setValue(u"EXTERNAL_SRC"_s, QString());
    rows.setValue(u"CALC_YES"_s, u"N"_s);
    rows.setValue(u"COST_REQ"_s, 0.0);
    rows.setValue(u"COST_CARE"_s, 0.0);
}

} // namespace

// The new row takes the number r and the selected one moves down, so the cursor lands on the new
// row's category. With no current cell r becomes 1, and on an empty table insertRow then appends.
void TfrmProjectBillTable::actProjectBillSmallAddExecute()
{
    if (m_editing) {
        commitCell();
        const int r = std::max(1, cursorRow());
        insertRow(r, [this] { blankRow(*m_dm.mdBillFull); });
        setCursor(r, 1);
    }
    finish();
}

void TfrmProjectBillTable::actProjectBillSmallAddAfterExecute()
{
    if (m_editing && !m_dm.mdBillFull->isEmpty()) {
        commitCell();
        const int r = std::max(1, cursorRow());
        // With the cursor on row 3 the new row becomes row 4; on the last row, r + 1 is past the
        // end and insertRow appends.
        insertRow(r + 1, [this] { blankRow(*m_dm.mdBillFull); });
        setCursor(r + 1, 1);
    }
    finish();
}

void TfrmProjectBillTable::actProjectBillSmallCopyExecute()
{
    if (m_editing && !m_dm.mdBillFull->isEmpty()) {
        commitCell();
        const int r = std::max(1, cursorRow());
        platform::DataSet& rows = *m_dm.mdBillFull;
        // The values are read before the insert, because afterwards position r - 1 holds the new
        // row. The ids are not among them, so the copy counts as a new line.
        std::vector<std::pair<QString, QVariant>> copied;
        for (const char* name : { "ID_CAT", "ID_FS_DON", "ID_FS_SRC", "EXTERNAL_SRC", "CALC_YES", "POL_YEAR",
                 "ID_PHASE", "ID_ACTION", "COST_REQ", "COST_CARE", "COVER_ORJ", "COVER_POL", "COVER_PAR" })
            copied.emplace_back(QLatin1String(name), rows.value(r - 1, QLatin1String(name)));
        insertRow(r, [&] {
            for (const auto& [name, value] : copied)
                rows.setValue(name, value);
        });
        setCursor(r, 1);
    }
    finish();
}

void TfrmProjectBillTable::actProjectBillSmallDelExecute()
{
    const int r = cursorRow();
    if (m_editing && r >= 1) {
        m_model->removeRows(r - 1, 1);
        // The cursor goes to the row above; after deleting row 1 it is asked for row 0, which
        // clears the current cell.
        setCursor(r - 1, 1);
    }
    finish();
}
