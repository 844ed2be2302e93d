/*
 * Shows a team member's monthly work reports: a list of months, a calendar with hours per day, and
 * a printable sheet. The page takes the member from the current row of the register it is given,
 * loads that member's months, and reads a month's day items only when the user opens it. Moving to
 * another month closes the opened one, so the items, calendar marks and sheet belong to the
 * current month row. Two dialogs make a month and edit its items; each gathers input and sends it
 * in SaveRecord, which the page runs inside a guarded call and repeats the dialog on failure.
 * After a successful write the page reads the data again from the server instead of patching its
 * own tables.
 */
#include "planning/u_frmTeamSheets.h"

#include "app/u_dmApp.h"
#include "lists/u_frmXLSReport.h"
#include "planning/u_frmProjectTeam.h"
#include "platform/ColumnBuilder.h"
#include "platform/DataSetModel.h"
#include "platform/FormatSettings.h"
#include "platform/MessageBoxes.h"
#include "platform/ResultTable.h"
#include "platform/ScreenCursor.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/SheetView.h"
#include "server/u_ServerClass.h"
#include "server/u_globalRecord.h"
#include "server/u_recProjectTeamSheet.h"
#include "toolkit/u_DialogParts.h"
#include "toolkit/u_EditableGridDelegate.h"
#include "toolkit/u_EditableGridModel.h"
#include "toolkit/u_ModalRunner.h"
#include "toolkit/u_RegisterErrors.h"
#include "toolkit/u_RegisterView.h"
#include "toolkit/u_dmRegister.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using platform::column;
using platform::ColumnType;

namespace {

constexpr platform::SheetColour Silver = platform::sheetRgb(192, 192, 192);

// The labels carry no keys and go to teamsheet::sheet as a plain list, so their order is what ties
// each text to its place. A new label must be added in step with the code that reads the list.
QStringList sheetLabels()
{
    QStringList labels;
    for (const char16_t* key :
        { u"frmProjectTeam\\ProjectID", u"frmProjectTeam\\ProjectName", u"frmProjectTeam\\NameSurname",
            u"frmProjectTeam\\RoleInProject", u"frmProjectTeam\\Month", u"frmProjectTeam\\Year",
            u"frmProjectTeam\\Day", u"frmProjectTeam\\Hours", u"frmProjectTeam\\Activity" })
        labels << appText(QString::fromUtf16(key));
    return labels;
}

// One column layout serves both the page's item table and the month editor's table, so rows of the
// same server result can be appended to either.
std::vector<platform::Column> sheetItemColumns()
{
    std::vector<platform::Column> columns { column(u"ID"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"ID_SHEET"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"SHEET_DAY"_s, ColumnType::Integer, 0, u"Den"_s, 63),
        column(u"WORK_HOUR"_s, ColumnType::Float, 0, u"Hodin"_s, 75),
        column(u"DESCRIPTION"_s, ColumnType::Text, 2000, u"Popis pracovní činnosti"_s, 688),
        column(u"STATE"_s, ColumnType::Text, 1, {}, 0, false) };
    // The audit columns are part of the table but hidden, because the editor's grid is meant for
    // the day, hours and description.
    for (platform::Column c : registers::auditGridColumns(0, 0)) {
        c.visible = false;
        columns.push_back(c);
    }
    // Index 3 is WORK_HOUR, counted from zero after ID, ID_SHEET and SHEET_DAY. Inserting a column
    // before it would move the number format to the wrong column.
    columns[3].displayFormat = u"0.00"_s;
    return columns;
}

// The hours of a day item: a number from 0 to 24.
bool validHours(const QVariant& hours)
{
    return hours.isValid() && !hours.isNull() && hours.toDouble() >= 0 && hours.toDouble() <= 24;
}

} // namespace

TTeamSheetCalendar::TTeamSheetCalendar(QWidget* parent)
    : QCalendarWidget(parent)
{
    setObjectName(u"calSheet"_s);
    // The locale is fixed to Czech, so day and month names do not follow the system's settings.
    setLocale(QLocale(QLocale::Czech, QLocale::CzechRepublic));
    setFirstDayOfWeek(Qt::Monday);
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    setGridVisible(true);
}

