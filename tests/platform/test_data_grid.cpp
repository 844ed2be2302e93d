/*
 * Checks how the grid follows its data set: current row, column layout, icons, menus and the text
 * of amounts and dates. Most tests share a fixture with ten records already attached; the others
 * build a data set of their own where the columns or the format settings matter. Changes are made
 * on one side, in the data set, the header or the saved settings, and then read back from the
 * other. Record numbers start at 1 and grid rows at 0, so the expected values differ by one. Tests
 * that send mouse events show the grid and wait for it first, because cell positions come from a
 * laid-out window.
 */
#include "platform/FormatSettings.h"
#include "platform/MessageBoxes.h"
#include "platform/widgets/DataGrid.h"
#include "support/WindowShots.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QHeaderView>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::ColumnType;
using platform::DataGrid;
using platform::DataSet;
using platform::MessageBoxes;

namespace {

class DataGridTest : public testing::Test {
protected:
    // The hidden ID takes no grid column, so throughout the fixture's tests column 0 is STATE, 1
    // is NAME and 2 is AMOUNT. The data set is declared before the grid and is therefore destroyed
    // after it, which keeps the pointer given to the grid valid for the grid's whole life.
    DataSet ds { { { .name = u"ID"_s, .type = ColumnType::Id, .visible = false },
        { .name = u"STATE"_s, .label = u"Stav"_s, .width = 40 },
        { .name = u"NAME"_s, .label = u"Název"_s, .width = 220 },
        { .name = u"AMOUNT"_s, .type = ColumnType::Money, .label = u"Částka"_s } } };
    DataGrid grid;
    QTemporaryDir dir;

    void SetUp() override
    {
        // Records 3, 6 and 9 get state N and the rest A, so both icon cases occur in the data.
        for (int i = 1; i <= 10; ++i)
            ds.appendRecord({ { u"ID"_s, i }, { u"STATE"_s, i % 3 ? u"A"_s : u"N"_s },
                { u"NAME"_s, u"Projekt %1"_s.arg(i) }, { u"AMOUNT"_s, i * 1500.5 } });
        ds.first();
        // The object name becomes part of the key under which the column layout is stored, so a
        // grid that is to find this layout must carry the same name.
        grid.setObjectName(u"dbgProjects"_s);
        grid.setDataSet(&ds);
        grid.resize(600, 300);
    }
    // Every call opens the same file in the temporary directory, so one object can write a layout
    // and a later one read it without touching the user's own settings.
    QSettings settings() { return QSettings(dir.filePath(u"layout.ini"_s), QSettings::IniFormat); }
};

TEST_F(DataGridTest, KeepsTheCurrentRowInStepBothWays)
{
    EXPECT_EQ(grid.currentIndex().row(), 0);
    // Record 4 is row 3; in the other direction, selecting row 6 below must make record 7 current.
    ds.setRecNo(4);
    EXPECT_EQ(grid.currentIndex().row(), 3);
    EXPECT_EQ(grid.selectionModel()->selectedRows().size(), 1);
    grid.selectRow(6);
    EXPECT_EQ(ds.recNo(), 7);
    // Nothing calls first() after this reload, so the grid itself has to select the new row.
    ds.clear();
    ds.appendRecord({ { u"ID"_s, 99 }, { u"NAME"_s, u"jediný"_s } });
    EXPECT_EQ(grid.currentIndex().row(), 0) << "a reloaded list selects its first row";
}

TEST_F(DataGridTest, SignalsTitleClicksAndShowsTheServersOrder)
{
    QSignalSpy titles(&grid, &DataGrid::titleClicked);
    // A signal is an ordinary member function, so calling it stands in for a mouse click on the
    // NAME title and needs no visible window.
    grid.horizontalHeader()->sectionClicked(1);
    ASSERT_EQ(titles.count(), 1);
    EXPECT_EQ(titles.at(0).at(0).toString(), u"NAME"_s);
    EXPECT_EQ(ds.value(0, u"NAME"_s).toString(), u"Projekt 1"_s) << "the grid itself does not sort";
    // The lower-case name must still find the NAME column: fields are matched here without regard
    // to case.
    grid.setSortIndicator(u"name"_s, Qt::DescendingOrder);
    EXPECT_TRUE(grid.horizontalHeader()->isSortIndicatorShown());
    EXPECT_EQ(grid.horizontalHeader()->sortIndicatorSection(), 1);
    grid.setSortIndicator(QString(), Qt::AscendingOrder);
    EXPECT_FALSE(grid.horizontalHeader()->isSortIndicatorShown());
}

TEST_F(DataGridTest, SignalsDoubleClickOnARow)
{
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    QSignalSpy clicks(&grid, &DataGrid::rowDoubleClicked);
    // visualRect gives viewport coordinates, which is why the mouse events go to the viewport and
    // not to the grid.
    const QRect cell = grid.visualRect(grid.model()->index(2, 1));
    // The single click comes first, so a count of one also proves that it does not raise the
    // double-click signal.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.at(0).at(0).toInt(), 2);
}

TEST_F(DataGridTest, SignalsADoubleClickOnAnEmptyGridButNotBelowTheRowsOfAFullOne)
{
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    QSignalSpy clicks(&grid, &DataGrid::rowDoubleClicked);
    const QPoint below(20, grid.viewport()->height() - 5);
    // Guards the test's own premise: if the ten rows filled the viewport, the click would land on
    // a record and the next check would mean nothing.
    ASSERT_FALSE(grid.indexAt(below).isValid());
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, below);
    EXPECT_EQ(clicks.count(), 0) << "the rows' list ignores its empty space";
    ds.clear();
    // With no rows left the signal is still sent, carrying -1 in place of a row number.
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.at(0).at(0).toInt(), -1);
}

