/*
 * Holds the cell writing and column lookup that the report grids have in common. A report resolves
 * the answer's columns once with sumColumns, passes the result to yearSums for each row and closes
 * with columnSum. Both sides index the 21 sums as 3 * group + part, so that order must not change
 * on one side alone. The two start positions, set by the report, decide where exportOptions
 * applies the number format.
 */
#include "project/u_ProjectReportGrid.h"

using namespace Qt::StringLiterals;
using platform::SheetStyle;

TProjectReportGrid::TProjectReportGrid(platform::Sheet& sheet)
    : m_sheet(sheet)
{
}

platform::SheetXlsxOptions TProjectReportGrid::exportOptions() const
{
    platform::SheetXlsxOptions options;
    // The positions are captured by value, so the options do not depend on this grid once
    // returned.
    const int column = m_floatColStart;
    const int row = m_floatRowStart;
    options.asText = [](int, int c) { return c == 1; };
    options.numberFormat = [column, row](int r, int c) {
        return column >= 0 && c >= column && r >= row ? u"#,##0"_s : QString();
    };
    return options;
}

QString TProjectReportGrid::sumName(const QString& prefix, const QString& whole, int group)
{
    // Group 0 has no name here because each report brings its own word for the whole.
    static const QString groups[kGroups]
        = { QString(), u"ROKY_PRED"_s, u"ROK0"_s, u"ROK1"_s, u"ROK2"_s, u"ROK3"_s, u"ROKY_PO"_s };
    return prefix + (group == 0 ? whole : groups[group]);
}

void TProjectReportGrid::header(int row, int column, const QString& text, int rows, int columns)
{
    m_sheet.setText(row, column, text);
    if (rows > 1 || columns > 1)
        m_sheet.merge(row, column, rows, columns);
    m_sheet.setAlign(row, column, SheetStyle::Center);
    m_sheet.setBold(row, column);
}

void TProjectReportGrid::text(int row, int column, const QString& value)
{
    const QString trimmed = value.trimmed();
    m_sheet.setText(row, column, trimmed.isEmpty() ? u" "_s : trimmed);
}

void TProjectReportGrid::number(int row, int column, double value, platform::SheetColour brush)
{
    m_sheet.setNumber(row, column, value);
    m_sheet.setAlign(row, column, SheetStyle::Right);
    if (brush)
        m_sheet.setBrush(row, column, brush);
}

TProjectReportGrid::SumColumns TProjectReportGrid::sumColumns(
    const platform::DataSet& answer, const QString& prefix, const QString& whole)
{
    static const QString parts[3] = { QString(), u"_EXT"_s, u"_INT"_s };
    SumColumns columns {};
    // With the prefix SUMA_COST_, group 2 and part 1 give index 7 and the column
    // SUMA_COST_ROK0_EXT.
    for (int g = 0; g < kGroups; ++g)
        for (int p = 0; p < 3; ++p)
            columns[size_t(3 * g + p)] = answer.columnIndex(sumName(prefix, whole, g) + parts[p]);
    return columns;
}

void TProjectReportGrid::yearSums(
    int row, int first, const platform::DataSet& answer, int answerRow, const SumColumns& columns)
{
    for (int g = 0; g < kGroups; ++g) {
        for (int p = 0; p < 3; ++p) {
            const double v = answer.value(answerRow, columns[size_t(3 * g + p)]).toDouble();
            // Only the total of a triple is coloured; 0 means that no brush is set.
            number(row, first + 3 * g + p, v, p == 0 ? groupBrush(g) : 0);
        }
    }
}

void TProjectReportGrid::columnSum(int row, int column, int firstRow, int lastRow)
{
    // The range must end above the row written, otherwise the sum would include itself.
    m_sheet.setFormula(
        row, column, u"=SUM("_s + platform::Sheet::rangeName(firstRow, column, lastRow, column) + u')');
    m_sheet.setAlign(row, column, SheetStyle::Right);
    m_sheet.setBold(row, column);
}
