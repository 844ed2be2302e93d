// The schedule's save from the client's working copy to the substitute server on loopback: 1,000
// steps, 2,000 assignments and 500 dependencies in one transaction under 2.5 s, beside the nearest
// thing a user could write instead: raw SQLite behind a loopback HTTP server of its own, one raw
// POST a row and the rows written in one transaction (RawSave). Every save renames each step, so
// both rewrite every step row each time and leave the unchanged assignments and dependencies be.
#include "Interleaved.h"
#include "app/u_dmAppSession.h"
#include "appserver/DemoServer.h"
#include "appserver/LoopbackSession.h"
#include "appserver/store/Collation.h"
#include "planning/u_dmProjectTimeSheet.h"
#include "platform/DataSet.h"
#include "platform/HttpServerChannel.h"

#include <QCoreApplication>
#include <cmath>
#include <cstdio>
#include <httplib.h>
#include <map>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <stdexcept>
#include <thread>

using namespace Qt::StringLiterals;
using platform::DataSet;
using platform::DateTime;

namespace {

constexpr const char* AdminPassword = "Bench-Admin-1";
constexpr int Steps = 1000;
constexpr int Assignments = 2000;
constexpr int Dependencies = 500;
constexpr int Members = 10;

// Raw SQLite behind a loopback HTTP server of its own: a start, a POST a row with the row's
// values as JSON, a commit, on a kept-alive connection. The start opens the transaction and
// reads the stored rows of the version; a row that differs from its stored one is updated at
// once by a prepared statement; the commit commits. Steps are updated by their name and number,
// assignments and dependencies by their member and share or their two steps, stamped as the
// server stamps a change. The server checks the whole schedule and writes every column of a
// changed step; this writes only what changed and checks nothing, in the reference's favour.
struct RawSave {
    httplib::Server http;
    std::thread thread;
    std::unique_ptr<httplib::Client> client;
    QSqlDatabase connection;
    sqlite3* db = nullptr;
    qint64 version = 0;
    std::map<qint64, std::string> stepNames;
    std::map<qint64, std::pair<qint64, qint64>> sources; // member, share
    std::map<qint64, std::pair<qint64, qint64>> relations; // step, previous step
    std::string now;

    RawSave(const QString& path, qint64 versionId)
        : version(versionId)
    {
        connection = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"raw-save"_s);
        connection.setDatabaseName(path);
        if (!connection.open())
            throw std::runtime_error("the raw peer cannot open the database");
        db = appserver::sqliteHandle(connection);
        sqlite3_busy_timeout(db, 10'000);
        http.set_tcp_nodelay(true);
        http.Post("/start", [this](const httplib::Request&, httplib::Response&) { start(); });
        http.Post("/step", [this](const httplib::Request& req, httplib::Response&) {
            const nlohmann::json row = nlohmann::json::parse(req.body);
            const qint64 id = row["ID"];
            const std::string name = row["NAME"];
            if (stepNames[id] != name)
                exec("UPDATE PP_PROJ_TSH SET NAME = ?, STEP_NUMBER = ?, CHANGE_ID_AUTH = 1, CHANGE_TIME = ? "
                     "WHERE ID = ?",
                    { name, row["STEP_NUMBER"], now, id });
        });
        http.Post("/source", [this](const httplib::Request& req, httplib::Response&) {
            const nlohmann::json row = nlohmann::json::parse(req.body);
            const std::pair<qint64, qint64> values { row["ID_MEM"], row["SNIP"] };
            if (sources[row["ID"]] != values)
                exec("UPDATE PP_PROJ_TSH_SRC SET ID_MEM = ?, SNIP = ?, CHANGE_ID_AUTH = 1, CHANGE_TIME = ? "
                     "WHERE ID = ?",
                    { values.first, values.second, now, row["ID"] });
        });
        http.Post("/relation", [this](const httplib::Request& req, httplib::Response&) {
            const nlohmann::json row = nlohmann::json::parse(req.body);
            const std::pair<qint64, qint64> values { row["ID_TSH"], row["ID_PREV_TSH"] };
            if (relations[row["ID"]] != values)
                exec("UPDATE PP_PROJ_TSH_REL SET ID_TSH = ?, ID_PREV_TSH = ?, CHANGE_ID_AUTH = 1, "
                     "CHANGE_TIME = ? WHERE ID = ?",
                    { values.first, values.second, now, row["ID"] });
        });
        http.Post("/commit", [this](const httplib::Request&, httplib::Response&) { exec("COMMIT", {}); });
        const int port = http.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { http.listen_after_bind(); });
        client = std::make_unique<httplib::Client>("127.0.0.1", port);
        client->set_keep_alive(true);
        client->set_tcp_nodelay(true);
        client->set_read_timeout(300, 0);
    }
    ~RawSave()
    {
        http.stop();
        thread.join();
        connection.close();
        connection = QSqlDatabase();
        QSqlDatabase::removeDatabase(u"raw-save"_s);
    }