// A declared width narrower than the column's title grows to the title; icon columns keep theirs.
TEST(DataGridTitles, ADeclaredWidthNeverCutsTheTitle)
{
    DataSet ds { { { .name = u"STATE"_s, .label = u"<>"_s, .width = 18 },
        { .name = u"CALC_OO_DEADLINE"_s, .label = u"Datum uzavření OO"_s, .width = 30 },
        { .name = u"NAME"_s, .label = u"Název"_s, .width = 220 } } };
    DataGrid grid;
    // The icon column is registered by name before the grid has any columns, and must still take
    // effect once the data set is attached.
    grid.setIconColumn(u"STATE"_s, [](const QVariant&) { return 0; });
    grid.setDataSet(&ds);
    // Measured in the header's font, since that draws the title; the check is "at least", which
    // leaves room for margins around the text.
    const int title = grid.horizontalHeader()->fontMetrics().horizontalAdvance(u"Datum uzavření OO"_s);
    EXPECT_GE(grid.columnWidth(1), title);
    // Neither the declared 18 nor the width of the title decides here; an icon column has its own
    // fixed width.
    EXPECT_EQ(grid.columnWidth(0), DataGrid::IconColumnWidth);
    EXPECT_EQ(grid.columnWidth(2), 220) << "wider declared widths stand";
}

// Declared widths were measured in a narrower font: an amount or a date is widened to its widest
// value once the rows are in, whether they come at once or one by one; a text keeps its width.
TEST(DataGridValues, ANumberOrADateIsNeverCut)
{
    DataSet ds { { { .name = u"NAME"_s, .type = ColumnType::Text, .size = 200, .label = u"N"_s, .width = 40 },
        { .name = u"COST"_s, .type = ColumnType::Money, .label = u"Kč"_s, .width = 40 },
        { .name = u"MADE"_s, .type = ColumnType::DateTime, .label = u"D"_s, .width = 40 } } };
    DataGrid grid;
    // Attached while still empty, so the widening has to come from the record appended afterwards.
    grid.setDataSet(&ds);
    ds.appendRecord({ { u"NAME"_s, u"Rekonstrukce mostu přes Svratku"_s }, { u"COST"_s, 1022750.5 },
        { u"MADE"_s, QVariant::fromValue(*platform::DateTime::fromParts(2024, 3, 24, 8, 30, 0)) } });
    // Lets any widening that waits in the event queue run before the widths are read.
    QCoreApplication::processEvents();
    QAbstractItemModel* const m = grid.model();
    const QFontMetrics metrics(grid.font());
    for (int c : { 1, 2 })
        EXPECT_GE(grid.columnWidth(c), metrics.horizontalAdvance(m->index(0, c).data().toString()))
            << m->index(0, c).data().toString().toStdString();
    // The long name must not fit into its 40 pixels; otherwise a grid that widened every column
    // would pass as well.
    EXPECT_LT(grid.columnWidth(0), metrics.horizontalAdvance(m->index(0, 0).data().toString()))
        << "a text keeps its width";
}

