#pragma once

#include "platform/DataSet.h"
#include "platform/Sheet.h"
#include "platform/SheetXlsx.h"

#include <array>
#include <functional>

// What the financing and operating-cost report grids of the project list share: the seven
// year groups of (total, external, internal) sums, their colours and the summary sums.
class TProjectReportGrid {
public:
    using Texts = std::function<QString(const QString& key)>;

    static constexpr platform::SheetColour kGrey = platform::sheetRgb(191, 191, 191);
    static constexpr platform::SheetColour kOrange = platform::sheetRgb(255, 191, 63);
    static constexpr int kGroups = 7;

    // The first numeric column and first data row, -1 while no report was built.
    int floatColStart() const { return m_floatColStart; }
    int floatRowStart() const { return m_floatRowStart; }

    // The export's choices: the project ids as text, "#,##0" in the numeric area.
    platform::SheetXlsxOptions exportOptions() const;

protected:
    explicit TProjectReportGrid(platform::Sheet& sheet);

    // The name of a year group's sum: prefix + ALL/VSE, ROKY_PRED, ROK0..ROK3, ROKY_PO.
    static QString sumName(const QString& prefix, const QString& whole, int group);
    // The group's total column (first of each triple) is grey for the whole project, orange else.
    static platform::SheetColour groupBrush(int group) { return group == 0 ? kGrey : kOrange; }

    void header(int row, int column, const QString& text, int rows, int columns);
    void text(int row, int column, const QString& value); // trimmed, " " when empty
    void number(int row, int column, double value, platform::SheetColour brush = 0);
    // The answer's columns of the 21 sums (total, external, internal), group by group; -1 where
    // the answer lacks one. Found once a report, not once a cell.
    using SumColumns = std::array<int, 3 * kGroups>;
    static SumColumns sumColumns(
        const platform::DataSet& answer, const QString& prefix, const QString& whole);
    // The 21 sums of one answer row from `first` on, group by group.
    void yearSums(
        int row, int first, const platform::DataSet& answer, int answerRow, const SumColumns& columns);
    // "=SUM(column first:column last)" right-aligned and bold.
    void columnSum(int row, int column, int firstRow, int lastRow);

    platform::Sheet& m_sheet;
    int m_floatColStart = -1;
    int m_floatRowStart = -1;
};
