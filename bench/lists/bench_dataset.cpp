#include "Interleaved.h"
#include "SampleList.h"
#include "platform/FastTableReader.h"
#include "platform/MemoryReuse.h"

#include <nlohmann/json.hpp>

// Growth from 10,000 to 100,000 rows, both sizes interleaved in one run; the target is n log n.

namespace {

constexpr int Small = 10000;
constexpr int Large = 100000;
const bench::Target NLogN { bench::Target::TimeAtMost, bench::nLogNGrowth(Small, Large) };

struct Lists {
    // The lists are filled with the allocator set as the client sets it.
    const bool reused = platform::keepFreedMemoryForReuse();
    const platform::ResultTable small = sampleList(Small);
    const platform::ResultTable large = sampleList(Large);
};

const Lists& lists()
{
    static const Lists l;
    return l;
}

void FillGrowth(benchmark::State& state)
{
    const auto fill = [](const platform::ResultTable& server) {
        platform::DataSet ds;
        ds.appendFrom(server);
        benchmark::DoNotOptimize(ds.recordCount());
    };
    bench::interleave(
        state, NLogN, [&] { fill(lists().large); }, [&] { fill(lists().small); });
}
BENCHMARK(FillGrowth)->Iterations(bench::samples(21))->Unit(benchmark::kMillisecond);

// The same fill from the tables as the client reads them off the wire: column by column, as the
// page reader makes them from the server's answer (read outside the timing).
void FillFromWireGrowth(benchmark::State& state)
{
    const auto read = [](const platform::ResultTable& rows) {
        const std::string body = nlohmann::json { { "result", { rows.toWire() } } }.dump();
        return wire::readTableAnswer(body).value_or(platform::ResultTable {});
    };
    const platform::ResultTable small = read(lists().small);
    const platform::ResultTable large = read(lists().large);
    if (!small.rows.columnCells() || !large.rows.columnCells()) {
        state.SkipWithError("the page reader did not read the sample");
        return;
    }
    const auto fill = [](const platform::ResultTable& server) {
        platform::DataSet ds;
        ds.appendFrom(server);
        benchmark::DoNotOptimize(ds.recordCount());
    };
    bench::interleave(
        state, NLogN, [&] { fill(large); }, [&] { fill(small); });
}
BENCHMARK(FillFromWireGrowth)->Iterations(bench::samples(21))->Unit(benchmark::kMillisecond);

// The sort alone: each sample sorts a filled table, which is filled outside the timing.
template <class Sort> void sortGrowth(benchmark::State& state, Sort sort)
{
    platform::DataSet large;
    platform::DataSet small;
    large.appendFrom(lists().large);
    small.appendFrom(lists().small);
    // Alternating directions, so every sample really reorders.
    bool ascending = true;
    bench::interleave(
        state, NLogN, [&] { sort(large, ascending); },
        [&] {
            sort(small, ascending);
            ascending = !ascending;
        });
}

void SortByTextThenIdGrowth(benchmark::State& state)
{
    sortGrowth(state, [](platform::DataSet& ds, bool ascending) {
        ds.sort(u"NAME;ID"_s, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    });
}
BENCHMARK(SortByTextThenIdGrowth)->Iterations(bench::samples(21))->Unit(benchmark::kMillisecond);

void SortByMoneyGrowth(benchmark::State& state)
{
    sortGrowth(state, [](platform::DataSet& ds, bool ascending) {
        ds.sort(u"BUDGET"_s, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    });
}
BENCHMARK(SortByMoneyGrowth)->Iterations(bench::samples(21))->Unit(benchmark::kMillisecond);

// Locating one id through the key index grows far less than the ×10 of a scan; the bound
// leaves room for the larger table's cache misses.
constexpr bench::Target Sublinear { bench::Target::TimeAtMost, 2.0 };

void LocateByIdGrowth(benchmark::State& state)
{
    platform::DataSet large;
    platform::DataSet small;
    large.appendFrom(lists().large);
    small.appendFrom(lists().small);
    qlonglong id = 1;
    const auto locate = [&id](platform::DataSet& ds, int rows) {
        benchmark::DoNotOptimize(ds.locate(u"ID"_s, { id % rows + 1 }));
        id += 997;
    };
    bench::interleave(
        state, Sublinear, [&] { locate(large, Large); }, [&] { locate(small, Small); }, 50);
}
BENCHMARK(LocateByIdGrowth)->Iterations(bench::samples(41))->Unit(benchmark::kMicrosecond);

} // namespace