// Replaces the whole set of marks rather than adding to it, so an empty map removes the old ones.
// The repaint must be asked for here because the base class knows nothing of the marks.
void TTeamSheetCalendar::setMarks(std::map<QDate, QString> marks)
{
    m_marks = std::move(marks);
    updateCells();
}

// Days without a mark are left to the base class. A marked day is drawn entirely here, so the base
// class's own look for a cell, such as the selected day's highlight, does not appear on it.
void TTeamSheetCalendar::paintCell(QPainter* painter, const QRect& rect, QDate date) const
{
    const auto mark = m_marks.find(date);
    if (mark == m_marks.end()) {
        QCalendarWidget::paintCell(painter, rect, date);
        return;
    }
    // The painter is shared by the cells of the calendar, so the font and pen changed below must
    // be put back, or they would leak into the cells painted next.
    painter->save();
    painter->fillRect(rect, QColor(255, 236, 160));
    QFont font = painter->font();
    font.setBold(true);
    painter->setFont(font);
    // The cell is split at half its height: in a cell 40 pixels high the day number gets roughly
    // the upper 20 and the hours the lower 20.
    painter->drawText(
        rect.adjusted(2, 1, -2, -rect.height() / 2), Qt::AlignCenter, QString::number(date.day()));
    font.setBold(false);
    // The hours are written at four fifths of the number's size, for example 8 points under a
    // 10-point day.
    font.setPointSizeF(font.pointSizeF() * 0.8);
    painter->setFont(font);
    painter->setPen(QColor(0, 0, 160));
    painter->drawText(rect.adjusted(1, rect.height() / 2, -1, -1), Qt::AlignCenter, mark->second);
    painter->restore();
}

TdlgProjectTeamSheet::TdlgProjectTeamSheet(TdmAppSession& app, QWidget* Owner)
    : QDialog(Owner)
    , m_app(app)
    , m_year(new QSpinBox(this))
    , m_month(new QSpinBox(this))
{
    setObjectName(u"dlgProjectTeamSheet"_s);
    setWindowTitle(u"Karta výkazu"_s);
    m_year->setObjectName(u"edtSHEET_YEAR"_s);
    m_year->setRange(0, 3000);
    m_month->setObjectName(u"edtSHEET_MONTH"_s);
    m_month->setRange(1, 12);
    // A month is made for the current calendar month only.
    const QDate today = QDate::currentDate();
    m_year->setValue(today.year());
    m_month->setValue(today.month());
    // The boxes only display the month. Year and month are taken once when the dialog is built, so
    // a dialog left open past midnight at the end of a month still sends the month it shows.
    for (QSpinBox* box : { m_year, m_month }) {
        box->setReadOnly(true);
        box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    }
    auto* const form = new QFormLayout;
    form->addRow(u"Rok"_s, m_year);
    form->addRow(u"Měsíc"_s, m_month);
    auto* const layout = new QVBoxLayout(this);
    layout->addLayout(form);
    const registers::DialogButtons buttons = registers::addDialogButtons(*this, *layout);
    buttons.ok->setEnabled(m_year->value() > 0 && m_month->value() > 0);
    connect(buttons.ok, &QPushButton::clicked, this, &QDialog::accept);
}

// Must be called before SaveRecord, otherwise the record goes out with the initial owner id -1.
void TdlgProjectTeamSheet::InitRecord(qint64 IDCon)
{
    m_idCon = IDCon;
}

// Builds the record from the two boxes and the id given to InitRecord, and returns the id the
// server gave the new month, which the page uses to find its row.
qint64 TdlgProjectTeamSheet::SaveRecord()
{
    TProjectTeamSheetRecord record;
    record.IDSource = m_idCon;
    record.SheetYear = m_year->value();
    record.SheetMonth = m_month->value();
    TConnectionBracket bracket(m_app);
    const std::unique_ptr<TResultRecord> answer
        = TdsnProjectTeamSheetClient(bracket.channel())
              .addRecord(TProjectTeamSheetRecord::ToJSON(&record), u"DEFAULT"_s, false);
    // A missing answer is turned into an exception so that the caller's guarded call treats it as
    // a failed save; without it the next line would read through a null pointer.
    if (!answer)
        throw registers::ERegisterNoAnswer("the server answered the new month with no result");
    return answer->ID;
}

