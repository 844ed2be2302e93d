// The schedule's save from the client's working copy to the substitute server on loopback: 1,000
// steps, 2,000 assignments and 500 dependencies in one transaction under 2.5 s, beside the very
// same calls replayed on the channel without the working copy (what the model adds to the wire).
// Every save renames each step, so the server rewrites every step row each time.
#include "Interleaved.h"
#include "app/u_dmAppSession.h"
#include "appserver/DemoServer.h"
#include "appserver/LoopbackSession.h"
#include "planning/u_dmProjectTimeSheet.h"
#include "platform/DataSet.h"
#include "platform/HttpServerChannel.h"

#include <QCoreApplication>
#include <cstdio>
#include <stdexcept>

using namespace Qt::StringLiterals;
using platform::DataSet;
using platform::DateTime;

namespace {

constexpr const char* AdminPassword = "Bench-Admin-1";
constexpr int Steps = 1000;
constexpr int Assignments = 2000;
constexpr int Dependencies = 500;
constexpr int Members = 10;

// The HTTP channel, keeping the calls of a save when asked to, so they can be sent again as they
// stand.
class RecordingChannel : public platform::ServerChannel {
public:
    struct Call {
        QString method;
        std::vector<platform::MethodValue> params;
        platform::ResultKind result;
    };
    platform::HttpServerChannel http;
    std::vector<Call>* recording = nullptr;

    void open(const platform::ConnectionParams& params) override { http.open(params); }
    void close() override { http.close(); }
    bool isOpen() const override { return http.isOpen(); }
    platform::MethodValue call(const QString& method, const std::vector<platform::MethodValue>& params,
        platform::ResultKind result) override
    {
        if (recording)
            recording->push_back({ method, params, result });
        return http.call(method, params, result);
    }
};

// An editable demo version with key dates, given a team of its own for the assignments.
qint64 benchVersion(appserver::Storage& storage)
{
    const qint64 version = storage.read([](QSqlDatabase& db) {
        return appserver::scalar(db,
            u"SELECT v.ID FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = v.ID_PROJ WHERE p.ACTIVE_VERSION = "
            "v.VERSION AND p.STATE = 'A' AND v.STATE = 'A' AND COALESCE(v.ID_STATE, 0) <> 40 AND "
            "v.START_DATE_RUN IS NOT NULL AND v.STOP_DATE IS NOT NULL ORDER BY v.ID LIMIT 1"_s)
            .toLongLong();
    });
    if (version <= 0)
        throw std::runtime_error("no editable version in the demo");
    storage.write([&](QSqlDatabase& db) {
        for (int m = 0; m < Members; ++m)
            appserver::run(db,
                u"INSERT INTO PP_PROJ_TEAM (ID_VER, ID_AUTH, FULL_NAME, STATE) VALUES (?, -1, ?, 'A')"_s,
                { version, u"Člen týmu %1"_s.arg(m + 1) });
        return 0;
    });
    return version;
}

struct SaveBench {
    DemoServer server { AdminPassword, 1000 };
    qint64 version = 0;
    qint64 project = 0;
    std::unique_ptr<LoopbackSession<RecordingChannel>> app;
    std::unique_ptr<TdmProjectTimeSheet> dm;
    std::vector<RecordingChannel::Call> recorded[2];
    int stored = 0; // the name variant the server holds

    SaveBench()
    {
        version = benchVersion(*server.storage);
        project = server.storage->read([&](QSqlDatabase& db) {
            return appserver::scalar(db, u"SELECT ID_PROJ FROM PP_PROJ_VER WHERE ID = ?"_s, { version })
                .toLongLong();
        });
        server.start();
        app = std::make_unique<LoopbackSession<RecordingChannel>>(server.port);
        app->Connect(u"kormid"_s, u"admin"_s, QString::fromLatin1(AdminPassword), 0);
        dm = std::make_unique<TdmProjectTimeSheet>(*app, nullptr, project, version);
        dm->initDataModul();
        if (!dm->loaded())
            throw std::runtime_error(dm->loadFailure().toStdString());
        fill();
        dm->saveTimeSheet();
        // From here on the rows carry the server's ids, as after any load.
        dm->loadData();
        dm->mdSources()->setFiltered(false);
        dm->mdRelations()->setFiltered(false);
        if (dm->mdSteps()->recordCount() != Steps || dm->mdSources()->recordCount() != Assignments
            || dm->mdRelations()->recordCount() != Dependencies)
            throw std::runtime_error("the schedule did not land whole");
        dm->mdSources()->setFiltered(true);
        dm->mdRelations()->setFiltered(true);
        for (int variant : { 0, 1 }) {
            app->channel->recording = &recorded[variant];
            saveVariant(variant);
            app->channel->recording = nullptr;
        }
    }

