/*
 * Builds the flat row list of a pivot: it finds the year range, sorts the lines, gathers each
 * line's amounts by year and then walks the lines once. During the walk it compares neighbours to
 * open and close groups, and running sums per level feed the subtotals. The same key comparison
 * serves the sort and the group test, so lines with equal keys end up side by side.
 */
#include "budget/u_YearPivot.h"

#include <algorithm>
#include <unordered_map>

namespace pivot {

// Two texts are compared as texts, so "10" comes before "9"; a text against a number is compared
// by value when it converts, so there "10" comes after 9. A null key sorts before a key with a
// value.
int compareKeys(const QVariant& a, const QVariant& b)
{
    const bool aText = a.typeId() == QMetaType::QString;
    const bool bText = b.typeId() == QMetaType::QString;
    if (aText && bText) {
        const int c = QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : a.isNull() ? -1 : 1;
    bool aNumber = false;
    bool bNumber = false;
    const double x = a.toDouble(&aNumber);
    const double y = b.toDouble(&bNumber);
    if (aNumber && bNumber)
        return x < y ? -1 : x > y ? 1 : 0;
    const int c = QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

namespace {

// Outer keys count too: the same donor under two source types makes two groups.
bool sameGroup(const Line& a, const Line& b, size_t level)
{
    for (size_t l = 0; l <= level; ++l)
        if (compareKeys(a.groups[l].key, b.groups[l].key) != 0)
            return false;
    return true;
}

} // namespace

Table build(std::vector<Line> lines, const std::vector<Amount>& amounts)
{
    Table table;
    if (!amounts.empty()) {
        const auto [low, high] = std::minmax_element(
            amounts.begin(), amounts.end(), [](const Amount& a, const Amount& b) { return a.year < b.year; });
        table.firstYear = low->year;
        // Amounts in 2021 and 2024 give 2024 - 2021 + 1 = 4 years.
        table.yearCount = high->year - low->year + 1;
    }
    const size_t years = size_t(table.yearCount);
    const size_t levels = lines.empty() ? 0 : lines.front().groups.size();
    for (Line& line : lines)
        line.groups.resize(levels);

    std::stable_sort(lines.begin(), lines.end(), [levels](const Line& a, const Line& b) {
        for (size_t l = 0; l < levels; ++l)
            if (const int c = compareKeys(a.groups[l].key, b.groups[l].key))
                return c < 0;
        return compareKeys(a.sortKey, b.sortKey) < 0;
    });

    // Each line's own amounts by year.
    std::unordered_map<qint64, std::vector<double>> byLine;
    // A line without amounts still gets its zeros, so the at() in the walk below finds an entry
    // for every line.
    for (const Line& line : lines)
        byLine.emplace(line.id, std::vector<double>(years, 0.0));
    // The index is in range because firstYear is the smallest year of these same amounts.
    for (const Amount& a : amounts)
        if (auto found = byLine.find(a.line); found != byLine.end())
            found->second[size_t(a.year - table.firstYear)] += a.amount;

    const auto summed = [](Row row) {
        row.summary = 0;
        for (double v : row.years)
            row.summary += v;
        return row;
    };
    std::vector<std::vector<double>> open(levels, std::vector<double>(years, 0.0));
    std::vector<double> total(years, 0.0);
    table.rows.reserve(lines.size() * (levels + 1) * 2 + 1);
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        // The outermost level that starts a new group here; all inner ones start too.
        size_t first = levels;
        for (size_t l = 0; l < levels; ++l)
            if (i == 0 || !sameGroup(lines[i - 1], line, l)) {
                first = l;
                break;
            }
        for (size_t l = first; l < levels; ++l)
            table.rows.push_back(Row { Row::Header, int(l), line.groups[l].name, 0, {}, 0 });
        const std::vector<double>& own = byLine.at(line.id);
        table.rows.push_back(summed(Row { Row::LineRow, int(levels), line.name, line.id, own, 0 }));
        for (size_t y = 0; y < years; ++y) {
            for (size_t l = 0; l < levels; ++l)
                open[l][y] += own[y];
            total[y] += own[y];
        }
        // The groups that end with this line, innermost first.
        for (size_t l = levels; l-- > 0;) {
            // Once a level goes on, the levels outside it go on as well, so the loop can stop.
            if (i + 1 < lines.size() && sameGroup(line, lines[i + 1], l))
                break;
            table.rows.push_back(summed(Row { Row::Subtotal, int(l), line.groups[l].name, 0, open[l], 0 }));
            // Cleared for the next group on this level; `total` runs on through all lines.
            std::fill(open[l].begin(), open[l].end(), 0.0);
        }
    }
    table.rows.push_back(summed(Row { Row::Total, -1, QString(), 0, total, 0 }));
    return table;
}

} // namespace pivot
