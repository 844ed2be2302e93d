#pragma once

#include "project/u_ProjectReportGrid.h"

// The operating-cost report of the project list: one row per project version with its
// operating costs by year group, split into external and internal, and a summary row.
class TProjectCostReport : public TProjectReportGrid {
public:
    explicit TProjectCostReport(platform::Sheet& sheet);

    void BuildCostReport(int year, const platform::DataSet& answer);
};
