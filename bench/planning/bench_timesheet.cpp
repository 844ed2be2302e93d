// The schedule's working copy at size, through its real tables:
//   - the roll-up of 20,000 steps under 20 ms (beside the bare one-pass walk over plain vectors),
//     and of 200,000 steps within 12x the 20,000 figure;
//   - a load with re-keying of 20,000 steps, 40,000 assignments and 10,000 dependencies under
//     30 ms on a channel that answers from memory (beside the bare copy of the same answers).
#include "Interleaved.h"
#include "ScheduleAnswers.h"
#include "app/u_dmAppSession.h"
#include "planning/u_TimeSheetTree.h"
#include "planning/u_dmProjectTimeSheet.h"
#include "platform/DataSet.h"
#include "platform/ResultTable.h"
#include "platform/ServerChannel.h"

#include <QCoreApplication>
#include <map>
#include <random>

using namespace Qt::StringLiterals;
using platform::ColumnCells;
using platform::FieldType;
using platform::ResultTable;

namespace {

using namespace scheduleBench;

struct Loaded {
    BenchSession session;
    TdmProjectTimeSheet dm { session, nullptr, 7, Version };
    explicit Loaded(int steps)
    {
        answerSchedule(*session.channel, steps, 1, 1);
        dm.loadTimeSheet();
    }
};

void BM_RollUp20k(benchmark::State& state)
{
    Loaded s(20'000);
    std::vector<int> levels;
    std::vector<timesheet::Interval> rows;
    for (int i = 0; i < s.dm.mdSteps()->recordCount(); ++i)
        levels.push_back(s.dm.mdSteps()->value(i, u"STEP_LEVEL"_s).toInt());
    rows.resize(levels.size());
    bench::interleave(
        state, { bench::Target::Figure, 0 }, [&] { s.dm.calculateDate(); },
        [&] {
            std::vector<timesheet::Interval> copy = rows;
            timesheet::rollUp(levels, copy);
            benchmark::DoNotOptimize(copy.data());
        });
    bench::goal(state, 20);
}
BENCHMARK(BM_RollUp20k)->Unit(benchmark::kMillisecond)->Iterations(bench::samples(40));

void BM_RollUp200kAgainst20k(benchmark::State& state)
{
    Loaded big(200'000);
    Loaded small(20'000);
    bench::interleave(
        state, { bench::Target::TimeAtMost, 12 }, [&] { big.dm.calculateDate(); },
        [&] { small.dm.calculateDate(); });
}
BENCHMARK(BM_RollUp200kAgainst20k)->Unit(benchmark::kMillisecond)->Iterations(bench::samples(16));

void BM_LoadWithRekeying(benchmark::State& state)
{
    BenchSession session;
    answerSchedule(*session.channel, 20'000, 40'000, 10'000);
    TdmProjectTimeSheet dm(session, nullptr, 7, Version);
    // The floor: the same three answers copied into tables without keys.
    platform::DataSet steps(dm.mdSteps()->columns());
    platform::DataSet sources(dm.mdSources()->columns());
    platform::DataSet relations(dm.mdRelations()->columns());
    const auto answer = [&](const char* m) {
        return std::get<ResultTable>(session.channel->answers[QString::fromLatin1(m)]);
    };
    bench::interleave(
        state, { bench::Target::Figure, 0 }, [&] { dm.loadTimeSheet(); },
        [&] {
            steps.clear();
            sources.clear();
            relations.clear();
            steps.appendFrom(answer("TdsnProjectTimeSheet.getStepResult"));
            sources.appendFrom(answer("TdsnProjectTimeSheet.getSourceRelationResult"));
            relations.appendFrom(answer("TdsnProjectTimeSheet.getStepRelationResult"));
        });
    if (!dm.loaded() || dm.mdSteps()->recordCount() != 20'000)
        state.SkipWithError("the schedule did not load");
    bench::goal(state, 30);
}
BENCHMARK(BM_LoadWithRekeying)->Unit(benchmark::kMillisecond)->Iterations(bench::samples(30));

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
