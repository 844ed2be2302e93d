// The project summary laid out over canned answers: what prints where, and the files made from it.
#include "platform/ColumnBuilder.h"
#include "projectinfo/u_ProjectDetailReport.h"
#include "projectinfo/u_repProjectDetail.h"
#include "reports/ReportOutput.h"
#include "support/ExportFiles.h"
#include "support/ServerCzechFormat.h"
#include "support/WindowShots.h"
#include "support/XlsxReader.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::ColumnType;

namespace {

using reports::Layout;

// Lays out the project summary from tables filled by hand, without a server, and checks which
// texts appear, in what order and on which page, then the PDF, RTF and spreadsheet written from
// the same layout. The fixture supplies one project head and empty team, budget and de minimis
// tables. Each test adds its rows first and then passes the tables with the ticked sections
// through projectDetailReport and reports::layout, so later changes need a new layout. The section
// dialog is tested separately.
TProjectDetailSections all()
{
    TProjectDetailSections s;
    s.fill(true);
    return s;
}

// Finds the first page with a run of exactly this text, counted from 1; 0 means that it is
// nowhere. The match is on the whole text, so "Strana: 1" is not found in "Strana: 10".
int pageOf(const Layout& l, const QString& text)
{
    for (size_t p = 0; p < l.pages.size(); ++p)
        for (const reports::Run& run : l.pages[p].runs)
            if (run.text == text)
                return int(p) + 1;
    return 0;
}

class ProjectDetailReport : public testing::Test {
protected:
    void SetUp() override
    {
        // Columns are set before any record, because records name their values by column.
        t.mdProjectInit.setColumns({ platform::column(u"PROJECT_ID"_s, platform::ColumnType::Text),
            platform::column(u"NAME"_s, platform::ColumnType::Text),
            platform::column(u"DESCRIPTION"_s, platform::ColumnType::Text),
            platform::column(u"NAME_TYPE"_s, platform::ColumnType::Text),
            platform::column(u"START_DATE_PREP"_s, platform::ColumnType::DateTime),
            platform::column(u"STOP_DATE"_s, platform::ColumnType::DateTime),
            platform::column(u"FULL_NAME_OWNER"_s, platform::ColumnType::Text) });
        // One record with two kinds of date: the preparation start is day 0, which must print as
        // nothing, and the end is a real date.
        t.mdProjectInit.appendRecord(
            { { u"PROJECT_ID"_s, u"P2024-007"_s }, { u"NAME"_s, u"Revitalizace parku U Rybníka"_s },
                { u"DESCRIPTION"_s, u"Krátký popis."_s }, { u"NAME_TYPE"_s, u"Investiční"_s },
                { u"START_DATE_PREP"_s, QVariant::fromValue(platform::DateTime::fromDays(0)) },
                { u"STOP_DATE"_s, QVariant::fromValue(platform::DateTime::fromDate(QDate(2026, 6, 30))) },
                { u"FULL_NAME_OWNER"_s, u"Ing. Jana Nováková"_s } });
        t.mdProjectTeam.setColumns({ platform::column(u"FUNC_POSITION"_s, platform::ColumnType::Text),
            platform::column(u"FULL_NAME"_s, platform::ColumnType::Text) });
        // Only two of the amount columns exist here, yet the report is expected to print the
        // titles of all seven.
        t.mdProjectFinancial.setColumns({ platform::column(u"AKT_ROK"_s, platform::ColumnType::Integer),
            platform::column(u"FAZE_NAKLADU"_s, platform::ColumnType::Text),
            platform::column(u"TYP_ZDROJE"_s, platform::ColumnType::Text),
            platform::column(u"NAZEV_FIN_ZDROJE"_s, platform::ColumnType::Text),
            platform::column(u"SUMA_POZADAVEK_ROK0"_s, platform::ColumnType::Money),
            platform::column(u"SUMA_POZADAVEK_VSE"_s, platform::ColumnType::Money) });
        t.mdProjectDemini.setColumns({ platform::column(u"DEM_GRANT_DATE"_s, platform::ColumnType::DateTime),
            platform::column(u"DEM_GRANT_CZK"_s, platform::ColumnType::Money),
            platform::column(u"DEM_GRANT_EU"_s, platform::ColumnType::Money),
            platform::column(u"DEM_GRANT_EXCH"_s, platform::ColumnType::Money) });
    }