TEST_F(DataGridTest, SavesAndRestoresTheColumnLayoutByName)
{
    EXPECT_EQ(grid.columnWidth(1), 220) << "declared widths apply";
    QHeaderView* header = grid.horizontalHeader();
    // moveSection takes visual positions, while the two calls after it take logical ones. The
    // order becomes 2, 0, 1, yet 333 still goes to NAME and the hiding to STATE.
    header->moveSection(2, 0); // AMOUNT first
    header->resizeSection(1, 333);
    header->setSectionHidden(0, true);
    {
        // The inner block destroys this object before the layout is read back, which makes
        // QSettings write its pending changes to the file.
        QSettings s = settings();
        grid.saveLayout(s, u"frmProject"_s);
        EXPECT_TRUE(s.contains(u"v1/frmProject/dbgProjects/columns"_s));
    }

    DataGrid other;
    other.setObjectName(u"dbgProjects"_s);
    other.setDataSet(&ds);
    QSettings s = settings();
    other.restoreLayout(s, u"frmProject"_s);
    QHeaderView* restored = other.horizontalHeader();
    EXPECT_EQ(restored->logicalIndex(0), 2);
    EXPECT_EQ(restored->sectionSize(1), 333);
    EXPECT_TRUE(restored->isSectionHidden(0));

    DataGrid elsewhere;
    elsewhere.setDataSet(&ds);
    elsewhere.restoreLayout(s, u"frmOther"_s);
    EXPECT_EQ(elsewhere.horizontalHeader()->logicalIndex(0), 0) << "layouts are kept per window";

    // Each entry is a field name, a width and a hidden flag. The first names no existing field and
    // the second has no parts, so both are dropped. NAME keeps its place at the front although -4
    // is refused as a width, leaving the declared 220; STATE follows second and hidden.
    s.setValue(u"v1/frmProject/dbgProjects/columns"_s,
        QStringList { u"GONE|50|0"_s, u"garbage"_s, u"NAME|-4|0"_s, u"STATE|80|1"_s });
    DataGrid changed;
    changed.setObjectName(u"dbgProjects"_s);
    changed.setDataSet(&ds);
    changed.restoreLayout(s, u"frmProject"_s);
    EXPECT_EQ(changed.horizontalHeader()->logicalIndex(0), 1) << "unknown and malformed entries are skipped";
    EXPECT_EQ(changed.horizontalHeader()->logicalIndex(1), 0);
    EXPECT_EQ(changed.columnWidth(1), 220);
    EXPECT_TRUE(changed.isColumnHidden(0));
}

TEST_F(DataGridTest, ARestoredOrDraggedLayoutSurvivesEveryReload)
{
    {
        QSettings s = settings();
        s.setValue(u"v1/frmProject/dbgProjects/columns"_s,
            QStringList { u"NAME|310|0"_s, u"STATE|40|0"_s, u"AMOUNT|90|1"_s });
        grid.restoreLayout(s, u"frmProject"_s);
    }
    // Covers both ways rows can arrive: a batch with the controls disabled, then a clear and a
    // single append that the grid sees step by step. Either could reset the columns, so the layout
    // must survive both.
    auto reload = [this] {
        // As the pager loads a page: emptied and refilled with the views told once.
        ds.disableControls();
        ds.clear();
        for (int i = 1; i <= 3; ++i)
            ds.appendRecord({ { u"ID"_s, i }, { u"NAME"_s, u"Znovu %1"_s.arg(i) } });
        ds.enableControls();
        ds.clear();
        ds.appendRecord({ { u"ID"_s, 7 }, { u"NAME"_s, u"Po obnovení"_s } });
    };
    reload();
    QHeaderView* header = grid.horizontalHeader();
    EXPECT_EQ(header->logicalIndex(0), 1) << "the saved order is applied and kept";
    EXPECT_EQ(grid.columnWidth(1), 310);
    EXPECT_TRUE(grid.isColumnHidden(2));

    // Resizing in code stands in for dragging; 77 differs from STATE's declared and saved 40, so a
    // fallback to either would show.
    header->resizeSection(0, 77);
    reload();
    EXPECT_EQ(grid.columnWidth(0), 77) << "the user's width is not snapped back to the declared one";
    EXPECT_EQ(grid.columnWidth(1), 310);
}

