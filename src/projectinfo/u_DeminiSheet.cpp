/*
 * Turns a result table of grants into a sheet grouped by project. The rows are first copied into
 * items and sorted by project and date, then written in one pass in which a change of project
 * closes the previous group with a subtotal and opens the next. The pass works only on sorted
 * items, and sorting and grouping share compareProjectNumbers() so that they agree on where a
 * project ends.
 */
#include "projectinfo/u_DeminiSheet.h"

#include "platform/DateTime.h"
#include "platform/TextCollator.h"

#include <QDate>
#include <algorithm>
#include <numeric>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Grid columns 0..5 are the sheet's A..F; grid row r is sheet row r + 1 (the sheet's row 0 and
// column 0 are its fixed titles).
constexpr int A = 1, B = 2, C = 3, D = 4, E = 5, F = 6;

struct Item {
    QString project;
    QString name;
    double date = 0; // days; 0 or less: none
    double czk = 0, eur = 0, rate = 0;
};

// A missing or null amount becomes 0 and is written to its cell as a number.
double numberOrZero(const QVariant& v)
{
    return v.isValid() && !v.isNull() ? v.toDouble() : 0.0;
}

} // namespace

int compareProjectNumbers(const QString& a, const QString& b)
{
    const int text = platform::TextCollator::instance().compare(a, b);
    if (text != 0)
        return text;
    // Equal without case yet different: one after the other, never merged.
    const int exact = QString::compare(a, b, Qt::CaseSensitive);
    return exact < 0 ? -1 : exact > 0 ? 1 : 0;
}

platform::Sheet deminiSheet(const platform::ResultTable& table)
{
    const auto columnOf = [&](const char* name) { return table.columnIndex(QLatin1String(name)); };
    const int cProject = columnOf("PROJECT_ID"), cName = columnOf("NAME"), cDate = columnOf("DEM_GRANT_DATE"),
              cCzk = columnOf("DEM_GRANT_CZK"), cEur = columnOf("DEM_GRANT_EU"),
              cRate = columnOf("DEM_GRANT_EXCH");
    // A column missing from the result reads as an invalid value, which ends up as empty text, no
    // date or 0 instead of an error.
    const auto at = [&](int row, int column) { return column >= 0 ? table.value(row, column) : QVariant(); };
    std::vector<Item> items;
    items.reserve(size_t(table.rowCount()));
    for (int r = 0; r < table.rowCount(); ++r) {
        Item it;
        it.project = at(r, cProject).toString();
        it.name = at(r, cName).toString();
        const QVariant date = at(r, cDate);
        it.date = date.canConvert<platform::DateTime>() && !date.isNull()
            ? date.value<platform::DateTime>().toDays()
            : 0;
        it.czk = numberOrZero(at(r, cCzk));
        it.eur = numberOrZero(at(r, cEur));
        it.rate = numberOrZero(at(r, cRate));
        items.push_back(std::move(it));
    }
    // Undated items carry 0 and so come before the dated ones of their project. Items of the same
    // date keep the order of the result.
    std::stable_sort(items.begin(), items.end(), [](const Item& x, const Item& y) {
        const int p = compareProjectNumbers(x.project, y.project);
        return p != 0 ? p < 0 : x.date < y.date;
    });

    platform::Sheet sheet(3, F + 1);
    const QStringList titles = { u"ID projektu"_s, u"Název"_s, u"Datum"_s, u"CZK"_s, u"Kurz"_s, u"EUR"_s };
    const int widths[] = { 100, 300, 100, 100, 100, 100 };
    for (int c = 0; c < 6; ++c) {
        sheet.setText(1, A + c, titles[c]);
        sheet.setBrush(1, A + c, platform::sheetRgb(192, 192, 192));
        sheet.setColumnWidth(A + c, widths[c]);
    }
    const auto rightAligned = [&](int gridRow) {
        if (gridRow >= 2)
            for (int c : { D, E, F })
                sheet.setAlign(gridRow + 1, c, platform::SheetStyle::Right);
    };
    int r = 1; // the grid row written next
    int start = 0;
    // The range runs from the project's heading row, whose amount cells stay empty, to the row
    // above the subtotal. A first project with two items has its heading in sheet row 2 and the
    // items in 3 and 4; start is 2 and r is 4, so row 5 gets =SUM(D2:D4).
    const auto subtotal = [&] {
        sheet.setText(r + 1, B, u"Celkem za projekt:"_s);
        sheet.setFormula(r + 1, D, u"=SUM(D%1:D%2)"_s.arg(start).arg(r));
        sheet.setFormula(r + 1, F, u"=SUM(F%1:F%2)"_s.arg(start).arg(r));
        rightAligned(r);
        ++r;
        start = r;
    };
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& it = items[i];
        if (i == 0 || compareProjectNumbers(items[i - 1].project, it.project) != 0) {
            if (i > 0)
                subtotal();
            sheet.setText(r + 1, A, u"."_s + it.project);
            sheet.setText(r + 1, B, it.name);
            ++r;
            start = r;
        }
        if (it.date > 0)
            sheet.setText(r + 1, C, platform::DateTime::fromDays(it.date).date().toString(u"dd.MM.yyyy"_s));
        sheet.setNumber(r + 1, D, it.czk);
        sheet.setNumber(r + 1, E, it.rate);
        sheet.setNumber(r + 1, F, it.eur);
        rightAligned(r);
        ++r;
    }
    // The loop closes a project only when the next one begins, so the last is closed here. Without
    // items there is no group to sum, and start would still be 0.
    if (!items.empty())
        subtotal();
    // The header and at least one row under it.
    sheet.setRowCount(std::max(r, 2) + 1);
    // Comes last, when the subtotal formulas and the amounts they add up are in place.
    sheet.recalculate();
    return sheet;
}
