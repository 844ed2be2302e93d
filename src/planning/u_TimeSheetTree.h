#pragma once

#include <QtGlobal>
#include <vector>

// The schedule's tree as rows in order with a level each: a row's parent is the nearest row
// before it with a smaller level, its descendants the rows after it up to the first whose level
// is not greater than its own.
namespace timesheet {

struct Interval {
    qint64 start = 0; // milliseconds of the date-time; 0 for an empty date
    qint64 stop = 0;
};

// Widens every row's interval to enclose those of all its descendants, never narrowing one; one
// pass from the last row up, so a schedule of any depth costs linear time.
void rollUp(const std::vector<int>& levels, std::vector<Interval>& rows);

// Whether each row has sub-steps: the next row is deeper.
std::vector<bool> hasChild(const std::vector<int>& levels);

// Calendar days from start to stop counting both ends, from the dates' day numbers.
int stepDuration(double startDays, double stopDays);

} // namespace timesheet
