/*
 * Lays out the detailed report, with a project's past amounts, the year's request and the later
 * outlook in one row. Rows of the same line are summed in m_sums, and lineEnded writes them out
 * with two row formulas and resets them. It then compares the group key with the next row's to
 * decide whether a subtotal follows. m_groupStart marks the first row of the open group, and
 * m_next the row for the next line.
 */
#include "budget/u_CapitalReportLayout.h"

using namespace Qt::StringLiterals;

namespace {

constexpr TCapitalAmountColumns kColumns { 10, 11, 13, 14, 3, 30 };

// One row per project line with its whole money history and outlook; a subtotal of column
// sums closes each group (paragraph, or budget unit in the ORJ report).
class TCapitalDetailLayout : public TCapitalReportLayout {
public:
    using TCapitalReportLayout::TCapitalReportLayout;

private:
    void writeCaptions() override
    {
        widths({ { 1, 40 }, { 4, 200 }, { 5, 40 }, { 9, 60 } }, 30);
        const bool o = m_byOrj;
        // The ORJ report takes these captions from the language texts, the other one uses the
        // fixed wording.
        const auto t = [this, o](const QString& key, const QString& plain) { return o ? text(key) : plain; };
        caption(3, 1, t(u"repCapital\\Paragraph"_s, u"§"_s), 3, 1, true);
        caption(3, 2, t(u"repCapital\\ORJ"_s, u"ORJ"_s), 3, 1, true);
        caption(3, 3, t(u"repCapital\\ORG"_s, u"Org."_s), 3, 1, true);
        caption(3, 4, t(u"repCapital\\Project"_s, u"Projekt"_s), 3, 1, true);
        caption(3, 5, t(u"repCapital\\Place"_s, u"Lokalita"_s), 3, 1, true);
        caption(3, 6, t(u"repCapital\\Sponsor"_s, u"Investor"_s), 3, 1, true);
        // The year heading fills one row over columns 7 and 8, leaving the two rows below it for
        // the start and end captions.
        caption(3, 7, t(u"repCapital\\Year"_s, u"Rok"_s), 1, 2, true);
        caption(4, 7, u"zahájení"_s, 2, 1, false);
        caption(4, 8, u"ukončení"_s, 2, 1, false);
        caption(3, 9, t(u"repCapital\\SumBudget"_s, u"Celkové rozpočtové náklady"_s), 3, 1, false);
        caption(3, 10,
            (o ? text(u"repCapital\\SumBudgetRealy"_s) + u" plnění do "_s : u"Skutečné plnění do "_s)
                + year(-2),
            3, 1, false);
        caption(3, 11,
            (o ? text(u"repCapital\\SumBudgetRequired"_s) + u" plnění v roce "_s
               : u"Očekávané plnění v roce "_s)
                + year(-1),
            3, 1, false);
        caption(3, 12,
            (o ? text(u"repCapital\\Summary"_s) + u" finanční potřeba na rok "_s
               : u"Celková finanční potřeba na rok "_s)
                + year(0),
            3, 1, false, TCapitalReportBuilder::kOrange);
        requestCaptions(
            13, (o ? text(u"repCapital\\YearRequest"_s) + u' ' : u"Požadavek na rok "_s) + year(0));
    }

    bool sameLine(const Row& current, const Row& row) const override
    {
        // Place, investor, org and the start and end years are not compared, so a change in them
        // alone does not split a line.
        return row.paragraf == current.paragraf && row.orj == current.orj
            && row.projectId == current.projectId && row.projectName == current.projectName;
    }

    void accumulate(const Row& row) override { addAmounts(row, kColumns, m_sums); }

    void lineEnded(const Row& current, const Row& next) override
    {
        const int r = m_next;
        // The position in this array decides the column, so the order has to follow the captions
        // in columns 1 to 8.
        const QString* texts[] = { &current.paragraf, &current.orj, &current.org, &current.projectName,
            &current.place, &current.investor, &current.startYear, &current.endYear };
        for (int c = 1; c <= 8; ++c)
            lineText(r, c, *texts[c - 1]);
        const QString n = QString::number(r);
        // L already holds M to Q, so the sum resumes at R; starting it at M would count the
        // request twice. With J 5, K 2, M to Q together 4 and R to AD together 3, L shows 4 and
        // this cell 14.
        formula(r, 9, u"=J"_s + n + u"+K"_s + n + u"+L"_s + n + u"+SUM(R"_s + n + u":AD"_s + n + u')');
        // Columns 9 and 12 hold formulas, so the amounts are written in two ranges around column
        // 12.
        writeAmounts(r, 10, 11, m_sums, kColumns);
        formula(r, 12, u"=M"_s + n + u"+N"_s + n + u"+O"_s + n + u"+P"_s + n + u"+Q"_s + n,
            TCapitalReportBuilder::kOrange);
        writeAmounts(r, 13, 30, m_sums, kColumns);
        std::fill(m_sums.begin(), m_sums.end(), 0);
        m_sheet.setRowCount(r + 2);

        // The separate test for the end row closes the last group whatever key that row carries.
        if (unitKey(next) == unitKey(current) && !ends(next)) {
            m_next = r + 1;
            return;
        }
        label(r + 1, 4, 8, (m_byOrj ? u"Celkem za ORJ "_s : u"Celkem za § "_s) + unitKey(current));
        // The sums cover columns 12 to 30 only; 9 to 11 get none. After a line in row 10 the
        // subtotal stands in 11, row 12 stays blank and the next group starts in 13.
        columnSums(r + 1, 12, 30, m_groupStart, r);
        m_sheet.setRowCount(r + 4);
        m_next = m_groupStart = r + 3;
    }
};

} // namespace

std::unique_ptr<TCapitalReportLayout> makeDetailLayout(
    platform::Sheet& sheet, int year, TCapitalReportLayout::Texts texts, bool byOrj)
{
    return std::make_unique<TCapitalDetailLayout>(sheet, year, std::move(texts), byOrj);
}