TEST_F(DataGridTest, ColumnChooserInTheTitleMenuHidesAndShowsColumns)
{
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    QStringList offered;
    const auto chooseOnce = [&](const QString& column) {
        // The timer has to be set before the menu is requested: the request returns only after the
        // menu closes, and the timer fires in the menu's own event loop. Set afterwards, it would
        // never get to act on the open menu.
        QTimer::singleShot(0, [&, column] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            EXPECT_EQ(menu->objectName(), u"ppmColumns"_s);
            offered.clear();
            for (QAction* a : menu->actions())
                offered << a->objectName();
            menu->findChild<QAction*>(u"actColumn_"_s + column)->trigger();
            // Triggering an action in code does not close the menu, so it is closed here to let
            // the request below return.
            menu->close();
        });
        emit grid.horizontalHeader()->customContextMenuRequested(QPoint(5, 5));
    };
    chooseOnce(u"NAME"_s);
    // ID is missing from the choice because the data set itself declares it invisible.
    EXPECT_EQ(offered, (QStringList { u"actColumn_STATE"_s, u"actColumn_NAME"_s, u"actColumn_AMOUNT"_s }));
    EXPECT_TRUE(grid.isColumnHidden(1));
    chooseOnce(u"NAME"_s);
    EXPECT_FALSE(grid.isColumnHidden(1));

    // The last visible column stays, with a warning.
    MessageBoxes::reset();
    // Hiding STATE and NAME is allowed and leaves AMOUNT alone, so only the third attempt is
    // refused with a message.
    chooseOnce(u"STATE"_s);
    chooseOnce(u"NAME"_s);
    EXPECT_TRUE(MessageBoxes::shown().isEmpty());
    chooseOnce(u"AMOUNT"_s);
    EXPECT_FALSE(grid.isColumnHidden(2));
    ASSERT_EQ(MessageBoxes::shown().size(), 1);
    EXPECT_EQ(MessageBoxes::shown()[0].kind, MessageBoxes::Kind::Warning);
    EXPECT_EQ(MessageBoxes::shown()[0].text, u"Minimálně jeden sloupce musí být viditelný"_s);
    MessageBoxes::reset();
}

TEST_F(DataGridTest, PopupMenuOpensOnTheRowUnderTheMouse)
{
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    QMenu popup;
    popup.addAction(u"Upravit"_s)->setObjectName(u"actEdit"_s);
    grid.setPopupMenu(&popup);
    bool shown = false;
    // As with the column chooser, the check is queued first because the popup holds up sendEvent
    // until it is closed.
    QTimer::singleShot(0, [&] {
        shown = QApplication::activePopupWidget() == &popup;
        popup.close();
    });
    const QPoint at = grid.visualRect(grid.model()->index(3, 1)).center();
    // The event carries the point twice: in viewport coordinates to find the row, and in global
    // ones for placing the menu on the screen.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid.viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid.viewport(), &event);
    EXPECT_TRUE(shown);
    EXPECT_EQ(ds.recNo(), 4) << "the row under the mouse becomes current";
}

TEST_F(DataGridTest, DrawsIconColumnsFromTheValue)
{
    QList<QIcon> images { grid.style()->standardIcon(QStyle::SP_DialogApplyButton),
        grid.style()->standardIcon(QStyle::SP_DialogCancelButton) };
    grid.setImages(images);
    QStringList asked;
    // The function turns a cell's value into a position in the image list, here 0 for A and 1 for
    // anything else. It also records the values it is asked about, which shows that drawing really
    // goes through it.
    grid.setIconColumn(u"STATE"_s, [&](const QVariant& v) {
        asked << v.toString();
        return v.toString() == u"A" ? 0 : 1;
    });
    EXPECT_NE(grid.itemDelegateForColumn(0), nullptr);
    EXPECT_EQ(grid.itemDelegateForColumn(1), nullptr);
    grid.show();
    const QImage shot = grid.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    EXPECT_TRUE(asked.contains(u"N"_s));
    // Showing ID inserts a column in front, so STATE moves from 0 to 1 and its delegate has to
    // move with it.
    ds.setColumnVisible(u"ID"_s, true);
    EXPECT_NE(grid.itemDelegateForColumn(1), nullptr) << "the picture follows its column";

    // Dragged wider or narrower, an icon column springs back; another keeps what it was given.
    const int state = grid.dataModel()->modelColumn(u"STATE"_s);
    // Looked up by name because the numbers shifted when ID became visible.
    const int name = grid.dataModel()->modelColumn(u"NAME"_s);
    grid.horizontalHeader()->resizeSection(state, 60);
    EXPECT_EQ(grid.columnWidth(state), DataGrid::IconColumnWidth);
    grid.horizontalHeader()->resizeSection(name, 77);
    EXPECT_EQ(grid.columnWidth(name), 77);
}

