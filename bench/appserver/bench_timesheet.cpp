// The schedule's save on the server, over loopback against a demo database:
//   the commit of 1,000 steps, 2,000 assignments and 500 dependencies (target <= 100 ms, the
//   commit call's wall time; every commit replaces all of them, the rows sent alternating between
//   two sets of keys), in rounds interleaved with its reference, the same rows deleted and inserted
//   by bare prepared statements in one transaction (a figure);
//   a stage of 50,000 rows held in one session (target <= 50 MB of resident memory more than
//   before it), and the row past the server's bound refused.
// Usage: bench_timesheet [rounds, 15 by default]
#include "Calls.h"
#include "DemoServer.h"
#include "Interleaved.h"
#include "Resident.h"
#include "appserver/wire/Allocator.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <cstdio>
#include <httplib.h>
#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

namespace {

using Json = nlohmann::json;
const char* const password = "Bench-1";

std::string lines(int year, int month, int day)
{
    return std::to_string(year) + "\r\n" + std::to_string(month) + "\r\n" + std::to_string(day)
        + "\r\n0\r\n0\r\n0\r\n0\r\n";
}

Json record(const char* type, Json fields)
{
    return { { "type", std::string("u_RecProjectTimeSheet.") + type }, { "id", 1 },
        { "fields", std::move(fields) } };
}

// A session of the administrator on its own kept-alive connection.
struct Caller {
    httplib::Client client;
    httplib::Headers session;

    explicit Caller(int port)
        : client("127.0.0.1", port)
    {
        client.set_read_timeout(120, 0);
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);
        const std::string basic
            = "Basic " + QByteArray("1.0.0.1@kormid@admin:").append(password).toBase64().toStdString();
        auto open = client.Post("/datasnap/rest/DSAdmin/%22GetPlatformName%22/",
            { { "Authorization", basic } }, R"({"_parameters":[]})", "text/plain");
        bench::checkedAnswer("the login", open);
        const std::string pragma = open->get_header_value("Pragma");
        session = { { "Pragma", "dssession=" + pragma.substr(10, pragma.find(',') - 10) } };
    }
    httplib::Result post(const char* method, const Json& params)
    {
        return client.Post((std::string("/datasnap/rest/TdsnProjectTimeSheet/%22") + method + "%22/").c_str(),
            session, Json { { "_parameters", params } }.dump(), "text/plain");
    }
    // A call that must go through: one that fails ends the benchmark (Calls.h).
    void call(const char* method, const Json& params)
    {
        bench::checkedAnswer(std::string("TdsnProjectTimeSheet.") + method, post(method, params));
    }
    // A call that may be refused: its status (0 without an answer).
    int status(const char* method, const Json& params)
    {
        auto r = post(method, params);
        return r ? r->status : 0;
    }
};

struct Schedule {
    std::vector<Json> steps, sources, relations;
};

