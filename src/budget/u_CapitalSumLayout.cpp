/*
 * Plugs the summary report into the shared row walk. The base class calls in here to compare keys,
 * to add a row's amounts into m_sums and to write a finished line; the closing row then brings the
 * totals below the last line.
 */
#include "budget/u_CapitalReportLayout.h"

using namespace Qt::StringLiterals;

namespace {

// The columns line up with requestCaptions(2): transfer 2, the year 3 to 6, the outlook 7 to 18,
// later years 3 + 4 * 4 = 19. The two zeros leave out what was requested for years before the
// report year.
constexpr TCapitalAmountColumns kSumColumns { 0, 0, 2, 3, 3, 19 };

// One row per budget unit (or paragraph) with the year's request and the outlook, closed by a
// total of column sums and the transfer added to the city budget.
class TCapitalSumLayout : public TCapitalReportLayout {
public:
    using TCapitalReportLayout::TCapitalReportLayout;

private:
    void writeCaptions() override
    {
        widths({ { 1, 200 }, { 2, 60 } }, 30);
        caption(3, 1, u"ODPA"_s, 3, 1, true);
        requestCaptions(2, u"Požadavek na rok "_s + year(0));
    }

    bool sameLine(const Row& current, const Row& row) const override
    {
        return unitKey(row) == unitKey(current);
    }

    void accumulate(const Row& row) override { addAmounts(row, kSumColumns, m_sums); }

    void lineEnded(const Row& current, const Row& next) override
    {
        const int r = m_next;
        m_sheet.setText(r, 1, (m_byOrj ? u"ORJ "_s : u"§"_s) + unitKey(current));
        writeAmounts(r, 2, 19, m_sums, kSumColumns);
        // Zeroed here because the walk adds the next row right after this call.
        std::fill(m_sums.begin(), m_sums.end(), 0);
        m_sheet.setRowCount(r + 2);
        m_next = r + 1;
        if (!ends(next))
            return;
        const int t = r + 1;
        label(t, 1, 1, m_byOrj ? u"Celkem"_s : u"Celkem "_s);
        columnSums(t, 2, 19, m_groupStart, r);
        const QString total = QString::number(t);
        // Lines on rows 6 to 8 put the sums on row 9 and =B9+C9 below them, where B is the
        // transfer and C the year's city budget column.
        m_sheet.setFormula(t + 1, 2, u"=B"_s + total + u"+C"_s + total);
        m_sheet.setAlign(t + 1, 2, platform::SheetStyle::Right);
        m_sheet.merge(t + 1, 2, 1, 2);
        m_sheet.setRowCount(r + 5);
        m_next = m_groupStart = r + 4;
    }
};

} // namespace

std::unique_ptr<TCapitalReportLayout> makeSumLayout(
    platform::Sheet& sheet, int year, TCapitalReportLayout::Texts texts, bool byOrj)
{
    return std::make_unique<TCapitalSumLayout>(sheet, year, std::move(texts), byOrj);
}