TEST(DataGrid, MoneyAndDatesFollowTheServersFormatSettingsNotTheMachine)
{
    // The format settings are shared by the whole process, so they are kept here and put back at
    // the end; otherwise later tests would format with these values.
    const platform::FormatSettings saved = platform::FormatSettings::current();
    platform::FormatSettings server = saved;
    server.decimalSeparator = u',';
    server.thousandSeparator = QChar(0xA0);
    server.currencyString = u"Kč"_s;
    server.currencyFormat = 3;
    server.negCurrFormat = 8;
    server.dateSeparator = u'.';
    // The slash stands for the date separator, so the last day of 2021 comes out as 31.12.2021
    // with dots. In the time format nn means minutes and a single h has no leading zero, giving
    // 9:07:03.
    server.shortDateFormat = u"dd/mm/yyyy"_s;
    server.longTimeFormat = u"h:nn:ss"_s;
    platform::FormatSettings::replace(server);

    DataSet ds { { { .name = u"NAME"_s, .type = ColumnType::Text, .size = 40, .label = u"Název"_s },
        { .name = u"COST"_s, .type = ColumnType::Money, .label = u"Náklady"_s },
        { .name = u"SINCE"_s, .type = ColumnType::DateTime, .label = u"Od"_s },
        { .name = u"CHANGED"_s, .type = ColumnType::DateTime, .label = u"Změněno"_s } } };
    ds.appendRecord({ { u"NAME"_s, u"Rekonstrukce mostu"_s }, { u"COST"_s, 141000.0 },
        { u"SINCE"_s, QVariant::fromValue(*platform::DateTime::fromParts(2021, 12, 31)) },
        { u"CHANGED"_s, QVariant::fromValue(*platform::DateTime::fromParts(2022, 1, 5, 9, 7, 3)) } });
    ds.appendRecord({ { u"NAME"_s, u"Vratka"_s }, { u"COST"_s, -2500.5 },
        { u"SINCE"_s, QVariant::fromValue(platform::DateTime()) } });
    DataGrid grid;
    grid.setDataSet(&ds);
    QAbstractItemModel* const m = grid.model();
    // Thousands are grouped with a non-breaking space, which looks like a plain one but compares
    // differently, so the expected texts are built with it explicitly: -2500.5 becomes -2, this
    // character, then 500,50 and the currency.
    const QString nb(QChar(0xA0));
    EXPECT_EQ(m->index(0, 1).data().toString(), u"141"_s + nb + u"000,00 Kč"_s);
    EXPECT_EQ(m->index(1, 1).data().toString(), u"-2"_s + nb + u"500,50 Kč"_s);
    // Both date columns have the same type; the value decides the form. One made without a time
    // shows the date alone, while the one with 9:07:03 shows both.
    EXPECT_EQ(m->index(0, 2).data().toString(), u"31.12.2021"_s);
    EXPECT_EQ(m->index(0, 3).data().toString(), u"05.01.2022 9:07:03"_s);
    EXPECT_EQ(m->index(1, 2).data().toString(), QString()) << "a date never set shows empty";
    grid.resize(620, 120);
    grid.resizeColumnsToContents();
    // The picture is taken while the server's settings are still in force, so it shows the same
    // texts as the checks above.
    saveShot(grid, u"grid-money-dates"_s);
    // This line is reached even when a check fails, because the test uses only EXPECT, which does
    // not leave the function as ASSERT would.
    platform::FormatSettings::replace(saved);
}

} // namespace