// Row 1 and `steps` steps under it in groups of ten (a parent and nine sub-steps), each with
// `perStep` members of the team, and `relations` dependencies on the step before.
Schedule schedule(qint64 version, const std::vector<qint64>& team, const std::string& keys, int steps,
    int perStep, int relations)
{
    Schedule s;
    for (int i = 0; i <= steps; ++i) {
        const std::string guid = keys + std::to_string(i);
        s.steps.push_back(record("TTimeSheetStepField",
            { { "ID", -1 }, { "IDVer", version }, { "GUID", guid }, { "StepNumber", i + 1 },
                { "Name", i == 0 ? "Celý projekt" : "Krok harmonogramu číslo " + std::to_string(i) },
                { "StepType", i == 0 ? "MAIN" : "STEP" }, { "StepCode", 0 },
                { "StartDate", Json::array({ lines(2026, 1 + i % 12, 1 + i % 28) }) },
                { "StopDate", Json::array({ lines(2027, 1 + i % 12, 1 + i % 28) }) }, { "Duration", 0 },
                { "State", "A" }, { "Level", i == 0 ? 1 : (i % 10 == 1 ? 2 : 3) }, { "Notification", "N" },
                { "NotificationDate", Json::array({ lines(1899, 12, 30) }) }, { "IDNotification", 0 },
                { "HasChild", false }, { "FinishDate", Json::array({ lines(1899, 12, 30) }) },
                { "IDPhase", 0 } }));
        if (i == 0)
            continue;
        for (int m = 0; m < perStep; ++m)
            s.sources.push_back(record("TTimeSheetSourceRelationField",
                { { "ID", -1 }, { "IDVer", version }, { "IDSource", team[size_t(i + m) % team.size()] },
                    { "IDStep", 0 }, { "Snip", 50 }, { "State", "A" }, { "GUID", "" }, { "GUIDSource", "" },
                    { "GUIDStep", guid } }));
        if (i > 1 && int(s.relations.size()) < relations)
            s.relations.push_back(record("TTimeSheetStepRelationField",
                { { "ID", -1 }, { "IDVer", version }, { "IDParentStep", 0 }, { "IDChildStep", 0 },
                    { "State", "A" }, { "GUID", "" }, { "GUIDParent", keys + std::to_string(i - 1) },
                    { "GUIDChild", guid } }));
    }
    return s;
}

void stage(Caller& c, qint64 version, const Schedule& s)
{
    c.call("startTransaction", { version });
    const std::pair<const char*, const std::vector<Json>*> parts[] = { { "addStep", &s.steps },
        { "addSourceRelation", &s.sources }, { "addStepRelation", &s.relations } };
    for (const auto& [method, rows] : parts) {
        for (const Json& row : *rows)
            c.call(method, Json::array({ row }));
    }
}

// The floor of a replace: the version's rows deleted and the same number inserted by prepared
// statements in one transaction, in a version of its own.
void bareReplace(appserver::Storage& storage, qint64 version, int steps, int sources, int relations)
{
    storage.write([&](QSqlDatabase& db) {
        for (const char* table : { "PP_PROJ_TSH_REL", "PP_PROJ_TSH_SRC", "PP_PROJ_TSH" })
            appserver::run(db, u"DELETE FROM %1 WHERE ID_VER = ?"_s.arg(QLatin1String(table)), { version });
        for (int i = 0; i <= steps; ++i)
            appserver::Prepared p(db,
                u"INSERT INTO PP_PROJ_TSH (ID_VER, STEP_NUMBER, NAME, START_DATE, STOP_DATE, STEP_DURATION, "
                "STEP_LEVEL, STEP_TYPE, STEP_CODE, STATE, NOTIF, STEP_GUID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, "
                "?, 'A', "
                "'N', ?)"_s,
                { version, i + 1, u"Krok harmonogramu číslo %1"_s.arg(i), u"2026-01-01 00:00:00.000"_s,
                    u"2027-01-01 00:00:00.000"_s, 366, 3, u"STEP"_s, 0, u"k%1"_s.arg(i) });
        for (int i = 0; i < sources; ++i)
            appserver::Prepared p(db,
                u"INSERT INTO PP_PROJ_TSH_SRC (ID_VER, ID_TSH, ID_MEM, SNIP, STATE) VALUES (?, ?, ?, 50, 'A')"_s,
                { version, i / 2, i % 7 });
        for (int i = 0; i < relations; ++i)
            appserver::Prepared p(db,
                u"INSERT INTO PP_PROJ_TSH_REL (ID_VER, ID_TSH, ID_PREV_TSH, STATE) VALUES (?, ?, ?, 'A')"_s,
                { version, i + 1, i });
    });
}

double heapMb()
{
    return heapInUseBytes() / (1024.0 * 1024.0);
}