    // A four-level tree over the project's dates, two members on each step, a dependency on every
    // other step of the first thousand.
    void fill()
    {
        const QVariant start = dm->mdSummary()->value(0, u"PROJ_START"_s);
        const QVariant stop = dm->mdSummary()->value(0, u"PROJ_STOP"_s);
        std::vector<qint64> members;
        for (int i = 0; i < dm->mdProjectTeam()->recordCount(); ++i)
            members.push_back(dm->mdProjectTeam()->value(i, u"ID"_s).toLongLong());
        if (members.size() < 2)
            throw std::runtime_error("no team");
        DataSet& steps = *dm->mdSteps();
        DataSet& sources = *dm->mdSources();
        DataSet& relations = *dm->mdRelations();
        sources.setFiltered(false);
        relations.setFiltered(false);
        steps.clear();
        sources.clear();
        relations.clear();
        const auto days
            = qint64((stop.value<DateTime>().msecs() - start.value<DateTime>().msecs()) / 86'400'000) + 1;
        std::vector<QString> keys;
        for (int i = 0; i < Steps; ++i) {
            const QString key = u"{BE0C%1-0000-4000-8000-000000000000}"_s.arg(i, 4, 10, QLatin1Char('0'));
            keys.push_back(key);
            steps.appendRecord({ { u"ID"_s, qlonglong(-1) }, { u"NAME"_s, u"Úkol %1"_s.arg(i + 1) },
                { u"STEP_LEVEL"_s, i == 0 ? 1.0 : double(2 + (i - 1) % 3) }, { u"START_DATE"_s, start },
                { u"STOP_DATE"_s, stop }, { u"STEP_DURATION"_s, double(days) }, { u"NOTIF"_s, u"N"_s },
                { u"ID_TEMP"_s, key } });
        }
        for (int a = 0; a < Assignments; ++a) {
            const int step = a / 2;
            sources.appendRecord({ { u"ID"_s, qlonglong(-1) }, { u"ID_TEMP"_s, keys[size_t(step)] },
                { u"ID_MEM"_s, qlonglong(members[size_t((step + a % 2) % qsizetype(members.size()))]) },
                { u"SNIP"_s, 50.0 } });
        }
        for (int r = 0; r < Dependencies; ++r) {
            const int step = 1 + 2 * r;
            relations.appendRecord({ { u"ID"_s, qlonglong(-1) }, { u"ID_TEMP"_s, keys[size_t(step)] },
                { u"ID_TEMP_PREV"_s, keys[size_t(step - 1)] } });
        }
        sources.setFiltered(true);
        relations.setFiltered(true);
        dm->initStepsTemporary();
        dm->bProjectTimeSheetChanged = true;
    }

    void rename(int variant)
    {
        DataSet& steps = *dm->mdSteps();
        const int name = steps.columnIndex(u"NAME"_s);
        for (int i = 0; i < steps.recordCount(); ++i)
            steps.putValue(i, name, variant ? u"Krok %1"_s.arg(i + 1) : u"Úkol %1"_s.arg(i + 1));
    }

    void saveVariant(int variant)
    {
        rename(variant);
        dm->saveTimeSheet();
        stored = variant;
    }

    // The path: the working copy's save of the other names.
    void save() { saveVariant(1 - stored); }

    // The reference: the same calls of that save, sent as they were recorded, in a bracket.
    void replay()
    {
        const int variant = 1 - stored;
        TConnectionBracket bracket(*app);
        for (const RecordingChannel::Call& c : recorded[variant])
            bracket.channel().call(c.method, c.params, c.result);
        bracket.stop();
        stored = variant;
    }
};

SaveBench& bench()
{
    return bench::fixture<SaveBench>();
}

// Elapsed time is the goal's measure: the client waits on the server's answers.
void BM_SaveOnLoopbackWall(benchmark::State& state)
{
    SaveBench& b = bench();
    bench::interleave(
        state, { bench::Target::Figure, 0 }, [&] { b.save(); }, [&] { b.replay(); }, 1, bench::Clock::Wall);
    bench::goal(state, 2500);
}
BENCHMARK(BM_SaveOnLoopbackWall)->Unit(benchmark::kMillisecond)->Iterations(bench::samples(7));

// The CPU time of client and server together, less swayed by the neighbours on a shared machine.
void BM_SaveOnLoopbackCpu(benchmark::State& state)
{
    SaveBench& b = bench();
    bench::interleave(
        state, { bench::Target::Figure, 0 }, [&] { b.save(); }, [&] { b.replay(); });
    bench::goal(state, 2500);
}
BENCHMARK(BM_SaveOnLoopbackCpu)->Unit(benchmark::kMillisecond)->Iterations(bench::samples(7));

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication qapp(argc, argv);
    const int result = bench::runBenchmarks(argc, argv);
    bench::endFixture<SaveBench>();
    return result;
}
