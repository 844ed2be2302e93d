/*
 * Shows a data set as a table with one whole row selected, and keeps that row and the data set's
 * current record in step. A row picked in the view sets the record number; a scroll of the data
 * set, a reload or new rows lead to selectCurrent, and m_syncing stops one direction from setting
 * off the other. Around a model reset the header's order, widths and hidden columns are taken by
 * layout() and put back by applyLayout(); the same strings are stored in the settings per window
 * and grid.
 */
#include "platform/widgets/DataGrid.h"

#include "platform/MessageBoxes.h"
#include "platform/widgets/IconDelegate.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QSettings>
#include <QSignalBlocker>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

QSettings userSettings()
{
    // Mirrors the registry key "SOFTWARE\Nurv\KormidClient\v1" of the grids' layouts.
    return QSettings(QSettings::UserScope, u"Nurv"_s, u"KormidClient"_s);
}

} // namespace

DataGrid::DataGrid(QWidget* parent)
    : QTableView(parent)
    , m_model(new DataSetModel(nullptr, this))
{
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The grid does not sort: a click on a title is passed on by column name, and setSortIndicator
    // only draws the arrow.
    setSortingEnabled(false);
    setWordWrap(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->hide();
    QHeaderView* header = horizontalHeader();
    header->setSectionsClickable(true);
    header->setSectionsMovable(true);
    header->setHighlightSections(false);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QHeaderView::sectionClicked, this,
        [this](int section) { emit titleClicked(m_model->columnName(section)); });
    connect(header, &QHeaderView::customContextMenuRequested, this, &DataGrid::showColumnChooser);
    // Icon columns keep their width whatever the user drags.
    connect(header, &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        // Resizing here emits the signal again, now with the icon width, and this test ends the
        // round.
        if (size != IconColumnWidth && m_iconColumns.contains(m_model->columnName(section).toUpper()))
            horizontalHeader()->resizeSection(section, IconColumnWidth);
    });
    // Declared widths were measured in a narrower font: an amount, a number or a date is never
    // cut either; texts keep their widths and are elided.
    const auto fitValues = [this] {
        // Cleared first, so rows that come after this pass can queue another one.
        setProperty("fitPending", false);
        const DataSet* ds = dataSet();
        if (!ds)
            return;
        const QFontMetrics metrics(font());
        // Only the first 1000 rows are measured, which bounds the work on a long list.
        const int rows = std::min(m_model->rowCount(), 1000);
        for (int c = 0; c < m_model->columnCount(); ++c) {
            const QString name = m_model->columnName(c);
            if (isColumnHidden(c) || m_iconColumns.contains(name.toUpper()))
                continue;
            const Column& column = ds->column(name);
            if (!column.isNumeric() && column.type != ColumnType::DateTime)
                continue;
            int needed = 0;
            for (int r = 0; r < rows; ++r)
                needed = std::max(needed, metrics.horizontalAdvance(m_model->index(r, c).data().toString()));
            // The cell's margins on both sides and a bold row's wider figures.
            needed += needed / 10 + 10;
            // Columns are only widened, never narrowed: a widest text of 100 pixels asks for 100 +
            // 10 + 10 = 120. With no text to measure the sum is just 10, and the width stays.
            if (needed > 10 && columnWidth(c) < needed)
                setColumnWidth(c, needed);
        }
    };
    // A reload resets the header: the user's order, widths and hidden columns survive it.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_kept = layout(); });
    // The order matters: applyColumns sets the declared widths, the kept layout then overrides
    // them, and fitting comes last so that a kept width still cannot cut an amount. The row is
    // selected once the columns stand.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this, fitValues] {
        applyColumns();
        applyLayout(m_kept);
        fitValues();
        selectCurrent();
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &DataGrid::selectCurrent);
    // Rows come one by one as a page is copied in: the widths follow once the copy is done.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this, fitValues] {
        // The flag lets many inserted rows queue a single pass, which runs when control returns to
        // the event loop.
        if (!property("fitPending").toBool()) {
            setProperty("fitPending", true);
            QMetaObject::invokeMethod(this, fitValues, Qt::QueuedConnection);
        }
    });
    // The selection model exists only since setModel above; setting another model would bring a
    // new one without this connection.
    connect(
        selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
            if (m_syncing || !dataSet() || !current.isValid())
                return;
            m_syncing = true;
            // Rows count from 0 and records from 1, so row 4 is record 5.
            dataSet()->setRecNo(current.row() + 1);
            m_syncing = false;
        });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit rowDoubleClicked(index.row());
    });
}

void DataGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The base class reports double clicks on valid cells only, so an empty list needs the signal
    // below; -1 stands for no row. Blank space under existing rows emits nothing.
    QTableView::mouseDoubleClickEvent(event);
    // An empty list is double-clicked too: some lists then offer a new record.
    if (!model() || model()->rowCount() == 0)
        emit rowDoubleClicked(-1);
}

void DataGrid::setDataSet(DataSet* dataSet)
{
    // Drops the old data set's signals to this grid, or its scrolling would go on moving the
    // selection here.
    if (DataSet* old = this->dataSet())
        disconnect(old, nullptr, this, nullptr);
    m_model->setDataSet(dataSet);
    if (dataSet)
        connect(dataSet, &DataSet::afterScroll, this, &DataGrid::selectCurrent);
}

void DataGrid::selectCurrent()
{
    DataSet* ds = dataSet();
    if (m_syncing || !ds || ds->controlsDisabled())
        return;
    // The reverse of the step above: record 1 is row 0. A record whose row is not in the model yet
    // is passed over, and the next inserted rows bring another try.
    const int row = ds->recNo() - 1;
    if (row < 0 || row >= m_model->rowCount()) {
        return;
    }
    m_syncing = true;
    // Keeps the current column; with no current cell it is -1, hence the lower bound of 0.
    const QModelIndex index = m_model->index(row, std::max(currentIndex().column(), 0));
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
    m_syncing = false;
}

void DataGrid::setSortIndicator(const QString& column, Qt::SortOrder order)
{
    const int section = m_model->modelColumn(column);
    horizontalHeader()->setSortIndicatorShown(section >= 0);
    horizontalHeader()->setSortIndicator(section, order);
}

void DataGrid::setIconColumn(const QString& column, IconIndex iconIndex)
{
    // Wraps the function that takes only a value into one that also gets the row and ignores it,
    // so one map serves both kinds.
    setIconColumn(column,
        RowIconIndex([index = std::move(iconIndex)](const QVariant& value, int) { return index(value); }));
}

void DataGrid::setIconColumn(const QString& column, RowIconIndex iconIndex)
{
    // Keys are upper case and every lookup converts the name likewise, so the case of a column
    // name does not matter.
    m_iconColumns.insert(column.toUpper(), std::move(iconIndex));
    // The header never makes a section smaller than its minimum, which could otherwise keep an
    // icon column too wide.
    horizontalHeader()->setMinimumSectionSize(
        std::min(horizontalHeader()->minimumSectionSize(), IconColumnWidth));
    applyColumns();
}

int DataGrid::iconAt(const QModelIndex& index) const
{
    const auto icon = m_iconColumns.constFind(m_model->columnName(index.column()).toUpper());
    if (!index.isValid() || icon == m_iconColumns.constEnd())
        return -1;
    // The function gets the raw value, not the text shown.
    return (*icon)(index.data(DataSetModel::RawValueRole), index.row());
}

void DataGrid::setImages(const QList<QIcon>& images)
{
    m_images = images;
    viewport()->update();
}

void DataGrid::applyColumns()
{
    DataSet* ds = dataSet();
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const QString name = m_model->columnName(c);
        // After a reset the same position may hold another column, so each delegate is taken off
        // and made anew only for icon columns. deleteLater spares one that may still be in use.
        if (QAbstractItemDelegate* old = itemDelegateForColumn(c)) {
            setItemDelegateForColumn(c, nullptr);
            old->deleteLater();
        }
        const auto icon = m_iconColumns.constFind(name.toUpper());
        const bool iconColumn = icon != m_iconColumns.constEnd();
        if (iconColumn)
            setItemDelegateForColumn(c, new IconDelegate(this, this));
        const int width = ds ? ds->column(name).width : 0;
        // A declared width of 40 under a title that needs 75 gives 75. An icon column skips the
        // title, as the resize handler sets its width anyway.
        if (width > 0)
            setColumnWidth(c, iconColumn ? width : std::max(width, titleWidth(c)));
    }
}

int DataGrid::titleWidth(int column) const
{
    // Declared widths were measured in a narrower font; a title is never cut.
    const QString title = m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    return horizontalHeader()->fontMetrics().horizontalAdvance(title) + 12;
}

void DataGrid::setPopupMenu(QMenu* menu)
{
    m_popup = menu;
}