TdlgProjectTeamSheetList::TdlgProjectTeamSheetList(TdmAppSession& app, QWidget* Owner)
    : QDialog(Owner)
    , m_app(app)
    , m_table(new platform::DataSet(sheetItemColumns(), this))
    , m_grid(new QTableView(this))
    , m_clear(new QAction(u"Vymazat položku"_s, this))
{
    setObjectName(u"dlgProjectTeamSheetList"_s);
    setWindowTitle(u"Karta měsíčního výkazu"_s);
    // CHANGED_ROW exists only in this editor's table. It holds \"A\" for a row to be sent and
    // \"N\" for one that is not, and is hidden from the user.
    std::vector<platform::Column> columns = m_table->columns();
    columns.push_back(column(u"CHANGED_ROW"_s, ColumnType::Text, 1, {}, 0, false));
    m_table->setColumns(columns);

    using Kind = registers::GridColumn::Kind;
    // Every row the user changes after the load is sent on save.
    const auto markChanged = [this](platform::DataSet& row) { row.setValue(u"CHANGED_ROW"_s, _bUpdateFlag); };
    registers::GridColumn hours;
    hours.column = u"WORK_HOUR"_s;
    hours.kind = Kind::Money;
    // The mask accepts one or two digits and up to two decimals after a comma or a point, so
    // \"7,5\" fits and \"100\" does not. It still lets \"99\" through, which is why done checks
    // the range as well.
    hours.mask = u"\\d{1,2}([,.]\\d{0,2})?"_s;
    hours.changed = markChanged;
    registers::GridColumn description;
    description.column = u"DESCRIPTION"_s;
    description.changed = markChanged;
    auto* const model = new registers::TEditableGridModel({ hours, description }, m_table, this);
    m_grid->setObjectName(u"dbgSheetList"_s);
    m_grid->setModel(model);
    m_grid->setItemDelegate(new TEditableGridDelegate(m_grid));
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
        | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    m_grid->verticalHeader()->setDefaultSectionSize(18);
    m_grid->verticalHeader()->hide();
    // Columns of the model are not numbered like those of the table, so the width is looked up
    // through dataSetColumn.
    for (int c = 0; c < model->columnCount(); ++c)
        m_grid->setColumnWidth(c, m_table->column(model->dataSetColumn(c)).width);
    m_grid->horizontalHeader()->setStretchLastSection(true);

    m_clear->setObjectName(u"actClearItem"_s);
    m_clear->setToolTip(u"Vymazat položku výkazu"_s);
    connect(m_clear, &QAction::triggered, this, &TdlgProjectTeamSheetList::clearItem);
    auto* const popup = new QMenu(m_grid);
    popup->addAction(m_clear);
    // "Vymazat položku" clears the row the user clicked, not the one the table was left on.
    registers::followCurrentRow(*m_grid, *m_table, popup);

    auto* const layout = new QVBoxLayout(this);
    layout->addWidget(m_grid);
    const registers::DialogButtons buttons = registers::addDialogButtons(*this, *layout);
    // Enter ends a cell's edit, not the editor.
    buttons.ok->setDefault(false);
    buttons.ok->setAutoDefault(false);
    connect(buttons.ok, &QPushButton::clicked, this, &QDialog::accept);
    resize(900, 640);
}

// Fills the editor with the day items of one month and marks each row as unchanged. It must run
// before the dialog is shown; errors are handled by the guarded call and do not reach the caller.
void TdlgProjectTeamSheetList::LoadRecord(qint64 ID)
{
    // While the flag is \"N\", a change made to a row marks it as not to be sent. It turns to
    // \"A\" only as the last step of a successful load.
    _bUpdateFlag = u"N"_s;
    registers::guarded(m_app, this, u"LoadRecord"_s, [&] {
        platform::WaitCursor wait;
        TConnectionBracket bracket(m_app);
        const platform::ResultTable rows = TdsnProjectTeamSheetPolClient(bracket.channel()).getResult(ID);
        m_table->disableControls();
        m_table->clear();
        m_table->appendFrom(rows);
        // setRecNo counts records from 1, unlike value(row, ...), which counts rows from 0.
        for (int row = 1; row <= m_table->recordCount(); ++row) {
            m_table->setRecNo(row);
            m_table->edit();
            m_table->setValue(u"CHANGED_ROW"_s, u"N"_s);
            m_table->post();
        }
        m_table->sort(u"SHEET_DAY"_s);
        m_table->first();
        m_table->enableControls();
        _bUpdateFlag = u"A"_s;
    });
}

