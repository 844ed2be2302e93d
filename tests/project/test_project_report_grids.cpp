/*
 * Builds the project cost grids from data sets made in memory and compares the resulting sheet
 * cell by cell: positions, captions, colours, merges, hidden columns and sums. A report object
 * writes into the sheet it was given, and its origins and source names make sense only after a
 * build. The budget report also takes a translation function and a callback that returns the
 * answer for each section, while the cost report needs neither. Building again on the same sheet
 * replaces the earlier grid, which several tests use. The cost grid is also written to a workbook
 * and read back.
 */
#include "ProjectReportAnswers.h"
#include "platform/SheetXlsx.h"
#include "project/u_ProjectBudgReport.h"
#include "project/u_ProjectCostReport.h"
#include "support/XlsxReader.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::ColumnType;
using platform::Sheet;

namespace {

// Takes the place of the translation and returns the key in angle brackets, so the expected
// captions show which key the report asked for and do not depend on a language.
QString key(const QString& k)
{
    return u"<"_s + k + u">"_s;
}

} // namespace

TEST(ProjectBudgReport, WithoutSections)
{
    Sheet sheet;
    platform::DataSet answer = answerTable(u"SUMA_NAKLADY_"_s, u"VSE"_s);
    addProject(answer, 5, u"00123"_s, u"Revitalizace parku"_s, 1000, u"SUMA_NAKLADY_"_s, u"VSE"_s);
    // The name is two blanks. The cell for it in row 6, column 2, is expected to hold a single
    // blank.
    addProject(answer, 6, u"P-7"_s, u"  "_s, 2000, u"SUMA_NAKLADY_"_s, u"VSE"_s);
    TProjectBudgReport report(sheet, key);
    // Before the first build there is no amount column yet, and -1 says so. After the build below
    // it is 10.
    EXPECT_EQ(report.floatColStart(), -1);
    report.BuildBudgReport(2025, {}, {}, answer, [&](int) -> const platform::DataSet& { return answer; });

    EXPECT_EQ(sheet.cell(3, 3).text, u"<frmProject\\Project_Budg_Rep_Ext_Fin_Source>"_s);
    // The first caption covers rows 3 and 4, the two header rows of a grid without sections, which
    // is why the data begins in row 5.
    const platform::SheetMerge* m = sheet.mergeAt(3, 1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->rows, 2);
    EXPECT_EQ(sheet.columnWidth(8), 0); // k+7 hidden
    // Total block from column 10, its titles in row 3, the group captions in row 4.
    EXPECT_EQ(sheet.cell(3, 10).text, u"<frmProject\\Project_Budg_Rep_Project_Cost>"_s);
    // The blocks lie three columns apart and their years count from the 2025 given to the build.
    // Column 25 is the year 2028, and the last block at 28 takes what comes after that same year.
    EXPECT_EQ(sheet.cell(3, 13).text, u"<frmProject\\Project_Budg_Rep_Project_Cost_UpTo_Year> 2025"_s);
    EXPECT_EQ(sheet.cell(3, 28).text, u"<frmProject\\Project_Budg_Rep_Project_Cost_After_Year> 2028"_s);
    EXPECT_EQ(sheet.cell(3, 25).text, u"<frmProject\\Project_Budg_Rep_Project_Cost_On_Year> 2028"_s);
    // The total block is grey and the block for the years before is orange. The data rows repeat
    // the colours of their header, as checked for row 5 below.
    EXPECT_EQ(sheet.style(4, 10).brush, TProjectReportGrid::kGrey);
    EXPECT_EQ(sheet.style(4, 13).brush, TProjectReportGrid::kOrange);
    // Data from row 5.
    EXPECT_EQ(sheet.cell(5, 1).text, u"00123"_s);
    EXPECT_EQ(sheet.cell(6, 2).text, u" "_s);
    EXPECT_EQ(sheet.cell(5, 3).text, u"IROP"_s);
    EXPECT_EQ(sheet.cell(5, 6).text, u"2"_s);
    EXPECT_DOUBLE_EQ(sheet.value(5, 10), 1000);
    // The test amounts grow with their place in the row, which exposes a column that is shifted.
    // Column 30 is 20 to the right of column 10, so the project with 1000 shows 1020 there.
    EXPECT_DOUBLE_EQ(sheet.value(5, 30), 1020);
    EXPECT_EQ(sheet.style(5, 10).brush, TProjectReportGrid::kGrey);
    EXPECT_EQ(sheet.style(5, 13).brush, TProjectReportGrid::kOrange);
    // Summary row 7.
    EXPECT_EQ(sheet.cell(7, 1).text, u"<frmProject\\Project_Budg_Rep_Project_Cost_Rep_Summary>2"_s);
    // Column 10 is J and the two projects fill rows 5 and 6, so the summary in row 7 adds J5 to
    // J6. The range has to follow the number of projects.
    EXPECT_EQ(sheet.cell(7, 10).text, u"=SUM(J5:J6)"_s);
    EXPECT_DOUBLE_EQ(sheet.value(7, 30), 1020 + 2020);
    EXPECT_EQ(report.floatColStart(), 10);
    EXPECT_EQ(report.floatRowStart(), 5);
    EXPECT_EQ(report.sourceInfo(), 8);

    // A donor chosen: its name in every row.
    report.BuildBudgReport(2025, {}, { 9, 1, u"Evropská unie"_s }, answer,
        [&](int) -> const platform::DataSet& { return answer; });
    EXPECT_EQ(sheet.cell(3, 3).text, u"<frmProject\\Project_Budg_Rep_Fin_Donator>"_s);
    EXPECT_EQ(sheet.cell(6, 3).text, u"Evropská unie"_s);
}

