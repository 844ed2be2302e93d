/*
 * Checks the folding filter strip and the binding that ties input widgets to the columns of a
 * DataSet row. The fixture posts one row, then binds five controls to it. Data is driven both
 * ways: input must land in the row and raise changed, while a row altered directly reaches the
 * controls through refresh() without that signal.
 */
#include "platform/ColumnBuilder.h"
#include "platform/DataSet.h"
#include "platform/DateTime.h"
#include "platform/widgets/DateEdit.h"
#include "toolkit/u_FilterBinding.h"
#include "toolkit/u_FilterPanel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::column;
using platform::ColumnType;

namespace {

TEST(FilterPanel, OneSubPanelSlidesOutAtATimeAndTheStripFolds)
{
    TFilterPanel panel(u"pnlFiltr"_s, 283);
    panel.addPanel(u"pnlSearch"_s, u"Vyhledávání"_s);
    panel.addPanel(u"pnlOther"_s, u"Ostatní"_s);
    EXPECT_EQ(panel.currentPanel(), u"pnlSearch"_s);
    panel.fold();
    EXPECT_TRUE(panel.folded());
    // Opening a sub-panel brings the strip back.
    EXPECT_TRUE(panel.showPanel(u"pnlOther"_s));
    EXPECT_FALSE(panel.folded());
    EXPECT_EQ(panel.currentPanel(), u"pnlOther"_s);
    // A name that was never added is refused with false.
    EXPECT_FALSE(panel.showPanel(u"pnlNone"_s));
}

class FilterBinding : public testing::Test {
protected:
    FilterBinding()
        : record({ column(u"NAME"_s, ColumnType::Text, 50), column(u"STATE"_s, ColumnType::Text, 1),
            column(u"ID_TYPE"_s, ColumnType::Integer), column(u"PERSONAL"_s, ColumnType::Integer),
            column(u"FROM"_s, ColumnType::DateTime) })
        , types({ column(u"ID"_s, ColumnType::Id), column(u"NAME"_s, ColumnType::Text, 50) })
    {
        record.append();
        record.setValue(u"STATE"_s, u"A"_s);
        // No row of types has ID 0, so the combo falls back to its "vše" entry.
        record.setValue(u"ID_TYPE"_s, 0);
        record.setValue(u"PERSONAL"_s, 0);
        record.post();
        types.appendRecord({ { u"ID"_s, 4 }, { u"NAME"_s, u"Investiční"_s } });
        // The button ids are the values stored in PERSONAL: 0 for all, 1 for mine.
        group.addButton(&all, 0);
        group.addButton(&mine, 1);
        binding.text(&name, u"NAME"_s);
        binding.check(&active, u"STATE"_s);
        binding.lookup(&type, u"ID_TYPE"_s, &types);
        binding.radio(&group, u"PERSONAL"_s);
        binding.date(&from, u"FROM"_s);
    }

    platform::DataSet record;
    platform::DataSet types;
    // Must stay declared below record: members are built in declaration order and this initialiser
    // takes record.
    TFilterBinding binding { record };
    QLineEdit name;
    QCheckBox active;
    QComboBox type;
    QButtonGroup group;
    QRadioButton all, mine;
    platform::widgets::DateEdit from;
};

TEST_F(FilterBinding, ControlsShowTheRecordAndWriteEveryChange)
{
    EXPECT_TRUE(active.isChecked());
    EXPECT_EQ(type.currentText(), u"vše"_s);
    EXPECT_TRUE(all.isChecked());
    QSignalSpy changed(&binding, &TFilterBinding::changed);

    QTest::keyClicks(&name, u"most"_s);
    active.click();
    type.setCurrentIndex(1);
    // QComboBox emits activated only for a user's choice, so setCurrentIndex alone would not
    // imitate one. Index 0 is "vše", so index 1 is the row with ID 4.
    emit type.activated(1);
    mine.click();
    from.setDate(QDate(2024, 5, 1));

    EXPECT_EQ(record.value(u"NAME"_s).toString(), u"most"_s);
    EXPECT_EQ(record.value(u"STATE"_s).toString(), u"N"_s);
    EXPECT_EQ(record.value(u"ID_TYPE"_s).toLongLong(), 4);
    EXPECT_EQ(record.value(u"PERSONAL"_s).toLongLong(), 1);
    EXPECT_EQ(record.value(u"FROM"_s).value<platform::DateTime>().date(), QDate(2024, 5, 1));
    // A lower bound, because typing "most" may signal once for each key.
    EXPECT_GE(changed.count(), 5);
}

TEST_F(FilterBinding, RefreshShowsAResetRecordAndAnEmptyDateIsUnset)
{
    from.setDate(QDate(2024, 5, 1));
    mine.click();
    record.edit();
    record.setValue(u"PERSONAL"_s, 0);
    record.setValue(u"FROM"_s, QVariant());
    record.setValue(u"NAME"_s, u"reset"_s);
    record.post();
    // The spy starts after the edits above, so it counts only what refresh() raises.
    QSignalSpy changed(&binding, &TFilterBinding::changed);
    binding.refresh();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(all.isChecked());
    EXPECT_EQ(name.text(), u"reset"_s);
    EXPECT_EQ(from.lineEdit()->text(), QString());
    // Emptying the edit unsets the date.
    from.setDate(QDate(2024, 6, 1));
    from.setDate(QDate());
    EXPECT_FALSE(record.value(u"FROM"_s).isValid());
}

TEST_F(FilterBinding, ADateTypedTheCzechWayGoesIntoTheFilterWithoutLeavingTheEdit)
{
    // No Enter and no focus change follow, so the value has to be written while the text is being
    // typed.
    QTest::keyClicks(from.lineEdit(), u"31.12.2021"_s);
    EXPECT_EQ(record.value(u"FROM"_s).value<platform::DateTime>().date(), QDate(2021, 12, 31));
    from.lineEdit()->selectAll();
    QTest::keyClick(from.lineEdit(), Qt::Key_Delete);
    EXPECT_FALSE(record.value(u"FROM"_s).isValid());
}

} // namespace