// Empties the current item without deleting its row: the hours become 0, which passes the check in
// done, and the row is marked so that the save sends it as an ordinary update.
void TdlgProjectTeamSheetList::clearItem()
{
    if (m_table->isEmpty())
        return;
    m_table->edit();
    m_table->setValue(u"WORK_HOUR"_s, 0.0);
    m_table->setValue(u"DESCRIPTION"_s, QString());
    m_table->setValue(u"CHANGED_ROW"_s, _bUpdateFlag);
    m_table->post();
}

// Both OK and Cancel end here. Cancel skips the check, while a wrong value on OK returns without
// calling the base class, which keeps the dialog open with the user's edits.
void TdlgProjectTeamSheetList::done(int result)
{
    // Hours are checked before the editor closes, so nothing half-valid is sent.
    if (result == QDialog::Accepted) {
        for (int row = 0; row < m_table->recordCount(); ++row) {
            if (!validHours(m_table->value(row, u"WORK_HOUR"_s))) {
                platform::MessageBoxes::error(u"Počet hodin musí být číslo od 0 do 24 (den %1)."_s.arg(
                    m_table->value(row, u"SHEET_DAY"_s).toInt()));
                // The cast relies on the model set in the constructor being a kind of
                // DataSetModel. The cursor is put on the first wrong hours cell; further wrong
                // rows come up on the next OK.
                const auto* const model = static_cast<const platform::DataSetModel*>(m_grid->model());
                m_grid->setCurrentIndex(model->index(row, model->modelColumn(u"WORK_HOUR"_s)));
                return;
            }
        }
    }
    QDialog::done(result);
}

// Sends the marked rows one by one in table order. If rows 3, 5 and 9 are marked and row 5 fails,
// row 3 is already back to \"N\", so the next attempt starts with 5 and goes on to 9.
void TdlgProjectTeamSheetList::SaveRecord()
{
    platform::WaitCursor wait;
    // A row still being edited is posted first, so that its last values are in the table before
    // the loop reads it.
    if (m_table->state() != platform::DataSet::State::Browse)
        m_table->post();
    TConnectionBracket bracket(m_app);
    TdsnProjectTeamSheetPolClient items(bracket.channel());
    for (int row = 0; row < m_table->recordCount(); ++row) {
        if (m_table->value(row, u"CHANGED_ROW"_s).toString() != u"A"_s)
            continue;
        TProjectTeamSheetPolRecord record;
        record.ID = m_table->value(row, u"ID"_s).toLongLong();
        record.IDSheet = m_table->value(row, u"ID_SHEET"_s).toLongLong();
        record.SheetDay = m_table->value(row, u"SHEET_DAY"_s).toInt();
        record.SheetHour = Extended(m_table->value(row, u"WORK_HOUR"_s).toDouble());
        record.Description = m_table->value(row, u"DESCRIPTION"_s).toString();
        items.updRecord(TProjectTeamSheetPolRecord::ToJSON(&record), u"DEFAULT"_s, false);
        // Sent: a second save after a later failure does not send it again.
        m_table->setRecNo(row + 1);
        m_table->edit();
        m_table->setValue(u"CHANGED_ROW"_s, u"N"_s);
        m_table->post();
    }
}