    void post(const char* path, const std::string& body)
    {
        const auto r = client->Post(path, body, "application/json");
        if (!r || r->status != 200)
            throw std::runtime_error(std::string("the raw peer refused ") + path);
    }

private:
    void start()
    {
        exec("BEGIN IMMEDIATE", {});
        now = platform::DateTime::currentDateTime().toWireText().toStdString();
        stepNames.clear();
        sources.clear();
        relations.clear();
        each("SELECT ID, NAME FROM PP_PROJ_TSH WHERE ID_VER = ?", [&](sqlite3_stmt* st) {
            stepNames[sqlite3_column_int64(st, 0)]
                = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        });
        each("SELECT ID, ID_MEM, SNIP FROM PP_PROJ_TSH_SRC WHERE ID_VER = ?", [&](sqlite3_stmt* st) {
            sources[sqlite3_column_int64(st, 0)]
                = { sqlite3_column_int64(st, 1), sqlite3_column_int64(st, 2) };
        });
        each("SELECT ID, ID_TSH, ID_PREV_TSH FROM PP_PROJ_TSH_REL WHERE ID_VER = ?", [&](sqlite3_stmt* st) {
            relations[sqlite3_column_int64(st, 0)]
                = { sqlite3_column_int64(st, 1), sqlite3_column_int64(st, 2) };
        });
    }

    sqlite3_stmt* prepare(const char* sql)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
        return st;
    }

    template <class Row> void each(const char* sql, Row&& row)
    {
        sqlite3_stmt* st = prepare(sql);
        sqlite3_bind_int64(st, 1, version);
        while (sqlite3_step(st) == SQLITE_ROW)
            row(st);
        sqlite3_finalize(st);
    }

    // Runs a statement, prepared once and kept, with its values.
    void exec(const char* sql, const std::vector<nlohmann::json>& values)
    {
        sqlite3_stmt*& st = m_prepared[sql];
        if (!st)
            st = prepare(sql);
        sqlite3_reset(st);
        int i = 0;
        for (const nlohmann::json& v : values) {
            if (v.is_number_integer())
                sqlite3_bind_int64(st, ++i, v.get<qint64>());
            else
                sqlite3_bind_text(st, ++i, v.get_ref<const std::string&>().c_str(), -1, SQLITE_TRANSIENT);
        }
        if (sqlite3_step(st) != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(db));
    }

    std::map<std::string, sqlite3_stmt*> m_prepared;

