#include "Interleaved.h"
#include "SampleList.h"
#include "lists/u_XLSGridWriter.h"

#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <fstream>
#include <string>
#include <vector>
#include <xlsxwriter.h>

namespace {

const platform::DataSet& dataSet(int rows)
{
    static std::map<int, std::unique_ptr<platform::DataSet>> cache;
    auto& ds = cache[rows];
    if (!ds) {
        ds = std::make_unique<platform::DataSet>();
        ds->appendFrom(sampleList(rows));
    }
    return *ds;
}

QString outPath()
{
    return QDir::temp().filePath(u"kormid-bench-export.xlsx"_s);
}

// A memory figure of /proc/self/status ("VmHWM:" peak, "VmRSS:" now), in kB (Linux).
long statusKb(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(key.size()));
    }
    return 0;
}

long rssKb()
{
    return statusKb("VmRSS:");
}

long peakKb(bool reset)
{
    if (reset)
        std::ofstream("/proc/self/clear_refs") << "5";
    return statusKb("VmHWM:");
}

void BM_ExportDataSet(benchmark::State& state)
{
    const platform::DataSet& ds = dataSet(int(state.range(0)));
    const TXLSFooter footer { u"P-1"_s, u"Projekt"_s, u"Číslo projektu:"_s, u"Název projektu:"_s };
    long growth = 0;
    for (auto _ : state) {
        const long before = rssKb();
        peakKb(true);
        writeGridSheet(ds, outPath(), footer, QDir::tempPath());
        growth = std::max(growth, peakKb(false) - before);
    }
    state.counters["peak_growth_MB"] = double(growth) / 1024.0;
    state.SetItemsProcessed(state.iterations() * state.range(0) * 10);
    QFile::remove(outPath());
}
BENCHMARK(BM_ExportDataSet)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same cells written straight through libxlsxwriter from prepared values.
struct RawCell {
    bool number;
    double value;
    std::string text;
};

void BM_RawLibxlsxwriter(benchmark::State& state)
{
    const platform::DataSet& ds = dataSet(int(state.range(0)));
    std::vector<std::string> titles;
    std::vector<int> kinds; // 0 text, 1 number, 2 money, 3 date
    for (int c = 0; c < ds.columnCount(); ++c) {
        titles.push_back(ds.column(c).name.toStdString());
        const auto t = ds.column(c).type;
        kinds.push_back(t == platform::ColumnType::Text ? 0
                : t == platform::ColumnType::Money      ? 2
                : t == platform::ColumnType::DateTime   ? 3
                                                        : 1);
    }
    std::vector<std::vector<RawCell>> cells(size_t(ds.recordCount()));
    for (int r = 0; r < ds.recordCount(); ++r) {
        for (int c = 0; c < ds.columnCount(); ++c) {
            const QVariant v = ds.value(r, c);
            if (kinds[size_t(c)] == 0)
                cells[size_t(r)].push_back({ false, 0, v.toString().toStdString() });
            else if (kinds[size_t(c)] == 3)
                cells[size_t(r)].push_back({ true, v.value<platform::DateTime>().toDays(), {} });
            else
                cells[size_t(r)].push_back({ true, v.toDouble(), {} });
        }
    }
    const std::string path = outPath().toStdString();
    std::string tmp = QDir::tempPath().toStdString();
    long growth = 0;
    for (auto _ : state) {
        const long before = rssKb();
        peakKb(true);
        lxw_workbook_options options {};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = tmp.data();
        options.use_zip64 = LXW_TRUE;
        lxw_workbook* wb = workbook_new_opt(path.c_str(), &options);
        lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
        const auto bordered = [wb](const char* numFormat) {
            lxw_format* f = workbook_add_format(wb);
            format_set_border(f, LXW_BORDER_THIN);
            format_set_border_color(f, LXW_COLOR_BLACK);
            if (numFormat)
                format_set_num_format(f, numFormat);
            return f;
        };
        lxw_format* title = bordered(nullptr);
        format_set_bg_color(title, 0xC0C0C0);
        lxw_format* formats[]
            = { bordered(nullptr), bordered("0"), bordered("#,##0.00"), bordered("dd.mm.yyyy") };
        worksheet_set_column_pixels(ws, 0, lxw_col_t(titles.size() - 1), 150, nullptr);
        for (size_t c = 0; c < titles.size(); ++c)
            worksheet_write_string(ws, 0, lxw_col_t(c), titles[c].c_str(), title);
        for (size_t r = 0; r < cells.size(); ++r) {
            for (size_t c = 0; c < cells[r].size(); ++c) {
                const RawCell& cell = cells[r][c];
                lxw_format* f = formats[kinds[c]];
                if (cell.number)
                    worksheet_write_number(ws, lxw_row_t(r + 1), lxw_col_t(c), cell.value, f);
                else
                    worksheet_write_string(ws, lxw_row_t(r + 1), lxw_col_t(c), cell.text.c_str(), f);
            }
        }
        workbook_close(wb);
        growth = std::max(growth, peakKb(false) - before);
    }
    state.counters["peak_growth_MB"] = double(growth) / 1024.0;
    state.SetItemsProcessed(state.iterations() * state.range(0) * 10);
    QFile::remove(outPath());
}
BENCHMARK(BM_RawLibxlsxwriter)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

KORMID_BENCHMARK_MAIN();
