/*
 * Checks that an item model over a DataSet shows the visible columns and tells its views about
 * changes to the rows. The tests change only the data set, never the rows through the model, and
 * then compare both sides. Meanwhile Qt's model tester watches the signals and reports broken
 * rules as warnings, which a message handler gathers for the check at the end of each test.
 */
#include "platform/DataSetModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Column;
using platform::ColumnType;
using platform::DataSet;
using platform::DataSetModel;

namespace {

// Kept outside the fixture because a Qt message handler is a plain function and cannot carry a
// reference to the running test.
QStringList g_warnings;

void collect(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_warnings << message;
}

// The model holds a pointer to ds, so ds is declared before it and destroyed after it.
class DataSetModelTest : public testing::Test {
protected:
    DataSet ds { { { .name = u"ID"_s, .type = ColumnType::Id, .visible = false },
        { .name = u"NAME"_s, .label = u"Název"_s }, { .name = u"STATE"_s },
        { .name = u"AMOUNT"_s, .type = ColumnType::Money } } };
    DataSetModel model { &ds };
    QtMessageHandler previous = nullptr;

    void SetUp() override
    {
        g_warnings.clear();
        previous = qInstallMessageHandler(collect);
        // The tester is a child of the model and is deleted with it. In Warning mode it reports
        // through Qt's messages, so the handler has to be installed first.
        new QAbstractItemModelTester(&model, QAbstractItemModelTester::FailureReportingMode::Warning, &model);
    }
    void TearDown() override
    {
        qInstallMessageHandler(previous);
        EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join(u'\n').toStdString();
    }
    void add(qint64 id, const QString& name, const QString& state = u"A"_s)
    {
        ds.appendRecord(
            { { u"ID"_s, id }, { u"NAME"_s, name }, { u"STATE"_s, state }, { u"AMOUNT"_s, id * 1000 } });
    }
    // Compares column 0 with NAME, which holds only while ID is hidden. After showing ID this
    // check would compare the wrong column.
    void expectInStep()
    {
        ASSERT_EQ(model.rowCount(), ds.recordCount());
        for (int r = 0; r < ds.recordCount(); ++r)
            EXPECT_EQ(model.index(r, 0).data().toString(), ds.value(r, u"NAME"_s).toString());
    }
};

TEST_F(DataSetModelTest, ShowsVisibleColumnsWithLabelsAndRoles)
{
    add(7, u"Alfa"_s);
    ASSERT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), u"Název"_s);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), u"STATE"_s);
    EXPECT_EQ(model.headerData(2, Qt::Horizontal, DataSetModel::ColumnNameRole).toString(), u"AMOUNT"_s);
    EXPECT_EQ(model.index(0, 2).data(DataSetModel::RawValueRole).toDouble(), 7000.0);
    EXPECT_EQ(model.index(0, 2).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(model.modelColumn(u"amount"_s), 2);
    // A hidden column has no place in the model, so it gives -1 although the data set knows it.
    EXPECT_EQ(model.modelColumn(u"ID"_s), -1);

    ds.setColumnVisible(u"ID"_s, true);
    EXPECT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.columnName(0), u"ID"_s);
}

TEST_F(DataSetModelTest, FollowsEveryChangeWithItsSignals)
{
    for (int i = 1; i <= 5; ++i)
        add(i, u"row %1"_s.arg(i), i % 2 ? u"A"_s : u"N"_s);
    expectInStep();
    ds.setRecNo(3);
    ds.insert();
    ds.setValue(u"NAME"_s, u"inserted"_s);
    ds.post();
    expectInStep();
    EXPECT_EQ(model.index(2, 0).data().toString(), u"inserted"_s);

    // The spy is created after the insert, so the count of 1 belongs to the one posted edit.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    ds.edit();
    ds.setValue(u"NAME"_s, u"renamed"_s);
    ds.post();
    EXPECT_EQ(changed.count(), 1);
    expectInStep();

    ds.deleteRow();
    expectInStep();
    ds.setActiveRowsFilter();
    ds.setFiltered(true);
    expectInStep();
    // Record 1 of the filtered view loses its active state, so posting must remove a row from the
    // model and not just report changed data.
    ds.setRecNo(1);
    ds.edit();
    ds.setValue(u"STATE"_s, u"N"_s);
    ds.post();
    expectInStep();
    ds.sort(u"NAME"_s, Qt::DescendingOrder);
    expectInStep();
    ds.setFiltered(false);
    expectInStep();
    ds.clear();
    expectInStep();
}

TEST_F(DataSetModelTest, DisabledViewsHearOneResetOnEnable)
{
    add(1, u"a"_s);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    ds.disableControls();
    ds.disableControls();
    // Thirty-one changes happen while the controls are disabled, yet the model still reports the
    // single old row. Only the second enable, which matches the first disable, sends the one
    // reset.
    ds.clear();
    for (int i = 0; i < 30; ++i)
        add(i, u"n%1"_s.arg(i));
    EXPECT_EQ(model.rowCount(), 1) << "views keep what they were told";
    EXPECT_FALSE(model.index(0, 0).data().toString().isEmpty());
    ds.enableControls();
    EXPECT_EQ(resets.count(), 0) << "nested: still disabled";
    ds.enableControls();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(inserts.count(), 0);
    expectInStep();
    ds.disableControls();
    ds.enableControls();
    EXPECT_EQ(resets.count(), 1) << "nothing changed, nothing told";
}

TEST_F(DataSetModelTest, ForgetsADataSetThatIsFreed)
{
    auto other = std::make_unique<DataSet>(std::vector<Column> { { .name = u"NAME"_s } });
    other->appendRecord({ { u"NAME"_s, u"x"_s } });
    model.setDataSet(other.get());
    EXPECT_EQ(model.rowCount(), 1);
    // The model does not own the data set. When the set is destroyed the model must let go of its
    // pointer and become empty.
    other.reset();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
}

} // namespace