TEST(ProjectBudgReport, WithSectionsAndSourceNames)
{
    Sheet sheet;
    const QString prefix = u"SUMA_NAKLADY_"_s;
    platform::DataSet answer = answerTable(prefix, u"VSE"_s);
    addProject(answer, 5, u"A-1"_s, u"Most"_s, 100, prefix, u"VSE"_s);
    addProject(answer, 6, u"A-2"_s, u"Lávka"_s, 200, prefix, u"VSE"_s);
    platform::DataSet section2 = answerTable(prefix, u"VSE"_s);
    addProject(section2, 6, u"A-2"_s, u"Lávka"_s, 7000, prefix, u"VSE"_s);
    // This project is known to the section but not to the main answer, so it gets no row, and its
    // 9000 must stay out of the section's sum.
    addProject(section2, 9, u"X-9"_s, u"Jinde"_s, 9000, prefix, u"VSE"_s); // not in the main answer
    // The first section returns no records at all. The callback counts sections from 1, so 2
    // stands for the second title in the list.
    platform::DataSet none = answerTable(prefix, u"VSE"_s);
    TProjectBudgReport report(sheet, key);
    report.BuildBudgReport(2025, { u"Doprava"_s, u"Školství"_s }, {}, answer,
        [&](int b) -> const platform::DataSet& { return b == 2 ? section2 : none; });

    // Three header rows, data from row 6, blocks at 9-15 and 17-23, totals from 25.
    EXPECT_EQ(sheet.cell(3, 9).text, u"Doprava"_s);
    EXPECT_EQ(sheet.cell(3, 17).text, u"Školství"_s);
    // The caption spans the seven amounts in columns 17 to 23 and the column after them, so it
    // reaches up to the totals at 25.
    EXPECT_EQ(sheet.mergeAt(3, 17)->columns, 8);
    EXPECT_EQ(sheet.cell(3, 25).text, u"<frmProject\\Project_Budg_Rep_Project_Summary>"_s);
    EXPECT_EQ(sheet.cell(4, 25).text, u"<frmProject\\Project_Budg_Rep_Project_Cost>"_s);
    EXPECT_EQ(sheet.cell(6, 1).text, u"A-1"_s);
    EXPECT_DOUBLE_EQ(sheet.value(6, 9), 0); // not returned for the section
    EXPECT_DOUBLE_EQ(sheet.value(7, 17), 7000); // section 2, VSE
    EXPECT_DOUBLE_EQ(sheet.value(7, 18), 7003); // ROKY_PRED
    EXPECT_DOUBLE_EQ(sheet.value(7, 23), 7018); // ROKY_PO
    EXPECT_EQ(sheet.cell(8, 17).text, u"=SUM(Q6:Q7)"_s);
    EXPECT_DOUBLE_EQ(sheet.value(8, 17), 7000);
    // The totals come from the main answer, 100 + 200, and not from adding up the sections, which
    // would give 7000.
    EXPECT_DOUBLE_EQ(sheet.value(8, 25), 300);
    EXPECT_EQ(report.floatColStart(), 9);
    EXPECT_EQ(report.sourceInfo(), 7);

    platform::DataSet sources({ platform::column(u"SOURCE_NAME"_s, ColumnType::Text),
        platform::column(u"EXTERNAL_SRC"_s, ColumnType::Text) });
    // Sources marked A are listed in column 7 and those marked N in column 8, joined by a
    // semicolon. For project 5 that puts IROP and SFDI together and leaves the city budget alone.
    sources.appendRecord({ { u"SOURCE_NAME"_s, u"IROP"_s }, { u"EXTERNAL_SRC"_s, u"A"_s } });
    sources.appendRecord({ { u"SOURCE_NAME"_s, u"Rozpočet města"_s }, { u"EXTERNAL_SRC"_s, u"N"_s } });
    sources.appendRecord({ { u"SOURCE_NAME"_s, u"SFDI"_s }, { u"EXTERNAL_SRC"_s, u"A"_s } });
    // It has the same columns but no records. Project 6 receives it and shows a dash in both
    // source columns.
    platform::DataSet empty(sources.columns());
    report.fillSourceNames([&](qint64 id) -> const platform::DataSet& { return id == 5 ? sources : empty; });
    EXPECT_EQ(sheet.cell(6, 7).text, u"IROP; SFDI"_s);
    EXPECT_EQ(sheet.cell(6, 8).text, u"Rozpočet města"_s);
    EXPECT_EQ(sheet.cell(7, 7).text, u"-"_s);
    EXPECT_EQ(sheet.cell(7, 8).text, u"-"_s);
    EXPECT_EQ(sheet.columnWidth(7), 200);
}