// The member register is held by reference and read on each load and update, so it must outlive
// the page. The sheet is one row and one column larger than the report because its cells are
// addressed from 1.
TTeamSheetPage::TTeamSheetPage(
    TdmAppSession& app, TRegisterView& members, qint64 IDProject, qint64 IDVersion, QWidget* parent)
    : QWidget(parent)
    , m_app(app)
    , m_members(members)
    , m_idProject(IDProject)
    , m_idVersion(IDVersion)
    , m_months(new platform::DataSet(this))
    , m_items(new platform::DataSet(sheetItemColumns(), this))
    , m_monthGrid(new platform::DataGrid(this))
    , m_calendar(new TTeamSheetCalendar(this))
    , m_sheet(teamsheet::Rows + 1, teamsheet::Columns + 1)
{
    setObjectName(u"tsSheet"_s);
    std::vector<platform::Column> months { column(u"STATE"_s, ColumnType::Text, 1, u"<>"_s, 18),
        column(u"SHEET_YEAR"_s, ColumnType::Integer, 0, u"Rok"_s, 40),
        column(u"SHEET_MONTH"_s, ColumnType::Integer, 0, u"Měsíc"_s, 40),
        column(u"ID"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"ID_CON"_s, ColumnType::Id, 0, {}, 0, false) };
    for (const platform::Column& c : registers::auditGridColumns(150, 150))
        months.push_back(c);
    m_months->setColumns(months);

    auto* const toolbar = new QToolBar(this);
    toolbar->setObjectName(u"tbSheet"_s);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Puts the action on the toolbar and stores it under its name. UpdateControls looks the four
    // actions up with at(), which throws for an unknown name, so a renamed action must be changed
    // there too.
    const auto add = [&](const QString& name, const QString& caption, const QString& hint,
                         void (TTeamSheetPage::*handler)()) {
        auto* const a = new QAction(caption, this);
        a->setObjectName(name);
        a->setToolTip(hint);
        connect(a, &QAction::triggered, this, handler);
        toolbar->addAction(a);
        m_actions[name] = a;
    };
    add(u"actSheetNew"_s, u"Nový měsíc"_s, u"Založit nový měsíc výkazu"_s,
        &TTeamSheetPage::actSheetNewExecute);
    add(u"actSheetDel"_s, u"Odebrat měsíc"_s, u"Odebrat měsíc výkazu"_s, &TTeamSheetPage::actSheetDelExecute);
    add(u"actSheetListEdit"_s, u"Editace výkazu"_s, u"Oprava pracovní činnosti"_s,
        &TTeamSheetPage::actSheetListEditExecute);
    add(u"actSheetExport"_s, u"Export"_s, u"Export do XLS"_s, &TTeamSheetPage::actSheetExportExecute);

    m_monthGrid->setObjectName(u"dbgTeamSheet"_s);
    m_monthGrid->setDataSet(m_months);
    registers::showIconColumns(*m_monthGrid, { { u"STATE"_s, registers::RowIcon::State } });
    connect(m_monthGrid, &platform::DataGrid::rowDoubleClicked, this, [this](int row) {
        if (row >= 0)
            openMonth();
    });
    m_calendar->setFixedWidth(347);
    // The calendar stays disabled until a month is opened; UpdateControls also uses this state
    // when deciding whether editing is possible.
    m_calendar->setEnabled(false);
    // A click on a day does not look for that day's item: the item cursor goes back to the first
    // row and the actions are set again.
    connect(m_calendar, &QCalendarWidget::clicked, this, [this] {
        m_items->first();
        UpdateControls();
    });
    auto* const band = new QWidget(this);
    band->setFixedHeight(171);
    auto* const bandLayout = new QHBoxLayout(band);
    bandLayout->setContentsMargins(0, 0, 0, 0);
    bandLayout->addWidget(m_monthGrid, 1);
    bandLayout->addWidget(m_calendar);

    m_sheet.setColumnWidth(1, 60);
    m_sheet.setColumnWidth(2, 80);
    m_sheet.setColumnWidth(3, 800);
    m_sheetView = new platform::SheetView(m_sheet, this);
    m_sheetView->setObjectName(u"strgSheet"_s);

    auto* const layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolbar);
    layout->addWidget(band);
    layout->addWidget(m_sheetView, 1);

    // Connected only after the widgets and the sheet view exist, because the handlers use them.
    connect(m_months, &platform::DataSet::afterScroll, this, &TTeamSheetPage::monthMoved);
    connect(m_items, &platform::DataSet::afterScroll, this, &TTeamSheetPage::UpdateControls);
    initSheet();
}

// Returns null for a name that was never added.
QAction* TTeamSheetPage::action(const QString& name) const
{
    const auto found = m_actions.find(name);
    return found == m_actions.end() ? nullptr : found->second;
}

// Reads the months of the register's current member. With no member the list just stays empty, and
// in either case no month is open afterwards.
void TTeamSheetPage::loadTeamSheet()
{
    const platform::DataSet& member = *m_members.dmData()->md();
    m_months->disableControls();
    m_months->clear();
    if (!member.isEmpty()) {
        registers::guarded(m_app, this, u"loadTeamSheet"_s, [&] {
            platform::WaitCursor wait;
            TConnectionBracket bracket(m_app);
            m_months->appendFrom(
                TdsnProjectTeamSheetClient(bracket.channel()).getResult(member.value(u"ID"_s).toLongLong()));
        });
        // Year comes before month in the sort key, so December 2023 stands before January 2024.
        m_months->sort(u"SHEET_YEAR;SHEET_MONTH"_s);
    }
    m_months->enableControls();
    m_months->first();
    // Called directly so that the items, calendar and sheet are reset even if the list is empty
    // and the cursor has nothing to move to.
    monthMoved();
}