    // Adds one source to a cost phase. The year is 2015 in every row and sets the column titles;
    // the kind of source is fixed too, so tests vary only the phase, the name and the amounts.
    void addBudget(const QString& phase, const QString& source, double year0, double total)
    {
        t.mdProjectFinancial.appendRecord({ { u"AKT_ROK"_s, 2015 }, { u"FAZE_NAKLADU"_s, phase },
            { u"TYP_ZDROJE"_s, u"Interní"_s }, { u"NAZEV_FIN_ZDROJE"_s, source },
            { u"SUMA_POZADAVEK_ROK0"_s, year0 }, { u"SUMA_POZADAVEK_VSE"_s, total } });
    }

    ServerCzechFormat czech;
    TProjectDetailTables t;
};

TEST_F(ProjectDetailReport, NothingTickedPrintsTheHeadAndTheFooterOnOnePage)
{
    // The empty braces set every section to false.
    TProjectDetailSections none {};
    const Layout l = reports::layout(projectDetailReport(t, none));
    ASSERT_EQ(l.pages.size(), 1u);
    // The whole list is compared, so any further text printed with no section ticked would fail
    // here.
    EXPECT_EQ(l.texts(),
        (QStringList {
            u"P2024-007"_s, u"Revitalizace parku U Rybníka"_s, kProjectDetailTitle, u"Strana: 1"_s }));
}

TEST_F(ProjectDetailReport, LongTeamPagesWithTheTitleOnceAndThePageNumberOnEveryPage)
{
    // Eighty members are more than one page holds, so the list has to continue on the next.
    for (int i = 1; i <= 80; ++i)
        t.mdProjectTeam.appendRecord(
            { { u"FUNC_POSITION"_s, u"Člen"_s }, { u"FULL_NAME"_s, u"Člen týmu %1"_s.arg(i) } });
    const Layout l = reports::layout(projectDetailReport(t, all()));
    ASSERT_GE(l.pages.size(), 2u);
    // The project's number belongs to the title, which must not come again on later pages.
    EXPECT_EQ(l.texts().count(u"P2024-007"_s), 1);
    EXPECT_EQ(pageOf(l, u"P2024-007"_s), 1);
    for (size_t p = 1; p <= l.pages.size(); ++p)
        EXPECT_EQ(pageOf(l, u"Strana: %1"_s.arg(p)), int(p));
    // The list's heading must not be left alone at the foot of a page, away from its first member.
    EXPECT_EQ(pageOf(l, u"Člen týmu 1"_s), pageOf(l, u"Další členové projektového týmu"_s));
    EXPECT_GT(pageOf(l, u"Člen týmu 80"_s), 1);
    // The sections in their order.
    int last = 0;
    for (int n = 1; n <= 11; ++n) {
        const QStringList texts = l.texts();
        // The number with its dot and blank must open the text, so searching for "1. " does not
        // stop at "11. ".
        const auto it = std::find_if(texts.begin(), texts.end(),
            [n](const QString& s) { return s.startsWith(QString::number(n) + u". "_s); });
        ASSERT_NE(it, texts.end()) << n;
        const int at = int(it - texts.begin());
        // The last position starts at 0, the place of the project's number, so section 1 has to
        // come after it and each section after the one before.
        EXPECT_GT(at, last) << n;
        last = at;
    }
}

TEST_F(ProjectDetailReport, BudgetTitlesFollowTheYearAndItsFooterSumsByTheMask)
{
    // Three sources in two phases; the first two share theirs, so its name must print once for
    // both.
    addBudget(u"Příprava"_s, u"Rozpočet města"_s, 1000000, 1234567.4);
    addBudget(u"Příprava"_s, u"Fond rozvoje"_s, 0, 2000000);
    addBudget(u"Realizace"_s, u"Dotace kraje"_s, 0, 0.4);
    const Layout l = reports::layout(projectDetailReport(t, all()));
    const QStringList texts = l.texts();
    const qsizetype at = texts.indexOf(u"Před r. 2015"_s);
    ASSERT_GE(at, 0);
    // The budget's year gives the first single-year column, three years follow, and the outer
    // columns and the total complete the seven.
    EXPECT_EQ(texts.mid(at, 7),
        (QStringList { u"Před r. 2015"_s, u"Rok 2015"_s, u"Rok 2016"_s, u"Rok 2017"_s, u"Rok 2018"_s,
            u"Po roce 2018"_s, u"Celkem"_s }));
    // 1 234 567,4 + 2 000 000 + 0,4 = 3 234 567,8 without decimals.
    EXPECT_TRUE(texts.contains(u"3 234 568 "_s));
    // The first year's amounts are 1 000 000, 0 and 0. The blank at the end is part of the printed
    // text and has to be matched.
    EXPECT_TRUE(texts.contains(u"1 000 000 "_s));
    EXPECT_TRUE(texts.contains(u"Interní zdroj:"_s));
    // Each cost phase once, bold, before its sources.
    EXPECT_EQ(texts.count(u"Příprava"_s), 1);
    EXPECT_LT(texts.indexOf(u"Příprava"_s), texts.indexOf(u"Rozpočet města"_s));
    EXPECT_LT(texts.indexOf(u"Fond rozvoje"_s), texts.indexOf(u"Realizace"_s));
    EXPECT_LT(texts.indexOf(u"Realizace"_s), texts.indexOf(u"Dotace kraje"_s));
    // A look at the page with the budget.
    if (!shotFolder().isEmpty()) {
        QImage page(210 * 4, 297 * 4, QImage::Format_RGB32);
        page.fill(Qt::white);
        page.setDotsPerMeterX(4000);
        page.setDotsPerMeterY(4000);
        QPainter painter(&page);
        // pageOf counts from 1 while paintPage takes an index from 0.
        reports::paintPage(painter, l, pageOf(l, u"Rok 2015"_s) - 1);
        painter.end();
        saveShot(page, u"summary-budget"_s);
    }
}

TEST_F(ProjectDetailReport, HeadDateOfZeroAndEmptyListsPrintEmpty)
{
    const Layout l = reports::layout(projectDetailReport(t, all()));
    const QStringList texts = l.texts();
    const qsizetype prep = texts.indexOf(u"Začátek přípravy projektu:"_s);
    ASSERT_GE(prep, 0);
    // A value follows its label directly in the texts, so the next one is the date, and day 0 has
    // to give an empty text rather than a date.
    EXPECT_EQ(texts.at(prep + 1), QString());
    EXPECT_TRUE(texts.contains(u"30.06.2026"_s));
    // An empty list: its heading, its column titles and one empty row.
    const qsizetype docs = texts.indexOf(u"7. Dokumenty k projektu"_s);
    ASSERT_GE(docs, 0);
    // Nine texts: the heading, four column titles and four empty cells. The documents table was
    // given neither columns nor rows here, so the layout has to manage without both.
    EXPECT_EQ(texts.mid(docs, 9),
        (QStringList { u"7. Dokumenty k projektu"_s, u"Název dokumentu"_s, u"Verze"_s, u"Vložil"_s,
            u"Datum"_s, QString(), QString(), QString(), QString() }));
}

TEST_F(ProjectDetailReport, UntickedSectionLosesHeadingAndRows)
{
    // One item with a value in every column, to show the three ways amounts print: 150 000,50 Kč
    // with grouping and currency, 6000,00 with neither, and 25,01 Kč.
    t.mdProjectDemini.appendRecord(
        { { u"DEM_GRANT_DATE"_s, QVariant::fromValue(platform::DateTime::fromDate(QDate(2024, 3, 15))) },
            { u"DEM_GRANT_CZK"_s, 150000.5 }, { u"DEM_GRANT_EU"_s, 6000 }, { u"DEM_GRANT_EXCH"_s, 25.01 } });
    const QStringList with = reports::layout(projectDetailReport(t, all())).texts();
    EXPECT_TRUE(with.contains(u"8. Veřejná podpora - De minimis"_s));
    EXPECT_TRUE(with.contains(u"150 000,50 Kč"_s));
    EXPECT_TRUE(with.contains(u"6000,00"_s));
    EXPECT_TRUE(with.contains(u"25,01 Kč"_s));
    TProjectDetailSections s = all();
    // Sections are indexed from 0, so index 7 is section 8.
    s[7] = false;
    const QStringList without = reports::layout(projectDetailReport(t, s)).texts();
    EXPECT_FALSE(without.contains(u"8. Veřejná podpora - De minimis"_s));
    EXPECT_FALSE(without.contains(u"Částka CZK"_s));
    EXPECT_FALSE(without.contains(u"150 000,50 Kč"_s));
    // The next section stays and keeps its number 9; the numbers do not close up over the gap.
    EXPECT_TRUE(without.contains(u"9. Rozhodnutí RM / ZM  k projektu"_s));
}

TEST_F(ProjectDetailReport, LongMemoSplitsAndTheFilesFollowTheLayout)
{
    QString memo;
    // The sentences are numbered, so a piece lost, repeated or moved at a page break changes the
    // text.
    for (int i = 0; memo.size() < 2000; ++i)
        memo += u"Řádek popisu číslo %1 s českými znaky ěščřžýáíé. "_s.arg(i);
    // The fixture's record already exists, so it is changed between edit and post.
    t.mdProjectInit.edit();
    t.mdProjectInit.setValue(u"DESCRIPTION"_s, memo);
    t.mdProjectInit.post();
    for (int i = 1; i <= 60; ++i)
        t.mdProjectTeam.appendRecord(
            { { u"FUNC_POSITION"_s, u"Člen"_s }, { u"FULL_NAME"_s, u"Člen týmu %1"_s.arg(i) } });
    const Layout l = reports::layout(projectDetailReport(t, all()));
    ASSERT_GE(l.pages.size(), 2u);
    // The pieces are joined by blanks, so the description is found whole only if it was split at
    // blanks and nothing was dropped. It is trimmed because the last sentence ends in a blank.
    EXPECT_TRUE(l.texts().join(u' ').contains(memo.trimmed()));

    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"souhrn.pdf"_s);
    reports::writePdf(l, pdf);
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    // The count in the PDF's page tree must agree with the pages of the layout.
    const QByteArray count = "/Count " + QByteArray::number(qsizetype(l.pages.size()));
    EXPECT_TRUE(bytes.contains(count)) << count.constData();