TEST(ProjectBudgReport, EmptyAnswerKeepsTheHeaderAndOrigins)
{
    Sheet sheet;
    platform::DataSet answer = answerTable(u"SUMA_NAKLADY_"_s, u"VSE"_s);
    TProjectBudgReport report(sheet, key);
    report.BuildBudgReport(2025, {}, {}, answer, [&](int) -> const platform::DataSet& { return answer; });
    // With no projects there is no summary row either, unlike the cost report, which still writes
    // its summary in row 5. The first amount column is known all the same.
    EXPECT_EQ(sheet.cell(5, 1).kind, platform::SheetCell::Empty);
    EXPECT_EQ(report.floatColStart(), 10);
}

TEST(ProjectCostReport, BuildAndExport)
{
    Sheet sheet;
    const QString prefix = u"SUMA_COST_"_s;
    platform::DataSet answer = answerTable(prefix, u"ALL"_s);
    addProject(answer, 5, u"00123"_s, u"Sportovní hala"_s, 1500000, prefix, u"ALL"_s);
    addProject(answer, 6, u"P-2"_s, u"Knihovna"_s, 2500000, prefix, u"ALL"_s);
    TProjectCostReport report(sheet);
    report.BuildCostReport(2025, answer);

    EXPECT_EQ(sheet.cell(3, 8).text, u"Náklady do roku 2025"_s);
    EXPECT_EQ(sheet.cell(3, 14).text, u"Náklady v roce 2026"_s);
    EXPECT_EQ(sheet.cell(3, 23).text, u"Náklady po roce 2028"_s);
    EXPECT_EQ(sheet.cell(4, 15).text, u"externi"_s);
    EXPECT_EQ(sheet.cell(4, 18).text, u"externí"_s);
    EXPECT_EQ(sheet.style(4, 5).brush, TProjectReportGrid::kGrey);
    EXPECT_EQ(sheet.style(4, 23).brush, TProjectReportGrid::kOrange);
    EXPECT_EQ(sheet.cell(5, 3).text, u"OPŽP"_s);
    EXPECT_EQ(sheet.cell(7, 1).text, u"Celkem za sestavu"_s);
    // Y is column 25, the last amount column: the totals start at 5 and the seven blocks of three
    // columns end there.
    EXPECT_EQ(sheet.cell(7, 25).text, u"=SUM(Y5:Y6)"_s);
    EXPECT_DOUBLE_EQ(sheet.value(7, 5), 1500000 + 2500000);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"naklady.xlsx"_s);
    platform::writeSheetXlsx(sheet, path, dir.path(), report.exportOptions());
    const XlsxReader x(path);
    EXPECT_EQ(x.text(u"A5"_s), u"00123"_s);
    // The project number must stay text in the workbook. As a number, 00123 would lose its leading
    // zeros.
    EXPECT_FALSE(x.cells().value(u"A5"_s).isNumber);
    EXPECT_EQ(x.style(u"E5"_s).numberFormat, u"#,##0"_s);
    EXPECT_EQ(x.style(u"Y7"_s).numberFormat, u"#,##0"_s);
    EXPECT_EQ(x.text(u"E7"_s), u"4000000"_s);
    // The summary caption covers the four columns in front of the first amount, which is in column
    // E.
    EXPECT_TRUE(x.merges().contains(u"A7:D7"_s));

    platform::DataSet none = answerTable(prefix, u"ALL"_s);
    // The same sheet is built again without projects. The summary moves up from row 7 to row 5,
    // and its sums over no rows have to give 0 and not an error.
    report.BuildCostReport(2025, none);
    EXPECT_EQ(sheet.cell(5, 1).text, u"Celkem za sestavu"_s);
    EXPECT_FALSE(sheet.isError(5, 5));
    EXPECT_DOUBLE_EQ(sheet.value(5, 5), 0);
}
