// Twenty users paging the project list of a city's database (50,000 projects made by bulk copies,
// LargeDatabase.h) at the client's pace, while another user adds a project every 2 s, against the
// same twenty paging with no one writing, on the same server in the same run: quiet and writing
// phases take turns, so that the machine's load falls on both alike.
// Each user has an account of his own with the project list open under the window's default
// filter and order, and turns to his next page once a second (the first turns spread over that
// second) as the client turns it: a session opened, the count, the page's 25 rows, the session
// closed, on one kept-alive connection. A page turn is timed from the session's opening to its
// close.
// Target: the page turns' 99th percentile while the other user writes within 2x the same
// without writes. Beside it, as figures, the medians of both and the turns' counts.
// Usage: [KORMID_BENCH_DATA=<folder to keep the database in>] bench_list_under_writes
#include "Calls.h"
#include "Interleaved.h"
#include "LargeDatabase.h"
#include "appserver/store/ServerConfig.h"
#include "appserver/wire/AppServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <httplib.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

namespace {

const char* const password = "Bench-1";
constexpr int users = 20;
constexpr int projects = 50000;
constexpr int pageSize = 25;

std::string userLogin(int i)
{
    return "uzivatel" + std::to_string(i + 1);
}

// The server over the large database, with an account for each user and the writer's (admin).
struct PagingServer {
    QTemporaryDir dir;
    appserver::ServerConfig config;
    std::unique_ptr<bench::LargeDatabase> data;
    std::unique_ptr<appserver::AppServer> server;
    int port = 0;

    PagingServer()
    {
        config.passwordIterations = 1000;
        config.accounts = { { u"admin"_s, QString::fromLatin1(password) } };
        for (int i = 0; i < users; ++i)
            config.accounts.push_back(
                { QString::fromStdString(userLogin(i)), QString::fromLatin1(password) });
        // KORMID_BENCH_DATA: a folder where the database is kept for the next run.
        const QString kept = qEnvironmentVariable("KORMID_BENCH_DATA");
        const QString file = u"paging-%1.sqlite"_s.arg(projects);
        data = std::make_unique<bench::LargeDatabase>(
            kept.isEmpty() ? dir.filePath(file) : QDir(kept).filePath(file), projects, config);
        server = std::make_unique<appserver::AppServer>(config, *data->storage);
        bench::refuseNamedMethod(*server);
        port = server->bind(u"127.0.0.1"_s, 0);
        server->start();
    }
};

std::string basic(const std::string& login)
{
    return "Basic "
        + QByteArray("1.0.0.1@kormid@").append(login).append(':').append(password).toBase64().toStdString();
}

// A user's connection to the server, kept alive as the client's channel keeps it.
struct Connection {
    httplib::Client client;
    std::string login;
    httplib::Headers session;

    Connection(int port, std::string who)
        : client("127.0.0.1", port)
        , login(std::move(who))
    {
        client.set_read_timeout(60, 0);
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true); // as the client's channel
    }

    // A call that fails ends the benchmark (Calls.h).
    void open()
    {
        auto r = client.Post("/datasnap/rest/DSAdmin/%22GetPlatformName%22/",
            { { "Authorization", basic(login) } }, R"({"_parameters":[]})", "text/plain");
        bench::checkedAnswer("the login of " + login, r);
        session = { { "Pragma", r->get_header_value("Pragma") } };
    }
    // Its failures ignored, as the client ignores them.
    void close() { client.Post("/datasnap/rest/CloseSession/", session, "", "text/plain"); }

    std::string call(const char* method, const nlohmann::json& params)
    {
        auto r = client.Post("/datasnap/rest/TdsnProject/%22" + std::string(method) + "%22/", session,
            nlohmann::json { { "_parameters", params } }.dump(), "text/plain");
        return bench::checkedAnswer("TdsnProject." + std::string(method) + " of " + login, r);
    }
};

nlohmann::json field(const char* name, const char* value, int id)
{
    return { { "type", "u_Filtr.TFiltrField" }, { "id", id },
        { "fields",
            { { "Field", name }, { "ConditionOperator", "opEqual" }, { "StringValue", "" },
                { "IntegerValue", 0 }, { "Value", value }, { "IsNot", false } } } };
}

// The project list as the window opens it: its default filter and initial order sent.
void openList(Connection& c)
{
    const nlohmann::json filter = { { "type", "u_Filtr.TFiltrList" }, { "id", 1 },
        { "fields",
            { { "Fields",
                { field("ACTIVE", "0", 2), field("ID_CAT", "1", 3), field("ID_SUBJ_YES_AND", "A", 4),
                    field("STATE", "A", 5) } } } } };
    const nlohmann::json order = { { "type", "u_Sort.TSortList" }, { "id", 1 },
        { "fields",
            { { "Fields",
                { { { "type", "u_Sort.TSortField" }, { "id", 2 },
                    { "fields", { { "Field", "ID" }, { "Sorting", "srtDescending" } } } } } } } } };
    c.open();
    c.call("setFiltr", { filter, "DEFAULT" });
    c.call("setOrder", { order, "DEFAULT" });
    c.close();
}

// One page turn as the client makes it; the list's count.
long pageTurn(Connection& c, long from)
{
    c.open();
    const std::string count = c.call("getRecordCount", { "DEFAULT" });
    c.call("getResultLimit", { from, pageSize, "DEFAULT" });
    c.close();
    return nlohmann::json::parse(count)["result"][0].get<long>();
}