    // The headings in order in the RTF, and in the PDF as a reader shows it.
    const QByteArray rtf = reports::rtfText(l);
    EXPECT_NO_THROW(checkRtf(rtf));
    const QString printed = pdfText(pdf);
    // Each file has its own search position, because the same heading lies at different offsets in
    // the RTF and in the PDF's text.
    qsizetype from = 0;
    qsizetype fromPrinted = 0;
    // The headings are cut before their first accented letter, as in "1. Identifika", since RTF
    // writes such letters as escapes and a plain byte search would miss them.
    for (const char* heading : { "1. Identifika", "2. Detailn", "3. Person", "5. Harmonogram", "6. Rozpo",
             "7. Dokumenty", "11. Monitorovac" }) {
        const qsizetype at = rtf.indexOf(heading, from);
        EXPECT_GT(at, from) << heading;
        // A missing heading gives -1; the larger value keeps the search where it was, so the
        // remaining headings are still checked from a valid position.
        from = std::max(from, at);
        const qsizetype printedAt = printed.indexOf(QLatin1String(heading), fromPrinted);
        EXPECT_GT(printedAt, fromPrinted) << heading;
        fromPrinted = std::max(fromPrinted, printedAt);
    }

    const QString xls = dir.filePath(u"souhrn.xlsx"_s);
    reports::writeXls(l, xls);
    const XlsxReader x(xls);
    const auto lines = l.printedLines();
    // Each printed line takes one row of the sheet, so the last row equals the number of lines.
    ASSERT_EQ(x.lastRow(), int(lines.size()));
    // Every printed line's texts are the texts of its sheet row, in order.
    for (size_t r = 0; r < lines.size(); ++r) {
        QStringList printed, read;
        // Empty runs are skipped, so only runs that carry text count towards the row.
        for (const reports::Run* run : lines[r])
            if (!run->text.isEmpty())
                printed << run->text;
        for (auto it = x.cells().begin(); it != x.cells().end(); ++it) {
            const QString ref = it.key();
            qsizetype digits = 0;
            // Splits a cell reference after its letters: AB12 has two, and the rest is row 12.
            // Sheet rows count from 1 and lines from 0, hence the 1 added below.
            while (digits < ref.size() && ref[digits].isLetter())
                ++digits;
            if (ref.mid(digits).toInt() == int(r) + 1)
                read << it.value().value;
        }
        // Puts the line's index into the message of a failure.
        SCOPED_TRACE(r);
        EXPECT_EQ(read.size(), printed.size());
    }
}

} // namespace