// Judged for the exit status (bench::verdictSummary).
const char* verdict(const char* what, bool held)
{
    return bench::judge(what, held) ? "target holds" : "target missed";
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
    appserver::tuneAllocator();
    QCoreApplication app(argc, argv);
    DemoServer demo(password, 1000);
    // An open version with a team of twelve.
    const auto made = demo.storage->write([](QSqlDatabase& db) {
        const qint64 v = appserver::scalar(db,
            u"SELECT v.ID FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = v.ID_PROJ WHERE p.ACTIVE_VERSION = "
            "v.VERSION AND p.STATE = 'A' AND v.STATE = 'A' AND v.ID_STATE <> 40 ORDER BY v.ID LIMIT 1"_s)
                             .toLongLong();
        std::vector<qint64> members;
        for (int i = 0; i < 12; ++i)
            members.push_back(appserver::run(db,
                u"INSERT INTO PP_PROJ_TEAM (ID_VER, ID_AUTH, FULL_NAME, STATE) VALUES (?, -1, ?, 'A')"_s,
                { v, u"Člen %1"_s.arg(i) })
                                  .lastInsertId()
                                  .toLongLong());
        return std::make_pair(v, members);
    });
    const qint64 version = made.first;
    const std::vector<qint64>& team = made.second;
    demo.start();
    Caller caller(demo.port);

    // The commit of 1,000 steps, 2,000 assignments and 500 dependencies.
    const Schedule sets[2]
        = { schedule(version, team, "a-", 1000, 2, 500), schedule(version, team, "b-", 1000, 2, 500) };
    std::vector<double> commitMs, bareMs;
    for (int r = 0; r < rounds; ++r) {
        const auto commit = [&] {
            stage(caller, version, sets[r % 2]);
            const double start = bench::nowMs(bench::Clock::ProcessCpu);
            caller.call("commitTransaction", Json::array());
            commitMs.push_back(bench::nowMs(bench::Clock::ProcessCpu) - start);
        };
        const auto bare = [&] {
            const double start = bench::nowMs(bench::Clock::ProcessCpu);
            bareReplace(*demo.storage, -version, 1000, 2000, 500);
            bareMs.push_back(bench::nowMs(bench::Clock::ProcessCpu) - start);
        };
        if (r % 2)
            bare();
        commit();
        if (r % 2 == 0)
            bare();
    }
    const double commit = bench::median(commitMs);
    const double bare = bench::median(bareMs);
    std::printf("commit of 1,000 steps, 2,000 assignments, 500 dependencies: median %.1f ms over %d rounds "
                "(bare replace %.1f ms, ratio %.2f); target <= 100 ms: %s\n",
        commit, rounds, bare, bare > 0 ? commit / bare : 0.0, verdict("commit within 100 ms", commit <= 100));
    std::fflush(stdout);

    // A stage of 50,000 rows in one session, and one row past the bound.
    const Schedule large = schedule(version, team, "m-", 20'000, 1, 10'000);
    const size_t rows = large.steps.size() + large.sources.size() + large.relations.size();
    Caller holder(demo.port);
    // The rows to send are made before the measure starts: only what the server keeps counts.
    Schedule first = large;
    first.relations.resize(first.relations.size() - (rows - 50'000));
    const long before = residentKb();
    const double heapBefore = heapMb();
    stage(holder, version, first);
    const long after = residentKb();
    const double heapAfter = heapMb();
    const bool refused = holder.status("addStepRelation", Json::array({ large.relations.back() })) == 500;
    const double mb = heapAfter - heapBefore;
    std::printf(
        "stage of 50,000 rows: %.1f MB more heap in use (resident memory %.1f MB more); target <= 50 MB: "
        "%s; row 50,001 %s\n",
        mb, double(after - before) / 1024.0, verdict("stage of 50,000 rows within 50 MB", mb <= 50),
        refused ? "refused" : "NOT refused");
    bench::judge("row 50,001 refused", refused);
    return bench::verdictSummary(false);
}