// A new project as the project dialog sends it.
nlohmann::json newProject(int n, qint64 person)
{
    const nlohmann::json fields
        = { { "Id", 0 }, { "IdCat", 1 }, { "Name", "Chodník u školy " + std::to_string(n) },
              { "Description", "Nový chodník" }, { "Goal", "Bezpečná cesta do školy" }, { "ContractNum", "" },
              { "IdSubj", 3 }, { "IdPub", 1 }, { "IdState", 10 }, { "IdType", 2 }, { "Place", "Školní" },
              { "IdPlace", 4 }, { "IdRatio", 2 }, { "IdTenab", 3 }, { "ActionDescription", "" },
              { "StateDescription", "" }, { "BudgetDescription", "" }, { "IdIntf", 2 }, { "EcoUcsYes", "N" },
              { "EcoUcs", "" }, { "IdOwner", person }, { "IdCarrier", person }, { "IdManager", person } };
    return { { "type", "u_RecProject.TProjectRecordInit" }, { "id", 1 }, { "fields", fields } };
}

double at(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

struct Phase {
    std::vector<double> turnsMs;
    int writes = 0;
};

// Twenty users' page turns for `seconds`, each a second apart, with or without the writer.
void runPhase(std::vector<std::unique_ptr<Connection>>& readers, Connection& writer, qint64 person,
    int& written, bool writing, double seconds, Phase& into)
{
    std::mutex lock;
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    const auto end = start + std::chrono::milliseconds(long(seconds * 1000));
    for (int i = 0; i < users; ++i) {
        threads.emplace_back([&, i] {
            Connection& c = *readers[size_t(i)];
            // The users' turns spread over the second, each on his own page.
            auto next = start + std::chrono::milliseconds(1000 * i / users);
            long from = 1 + long(i) * 40 * pageSize;
            long total = 0;
            while (next < end) {
                std::this_thread::sleep_until(next);
                next += std::chrono::seconds(1);
                const auto t0 = Clock::now();
                const long count = pageTurn(c, from);
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                const std::lock_guard guard(lock);
                into.turnsMs.push_back(ms);
                total = count;
                from += pageSize;
                if (from > total)
                    from = 1;
            }
        });
    }
    if (writing) {
        // The writer's first project a second into the phase, then one every 2 s.
        auto next = start + std::chrono::seconds(1);
        while (next < end) {
            std::this_thread::sleep_until(next);
            next += std::chrono::seconds(2);
            writer.call("addRecordInit", { newProject(++written, person), "DEFAULT", false });
            ++into.writes;
        }
    }
    for (auto& t : threads)
        t.join();
}

void PageTurnsUnderWrites(benchmark::State& state)
{
    auto& s = bench::fixture<PagingServer>();
    std::vector<std::unique_ptr<Connection>> readers;
    for (int i = 0; i < users; ++i) {
        readers.push_back(std::make_unique<Connection>(s.port, userLogin(i)));
        openList(*readers.back());
    }
    Connection writer(s.port, "admin");
    writer.open();
    const qint64 person = s.data->storage->read([](QSqlDatabase& db) {
        return appserver::scalar(db, u"SELECT MIN(ID) FROM RO_PERSON WHERE STATE = 'A'"_s).toLongLong();
    });
    const bool once = !bench::judging();
    const int rounds = once ? 1 : 3;
    const double seconds = once ? 2 : 20;
    Phase quiet;
    Phase writing;
    int written = 0;
    // Every user's list read once, as a user who has had the window open a while.
    {
        Phase warm;
        runPhase(readers, writer, person, written, false, once ? 1 : 3, warm);
    }
    for (auto _ : state) {
        for (int r = 0; r < rounds; ++r) {
            // Which phase goes first changes each round.
            const bool writesFirst = r % 2 == 1;
            runPhase(readers, writer, person, written, writesFirst, seconds, writesFirst ? writing : quiet);
            runPhase(readers, writer, person, written, !writesFirst, seconds, writesFirst ? quiet : writing);
        }
    }
    writer.close();
    if (writing.writes == 0) {
        state.SkipWithError("no write was made");
        return;
    }
    const double p99Writing = at(writing.turnsMs, 0.99);
    const double p99Quiet = at(quiet.turnsMs, 0.99);
    constexpr double bound = 2.0;
    const double ratio = p99Quiet > 0 ? p99Writing / p99Quiet : 0;
    state.counters["path_ms"] = p99Writing;
    state.counters["ref_ms"] = p99Quiet;
    state.counters["ratio"] = ratio;
    state.counters["bound"] = bound;
    state.counters["speed"] = 0;
    state.counters["holds"] = ratio <= bound;
    state.counters["p50_writing_ms"] = at(writing.turnsMs, 0.5);
    state.counters["p50_quiet_ms"] = at(quiet.turnsMs, 0.5);
    state.counters["max_writing_ms"] = at(writing.turnsMs, 1.0);
    state.counters["turns_writing"] = double(writing.turnsMs.size());
    state.counters["turns_quiet"] = double(quiet.turnsMs.size());
    state.counters["writes"] = writing.writes;
    state.SetLabel(ratio <= bound ? "target holds" : "target missed");
}
BENCHMARK(PageTurnsUnderWrites)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int result = bench::runBenchmarks(argc, argv);
    // The server's threads end while the application and its database registry still exist.
    bench::endFixture<PagingServer>();
    return result;
}