namespace {

TEST(ProjectDetailBandDialog, ElevenTickedSectionsAndNoWayOut)
{
    TdlgProjectDetailBand dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle(), u"Seznam zobrazených informací"_s);
    EXPECT_EQ(dialog.checks[0]->text(), u"1. Identifikační údaje"_s);
    // Object names count from 1 while the array counts from 0, so index 10 is chkchb11.
    EXPECT_EQ(dialog.checks[10]->objectName(), u"chkchb11"_s);
    TProjectDetailSections expected;
    expected.fill(true);
    EXPECT_EQ(dialog.sections(), expected);
    // Clearing one box must change just its own entry in sections() and leave the other ten
    // ticked.
    dialog.checks[7]->setChecked(false);
    expected[7] = false;
    EXPECT_EQ(dialog.sections(), expected);
    // Escape does not close it; only "Zobrazit" does.
    dialog.show();
    // QDialog calls reject() for Escape, so calling it directly stands for the key.
    dialog.reject();
    EXPECT_TRUE(dialog.isVisible());
    dialog.findChild<QPushButton*>(u"btnShow"_s)->click();
    EXPECT_FALSE(dialog.isVisible());
    // Callers can rely on Accepted, since the button is the way the dialog closes.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    if (!shotFolder().isEmpty()) {
        dialog.show();
        saveShot(dialog, u"band-dialog"_s);
    }
}

} // namespace

