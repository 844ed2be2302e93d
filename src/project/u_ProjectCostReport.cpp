/*
 * Lays out the cost sheet from top to bottom: captions in rows 3 and 4, one data row per answer
 * row from row 5, and the sums directly below. Columns 1 to 4 hold the project texts and columns 5
 * to 25 the seven triples of numbers. The titles, the caption loop and yearSums must keep the same
 * group order, or numbers end up under the wrong year.
 */
#include "project/u_ProjectCostReport.h"

using namespace Qt::StringLiterals;

TProjectCostReport::TProjectCostReport(platform::Sheet& sheet)
    : TProjectReportGrid(sheet)
{
}

void TProjectCostReport::BuildCostReport(int year, const platform::DataSet& answer)
{
    // Reset before anything is written, so a build that stops halfway leaves the grid marked as
    // not built and exportOptions formats no numbers.
    m_floatColStart = m_floatRowStart = -1;
    m_sheet.clear();
    const int n = answer.recordCount();
    m_sheet.setRowCount(n + 5);
    m_sheet.setColumnCount(32);
    m_sheet.setColumnWidth(1, 60);
    for (int c = 2; c <= 4; ++c)
        m_sheet.setColumnWidth(c, 200);
    for (int c = 5; c <= 30; ++c)
        m_sheet.setColumnWidth(c, 60);

    header(3, 1, u"Id Projektu"_s, 2, 1);
    header(3, 2, u"Název projektu"_s, 2, 1);
    header(3, 3, u"Ext. fin. zdroj"_s, 2, 1);
    header(3, 4, u"Org./Útvar nositele"_s, 2, 1);
    const QString y = QString::number(year);
    const QString titles[kGroups] = { u"Náklady za projekt "_s, u"Náklady do roku "_s + y,
        u"Náklady v roce "_s + y, u"Náklady v roce "_s + QString::number(year + 1),
        u"Náklady v roce "_s + QString::number(year + 2), u"Náklady v roce "_s + QString::number(year + 3),
        u"Náklady po roce "_s + QString::number(year + 3) };
    for (int g = 0; g < kGroups; ++g) {
        // Each group takes three columns: group 0 starts at 5, group 2 (the report year) at 11,
        // group 6 at 23, ending at 25.
        const int c = 5 + 3 * g;
        header(3, c, titles[g], 1, 3);
        m_sheet.setText(4, c, u"celkem"_s);
        m_sheet.setBrush(4, c, groupBrush(g));
        // The year Y+1 group's captions are written without accents, as the report prints them.
        m_sheet.setText(4, c + 1, c + 1 == 15 ? u"externi"_s : u"externí"_s);
        m_sheet.setText(4, c + 2, c + 2 == 16 ? u"interni"_s : u"interní"_s);
    }

    int r = 5;
    m_sheet.reserveRows(n + 7);
    const int texts[] = { answer.columnIndex(u"PROJECT_ID"_s), answer.columnIndex(u"NAME"_s),
        answer.columnIndex(u"NAZEV_ZDROJE_EXT"_s), answer.columnIndex(u"BUSSINESS_NAME_DEPT_CARRIER"_s) };
    const SumColumns sums = sumColumns(answer, u"SUMA_COST_"_s, u"ALL"_s);
    for (int i = 0; i < n; ++i, ++r) {
        for (int t = 0; t < 4; ++t)
            text(r, t + 1, answer.value(i, texts[t]).toString());
        yearSums(r, 5, answer, i, sums);
        m_sheet.setRowCount(r + 2);
    }
    // Here r is one past the last data row: with 3 projects in rows 5 to 7 it is 8.
    m_sheet.setText(r, 1, u"Celkem za sestavu"_s);
    m_sheet.merge(r, 1, 1, 4);
    m_sheet.setBold(r, 1);
    for (int c = 5; c <= 25; ++c) {
        if (n > 0) {
            columnSum(r, c, 5, r - 1);
        } else {
            // Sums over no row would reach back into the header and the summary itself.
            number(r, c, 0);
            m_sheet.setBold(r, c);
        }
    }
    m_sheet.recalculate();
    m_floatColStart = 5;
    m_floatRowStart = 5;
}
