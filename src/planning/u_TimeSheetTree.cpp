#include "planning/u_TimeSheetTree.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace timesheet {

void rollUp(const std::vector<int>& levels, std::vector<Interval>& rows)
{
    // The stack holds the widened subtrees of the rows already passed that have no parent yet;
    // their levels never increase from the top down, so a row takes exactly the deeper ones on top.
    struct Open {
        int level;
        Interval span;
    };
    std::vector<Open> open;
    open.reserve(64);
    for (size_t i = rows.size(); i-- > 0;) {
        Interval span = rows[i];
        while (!open.empty() && open.back().level > levels[i]) {
            span.start = std::min(span.start, open.back().span.start);
            span.stop = std::max(span.stop, open.back().span.stop);
            open.pop_back();
        }
        rows[i] = span;
        open.push_back({ levels[i], span });
    }
}

std::vector<bool> hasChild(const std::vector<int>& levels)
{
    std::vector<bool> result(levels.size(), false);
    for (size_t i = 0; i + 1 < levels.size(); ++i)
        result[i] = levels[i] < levels[i + 1];
    return result;
}

int stepDuration(double startDays, double stopDays)
{
    const double days = std::trunc(std::trunc(stopDays) - std::trunc(startDays)) + 1;
    if (!std::isfinite(days) || std::abs(days) > double(std::numeric_limits<int>::max()))
        return 0;
    return int(days);
}

} // namespace timesheet
