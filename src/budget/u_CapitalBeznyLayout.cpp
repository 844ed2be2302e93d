/*
 * Lays out the report of one year's current expenditure, one line per project with its four source
 * amounts and their total. Rows are added into m_sums and m_unit while they belong to the same
 * line; lineEnded then writes the line, clears m_sums and closes the project and the budget unit
 * when the next row differs or is the end row. m_next is the row to write next and m_groupStart
 * the first row of the open project's column sums, so both have to move together after a subtotal.
 */
#include "budget/u_CapitalReportLayout.h"

using namespace Qt::StringLiterals;

namespace {

constexpr TCapitalAmountColumns kBeznyColumns { 0, 0, 0, 7, 0, 0 };

// The year's current expenditure per project line, with a subtotal of column sums after each
// project and one of accumulated values after each budget unit.
class TCapitalBeznyLayout : public TCapitalReportLayout {
public:
    using TCapitalReportLayout::TCapitalReportLayout;

private:
    int columnCount() const override { return 12; }

    void writeCaptions() override
    {
        widths({ { 1, 40 }, { 4, 200 }, { 5, 40 }, { 6, 70 } }, 10);
        caption(3, 1, text(u"repCapital\\Paragraph"_s), 3, 1, true);
        caption(3, 2, text(u"repCapital\\ORJ"_s), 3, 1, true);
        caption(3, 3, text(u"repCapital\\ORG"_s), 3, 1, true);
        caption(3, 4, text(u"repCapital\\Project"_s), 3, 1, true);
        caption(3, 5, text(u"repCapital\\Sponsor"_s), 3, 1, true);
        caption(3, 6, u"Požadavek na rok "_s + year(0), 1, 5, true, TCapitalReportBuilder::kOrange);
        caption(4, 6, u"Celkový ožadavek na rok "_s + year(0), 2, 1, false, TCapitalReportBuilder::kOrange);
        sourceCaptions(4, 7);
    }

    bool sameLine(const Row& current, const Row& row) const override
    {
        // A differing org or investor alone does not start a new line; lineEnded prints the ones
        // of the row it gets as current.
        return row.projectId == current.projectId && row.projectName == current.projectName
            && row.orj == current.orj && row.paragraf == current.paragraf;
    }

    void accumulate(const Row& row) override
    {
        addAmounts(row, kBeznyColumns, m_sums);
        addAmounts(row, kBeznyColumns, m_unit);
    }

    static QString sumOfSources(int row)
    {
        // Columns G to J are 7 to 10, the source amounts: row 12 gives "=G12+H12+I12+J12".
        const QString n = QString::number(row);
        return u"=G"_s + n + u"+H"_s + n + u"+I"_s + n + u"+J"_s + n;
    }

    void lineEnded(const Row& current, const Row& next) override
    {
        const int r = m_next;
        lineText(r, 1, current.paragraf);
        lineText(r, 2, current.orj);
        lineText(r, 3, current.org);
        lineText(r, 4, current.projectName);
        lineText(r, 5, current.investor);
        formula(r, 6, sumOfSources(r), TCapitalReportBuilder::kOrange);
        writeAmounts(r, 7, 10, m_sums, kBeznyColumns);
        std::fill(m_sums.begin(), m_sums.end(), 0);
        m_sheet.setRowCount(r + 2);
        m_next = r + 1;

        // The project has to be closed before the unit, since the unit's subtotal goes below it.
        // If both end after a line in row 10, the project subtotal stands in 11, the unit subtotal
        // in 13 and the next line in 15, with 12 and 14 left blank.
        if (next.projectId != current.projectId || ends(next)) {
            label(r + 1, 1, 5, u"Celkem za Projekt "_s + current.projectName);
            columnSums(r + 1, 6, 10, m_groupStart, r);
            m_sheet.setRowCount(r + 4);
            m_next = m_groupStart = r + 3;
        }
        if (next.orj != current.orj || ends(next)) {
            const int q = m_next;
            label(q, 1, 5, u"Celkem za ORJ "_s + current.orj, TCapitalReportBuilder::kOrange);
            m_sheet.setFormula(q, 6, sumOfSources(q));
            m_sheet.setAlign(q, 6, platform::SheetStyle::Right);
            // The unit is written from accumulated values because its rows may include project
            // subtotals, which a column sum would count twice.
            writeAmounts(q, 7, 10, m_unit, kBeznyColumns);
            std::fill(m_unit.begin(), m_unit.end(), 0);
            m_sheet.setRowCount(q + 3);
            m_next = m_groupStart = q + 2;
        }
    }

    std::vector<qint64> m_unit = std::vector<qint64>(32, 0); // the open budget unit's amounts
};

} // namespace

std::unique_ptr<TCapitalReportLayout> makeBeznyLayout(
    platform::Sheet& sheet, int year, TCapitalReportLayout::Texts texts)
{
    return std::make_unique<TCapitalBeznyLayout>(sheet, year, std::move(texts));
}
