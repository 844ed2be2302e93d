#pragma once

// Compares a path with its reference in one run: each benchmark iteration times one sample of
// each, in alternating order, so that the load of a shared machine falls on both alike. The
// medians, their ratio and whether the target holds are set as counters and printed once more
// in a summary after all benchmarks (SummaryReporter, KORMID_BENCHMARK_MAIN), which ends with
// every verdict of the run; the exit status tells a script the verdicts (ExitStatus).

#include "RunFolder.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace bench {

// The goal as a bound on the ratio path time / reference time (a slowdown at most `bound`), or
// on the speed ratio reference time / path time (a speed of at least `bound`); Figure states no
// bound on the ratio, which is then reported as a figure: "(figure only)" in the summary unless
// a goal stands beside it (`goal`, or a counter "<goal>_holds"), which gets its verdict there.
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

// One sample of each per iteration, the first of them by turns, so that neither always runs on
// the other's warm caches.
template <class First, class Second> void alternate(benchmark::State& state, First&& first, Second&& second)
{
    bool firstFirst = true;
    for (auto _ : state) {
        if (firstFirst) {
            first();
            second();
        } else {
            second();
            first();
        }
        firstFirst = !firstFirst;
    }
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
    alternate(
        state, [&] { sample(path, pathMs); }, [&] { sample(reference, referenceMs); });
    compare(state, target, pathMs, referenceMs);
}

// An absolute goal beside the comparison: the path's median below a bound in milliseconds.
inline void goal(benchmark::State& state, double boundMs)
{
    const double path = state.counters["path_ms"];
    state.counters["goal_ms"] = boundMs;
    state.counters["within_goal"] = path < boundMs;
    const std::string verdict = path < boundMs ? "goal holds" : "goal missed";
    const auto target = state.counters.find("holds");
    if (target == state.counters.end())
        state.SetLabel(verdict);
    else
        state.SetLabel((target->second.value ? "target holds, " : "target missed, ") + verdict);
}

// The exit status of a benchmark program, for scripts: every target and goal held (or none
// stated), one missed, or the program could not measure (a benchmark's error, a server that did
// not start). hostile_load ends with the same three.
enum ExitStatus { Held = 0, Missed = 1, Failed = 2 };

// A benchmark that shows windows needs no display: offscreen unless its caller names a platform.
inline void offscreenByDefault()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || !*platform)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// A call of a benchmark that failed (refused, unanswered, or an answer without its result): what
// the benchmark measured cannot be judged. Names the call and why, and ends the program at once
// with Failed, before any verdict is printed; the processes the run started end and its folders
// go first (RunFolder.h). Of several threads' failed calls, the first is named.
[[noreturn]] inline void callFailed(const std::string& call, const std::string& why)
{
    static std::atomic_flag ending;
    if (ending.test_and_set()) {
        for (;;)
            ::pause();
    }
    std::fflush(stdout);
    std::fprintf(stderr, "\n%s failed: %s\n", call.c_str(), why.substr(0, 500).c_str());
    std::printf("\ncould not measure: %s failed; no verdict\n", call.c_str());
    std::fflush(stdout);
    std::fflush(stderr);
    runFolder.clear();
    std::_Exit(Failed);
}

// One sample of each path, as the sanitizer pass runs them (KORMID_BENCH_ONCE): its reports
// count there, not its times, so a missed target is printed but judges nothing.
inline bool judging()
{
    return !std::getenv("KORMID_BENCH_ONCE");
}

// A verdict on a stated target or goal: what was judged and whether it holds.
struct Verdict {
    std::string what;
    bool holds;
};

inline std::vector<Verdict>& verdicts()
{
    static std::vector<Verdict> v;
    return v;
}

// Records a verdict a benchmark judges itself (its own figures, outside the counters below),
// for the summary and the exit status; returns whether it holds.
inline bool judge(std::string what, bool holds)
{
    verdicts().push_back({ std::move(what), holds });
    return holds;
}