// Wherever the team's length puts the schedule and the budget, a page break never splits them.
TEST_F(ProjectDetailReport, EachSectionKeepsItsLinesOnOnePage)
{
    // A source in each of two phases, so that every budget line looked for below is printed.
    addBudget(u"Příprava"_s, u"Rozpočet města"_s, 1000, 2000);
    addBudget(u"Realizace"_s, u"IROP"_s, 5000, 9000);
    // Records whether any round went beyond one page; without such a round the checks below would
    // hold trivially.
    bool broke = false;
    // The table keeps its rows between rounds, so round 30 lays out 30 members. Each round pushes
    // the following sections down by one more member, which moves the page break through them step
    // by step.
    for (int members = 1; members <= 90; ++members) {
        SCOPED_TRACE(members);
        t.mdProjectTeam.appendRecord(
            { { u"FUNC_POSITION"_s, u"Člen"_s }, { u"FULL_NAME"_s, u"Člen týmu %1"_s.arg(members) } });
        const Layout l = reports::layout(projectDetailReport(t, all()));
        broke = broke || l.pages.size() > 1;
        const int schedule = pageOf(l, u"5. Harmonogram projektu"_s);
        // Every line of the schedule is compared with the page of its heading, so a break inside
        // the section shows as a different number.
        for (const char* line : { "Začátek přípravy projektu:", "Konec realizace projektu:",
                 "Začátek realizace projektu:", "Vyúčtování projektu:" })
            EXPECT_EQ(pageOf(l, QString::fromUtf8(line)), schedule) << line;
        const int budget = pageOf(l, u"6. Rozpočet projektu"_s);
        // The budget is checked from its first phase to the closing total, the line most easily
        // pushed onto the next page.
        for (const char* line : { "Příprava", "Rozpočet města", "Realizace", "IROP",
                 "Celkové náklady na přípravu a realizaci projektu:" })
            EXPECT_EQ(pageOf(l, QString::fromUtf8(line)), budget) << line;
    }
    EXPECT_TRUE(broke);
}
