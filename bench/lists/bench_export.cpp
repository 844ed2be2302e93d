/*
 * Measures how long the grid exporter takes to write a dataset to an xlsx file, relative to bare
 * libxlsxwriter calls that write the same cells. The dataset is built once per row count, and its
 * cells are converted for the bare writer before sampling starts, so that side pays only for the
 * library. Around each export the process's memory figures are read from /proc, and the largest
 * growth ends up as a counter beside the times.
 */
#include "Interleaved.h"
#include "SampleList.h"
#include "lists/u_XLSGridWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fstream>
#include <string>
#include <vector>
#include <xlsxwriter.h>

namespace {

const platform::DataSet& dataSet(int rows)
{
    // Filled on the first request for a row count and kept until exit; the returned reference
    // stays valid when other sizes are added.
    static std::map<int, std::unique_ptr<platform::DataSet>> cache;
    auto& ds = cache[rows];
    if (!ds) {
        ds = std::make_unique<platform::DataSet>();
        ds->appendFrom(sampleList(rows));
    }
    return *ds;
}

// A memory figure of /proc/self/status ("VmHWM:" peak, "VmRSS:" now), in kB (Linux).
long statusKb(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // Only a match at the start of the line counts. stol skips the blanks after the key and
        // stops before the unit, so "VmRSS:   20480 kB" gives 20480.
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(key.size()));
    }
    // Zero stands for both an unreadable file and an absent key.
    return 0;
}

long rssKb()
{
    return statusKb("VmRSS:");
}

long peakKb(bool reset)
{
    // Writing 5 to clear_refs makes the kernel lower the peak to the current resident size. The
    // temporary stream closes at the end of the statement, so the reset has reached the kernel
    // before the peak is read.
    if (reset)
        std::ofstream("/proc/self/clear_refs") << "5";
    return statusKb("VmHWM:");
}

// The same cells written straight through libxlsxwriter from prepared values.
struct RawCell {
    // Tells which member holds the cell: value when true, text when false.
    bool number;
    double value;
    std::string text;
};

// The cells of a dataset prepared for libxlsxwriter, outside the timing.
class RawWriter {
public:
    explicit RawWriter(const platform::DataSet& ds)
        : m_cells(size_t(ds.recordCount()))
    {
        for (int c = 0; c < ds.columnCount(); ++c) {
            m_titles.push_back(ds.column(c).name.toStdString());
            const auto t = ds.column(c).type;
            // The kind doubles as the index into formats in write(), so the two orders must agree.
            // Any type not named here counts as a plain number.
            m_kinds.push_back(t == platform::ColumnType::Text ? 0
                    : t == platform::ColumnType::Money        ? 2
                    : t == platform::ColumnType::DateTime     ? 3
                                                              : 1);
        }
        for (int r = 0; r < ds.recordCount(); ++r) {
            for (int c = 0; c < ds.columnCount(); ++c) {
                const QVariant v = ds.value(r, c);
                // A date is stored as its day count, which the sheet's date format turns back into
                // a date: 44000 shows as 18.06.2020.
                if (m_kinds[size_t(c)] == 0)
                    m_cells[size_t(r)].push_back({ false, 0, v.toString().toStdString() });
                else if (m_kinds[size_t(c)] == 3)
                    m_cells[size_t(r)].push_back({ true, v.value<platform::DateTime>().toDays(), {} });
                else
                    m_cells[size_t(r)].push_back({ true, v.toDouble(), {} });
            }
        }
    }

    // tmp is a copy because the options keep a bare pointer into it, which must stay good until
    // the workbook is closed.
    void write(const std::string& path, std::string tmp) const
    {
        lxw_workbook_options options {};
        // In this mode the library flushes a row once a later one is begun, so cells have to be
        // written row by row from the top, as the loops below do.
        options.constant_memory = LXW_TRUE;
        options.tmpdir = tmp.data();
        options.use_zip64 = LXW_TRUE;
        lxw_workbook* wb = workbook_new_opt(path.c_str(), &options);
        lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
        // The workbook owns these formats and frees them in workbook_close.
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
        // Needs at least one column, since the last index is the title count less one.
        worksheet_set_column_pixels(ws, 0, lxw_col_t(m_titles.size() - 1), 150, nullptr);
        for (size_t c = 0; c < m_titles.size(); ++c)
            worksheet_write_string(ws, 0, lxw_col_t(c), m_titles[c].c_str(), title);
        // Titles take sheet row 0, so record r lands on row r + 1.
        for (size_t r = 0; r < m_cells.size(); ++r) {
            for (size_t c = 0; c < m_cells[r].size(); ++c) {
                const RawCell& cell = m_cells[r][c];
                lxw_format* f = formats[m_kinds[c]];
                if (cell.number)
                    worksheet_write_number(ws, lxw_row_t(r + 1), lxw_col_t(c), cell.value, f);
                else
                    worksheet_write_string(ws, lxw_row_t(r + 1), lxw_col_t(c), cell.text.c_str(), f);
            }
        }
        // The file is assembled and zipped here, so this call belongs to the timed work.
        workbook_close(wb);
    }

private:
    std::vector<std::string> m_titles;
    std::vector<int> m_kinds; // 0 text, 1 number, 2 money, 3 date
    std::vector<std::vector<RawCell>> m_cells;
};

// The grid exporter against libxlsxwriter fed prepared values, interleaved; each writes to a
// file of its own in a folder of this run. The exporter's peak memory growth is reported too.
void ExportVsRawLibxlsxwriter(benchmark::State& state)
{
    const platform::DataSet& ds = dataSet(int(state.range(0)));
    const RawWriter raw(ds);
    const QTemporaryDir dir;
    const QString exportPath = dir.filePath(u"export.xlsx"_s);
    const std::string rawPath = dir.filePath(u"raw.xlsx"_s).toStdString();
    const TXLSFooter footer { u"P-1"_s, u"Projekt"_s, u"Číslo projektu:"_s, u"Název projektu:"_s };
    long growth = 0;
    bench::interleave(
        state, { bench::Target::TimeAtMost, 1.2 },
        [&] {
            // Resident size is taken first, then the peak is reset, so earlier peaks don't count.
            // With 204800 kB before and a peak of 225280 kB, growth is 20480 kB, reported as 20
            // MB.
            const long before = rssKb();
            peakKb(true);
            writeGridSheet(ds, exportPath, footer, dir.path());
            growth = std::max(growth, peakKb(false) - before);
        },
        [&] { raw.write(rawPath, dir.path().toStdString()); });
    state.counters["peak_growth_MB"] = double(growth) / 1024.0;
}
BENCHMARK(ExportVsRawLibxlsxwriter)
    ->Arg(10000)
    ->Iterations(bench::samples(15))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ExportVsRawLibxlsxwriter)
    ->Arg(100000)
    ->Iterations(bench::samples(7))
    ->Unit(benchmark::kMillisecond);

} // namespace

KORMID_BENCHMARK_MAIN();
