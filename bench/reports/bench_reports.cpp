// The printed summary and the de minimis sheet against their time targets: the summary of a
// version with 1,000 team members, 1,000 documents and 500 budget lines laid out in 300 ms and
// written to PDF in 2 s; the de minimis sheet of 10,000 items over 500 projects built in 300 ms.
// Each is timed beside a tenth of its work, which shows that it grows linearly.
#include "Interleaved.h"
#include "platform/ColumnBuilder.h"
#include "platform/DateTime.h"
#include "projectinfo/u_DeminiSheet.h"
#include "projectinfo/u_ProjectDetailReport.h"
#include "reports/ReportOutput.h"

#include <QDate>
#include <QGuiApplication>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using platform::column;
using platform::ColumnType;

namespace {

// Three counts set how many team, document and budget rows are made, while the project itself is
// one fixed row in either size. A call with a tenth of each count therefore gives slightly more
// than a tenth of the text. Each table gets its columns first, and its records then name those
// columns by key.
std::unique_ptr<TProjectDetailTables> summaryTables(int team, int docs, int budget)
{
    auto t = std::make_unique<TProjectDetailTables>();
    t->mdProjectInit.setColumns(
        { column(u"PROJECT_ID"_s, ColumnType::Text), column(u"NAME"_s, ColumnType::Text),
            column(u"DESCRIPTION"_s, ColumnType::Text), column(u"GOAL"_s, ColumnType::Text) });
    // The long texts make wrapping part of the layout work: the description is 42 characters
    // repeated 40 times, so 1,680, and the goal is 14 repeated 30 times, so 420.
    t->mdProjectInit.appendRecord(
        { { u"PROJECT_ID"_s, u"P2026-001"_s }, { u"NAME"_s, u"Revitalizace Masarykova náměstí"_s },
            { u"DESCRIPTION"_s, QString(u"Popis projektu s českými znaky ěščřžýáíé. "_s).repeated(40) },
            { u"GOAL"_s, QString(u"Cíl projektu. "_s).repeated(30) } });
    t->mdProjectTeam.setColumns(
        { column(u"FUNC_POSITION"_s, ColumnType::Text), column(u"FULL_NAME"_s, ColumnType::Text),
            column(u"EMAIL"_s, ColumnType::Text), column(u"BUSSINESS_NAME_DEPT"_s, ColumnType::Text),
            column(u"BUSSINESS_NAME_ORG"_s, ColumnType::Text) });
    for (int i = 0; i < team; ++i)
        t->mdProjectTeam.appendRecord({ { u"FUNC_POSITION"_s, u"Člen týmu"_s },
            { u"FULL_NAME"_s, u"Ing. Jan Novák %1"_s.arg(i) },
            { u"EMAIL"_s, u"jan.novak%1@kormidov.cz"_s.arg(i) },
            { u"BUSSINESS_NAME_DEPT"_s, u"Odbor investic"_s }, { u"BUSSINESS_NAME_ORG"_s, u"Magistrát"_s } });
    t->mdProjectDocs.setColumns({ column(u"DISPLAY_NAME"_s, ColumnType::Text),
        column(u"REVISION"_s, ColumnType::Integer), column(u"CREATED_BY_NAME"_s, ColumnType::Text),
        column(u"CREATION_DATE"_s, ColumnType::DateTime) });
    // Revisions cycle through 1 to 4 and each document is dated a day after the one before, so row
    // 999 falls on 27 September 2027.
    for (int i = 0; i < docs; ++i)
        t->mdProjectDocs.appendRecord({ { u"DISPLAY_NAME"_s, u"Projektová dokumentace část %1.pdf"_s.arg(i) },
            { u"REVISION"_s, 1 + i % 4 }, { u"CREATED_BY_NAME"_s, u"Petr Jelínek"_s },
            { u"CREATION_DATE"_s,
                QVariant::fromValue(platform::DateTime::fromDate(QDate(2025, 1, 1).addDays(i))) } });
    t->mdProjectFinancial.setColumns(
        { column(u"AKT_ROK"_s, ColumnType::Integer), column(u"FAZE_NAKLADU"_s, ColumnType::Text),
            column(u"TYP_ZDROJE"_s, ColumnType::Text), column(u"NAZEV_FIN_ZDROJE"_s, ColumnType::Text),
            column(u"STAV_ZADOSTI"_s, ColumnType::Text), column(u"SUMA_POZADAVEK_ROK0"_s, ColumnType::Money),
            column(u"SUMA_POZADAVEK_VSE"_s, ColumnType::Money) });
    // Integer division puts 50 lines in each phase: 500 lines make phases 0 to 9, and 50 lines
    // make phase 0 alone. The number of phases thus shrinks by the same factor as the lines.
    // Amounts rise with the index, from zero on the first line.
    for (int i = 0; i < budget; ++i)
        t->mdProjectFinancial.appendRecord({ { u"AKT_ROK"_s, 2026 },
            { u"FAZE_NAKLADU"_s, u"Fáze %1"_s.arg(i / 50) }, { u"TYP_ZDROJE"_s, u"Interní"_s },
            { u"NAZEV_FIN_ZDROJE"_s, u"Rozpočet města %1"_s.arg(i) }, { u"STAV_ZADOSTI"_s, u"Požadavek"_s },
            { u"SUMA_POZADAVEK_ROK0"_s, 1000.0 * i }, { u"SUMA_POZADAVEK_VSE"_s, 2500.0 * i } });
    return t;
}

// Switches every section on, so that the benchmarks measure the fullest report the options allow.
TProjectDetailSections all()
{
    TProjectDetailSections s;
    s.fill(true);
    return s;
}

// Times the building of the report together with its layout, since both calls stand inside the
// timed lambdas. The tables are made beforehand and stay out of the figure.
void BM_SummaryLayout(benchmark::State& state)
{
    const auto big = summaryTables(1000, 1000, 500);
    const auto tenth = summaryTables(100, 100, 50);
    // With linear growth the first median comes out near ten times the second; a quadratic step
    // would push it towards a hundred. Consuming the page count keeps the compiler from dropping
    // the work.
    bench::interleave(
        state, { bench::Target::Figure, 0 },
        [&] { benchmark::DoNotOptimize(reports::layout(projectDetailReport(*big, all())).pages.size()); },
        [&] { benchmark::DoNotOptimize(reports::layout(projectDetailReport(*tenth, all())).pages.size()); });
    // An absolute goal on the path's median, beside the reference's median for the growth.
    bench::goal(state, 300);
}
// A fixed iteration count replaces the library's own search for one, so the number of samples is
// known in advance.
BENCHMARK(BM_SummaryLayout)->Iterations(bench::samples(6))->Unit(benchmark::kMillisecond);

void BM_SummaryPdf(benchmark::State& state)
{
    const auto big = summaryTables(1000, 1000, 500);
    const auto tenth = summaryTables(100, 100, 50);
    // Both layouts are finished before timing starts, which leaves only the writing of the PDF in
    // the measured part.
    const reports::Layout large = reports::layout(projectDetailReport(*big, all()));
    const reports::Layout small = reports::layout(projectDetailReport(*tenth, all()));
    // The directory and its files are removed when this object goes, so it has to outlive every
    // timed write. Each iteration writes to the same two names.
    QTemporaryDir dir;
    // Wall time is used because waiting for the disk would not show up as processor time.
    bench::interleave(
        state, { bench::Target::Figure, 0 }, [&] { reports::writePdf(large, dir.filePath(u"large.pdf"_s)); },
        [&] { reports::writePdf(small, dir.filePath(u"small.pdf"_s)); }, 1, bench::Clock::Wall);
    // Reported beside the time, so that a slower run can be told from a longer document.
    state.counters["pages"] = double(large.pages.size());
    bench::goal(state, 2000);
}
BENCHMARK(BM_SummaryPdf)->Iterations(bench::samples(4))->Unit(benchmark::kMillisecond);

// Rows here are positional: the values pushed below must keep the order and number of these
// columns.
platform::ResultTable deminiItems(int items, int projects)
{
    platform::ResultTable t;
    t.columns = { { u"ID"_s, platform::FieldType::Double },
        { u"PROJECT_ID"_s, platform::FieldType::WideString }, { u"NAME"_s, platform::FieldType::WideString },
        { u"DEM_GRANT_DATE"_s, platform::FieldType::DateTime },
        { u"DEM_GRANT_CZK"_s, platform::FieldType::Double },
        { u"DEM_GRANT_EU"_s, platform::FieldType::Double },
        { u"DEM_GRANT_EXCH"_s, platform::FieldType::Double } };
    std::vector<std::vector<QVariant>> rows;
    rows.reserve(size_t(items));
    for (int i = 0; i < items; ++i) {
        // 7919 shares no factor with 500 or 50, so the index visits every project before
        // repeating: for 500 projects it goes 0, 419, 338. Both sizes used here give 20 items per
        // project. The product stays within int up to about 271,000 items.
        const int p = (i * 7919) % projects; // the server's order is not the sheet's
        // Odd projects get a small letter and even ones a capital, padded to four digits: 419
        // gives p0419 and 338 gives P0338. Dates jump by 13 days within a span of 2,000, so they
        // do not arrive sorted either.
        rows.push_back({ double(i + 1), (p % 2 ? u"p%1"_s : u"P%1"_s).arg(p, 4, 10, QLatin1Char('0')),
            u"Projekt číslo %1"_s.arg(p),
            QVariant::fromValue(platform::DateTime::fromDate(QDate(2020, 1, 1).addDays((i * 13) % 2000))),
            100000.0 + i, 4000.0 + i / 25.0, 25.0 });
    }
    t.rows = std::move(rows);
    return t;
}

void BM_DeminiSheet(benchmark::State& state)
{
    const platform::ResultTable large = deminiItems(10000, 500);
    const platform::ResultTable small = deminiItems(1000, 50);
    bench::interleave(
        state, { bench::Target::Figure, 0 }, [&] { benchmark::DoNotOptimize(deminiSheet(large).rowCount()); },
        [&] { benchmark::DoNotOptimize(deminiSheet(small).rowCount()); });
    bench::goal(state, 300);
}
BENCHMARK(BM_DeminiSheet)->Iterations(bench::samples(10))->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Text is measured with the platform's fonts; no screen is needed.
    bench::offscreenByDefault();
    // The application must exist before any text is measured, and the platform choice above must
    // come before it, as Qt reads it during construction. Qt also takes its own options out of
    // argc and argv before the benchmark runner sees the rest.
    QGuiApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
