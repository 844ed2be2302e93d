// The budget summary matrix: pivoting the items of a version and laying the matrix out must grow
// linearly with lines x years: ten times the lines may cost at most twelve times the time.
#include "Interleaved.h"
#include "budget/u_BillMatrix.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kYears = 15;
constexpr int kAmountsPerYear = 5;

struct Budget {
    std::vector<pivot::Line> lines;
    std::vector<pivot::Amount> amounts;
};

// `lines` source lines over 3 categories, both types and 12 donors, each with five amounts in
// each of 15 years.
Budget budget(int lines)
{
    Budget b;
    for (int l = 0; l < lines; ++l) {
        const int cat = 1 + l % 3;
        const bool external = l % 2 == 0;
        const int donor = 1 + l % 12;
        b.lines.push_back({ qint64(l + 1),
            { { double(cat), u"Kategorie "_s + QString::number(cat) },
                { external ? u"A"_s : u"N"_s, external ? u"Externí"_s : u"Interní"_s },
                { double(donor), u"Donátor "_s + QString::number(donor) } },
            double(l % 40), u"Finanční zdroj č. "_s + QString::number(l) });
        for (int y = 0; y < kYears; ++y)
            for (int k = 0; k < kAmountsPerYear; ++k)
                b.amounts.push_back({ qint64(l + 1), 2024 + y, 1000.0 + l * 7 + y * 3 + k });
    }
    return b;
}

void buildMatrix(const Budget& b, platform::Sheet& sheet)
{
    billmatrix::fill(sheet, pivot::build(b.lines, b.amounts), { u"Celkem"_s, u"Celkem za projekt"_s });
    benchmark::DoNotOptimize(sheet.value(3, 6));
}

void BM_MatrixGrowth(benchmark::State& state)
{
    const Budget small = budget(200);
    const Budget large = budget(2000);
    platform::Sheet a;
    platform::Sheet b;
    bench::interleave(
        state, { bench::Target::TimeAtMost, 12 }, [&] { buildMatrix(large, b); },
        [&] { buildMatrix(small, a); });
}
BENCHMARK(BM_MatrixGrowth)->Iterations(bench::samples(15))->Unit(benchmark::kMillisecond);

void BM_Matrix200Lines(benchmark::State& state)
{
    const Budget b = budget(200);
    platform::Sheet sheet;
    for (auto _ : state)
        buildMatrix(b, sheet);
}
BENCHMARK(BM_Matrix200Lines)->Unit(benchmark::kMillisecond);

} // namespace

KORMID_BENCHMARK_MAIN();
