#include "platform/FormatSettings.h"
#include "platform/widgets/SheetView.h"

#include <QAbstractItemModelTester>
#include <QFont>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Sheet;

TEST(SheetView, ShowsTheEvaluatedSheet)
{
    Sheet sheet(8, 6);
    sheet.setText(3, 1, u"Projekt"_s);
    sheet.setBold(3, 1);
    sheet.setAlign(3, 1, platform::SheetStyle::Center);
    sheet.merge(3, 1, 3, 2);
    sheet.setNumber(6, 2, 1234567);
    sheet.setItalic(6, 2);
    sheet.setFormula(6, 3, u"=B6+1"_s);
    sheet.setFormula(6, 4, u"=SUM(B6:"_s);
    sheet.setBrush(6, 3, platform::sheetRgb(191, 191, 191));
    sheet.setAlign(6, 3, platform::SheetStyle::Right);
    sheet.setColumnWidth(2, 200);
    sheet.setRowHeight(5, 40);
    sheet.setRowHeight(7, 4);
    sheet.recalculate();

    // The server's settings after login decide the decimal separator.
    const platform::FormatSettings saved = platform::FormatSettings::current();
    platform::FormatSettings czech = saved;
    czech.decimalSeparator = u',';
    platform::FormatSettings::replace(czech);

    platform::SheetView view(sheet);
    QAbstractItemModelTester tester(view.model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    QAbstractItemModel* const model = view.model();
    // Model (r, c) is sheet cell (r + 1, c + 1).
    EXPECT_EQ(model->rowCount(), 7);
    EXPECT_EQ(model->columnCount(), 5);
    EXPECT_EQ(model->index(2, 0).data().toString(), u"Projekt"_s);
    EXPECT_TRUE(model->index(2, 0).data(Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(view.rowSpan(2, 0), 3);
    EXPECT_EQ(view.columnSpan(2, 0), 2);
    EXPECT_EQ(model->index(5, 1).data().toString(), u"1234567,00"_s);
    EXPECT_TRUE(model->index(5, 1).data(Qt::FontRole).value<QFont>().italic());
    EXPECT_FALSE(model->index(5, 1).data(Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(model->index(2, 0).data(Qt::FontRole).value<QFont>().italic());
    EXPECT_EQ(model->index(5, 2).data().toString(), u"1234568,00"_s);
    EXPECT_EQ(model->index(5, 2).data(Qt::BackgroundRole).value<QColor>(), QColor(191, 191, 191));
    EXPECT_EQ(model->index(5, 2).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(model->index(5, 3).data().toString(), u"Error"_s);
    EXPECT_EQ(view.columnWidth(1), 200);
    EXPECT_EQ(view.rowHeight(4), 40);
    EXPECT_EQ(view.rowHeight(6), 4) << "a spacer row stays thin";

    // A rebuilt sheet shows after refresh.
    sheet.clear();
    sheet.setText(2, 2, u"nový"_s);
    sheet.recalculate();
    view.refresh();
    EXPECT_EQ(model->index(1, 1).data().toString(), u"nový"_s);
    EXPECT_EQ(view.rowSpan(2, 0), 1);
    platform::FormatSettings::replace(saved);
}

TEST(SheetView, AMoneySheetShowsAmountsInTheServersMoneyForm)
{
    Sheet sheet(4, 4);
    sheet.setText(1, 1, u"Zdroj"_s);
    sheet.setNumber(2, 1, 141000);
    sheet.setFormula(2, 2, u"=0-A2"_s);
    sheet.setFormula(2, 3, u"=SUM(A2:"_s);
    sheet.recalculate();

    const platform::FormatSettings saved = platform::FormatSettings::current();
    platform::FormatSettings czech = saved;
    czech.decimalSeparator = u',';
    czech.thousandSeparator = u' ';
    czech.currencyString = u"Kč"_s;
    czech.currencyFormat = 3;
    czech.negCurrFormat = 8;
    platform::FormatSettings::replace(czech);

    platform::SheetView view(sheet);
    QAbstractItemModel* const model = view.model();
    EXPECT_EQ(model->index(1, 0).data().toString(), u"141000,00"_s) << "plain two decimals by default";
    view.setMoney(true);
    EXPECT_EQ(model->index(0, 0).data().toString(), u"Zdroj"_s);
    EXPECT_EQ(model->index(1, 0).data().toString(), u"141 000,00 Kč"_s);
    EXPECT_EQ(model->index(1, 1).data().toString(), u"-141 000,00 Kč"_s);
    EXPECT_EQ(model->index(1, 2).data().toString(), u"Error"_s);
    platform::FormatSettings::replace(saved);
}
