#pragma once

#include "budget/u_CapitalReportBuilder.h"

#include <memory>

// Where a layout puts the amounts of a row, by the item's year p against the report year Y;
// 0 means the amount is not shown.
struct TCapitalAmountColumns {
    int before = 0; // requested, p < Y-1
    int lastYear = 0; // requested, p = Y-1
    int transfer = 0; // transferred, p = Y-1
    int yearFirst = 0; // requested, p = Y ... Y+outlookYears: four source categories a year
    int outlookYears = 0;
    int after = 0; // requested, p > Y+outlookYears
};

// The control-break walk shared by the layouts and the grid helpers they have in common. A layout says
// when a row continues its line, what a row adds, and what it writes when a line ends.
class TCapitalReportLayout {
public:
    using Row = TCapitalReportRow;
    using Texts = TCapitalReportBuilder::Texts;

    // `byOrj`: the layout keys its groups by budget unit rather than by paragraph.
    TCapitalReportLayout(platform::Sheet& sheet, int year, Texts texts, bool byOrj = false);
    virtual ~TCapitalReportLayout() = default;

    void build(const std::vector<Row>& rows);

protected:
    virtual int columnCount() const { return 32; }
    virtual void writeCaptions() = 0;
    virtual bool sameLine(const Row& current, const Row& row) const = 0;
    virtual void accumulate(const Row& row) = 0;
    // Writes the current line and closes whatever groups `next` leaves.
    virtual void lineEnded(const Row& current, const Row& next) = 0;

    static bool ends(const Row& row) { return row.budgetYear == 0; }
    const QString& unitKey(const Row& row) const { return m_byOrj ? row.orj : row.paragraf; }

    void caption(int row, int column, const QString& text, int rows, int columns, bool centredBold,
        platform::SheetColour brush = 0);
    void lineText(int row, int column, const QString& value); // trimmed, " " when empty
    void amount(int row, int column, qint64 value, platform::SheetColour brush = 0);
    void formula(int row, int column, const QString& text, platform::SheetColour brush = 0);
    void label(int row, int column, int columns, const QString& text, platform::SheetColour brush = 0);
    // "=SUM(X first:X last)" in each column, grey.
    void columnSums(int row, int firstColumn, int lastColumn, int firstRow, int lastRow);
    // Adds the row's amounts into accumulators indexed by grid column.
    void addAmounts(const Row& row, const TCapitalAmountColumns& map, std::vector<qint64>& sums) const;
    // Writes accumulators [first, last] as right-aligned numbers, the city-budget columns of the
    // outlook years green.
    void writeAmounts(
        int row, int first, int last, const std::vector<qint64>& sums, const TCapitalAmountColumns& map);
    // The request and outlook captions from column `first`: the year's transfer and four sources
    // under `requestCaption`, three outlook years of four sources, and the years after.
    void requestCaptions(int first, const QString& requestCaption);
    void sourceCaptions(int row, int first); // the year's four source categories
    void widths(std::initializer_list<std::pair<int, int>> firstAndWidth, int last);

    QString year(int offset) const { return QString::number(m_year + offset); }
    QString text(const QString& key) const { return m_texts ? m_texts(key) : QString(); }

    platform::Sheet& m_sheet;
    const int m_year;
    const Texts m_texts;
    const bool m_byOrj;
    int m_next = 6; // the grid row of the next line
    int m_groupStart = 6; // the first line since the last subtotal
    std::vector<qint64> m_sums = std::vector<qint64>(32, 0); // the open line's amounts by grid column
};

std::unique_ptr<TCapitalReportLayout> makeDetailLayout(
    platform::Sheet& sheet, int year, TCapitalReportLayout::Texts texts, bool byOrj);
std::unique_ptr<TCapitalReportLayout> makeSumLayout(
    platform::Sheet& sheet, int year, TCapitalReportLayout::Texts texts, bool byOrj);
std::unique_ptr<TCapitalReportLayout> makeBeznyLayout(
    platform::Sheet& sheet, int year, TCapitalReportLayout::Texts texts);