// Brings the page back to the state with no month open. Both flags are cleared before initSheet,
// which reads them to decide whether to fill the sheet.
void TTeamSheetPage::monthMoved()
{
    m_items->clear();
    m_hasHeading = false;
    m_opened = false;
    m_calendar->setEnabled(false);
    m_calendar->setMarks({});
    initSheet();
    UpdateControls();
}

// Opens the current month: loads its items, then marks the calendar and draws the sheet from them.
// The closing UpdateControls is needed because the item cursor moves during the load, before
// m_opened is set.
void TTeamSheetPage::openMonth()
{
    if (m_months->isEmpty())
        return;
    loadSheetPol();
    m_opened = true;
    const QDate first(m_months->value(u"SHEET_YEAR"_s).toInt(), m_months->value(u"SHEET_MONTH"_s).toInt(), 1);
    m_calendar->setEnabled(true);
    // Stored numbers that form no date, such as month 0, leave the calendar on the page it was
    // showing.
    if (first.isValid()) {
        m_calendar->setCurrentPage(first.year(), first.month());
        m_calendar->setSelectedDate(first);
    }
    updateCalendar();
    initSheet();
    UpdateControls();
}

// Reads the project heading and the month's day items over one connection. It is used on opening a
// month and again after an edit, and leaves redrawing to the caller.
void TTeamSheetPage::loadSheetPol()
{
    m_items->disableControls();
    m_items->clear();
    // Cleared before the read, so that after a failed call or an empty heading initSheet draws the
    // blank form instead of an earlier project's name.
    m_hasHeading = false;
    const qint64 month = m_months->value(u"ID"_s).toLongLong();
    registers::guarded(m_app, this, u"loadSheetPol"_s, [&] {
        platform::WaitCursor wait;
        TConnectionBracket bracket(m_app);
        const platform::ResultTable heading
            = TdsnProjectClient(bracket.channel()).getRecordInit(m_idProject, m_idVersion);
        if (heading.rowCount() > 0) {
            m_projectId = heading.value(0, u"PROJECT_ID"_s).toString();
            m_projectName = heading.value(0, u"NAME"_s).toString();
            m_hasHeading = true;
        }
        m_items->appendFrom(TdsnProjectTeamSheetPolClient(bracket.channel()).getResult(month));
    });
    m_items->sort(u"SHEET_DAY"_s);
    m_items->enableControls();
    m_items->first();
}

// Copies the rows as they are, one item per row; several rows for the same day stay separate here.
std::vector<teamsheet::DayItem> TTeamSheetPage::dayItems() const
{
    std::vector<teamsheet::DayItem> items;
    for (int row = 0; row < m_items->recordCount(); ++row)
        items.push_back(
            { m_items->value(row, u"SHEET_DAY"_s).toInt(), m_items->value(row, u"WORK_HOUR"_s).toDouble(),
                m_items->value(row, u"DESCRIPTION"_s).toString() });
    return items;
}

double TTeamSheetPage::sumWorkHour(int SheetDay) const
{
    return teamsheet::daySum(dayItems(), SheetDay);
}

// Rebuilds the marks from the loaded items, so it must run after loadSheetPol. With no months it
// hands over an empty map, which clears the calendar.
void TTeamSheetPage::updateCalendar()
{
    std::map<QDate, QString> marks;
    if (!m_months->isEmpty()) {
        const int year = m_months->value(u"SHEET_YEAR"_s).toInt();
        const int month = m_months->value(u"SHEET_MONTH"_s).toInt();
        const platform::FormatSettings& format = platform::FormatSettings::current();
        for (const auto& [day, sum] : teamsheet::markedDays(dayItems(), year, month))
            marks[QDate(year, month, day)] = format.numberToText(sum, 2);
    }
    m_calendar->setMarks(std::move(marks));
}

