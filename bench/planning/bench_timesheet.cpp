// The schedule's working copy at size, through its real tables:
//   - the roll-up of 20,000 steps under 20 ms (beside the bare one-pass walk over plain vectors),
//     and of 200,000 steps within 12x the 20,000 figure;
//   - a load with re-keying of 20,000 steps, 40,000 assignments and 10,000 dependencies under
//     30 ms on a channel that answers from memory (beside the bare copy of the same answers).
#include "Interleaved.h"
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

constexpr qint64 Version = 70;

// Answers each method from memory, as the quick reader leaves a table: column by column.
class MemoryChannel : public platform::ServerChannel {
public:
    std::map<QString, platform::MethodValue> answers;
    void open(const platform::ConnectionParams&) override { m_open = true; }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    platform::MethodValue call(
        const QString& method, const std::vector<platform::MethodValue>&, platform::ResultKind) override
    {
        const auto it = answers.find(method);
        return it == answers.end() ? platform::MethodValue(platform::NoValue {}) : it->second;
    }

private:
    bool m_open = false;
};

class BenchSession : public TdmAppSession {
public:
    MemoryChannel* const channel;
    BenchSession()
        : TdmAppSession(std::make_unique<MemoryChannel>())
        , channel(static_cast<MemoryChannel*>(&conConnection()))
    {
        setDisconnectPause(std::chrono::milliseconds(0));
        setTestLogin({});
    }
    QString getMess(const QString& path) const override { return path; }
    void AddToLogError(TLogSource, const QString&, const QString&, const QString&) override { }
    void AddToLogInformation(TLogSource, const QString&, const QString&, const QString&) override { }
    QVariant configItem(const QString&) const override { return {}; }
};

ColumnCells whole(const std::vector<qint64>& values, ColumnCells::Kind kind = ColumnCells::Kind::Whole)
{
    ColumnCells c;
    c.kind = kind;
    c.whole = values;
    c.null.assign(values.size(), 0);
    return c;
}

ColumnCells real(const std::vector<double>& values)
{
    ColumnCells c;
    c.kind = ColumnCells::Kind::Real;
    c.real = values;
    c.null.assign(values.size(), 0);
    return c;
}

ColumnCells texts(size_t rows, const QString& text)
{
    ColumnCells c;
    c.kind = ColumnCells::Kind::Text;
    for (size_t i = 0; i < rows; ++i) {
        c.textAt.push_back(quint32(c.chars.size()));
        c.textLength.push_back(qint32(text.size()));
        c.chars.insert(c.chars.end(), text.utf16(), text.utf16() + text.size());
    }
    return c;
}

ResultTable table(std::vector<platform::ResultColumn> columns, std::vector<ColumnCells> cells)
{
    ResultTable t;
    const size_t rows = cells.empty() ? 0 : cells.front().size();
    t.columns = std::move(columns);
    t.rows = platform::ResultRows::fromColumns(std::move(cells), rows);
    return t;
}

platform::ResultColumn rc(const char* name, FieldType type, int size = 0)
{
    return { QString::fromLatin1(name), type, platform::FieldSubType::None, size };
}