public:
    void finalize()
    {
        for (auto& [sql, st] : m_prepared)
            sqlite3_finalize(st);
        m_prepared.clear();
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
    std::unique_ptr<LoopbackSession<>> app;
    std::unique_ptr<TdmProjectTimeSheet> dm;
    std::unique_ptr<RawSave> raw;
    std::vector<std::string> sourceBodies; // assignments and dependencies as the raw peer is sent them
    std::vector<std::string> relationBodies;
    int stored = 0; // the name variant the server holds

    SaveBench()
    {
        version = benchVersion(*server.storage);
        project = server.storage->read([&](QSqlDatabase& db) {
            return appserver::scalar(db, u"SELECT ID_PROJ FROM PP_PROJ_VER WHERE ID = ?"_s, { version })
                .toLongLong();
        });
        server.start();
        app = std::make_unique<LoopbackSession<>>(server.port);
        app->login(AdminPassword);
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
        const auto ids = [](const QVariant& v) { return v.isNull() ? qint64(0) : v.toLongLong(); };
        for (int i = 0; i < Assignments; ++i)
            sourceBodies.push_back(nlohmann::json { { "ID", ids(dm->mdSources()->value(i, u"ID"_s)) },
                { "ID_MEM", ids(dm->mdSources()->value(i, u"ID_MEM"_s)) },
                { "SNIP", qint64(std::nearbyint(dm->mdSources()->value(i, u"SNIP"_s).toDouble())) } }
                                       .dump());
        for (int i = 0; i < Dependencies; ++i)
            relationBodies.push_back(nlohmann::json { { "ID", ids(dm->mdRelations()->value(i, u"ID"_s)) },
                { "ID_TSH", ids(dm->mdRelations()->value(i, u"ID_TSH"_s)) },
                { "ID_PREV_TSH", ids(dm->mdRelations()->value(i, u"ID_PREV_TSH"_s)) } }
                                         .dump());
        dm->mdSources()->setFiltered(true);
        dm->mdRelations()->setFiltered(true);
        raw = std::make_unique<RawSave>(server.storage->path(), version);
        // Both ways once, each checked by what the server then holds.
        saveVariant(0);
        rawSave();
        if (storedName(Steps - 1) != u"Krok %1"_s.arg(Steps))
            throw std::runtime_error("the raw peer did not rename the steps");
        save();
        if (storedName(Steps - 1) != u"Úkol %1"_s.arg(Steps))
            throw std::runtime_error("the save did not rename the steps");
    }

    ~SaveBench()
    {
        if (raw)
            raw->finalize();
    }

    QString storedName(int step)
    {
        return server.storage->read([&](QSqlDatabase& db) {
            return appserver::scalar(db,
                u"SELECT NAME FROM PP_PROJ_TSH WHERE ID_VER = ? ORDER BY STEP_NUMBER LIMIT 1 OFFSET ?"_s,
                { version, step })
                .toString();
        });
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

    // The reference: the other names sent to the raw peer, a POST a row, in one transaction.
    void rawSave()
    {
        const int variant = 1 - stored;
        const DataSet& steps = *dm->mdSteps();
        raw->post("/start", {});
        for (int i = 0; i < steps.recordCount(); ++i)
            raw->post("/step",
                nlohmann::json { { "ID", steps.value(i, u"ID"_s).toLongLong() },
                    { "NAME", (variant ? u"Krok %1"_s.arg(i + 1) : u"Úkol %1"_s.arg(i + 1)).toStdString() },
                    { "STEP_NUMBER", i + 1 } }
                    .dump());
        for (const std::string& body : sourceBodies)
            raw->post("/source", body);
        for (const std::string& body : relationBodies)
            raw->post("/relation", body);
        raw->post("/commit", {});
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
        state, { bench::Target::Figure, 0 }, [&] { b.save(); }, [&] { b.rawSave(); }, 1, bench::Clock::Wall);
    bench::goal(state, 2500);
}
BENCHMARK(BM_SaveOnLoopbackWall)->Unit(benchmark::kMillisecond)->Iterations(bench::samples(7));

// The CPU time of client and server together, less swayed by the neighbours on a shared machine.
void BM_SaveOnLoopbackCpu(benchmark::State& state)
{
    SaveBench& b = bench();
    bench::interleave(
        state, { bench::Target::Figure, 0 }, [&] { b.save(); }, [&] { b.rawSave(); });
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