void DataGrid::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_popup)
        return;
    const QModelIndex index = indexAt(viewport()->mapFromGlobal(event->globalPos()));
    // Makes the clicked row current before the menu opens, which also moves the data set to it, so
    // the menu's actions meet the record under the mouse. A click beside the rows leaves the
    // current one.
    if (index.isValid())
        selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_popup->exec(event->globalPos());
}

void DataGrid::showColumnChooser(const QPoint& pos)
{
    QMenu menu(this);
    menu.setObjectName(u"ppmColumns"_s);
    QHeaderView* header = horizontalHeader();
    // Goes by visual position, so the menu lists the columns in the order the user sees, hidden
    // ones included.
    for (int v = 0; v < header->count(); ++v) {
        const int c = header->logicalIndex(v);
        QAction* action = menu.addAction(m_model->headerData(c, Qt::Horizontal).toString());
        action->setObjectName(u"actColumn_"_s + m_model->columnName(c));
        action->setCheckable(true);
        action->setChecked(!header->isSectionHidden(c));
        connect(action, &QAction::toggled, this, [header, c, action](bool shown) {
            // The column is hidden only after this count, so it still counts itself: 1 means it is
            // the last one shown.
            int visible = 0;
            for (int other = 0; other < header->count(); ++other)
                visible += header->isSectionHidden(other) ? 0 : 1;
            // A grid without columns could not be given any back through its titles.
            if (!shown && visible <= 1 && !header->isSectionHidden(c)) {
                // Without the blocker, ticking the action again would call this handler once more.
                const QSignalBlocker quiet(action);
                action->setChecked(true);
                MessageBoxes::warning(u"Minimálně jeden sloupce musí být viditelný"_s);
                return;
            }
            header->setSectionHidden(c, !shown);
        });
    }
    menu.exec(header->viewport()->mapToGlobal(pos));
}

QString DataGrid::layoutGroup(const QString& windowName) const
{
    // Unnamed grids of one window share the name dbgData, and so one stored layout.
    const QString grid = objectName().isEmpty() ? u"dbgData"_s : objectName();
    return settingsGroup() + u'/' + windowName + u'/' + grid;
}

QStringList DataGrid::layout() const
{
    QStringList columns;
    const QHeaderView* header = horizontalHeader();
    for (int v = 0; v < header->count(); ++v) {
        const int c = header->logicalIndex(v);
        // Columns go in visual order as name|width|hidden, such as PRICE|120|0. A hidden section
        // reports width 0, which applyLayout does not apply.
        columns << u"%1|%2|%3"_s.arg(m_model->columnName(c))
                       .arg(header->sectionSize(c))
                       .arg(header->isSectionHidden(c) ? 1 : 0);
    }
    return columns;
}

void DataGrid::applyLayout(const QStringList& columns)
{
    QHeaderView* header = horizontalHeader();
    int place = 0;
    for (const QString& entry : columns) {
        // Stored columns that no longer exist are skipped; new ones keep their defaults.
        const QStringList parts = entry.split(u'|');
        const int c = parts.size() == 3 ? m_model->modelColumn(parts[0]) : -1;
        if (c < 0)
            continue;
        // Only columns found advance the place, so those not listed end up behind: stored B, X, A
        // with X gone turns A, B, C into B, A, C.
        header->moveSection(header->visualIndex(c), place++);
        const int width = parts[1].toInt();
        // A width that is no number reads as 0 and, like one of 5000 or more, leaves the present
        // width.
        if (width > 0 && width < 5000)
            header->resizeSection(c, width);
        header->setSectionHidden(c, parts[2] == u"1");
    }
}

void DataGrid::saveLayout(QSettings& settings, const QString& windowName) const
{
    settings.setValue(layoutGroup(windowName) + u"/columns"_s, layout());
}

void DataGrid::restoreLayout(QSettings& settings, const QString& windowName)
{
    // With nothing stored the list is empty and the columns stay as they are.
    applyLayout(settings.value(layoutGroup(windowName) + u"/columns"_s).toStringList());
}

void DataGrid::saveLayout(const QString& windowName) const
{
    QSettings settings = userSettings();
    saveLayout(settings, windowName);
}

void DataGrid::restoreLayout(const QString& windowName)
{
    QSettings settings = userSettings();
    restoreLayout(settings, windowName);
}

void DataGrid::clearLayouts()
{
    QSettings settings = userSettings();
    // Removes the layouts of all windows under the group at once; grids already open keep their
    // look, and saving one stores it again.
    settings.remove(settingsGroup());
}

} // namespace platform
