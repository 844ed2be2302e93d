#pragma once

#include "platform/FormatSettings.h"

#include <QString>
#include <QStringList>
#include <array>
#include <map>
#include <vector>

// The month of a team member's work report: its day items, their day sums for the calendar and
// the printable month sheet.
namespace teamsheet {

struct DayItem {
    int day = 0;
    double hours = 0;
    QString description;
};

// The hours of one day: the sum of all its items, 0 without any.
double daySum(const std::vector<DayItem>& items, int day);

// The days of the month with hours above 0, each with its sum; days the month lacks are left out.
std::map<int, double> markedDays(const std::vector<DayItem>& items, int year, int month);

inline constexpr int Columns = 3;
inline constexpr int Rows = 39;
inline constexpr int FirstDayRow = 7;
inline constexpr int TotalRow = 38;

struct Heading {
    QString projectId;
    QString projectName;
    QString memberName;
    QString position;
    int month = 0;
    int year = 0;
};

// The sheet's cells: six heading rows (label, value in the third column), the column heading,
// one row per day 1..31 and the total. Several items of a day share its row: their sum and their
// descriptions joined with "; ". Without a heading only the labels are filled. `labels` holds
// the six heading labels and then "Den", "Hodin" and "Činnost" texts.
using Cells = std::array<std::array<QString, Columns>, Rows>;
Cells sheet(const QStringList& labels, const Heading* heading, const std::vector<DayItem>& items,
    const platform::FormatSettings& format);

} // namespace teamsheet