// Prints every verdict of the run and its count; the program's exit status by them.
inline int verdictSummary(bool failed)
{
    int missed = 0;
    for (const Verdict& v : verdicts())
        missed += v.holds ? 0 : 1;
    if (!verdicts().empty()) {
        std::printf("\nverdicts:\n");
        for (const Verdict& v : verdicts())
            std::printf("  %-13s %s\n", v.holds ? "holds" : "MISSED", v.what.c_str());
    }
    std::printf("%d of %zu stated targets and goals missed%s%s\n", missed, verdicts().size(),
        failed ? "; a benchmark could not measure" : "",
        missed && !judging() ? " (one sample, KORMID_BENCH_ONCE: not judged)" : "");
    std::fflush(stdout);
    if (failed)
        return Failed;
    return missed && judging() ? Missed : Held;
}

// The console report, followed by a summary of the comparisons of the run and its verdicts: a
// run's target (counter "holds"), goal (counter "within_goal", from `goal`) and any further
// goal of its own (a counter named "<goal>_holds") each count.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) {
                m_failed = true;
                continue;
            }
            const auto& c = run.counters;
            if (c.count("ratio"))
                m_runs.push_back(run);
            const std::string name = run.benchmark_name();
            if (c.count("holds")) {
                char what[200];
                if (c.count("ratio"))
                    std::snprintf(what, sizeof what, "%s: ratio %.3f, %s %.2f", name.c_str(),
                        c.at("ratio").value,
                        c.at("speed").value ? "speed >=" : "time <=", c.at("bound").value);
                else
                    std::snprintf(what, sizeof what, "%s: %s", name.c_str(), run.report_label.c_str());
                judge(what, c.at("holds").value != 0);
            }
            if (c.count("within_goal")) {
                char what[200];
                std::snprintf(what, sizeof what, "%s: %.2f ms, goal < %.0f ms", name.c_str(),
                    c.count("path_ms") ? c.at("path_ms").value : 0.0, c.at("goal_ms").value);
                judge(what, c.at("within_goal").value != 0);
            }
            for (const auto& [key, counter] : c) {
                if (key.size() > 6 && key.ends_with("_holds"))
                    judge(name + ": " + key.substr(0, key.size() - 6), counter.value != 0);
            }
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
            // Every verdict of the run beside its ratio; a figure only where it states none.
            std::string verdict;
            const auto add
                = [&verdict](const std::string& v) { verdict += (verdict.empty() ? "" : ", ") + v; };
            if (c.count("holds")) {
                std::printf("%8s %4.2f  ", sense, c.at("bound").value);
                add(c.at("holds").value ? "target holds" : "target missed");
            } else {
                std::printf("%13s  ", "");
            }
            if (c.count("within_goal")) {
                char goal[64];
                std::snprintf(goal, sizeof goal, "goal < %.0f ms: %s", c.at("goal_ms").value,
                    c.at("within_goal").value ? "goal holds" : "goal missed");
                add(goal);
            }
            for (const auto& [key, counter] : c)
                if (key.size() > 6 && key.ends_with("_holds"))
                    add(key.substr(0, key.size() - 6) + (counter.value ? " holds" : " missed"));
            std::printf("%s\n", verdict.empty() ? "(figure only)" : verdict.c_str());
        }
        std::fflush(stdout);
    }

    bool failed() const { return m_failed; }

private:
    std::vector<Run> m_runs;
    bool m_failed = false;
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

// Runs the benchmarks the command line names, prints the summary after them and returns the
// exit status (ExitStatus) by their verdicts.
inline int runBenchmarks(int argc, char** argv)
{
    // A benchmark's error thrown out of it (a fixture that could not be made) measured nothing.
    std::set_terminate([] {
        std::string why = "an error";
        if (const std::exception_ptr e = std::current_exception()) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& error) {
                why = error.what();
            } catch (...) {
            }
        }
        callFailed("the benchmark", why);
    });
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return Failed;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return verdictSummary(reporter.failed());
}

} // namespace bench

#define KORMID_BENCHMARK_MAIN()                                                                              \
    int main(int argc, char** argv)                                                                          \
    {                                                                                                        \
        return bench::runBenchmarks(argc, argv);                                                             \
    }