// Draws the whole sheet anew from the page's state. The heading and days are filled in only when a
// month is open and its project heading was read; otherwise teamsheet::sheet gets a null heading
// and no items. Callers must therefore set the flags and load the items first.
void TTeamSheetPage::initSheet()
{
    m_sheet.clear();
    using Align = platform::SheetStyle::Align;
    // Cells of the sheet start at row 1 and column 1 of the grid.
    const auto at = [](int row) { return row + 1; };
    teamsheet::Heading heading;
    const bool filled = m_opened && m_hasHeading;
    if (filled) {
        const platform::DataSet& member = *m_members.dmData()->md();
        heading.projectId = m_projectId;
        heading.projectName = m_projectName;
        heading.memberName = member.value(u"FULL_NAME"_s).toString();
        heading.position = member.value(u"FUNC_POSITION"_s).toString();
        heading.month = m_months->value(u"SHEET_MONTH"_s).toInt();
        heading.year = m_months->value(u"SHEET_YEAR"_s).toInt();
    }
    const std::vector<teamsheet::DayItem> items = filled ? dayItems() : std::vector<teamsheet::DayItem> {};
    const teamsheet::Cells cells = teamsheet::sheet(
        sheetLabels(), filled ? &heading : nullptr, items, platform::FormatSettings::current());
    // Texts go in first; the hours among them are replaced by real numbers further down.
    for (int row = 0; row < teamsheet::Rows; ++row)
        for (int c = 0; c < teamsheet::Columns; ++c)
            if (!cells[size_t(row)][size_t(c)].isEmpty())
                m_sheet.setText(at(row), at(c), cells[size_t(row)][size_t(c)]);
    // The first six report rows hold the heading, and their label spans the first two columns. Row
    // 6, styled after them, is the header of the day table.
    for (int row = 0; row < 6; ++row) {
        m_sheet.merge(at(row), 1, 1, 2);
        m_sheet.setBrush(at(row), 1, Silver);
    }
    for (int c = 0; c < teamsheet::Columns; ++c)
        m_sheet.setBrush(at(6), at(c), Silver);
    m_sheet.setAlign(at(6), 1, Align::Center);
    m_sheet.setAlign(at(6), 2, Align::Center);
    for (int row = teamsheet::FirstDayRow; row <= teamsheet::TotalRow; ++row) {
        m_sheet.setBrush(at(row), 1, Silver);
        m_sheet.setAlign(at(row), 1, Align::Right);
        m_sheet.setAlign(at(row), 2, Align::Right);
    }
    // The loop above aligned the total row like a day row; its label is set back to the default
    // here.
    m_sheet.setAlign(at(teamsheet::TotalRow), 1, Align::Default);
    // Hours are numbers in the sheet (and in the exported file), shown with two decimals.
    if (filled) {
        // Day 1 sits on FirstDayRow and day 31 thirty rows below. The loop runs to 31 for any
        // month, and a day whose hours cell came back empty gets no number, so it stays blank
        // instead of showing 0.
        for (int day = 1; day <= 31; ++day)
            if (!cells[size_t(teamsheet::FirstDayRow + day - 1)][1].isEmpty())
                m_sheet.setNumber(at(teamsheet::FirstDayRow + day - 1), 2, teamsheet::daySum(items, day));
        // The total is added up from the items, not from the day rows, so it does not depend on
        // which rows received a number.
        double total = 0;
        for (const teamsheet::DayItem& item : items)
            total += item.hours;
        m_sheet.setNumber(at(teamsheet::TotalRow), 2, total);
    }
    m_sheet.recalculate();
    if (m_sheetView)
        m_sheetView->refresh();
}

