#pragma once

#include <QString>
#include <QVariant>
#include <vector>

// Amounts of named lines laid out by year: the lines grouped on one or more levels (the budget
// matrix: category, source type, donor; the operating costs: source type, donor), a header and
// a subtotal row for every group, and a grand total. Each line row adds up the amounts of that
// line only, so the line rows of a group always add up to its subtotal.
namespace pivot {

// One level of a line's grouping: lines with equal keys, next to each other after sorting,
// form one group, shown under the name.
struct Group {
    QVariant key;
    QString name;
};

struct Line {
    qint64 id = 0; // the amounts' line
    std::vector<Group> groups; // outermost first; as many for every line
    QVariant sortKey; // orders the lines within their innermost group
    QString name;
};

struct Amount {
    qint64 line = 0;
    int year = 0;
    double amount = 0;
};

struct Row {
    enum Kind { Header, LineRow, Subtotal, Total };
    Kind kind = LineRow;
    int level = 0; // of a header or subtotal, 0 the outermost; the group count for a line; -1 total
    QString name; // the group's, the line's; empty for the total
    qint64 line = 0; // a line row's line
    std::vector<double> years; // one per pivot year; empty in a header
    double summary = 0; // the sum of `years`
};

struct Table {
    int firstYear = 0; // the earliest year of any amount; meaningless without years
    int yearCount = 0; // from the earliest to the latest year, gaps included; 0 without amounts
    std::vector<Row> rows;
    int year(int index) const { return firstYear + index; }
};

// Sorts the lines by their group keys and sort key (texts case-insensitively, numbers by
// value), then lays them out: for each group its header, its lines or inner groups, its
// subtotal; the total last. Amounts of a line not listed widen the years but count nowhere.
Table build(std::vector<Line> lines, const std::vector<Amount>& amounts);

// -1, 0 or 1 as the pivot orders two keys.
int compareKeys(const QVariant& a, const QVariant& b);

} // namespace pivot
