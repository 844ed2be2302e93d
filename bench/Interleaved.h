#pragma once

// Compares a path with its reference in one run: each benchmark iteration times one sample of
// each, in alternating order, so that the load of a shared machine falls on both alike. The
// medians, their ratio and whether the target holds are set as counters and printed once more
// in a summary after all benchmarks (SummaryReporter, KORMID_BENCHMARK_MAIN).

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace bench {

// The goal as a bound on the ratio path time / reference time (a slowdown at most `bound`), or
// on the speed ratio reference time / path time (a speed of at least `bound`); Figure only
// reports the time ratio of a part that has no goal of its own.
struct Target {
    enum Kind { TimeAtMost, SpeedAtLeast, Figure };
    Kind kind;
    double bound;
};

// By default the CPU time of the whole process (loopback server threads included): on a shared
// machine the wall clock mostly measures the neighbours. A call's latency needs the wall clock.
enum class Clock { ProcessCpu, Wall };

inline double nowMs(Clock clock)
{
    timespec ts {};
    clock_gettime(clock == Clock::Wall ? CLOCK_MONOTONIC : CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// A benchmark's iteration count, or one where KORMID_BENCH_ONCE is set: the sanitizer pass runs
// every benchmark's path once, for its reports, not for its figures.
inline int samples(int n)
{
    return std::getenv("KORMID_BENCH_ONCE") ? 1 : n;
}

// The medians of samples of a path and its reference, their ratio and whether the target holds,
// as the benchmark's counters and label.
inline void compare(benchmark::State& state, Target target, const std::vector<double>& pathMs,
    const std::vector<double>& referenceMs)
{
    const double p = median(pathMs);
    const double r = median(referenceMs);
    const bool speed = target.kind == Target::SpeedAtLeast;
    const double ratio = !speed ? (r > 0 ? p / r : 0) : (p > 0 ? r / p : 0);
    const bool holds = speed ? ratio >= target.bound : ratio <= target.bound;
    state.counters["path_ms"] = p;
    state.counters["ref_ms"] = r;
    state.counters["ratio"] = ratio;
    state.counters["bound"] = target.bound;
    state.counters["speed"] = speed;
    if (target.kind == Target::Figure)
        return;
    state.counters["holds"] = holds;
    state.SetLabel(holds ? "target holds" : "target missed");
}

// `path` and `reference` each run `batch` times per sample; pick the batch so a sample takes
// well over a microsecond.
template <class Path, class Reference>
void interleave(benchmark::State& state, Target target, Path&& path, Reference&& reference, int batch = 1,
    Clock clock = Clock::ProcessCpu)
{
    std::vector<double> pathMs;
    std::vector<double> referenceMs;
    const auto sample = [batch, clock](auto& f, std::vector<double>& into) {
        const double start = nowMs(clock);
        for (int i = 0; i < batch; ++i)
            f();
        into.push_back((nowMs(clock) - start) / batch);
    };
    bool pathFirst = true;
    for (auto _ : state) {
        if (pathFirst) {
            sample(path, pathMs);
            sample(reference, referenceMs);
        } else {
            sample(reference, referenceMs);
            sample(path, pathMs);
        }
        pathFirst = !pathFirst;
    }
    compare(state, target, pathMs, referenceMs);
}

// An absolute goal beside the comparison: the path's median below a bound in milliseconds.
inline void goal(benchmark::State& state, double boundMs)
{
    const double path = state.counters["path_ms"];
    state.counters["goal_ms"] = boundMs;
    state.counters["within_goal"] = path < boundMs;
    state.SetLabel(path < boundMs ? "goal holds" : "goal missed");
}

// The console report, followed by a summary of the comparisons of the run.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.counters.count("ratio"))
                m_runs.push_back(run);
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        if (m_runs.empty())
            return;
        std::printf("\n%-58s %11s %11s %7s %13s  %s\n", "path vs reference (medians, ms)", "path",
            "reference", "ratio", "target", "verdict");
        for (const Run& run : m_runs) {
            const auto& c = run.counters;
            const char* sense = c.at("speed").value ? "speed >=" : "time <=";
            std::printf("%-58s %11.4f %11.4f %7.3f ", run.benchmark_name().c_str(), c.at("path_ms").value,
                c.at("ref_ms").value, c.at("ratio").value);
            if (c.count("holds"))
                std::printf("%8s %4.2f  %s\n", sense, c.at("bound").value,
                    c.at("holds").value ? "target holds" : "target missed");
            else
                std::printf("%13s  %s\n", "", "(figure only)");
        }
        std::fflush(stdout);
    }

private:
    std::vector<Run> m_runs;
};

// n log n growth from n to m rows bounds the time ratio by m log m / (n log n).
inline double nLogNGrowth(double n, double m)
{
    return m * std::log(m) / (n * std::log(n));
}

// A fixture made by the first benchmark that asks for it and ended by `endFixture` before the
// program ends: a server's database must close while Qt's registries still exist.
template <class F> std::unique_ptr<F>& fixtureSlot()
{
    static std::unique_ptr<F> f;
    return f;
}

template <class F> F& fixture()
{
    std::unique_ptr<F>& f = fixtureSlot<F>();
    if (!f)
        f = std::make_unique<F>();
    return *f;
}

template <class F> void endFixture()
{
    fixtureSlot<F>().reset();
}

// Runs the benchmarks the command line names and prints the summary after them.
inline int runBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace bench

#define KORMID_BENCHMARK_MAIN()                                                                              \
    int main(int argc, char** argv)                                                                          \
    {                                                                                                        \
        return bench::runBenchmarks(argc, argv);                                                             \
    }
