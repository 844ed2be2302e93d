// The detailed capital budget report: building and evaluating it must grow linearly with the
// lines, and writing it to a workbook must stay close to writing the same cells with bare
// libxlsxwriter.
#include "Interleaved.h"
#include "budget/u_CapitalReportBuilder.h"
#include "platform/SheetXlsx.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <xlsxwriter.h>

using namespace Qt::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kYear = 2025;

// `lines` project lines of three rows each, 20 lines to a paragraph, with the end row.
const std::vector<TCapitalReportRow>& answer(int lines)
{
    static std::map<int, std::vector<TCapitalReportRow>> cache;
    auto& rows = cache[lines];
    if (!rows.empty())
        return rows;
    for (int l = 0; l < lines; ++l) {
        TCapitalReportRow row;
        row.budgetYear = kYear;
        row.paragraf = QString::number(2000 + l / 20);
        row.orj = u"0500"_s;
        row.org = u"OI"_s;
        row.projectId = l;
        row.projectName = u"Rekonstrukce komunikace č. "_s + QString::number(l);
        row.place = u"Stř"_s;
        row.investor = u"MML"_s;
        row.startYear = u"2023"_s;
        row.endYear = u"2028"_s;
        for (int k = 0; k < 3; ++k) {
            row.itemYear = kYear - 1 + 2 * k;
            row.category = 1 + (l + k) % 4;
            row.requested = 1000 + l * 7 + k;
            row.transferred = k == 0 ? 50 : 0;
            rows.push_back(row);
        }
    }
    rows.push_back(TCapitalReportRow {});
    return rows;
}

void buildReport(platform::Sheet& sheet, int lines)
{
    sheet.clear();
    TCapitalReportBuilder(sheet, kYear, {}).build(TCapitalReportKind::DlePar, answer(lines));
}

void BM_DetailReport(benchmark::State& state)
{
    platform::Sheet sheet(1000, 32);
    for (auto _ : state) {
        buildReport(sheet, int(state.range(0)));
        benchmark::DoNotOptimize(sheet.value(6, 9));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// 200, 2 000 and 20 000 lines in turn, so a busy machine slows all alike, each size's best turn
// counting; ten times the lines may cost at most twelve times the time. The process's CPU time, as
// every comparison here: on a shared machine a longer turn is more often put off by the
// neighbours, which the wall clock counts against the larger sizes.
void BM_DetailReportGrowth(benchmark::State& state)
{
    const int sizes[] = { 200, 2000, 20000 };
    double spent[3] { 1e300, 1e300, 1e300 };
    platform::Sheet sheet(1000, 32);
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            // The smaller sizes repeat so each turn measures comparable work.
            const int repeat = 100 / (i == 0 ? 1 : i == 1 ? 10 : 100);
            const double t0 = bench::nowMs(bench::Clock::ProcessCpu);
            for (int k = 0; k < repeat; ++k)
                buildReport(sheet, sizes[i]);
            spent[i] = std::min(spent[i], (bench::nowMs(bench::Clock::ProcessCpu) - t0) / repeat);
        }
    }
    const double first = spent[1] / spent[0];
    const double second = spent[2] / spent[1];
    state.counters["x10_from_200"] = first;
    state.counters["x10_from_2000"] = second;
    state.counters["holds"] = first <= 12 && second <= 12 ? 1 : 0;
    state.SetLabel("growth x10 lines <= 12x");
    std::printf("report growth: 200->2000 %.2fx, 2000->20000 %.2fx (target <= 12x): %s\n", first, second,
        first <= 12 && second <= 12 ? "holds" : "missed");
}

// The same cells written with bare libxlsxwriter: one plain format, values and formulas.
void writeRaw(const platform::Sheet& sheet, const QString& path)
{
    lxw_workbook* book = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* ws = workbook_add_worksheet(book, nullptr);
    lxw_format* format = workbook_add_format(book);
    format_set_border(format, LXW_BORDER_THIN);
    for (const platform::SheetMerge& m : sheet.merges())
        if (m.rows > 1 || m.columns > 1)
            worksheet_merge_range(ws, lxw_row_t(m.row - 1), lxw_col_t(m.column - 1),
                lxw_row_t(m.row + m.rows - 2), lxw_col_t(m.column + m.columns - 2), "", format);
    for (int r = 1; r < sheet.rowCount(); ++r) {
        for (int c = 1; c < sheet.columnCount(); ++c) {
            const platform::SheetCell& cell = sheet.cell(r, c);
            const lxw_row_t row = lxw_row_t(r - 1);
            const lxw_col_t col = lxw_col_t(c - 1);
            switch (cell.kind) {
            case platform::SheetCell::Text:
                worksheet_write_string(ws, row, col, cell.text.toUtf8().constData(), format);
                break;
            case platform::SheetCell::Number:
                worksheet_write_number(ws, row, col, cell.number, format);
                break;
            case platform::SheetCell::Formula:
                worksheet_write_formula_num(
                    ws, row, col, cell.text.toUtf8().constData(), format, sheet.value(r, c));
                break;
            case platform::SheetCell::Empty:
                break;
            }
        }
    }
    workbook_close(book);
}

// The sheet writer against bare libxlsxwriter on a report of 2 000 lines, alternating.
void BM_XlsxToRaw(benchmark::State& state)
{
    QTemporaryDir dir;
    platform::Sheet sheet(1000, 32);
    buildReport(sheet, int(state.range(0)));
    Clock::duration ours {}, raw {};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        platform::writeSheetXlsx(sheet, dir.filePath(u"ours.xlsx"_s), dir.path());
        const auto t1 = Clock::now();
        writeRaw(sheet, dir.filePath(u"raw.xlsx"_s));
        const auto t2 = Clock::now();
        ours += t1 - t0;
        raw += t2 - t1;
    }
    const double ratio = double(ours.count()) / double(raw.count());
    state.counters["ours/raw"] = ratio;
    state.counters["holds"] = ratio <= 1.5 ? 1 : 0;
    state.SetLabel("ours/raw <= 1.5x");
    std::printf("xlsx writer / raw libxlsxwriter: %.2fx (target <= 1.5x): %s\n", ratio,
        ratio <= 1.5 ? "holds" : "missed");
}

} // namespace

BENCHMARK(BM_DetailReport)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetailReportGrowth)->Unit(benchmark::kMillisecond)->Iterations(bench::samples(7));
BENCHMARK(BM_XlsxToRaw)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(bench::samples(5));
KORMID_BENCHMARK_MAIN();
