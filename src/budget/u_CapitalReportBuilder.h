#pragma once

#include "budget/u_CapitalReportData.h"
#include "platform/Sheet.h"

#include <functional>

// The five layouts of the capital budget report.
enum class TCapitalReportKind { DlePar, DleOrj, DleParSum, DleOrjSum, BeznyDleProjekt };

// Lays a report answer out on the grid: column widths, captions, one row per line with its
// formulas, subtotals and merges and colours, then the recalculation. The answer's rows are
// read in the server's order and must end with the end row (appendCapitalReportEndRow).
class TCapitalReportBuilder {
public:
    using Texts = std::function<QString(const QString& key)>; // language texts "section\key"

    static constexpr platform::SheetColour kGrey = platform::sheetRgb(191, 191, 191);
    static constexpr platform::SheetColour kOrange = platform::sheetRgb(255, 191, 63);
    static constexpr platform::SheetColour kGreen = platform::sheetRgb(127, 191, 63);

    TCapitalReportBuilder(platform::Sheet& sheet, int year, Texts texts);

    void build(TCapitalReportKind kind, const std::vector<TCapitalReportRow>& rows);

    static TCapitalReportTable tableOf(TCapitalReportKind kind);

private:
    platform::Sheet& m_sheet;
    const int m_year;
    const Texts m_texts;
};
