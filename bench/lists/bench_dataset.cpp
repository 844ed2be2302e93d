#include "SampleList.h"

#include <benchmark/benchmark.h>

namespace {

void BM_FillFromResultTable(benchmark::State& state)
{
    const platform::ResultTable server = sampleList(int(state.range(0)));
    for (auto _ : state) {
        platform::DataSet ds;
        ds.appendFrom(server);
        benchmark::DoNotOptimize(ds.recordCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FillFromResultTable)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SortByTextThenId(benchmark::State& state)
{
    const platform::ResultTable server = sampleList(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        platform::DataSet ds;
        ds.appendFrom(server);
        state.ResumeTiming();
        ds.sort(u"NAME;ID"_s);
        benchmark::DoNotOptimize(ds.recNo());
    }
}
BENCHMARK(BM_SortByTextThenId)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_FillAndSortByMoney(benchmark::State& state)
{
    const platform::ResultTable server = sampleList(int(state.range(0)));
    for (auto _ : state) {
        platform::DataSet ds;
        ds.appendFrom(server);
        ds.sort(u"BUDGET"_s, Qt::DescendingOrder);
        benchmark::DoNotOptimize(ds.recNo());
    }
}
BENCHMARK(BM_FillAndSortByMoney)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_LocateById(benchmark::State& state)
{
    platform::DataSet ds;
    ds.appendFrom(sampleList(10000));
    qlonglong id = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ds.locate(u"ID"_s, { id }));
        id = id % 10000 + 997;
    }
}
BENCHMARK(BM_LocateById)->Unit(benchmark::kMicrosecond);

} // namespace
