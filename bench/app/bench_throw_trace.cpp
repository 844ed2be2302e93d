// What the throw hook adds to every exception, and what the error report pays to read a stack.
#include "platform/StackTrace.h"

#include <benchmark/benchmark.h>
#include <stdexcept>

namespace platform::detail {
void recordThrow();
extern bool throwHookLinked;
} // namespace platform::detail

namespace {

[[gnu::noinline]] void thrower(int depth)
{
    if (depth == 0)
        throw std::runtime_error("bench");
    thrower(depth - 1);
    benchmark::ClobberMemory();
}

void BM_ThrowAndCatch(benchmark::State& state)
{
    benchmark::DoNotOptimize(platform::detail::throwHookLinked);
    for (auto _ : state) {
        try {
            thrower(static_cast<int>(state.range(0)));
        } catch (const std::exception& e) {
            benchmark::DoNotOptimize(e.what());
        }
    }
}
BENCHMARK(BM_ThrowAndCatch)->Arg(1)->Arg(20);

void BM_RecordThrowStack(benchmark::State& state)
{
    for (auto _ : state)
        platform::detail::recordThrow();
}
BENCHMARK(BM_RecordThrowStack);

void BM_DescribeStack(benchmark::State& state)
{
    const auto stack = platform::currentStack();
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::describe(stack));
}
BENCHMARK(BM_DescribeStack);

} // namespace

BENCHMARK_MAIN();