// Sets the actions from the member's row, the user's rights and the current month and item. It has
// to be called after each change of these, as nothing is remembered between calls.
void TTeamSheetPage::UpdateControls()
{
    const registers::RightsContext c = m_members.rightsContext();
    // The rights context may come without a card, so the pointer is tested before its flag is
    // read; without a card nothing can be edited.
    const bool editable = c.card && c.card->flag(ProjectFlag::Editable);
    // Changing reports needs an editable project and a chosen row in state \"A\" of type \"MEMB\",
    // and the user must be a team editor or be looking at their own row.
    const bool member = editable && c.hasRow && (registers::teamEditor(c) || registers::ownTeamRow(c))
        && c.state == u"A"_s && c.value(u"CON_TYPE"_s).toString() == u"MEMB"_s;
    // A member has one month per calendar month: no second one for the current month.
    const QDate today = QDate::currentDate();
    // Only months in state \"A\" count, so a row of the current month in another state does not
    // block making a new one.
    bool hasCurrent = false;
    for (int row = 0; row < m_months->recordCount(); ++row)
        hasCurrent = hasCurrent
            || (m_months->value(row, u"STATE"_s).toString() == u"A"_s
                && m_months->value(row, u"SHEET_YEAR"_s).toInt() == today.year()
                && m_months->value(row, u"SHEET_MONTH"_s).toInt() == today.month());
    const bool month = member && !m_months->isEmpty() && m_months->value(u"STATE"_s).toString() == u"A"_s;
    m_actions.at(u"actSheetNew"_s)->setEnabled(member && !hasCurrent);
    m_actions.at(u"actSheetDel"_s)->setEnabled(month);
    // Editing also needs the month to be opened and the current item to be in state \"A\", so a
    // month that is merely selected in the list cannot be edited.
    m_actions.at(u"actSheetListEdit"_s)
        ->setEnabled(month && m_opened && !m_items->isEmpty()
            && m_items->value(u"STATE"_s).toString() == u"A"_s && m_calendar->isEnabled());
    // Export needs no rights and no opened month; without one it writes the form with its labels
    // only.
    m_actions.at(u"actSheetExport"_s)->setEnabled(true);
}

// The dialog lives outside the loop, so a failed save shows the same card again, and the loop ends
// on success or when the user cancels.
void TTeamSheetPage::actSheetNewExecute()
{
    const qint64 member = m_members.dmData()->md()->value(u"ID"_s).toLongLong();
    TdlgProjectTeamSheet card(m_app, this);
    card.InitRecord(member);
    while (registers::execModal(card) == QDialog::Accepted) {
        qint64 ID = 0;
        if (!registers::guarded(m_app, this, u"actSheetNewExecute"_s, [&] { ID = card.SaveRecord(); }))
            continue;
        loadTeamSheet();
        // The reload leaves the cursor on the first month, so the new one is found by its id. It
        // is selected but not opened.
        m_months->locate(u"ID"_s, { ID });
        break;
    }
    initSheet();
    UpdateControls();
}

// Deletes the current month after a Yes. The record carries just the id, and the list is read
// again only if the server call went through.
void TTeamSheetPage::actSheetDelExecute()
{
    if (platform::MessageBoxes::questionYesNo(appText(u"frmProjectTeam\\Delete_Sheet"_s))
        == platform::MessageBoxes::Yes) {
        TProjectTeamSheetRecord record;
        record.ID = m_months->value(u"ID"_s).toLongLong();
        const bool removed = registers::guarded(m_app, this, u"actSheetDelExecute"_s, [&] {
            TConnectionBracket bracket(m_app);
            TdsnProjectTeamSheetClient(bracket.channel())
                .delRecord(TProjectTeamSheetRecord::ToJSON(&record), m_members.dmData()->listStore(), true);
        });
        if (removed)
            loadTeamSheet();
    }
    initSheet();
    UpdateControls();
}

// The editor loads its own copy of the month, so a cancelled edit does not touch the page's items.
// It is kept across failed saves, and with it the user's changes and the marks of rows still to be
// sent.
void TTeamSheetPage::actSheetListEditExecute()
{
    TdlgProjectTeamSheetList editor(m_app, this);
    editor.LoadRecord(m_months->value(u"ID"_s).toLongLong());
    while (registers::execModal(editor) == QDialog::Accepted) {
        if (!registers::guarded(m_app, this, u"actSheetListEditExecute"_s, [&] { editor.SaveRecord(); }))
            continue;
        // The saved items are read back first, since both the calendar marks and the sheet are
        // built from them.
        loadSheetPol();
        updateCalendar();
        break;
    }
    initSheet();
    UpdateControls();
}

// Exports the sheet object that is on the screen, so the file matches what initSheet last drew,
// with the hours as numbers.
void TTeamSheetPage::actSheetExportExecute()
{
    TfrmXLSReport::exportSheet(this, u"actSheetExportExecute"_s, u"VykazPrace"_s, m_sheet, {},
        TfrmXLSReport::shortOverwriteQuestion());
}
