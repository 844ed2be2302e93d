/*
 * Adds up the hours of a work report's day items and lays the month out as a fixed grid of text.
 * The calendar's marks and the sheet's day rows take their sums from the same function, so both
 * show the same hours for a day. Nothing is kept between calls.
 */
#include "planning/u_TeamSheet.h"

#include <QDate>
#include <algorithm>

using namespace Qt::StringLiterals;

double teamsheet::daySum(const std::vector<DayItem>& items, int day)
{
    double sum = 0;
    for (const DayItem& item : items)
        if (item.day == day)
            sum += item.hours;
    return sum;
}

std::map<int, double> teamsheet::markedDays(const std::vector<DayItem>& items, int year, int month)
{
    std::map<int, double> marked;
    const QDate first(year, month, 1);
    // A month outside 1..12 makes the date invalid, and the map stays empty.
    if (!first.isValid())
        return marked;
    for (int day = 1; day <= first.daysInMonth(); ++day)
        if (const double sum = daySum(items, day); sum > 0)
            marked[day] = sum;
    return marked;
}

teamsheet::Cells teamsheet::sheet(const QStringList& labels, const Heading* heading,
    const std::vector<DayItem>& items, const platform::FormatSettings& format)
{
    Cells cells;
    for (int row = 0; row < 6 && row < labels.size(); ++row)
        cells[size_t(row)][0] = labels.at(row);
    for (int column = 0; column < Columns && 6 + column < labels.size(); ++column)
        cells[6][size_t(column)] = labels.at(6 + column);
    // Day 1 falls in row 7 and day 31 in row 37, right above the total in row 38.
    for (int day = 1; day <= 31; ++day)
        cells[size_t(FirstDayRow + day - 1)][0] = QString::number(day);
    cells[TotalRow][0] = u"Celkem"_s;
    if (!heading)
        return cells;
    const QString values[] = { heading->projectId, heading->projectName, heading->memberName,
        heading->position, QString::number(heading->month), QString::number(heading->year) };
    for (int row = 0; row < 6; ++row)
        cells[size_t(row)][2] = values[row];
    double total = 0;
    std::map<int, QStringList> texts;
    for (const DayItem& item : items) {
        // Counted before the day is looked at, so an item with a day outside 1..31 adds to the
        // total though no row shows it.
        total += item.hours;
        if (item.day >= 1 && item.day <= 31 && !item.description.isEmpty())
            texts[item.day] << item.description;
    }
    for (int day = 1; day <= 31; ++day) {
        // A day whose items sum to 0 still gets its number; a day without items stays blank.
        const bool any
            = std::any_of(items.begin(), items.end(), [day](const DayItem& i) { return i.day == day; });
        if (!any)
            continue;
        auto& row = cells[size_t(FirstDayRow + day - 1)];
        row[1] = format.numberToText(daySum(items, day), 2);
        row[2] = texts[day].join(u"; "_s);
    }
    cells[TotalRow][1] = format.numberToText(total, 2);
    return cells;
}