// A schedule of `steps` rows under row 1, levels 2 to 8 climbing by one and falling anywhere; the
// dates of every row its own, so a first roll-up changes most parents.
ResultTable stepTable(int steps)
{
    std::mt19937 rng(38);
    std::vector<qint64> ids, levels, starts, stops;
    const qint64 day = 86'400'000;
    const qint64 base = 46'000 * day; // a day of 2026 in the platform's count from 30.12.1899
    int level = 1;
    for (int i = 0; i < steps; ++i) {
        if (i == 1)
            level = 2;
        else if (i > 1)
            level = rng() % 2 ? std::min(level + 1, 8) : 2 + int(rng() % unsigned(level - 1));
        ids.push_back(5'000'000'000LL + i);
        levels.push_back(level);
        const qint64 start = base + qint64(rng() % 700) * day;
        starts.push_back(start);
        stops.push_back(start + qint64(rng() % 90) * day);
    }
    const size_t n = size_t(steps);
    return table(
        { rc("ID", FieldType::Int64), rc("ID_VER", FieldType::Int64), rc("NAME", FieldType::WideString, 200),
            rc("START_DATE", FieldType::DateTime), rc("STOP_DATE", FieldType::DateTime),
            rc("STEP_LEVEL", FieldType::Int32), rc("STATE", FieldType::WideString, 1) },
        { whole(ids), whole(std::vector<qint64>(n, Version)), texts(n, u"Krok harmonogramu"_s),
            whole(starts, ColumnCells::Kind::DateTime), whole(stops, ColumnCells::Kind::DateTime),
            whole(levels), texts(n, u"A"_s) });
}

ResultTable sourceTable(int rows, int steps)
{
    std::vector<qint64> ids, members, stepIds;
    std::vector<double> snips;
    for (int i = 0; i < rows; ++i) {
        ids.push_back(7'000'000'000LL + i);
        members.push_back(1 + i % 25);
        stepIds.push_back(5'000'000'000LL + (i * 7919) % steps);
        snips.push_back(double(10 + i % 90));
    }
    return table({ rc("ID", FieldType::Int64), rc("ID_MEM", FieldType::Int64), rc("ID_TSH", FieldType::Int64),
                     rc("SNIP", FieldType::Double) },
        { whole(ids), whole(members), whole(stepIds), real(snips) });
}

ResultTable relationTable(int rows, int steps)
{
    std::vector<qint64> ids, stepIds, prevIds;
    for (int i = 0; i < rows; ++i) {
        ids.push_back(9'000'000'000LL + i);
        const int step = 2 + (i * 104729) % (steps - 2);
        stepIds.push_back(5'000'000'000LL + step);
        prevIds.push_back(5'000'000'000LL + step - 1);
    }
    return table(
        { rc("ID", FieldType::Int64), rc("ID_TSH", FieldType::Int64), rc("ID_PREV_TSH", FieldType::Int64) },
        { whole(ids), whole(stepIds), whole(prevIds) });
}

void answerSchedule(MemoryChannel& channel, int steps, int sources, int relations)
{
    ResultTable version
        = table({ rc("START_DATE_PREP", FieldType::DateTime), rc("STOP_DATE", FieldType::DateTime) },
            { whole({ 46'000LL * 86'400'000 }, ColumnCells::Kind::DateTime),
                whole({ 47'000LL * 86'400'000 }, ColumnCells::Kind::DateTime) });
    channel.answers[u"TdsnProject.getRecordVer"_s] = version;
    channel.answers[u"TdsnProjectTimeSheet.getRecord"_s]
        = table({ rc("VER_GUID", FieldType::WideString, 64) }, { texts(1, QString()) });
    channel.answers[u"TdsnProjectTimeSheet.getStepResult"_s] = stepTable(steps);
    channel.answers[u"TdsnProjectTimeSheet.getSourceRelationResult"_s] = sourceTable(sources, steps);
    channel.answers[u"TdsnProjectTimeSheet.getStepRelationResult"_s] = relationTable(relations, steps);
    channel.answers[u"TdsnProjectTeam.getResult"_s]
        = table({ rc("ID", FieldType::Int64), rc("FULL_NAME", FieldType::WideString, 120) },
            { whole({ 1, 2, 3 }), texts(3, u"Ing. Jana Svobodová"_s) });
}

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
BENCHMARK(BM_RollUp20k)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_RollUp200kAgainst20k(benchmark::State& state)
{
    Loaded big(200'000);
    Loaded small(20'000);
    bench::interleave(
        state, { bench::Target::TimeAtMost, 12 }, [&] { big.dm.calculateDate(); },
        [&] { small.dm.calculateDate(); });
}
BENCHMARK(BM_RollUp200kAgainst20k)->Unit(benchmark::kMillisecond)->Iterations(16);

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
BENCHMARK(BM_LoadWithRekeying)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
