#pragma once

#include "platform/Sheet.h"

#include <QString>

class TdmProjectCost;

// The operating costs by year: a row per cost source under its source type and donor, donor
// and type subtotals, and the project total; one column per year from the earliest item's to
// the latest's, then the summary.
struct TProjectCostPivotTexts {
    QString summary; // frmProjectCost\Summary
    QString summaryProject; // frmProjectCost\Summary_Project
};

void fillProjectCostPivot(platform::Sheet& sheet, TdmProjectCost& costs, const TProjectCostPivotTexts& texts);
