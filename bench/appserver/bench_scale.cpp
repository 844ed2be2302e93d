// The server at a city's scale: a database of 50,000 projects made by bulk copies of the demo
// projects (LargeDatabase.h), against one of 500 made the same way, each case against its
// reference in one run:
//   - the budget tab of a 2,000-item budget: getFullBill and saveFullBill at 50,000 projects
//     within 2x the same at 500; the items of a 200-item budget (getResult) at 50,000 within 2x
//     of 500, its time in ms beside it (goal < 150 ms);
//   - an import of 5,000 invoices within 2x ten times one of 500, at 50,000 projects, with the
//     longest page turn of another session meanwhile (goal < 100 ms);
//   - a page of the documents overview within 2x raw SQLite reading the same rows from the view
//     behind the same loopback calls, and the same page among a hundred times the other
//     projects' documents within 2x of it;
//   - the project list's first page sorted by name (Czech order), its count and its 25 rows,
//     within 1.5x raw SQLite counting and reading the same page behind a loopback server of its
//     own (the collation installed);
//   - the project list's first page searched by a name not searched before, right after another
//     user's write of a project, under the window's own filter: its count and its 25 rows within
//     1.3x SQLite's own LIKE counting and reading the same page on the same indexes, behind a
//     loopback server of its own, right after the same write;
//   - the incidents filtered by two lists of 12,000 ids, at 500 projects: the filter set, the
//     count and the page within 3x raw SQLite counting and reading the same page by the same
//     lookup in the lists, behind a loopback server of its own (the server besides sets the filter
//     and reads the lists from its text in each call);
//   - the financing and operating-cost grids of all projects, each within 2 s, beside the floor of
//     SQLite running the grid's statement in the server's ranges (no slower than the grid), and
//     the server's memory after both grids within 50 MB of before;
//   - the operating-cost tab's first read of a version at 50,000 projects within 2x of 500;
//   - the project list's first page after a write elsewhere within 2x of the page before it.
// Usage: [KORMID_BENCH_DATA=<folder to keep the databases in>] [KORMID_BENCH_DUMP=<folder to write the
// grids' answers to>] bench_scale [--benchmark_filter=...]
#include "Calls.h"
#include "Interleaved.h"
#include "LargeCall.h"
#include "LargeDatabase.h"
#include "Resident.h"
#include "appserver/sched/Threads.h"
#include "appserver/store/Collation.h"
#include "appserver/store/ServerConfig.h"
#include "appserver/wire/Allocator.h"
#include "appserver/wire/AppServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <httplib.h>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <string_view>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const char* const password = "Bench-1";

long rssMb()
{
    return residentKb() / 1024;
}

// The resident memory once the server's work after its last answer (giving memory back) is done:
// its threads give back once idle that long after the answer has gone out.
long settledRssMb()
{
    std::this_thread::sleep_for(appserver::IdleBeforeGiveBack + std::chrono::milliseconds(500));
    return rssMb();
}

// A server over a large database, with an administrator's session.
struct ScaleServer {
    QTemporaryDir dir;
    appserver::ServerConfig config;
    std::unique_ptr<bench::LargeDatabase> data;
    std::unique_ptr<appserver::AppServer> server;
    std::unique_ptr<httplib::Client> client;
    httplib::Headers session;
    int port = 0;
    qint64 fullBudget = 0; // 2,000 items, a coverage line each
    qint64 smallBudget = 0; // 200 items

    // Another session on the server of `of`, with a client of its own.
    ScaleServer(int, ScaleServer& of)
    {
        client = std::make_unique<httplib::Client>("127.0.0.1", of.port);
        client->set_read_timeout(300, 0);
        client->set_keep_alive(true);
        // As the client program does: a request's header and body go out at once, never held for
        // the server's delayed acknowledgement (40 ms a call).
        client->set_tcp_nodelay(true);
        login();
    }

    explicit ScaleServer(int projects)
    {
        config.passwordIterations = 1000;
        config.importDelayMs = 0;
        config.accounts = { { u"admin"_s, QString::fromLatin1(password) } };
        // KORMID_BENCH_DATA: a folder where the databases are kept for the next run.
        const QString kept = qEnvironmentVariable("KORMID_BENCH_DATA");
        const QString file = u"scale-%1.sqlite"_s.arg(projects);
        data = std::make_unique<bench::LargeDatabase>(
            kept.isEmpty() ? dir.filePath(file) : QDir(kept).filePath(file), projects, config);
        fullBudget = budget(2000);
        smallBudget = budget(200);
        server = std::make_unique<appserver::AppServer>(config, *data->storage);
        bench::refuseNamedMethod(*server);
        port = server->bind(u"127.0.0.1"_s, 0);
        server->start();
        client = std::make_unique<httplib::Client>("127.0.0.1", port);
        client->set_read_timeout(300, 0);
        client->set_keep_alive(true);
        // As the client program does: a request's header and body go out at once, never held for
        // the server's delayed acknowledgement (40 ms a call).
        client->set_tcp_nodelay(true);
        login();
    }

    void login()
    {
        const std::string credentials
            = QByteArray("1.0.0.1@kormid@admin:").append(password).toBase64().toStdString();
        auto reply = client->Post("/datasnap/rest/DSAdmin/%22GetPlatformName%22/",
            { { "Authorization", "Basic " + credentials } }, R"({"_parameters":[]})", "text/plain");
        bench::checkedAnswer("the login", reply);
        session = { { "Pragma", reply->get_header_value("Pragma") } };
    }

    // A new open budget on the version of the first active project, of one source line with the
    // given number of items over ten years, each with one coverage line.
    qint64 budget(int items)
    {
        return data->storage->write([&](QSqlDatabase& db) {
            using appserver::run;
            using appserver::scalar;
            const qint64 version = scalar(db,
                u"SELECT v.ID FROM PP_PROJ p JOIN PP_PROJ_VER v ON v.ID_PROJ = p.ID AND v.VERSION = "
                "p.ACTIVE_VERSION WHERE p.STATE = 'A' ORDER BY p.ID LIMIT 1"_s)
                                       .toLongLong();
            const qint64 project
                = scalar(db, u"SELECT ID_PROJ FROM PP_PROJ_VER WHERE ID = ?"_s, { version }).toLongLong();
            const qint64 bill = run(db,
                u"INSERT INTO PP_BILL (ID_VER, ID_PROJ, VERSION, BUDG_YEAR, BUDG_LOCK, CALC_YES, FIN_REPORT, "
                "BUDG_OO_LOCK, CALC_OO_YES, OO_DISABLE, STATE) VALUES (?, ?, 99, 2028, 'N', 'N', 'N', 'N', "
                "'N', 'N', 'A')"_s,
                { version, project })
                                    .lastInsertId()
                                    .toLongLong();
            const qint64 line = run(db,
                u"INSERT INTO PP_BILL_SRC (ID_BUDG, ID_SRC, ID_PHASE, ID_CAT, STATE) SELECT ?, "
                "(SELECT MIN(ID) FROM FS_SRC), (SELECT MIN(ID) FROM PP_BILL_PHA), 1, 'A'"_s,
                { bill })
                                    .lastInsertId()
                                    .toLongLong();
            run(db,
                u"INSERT INTO PP_BILL_POL (ID_SRC, POL_YEAR, COST_REQ, STATE) WITH RECURSIVE n(k) AS (SELECT "
                u"1 "
                "UNION ALL SELECT k + 1 FROM n WHERE k < ?) SELECT ?, 2025 + k % 10, k * 10, 'A' FROM n"_s,
                { items, line });
            run(db,
                u"INSERT INTO PP_BILL_COV (ID_POL, COVER_ORJ, COVER_PAR, COVER_POL, COST_REQ, CALC_YES, "
                u"STATE) "
                "SELECT ID, '0400', '2212', printf('%04d', 6000 + ID % 1000), COST_REQ, 'N', 'A' FROM "
                "PP_BILL_POL WHERE ID_SRC = ?"_s,
                { line });
            return bill;
        });
    }

    std::string call(const char* module, const char* method, const nlohmann::json& params)
    {
        const std::string path = "/datasnap/rest/" + std::string(module) + "/%22" + method + "%22/";
        auto r
            = client->Post(path, session, nlohmann::json { { "_parameters", params } }.dump(), "text/plain");
        return bench::checkedAnswer(std::string(module) + "." + method, r);
    }

    // A call whose answer is received as a client program receives a large answer (LargeCall.h).
    std::string largeCall(const char* module, const char* method, const nlohmann::json& params)
    {
        int status = 0;
        std::string body = ::largeCall(*client, session, module, method, params, &status);
        return bench::checkedAnswer(std::string(module) + "." + method, status, std::move(body));
    }
};

std::map<int, std::unique_ptr<ScaleServer>>& scaleServers()
{
    static std::map<int, std::unique_ptr<ScaleServer>> servers;
    return servers;
}

ScaleServer& scaleServer(int projects)
{
    auto& s = scaleServers()[projects];
    if (!s)
        s = std::make_unique<ScaleServer>(projects);
    return *s;
}

constexpr int Large = 50000;
constexpr int Small = 500;
constexpr bench::Target Within3x { bench::Target::TimeAtMost, 3.0 };
constexpr bench::Target Within2x { bench::Target::TimeAtMost, 2.0 };
constexpr bench::Target Within1_5x { bench::Target::TimeAtMost, 1.5 };
constexpr bench::Target Within1_3x { bench::Target::TimeAtMost, 1.3 };

void BudgetTabOpens(benchmark::State& state)
{
    ScaleServer& large = scaleServer(Large);
    ScaleServer& small = scaleServer(Small);
    bench::interleave(
        state, Within2x, [&] { large.call("TdsnProjectBillEdit", "getFullBill", { large.fullBudget }); },
        [&] { small.call("TdsnProjectBillEdit", "getFullBill", { small.fullBudget }); }, 1,
        bench::Clock::Wall);
}
BENCHMARK(BudgetTabOpens)->Iterations(bench::samples(9))->Unit(benchmark::kMillisecond)->UseRealTime();

void BudgetTabSaves(benchmark::State& state)
{
    ScaleServer& large = scaleServer(Large);
    ScaleServer& small = scaleServer(Small);
    const auto tableOf = [](ScaleServer& s) {
        const std::string body = s.call("TdsnProjectBillEdit", "getFullBill", { s.fullBudget });
        return nlohmann::json::parse(body, nullptr, false)["result"][0];
    };
    const nlohmann::json largeTable = tableOf(large);
    const nlohmann::json smallTable = tableOf(small);
    bench::interleave(
        state, Within2x,
        [&] {
            large.call("TdsnProjectBillEdit", "saveFullBill", { large.fullBudget, largeTable });
        },
        [&] {
            small.call("TdsnProjectBillEdit", "saveFullBill", { small.fullBudget, smallTable });
        },
        1, bench::Clock::Wall);
}
BENCHMARK(BudgetTabSaves)->Iterations(bench::samples(9))->Unit(benchmark::kMillisecond)->UseRealTime();

void BudgetItemsPage(benchmark::State& state)
{
    ScaleServer& large = scaleServer(Large);
    ScaleServer& small = scaleServer(Small);
    bench::interleave(
        state, Within2x, [&] { large.call("TdsnProjectBillPol", "getResult", { large.smallBudget }); },
        [&] { small.call("TdsnProjectBillPol", "getResult", { small.smallBudget }); }, 1, bench::Clock::Wall);
    bench::goal(state, 150);
}
BENCHMARK(BudgetItemsPage)->Iterations(bench::samples(21))->Unit(benchmark::kMillisecond)->UseRealTime();

// A read-only connection of its own to the database, its handle used from any one thread at a
// time; `czech` installs the server's collation and functions, for statements that use them.
QSqlDatabase openReadOnly(const QString& path, bool czech)
{
    static int n = 0;
    QSqlDatabase connection = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"raw-sqlite-%1"_s.arg(++n));
    connection.setDatabaseName(path);
    connection.setConnectOptions(u"QSQLITE_OPEN_READONLY"_s);
    connection.open();
    if (czech)
        appserver::installCzech(connection);
    return connection;
}

void closeAll(std::vector<QSqlDatabase>& connections)
{
    for (QSqlDatabase& connection : connections) {
        const QString name = connection.connectionName();
        connection.close();
        connection = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    connections.clear();
}

// Raw SQLite behind a loopback HTTP server of its own, answering as the server does (its
// clients' settings, one call a statement, the rows as JSON text), so that a server's answer is
// compared with the same rows read through the same round trips, not with a read that makes
// none. A call's body is the JSON array of the statement's values; `czech` installs the server's
// collation and functions on the connection, for statements that use them.
struct RawLoopback {
    httplib::Server http;
    std::thread thread;
    std::unique_ptr<httplib::Client> client;
    QString path;
    bool czech = false;
    std::vector<QSqlDatabase> connections;
    sqlite3* db = nullptr;
    std::mutex lock; // one statement at a time on the connection

    explicit RawLoopback(const QString& file, bool withCzech = false)
        : path(file)
        , czech(withCzech)
    {
        connections.push_back(openReadOnly(path, czech));
        db = appserver::sqliteHandle(connections.back());
        http.set_tcp_nodelay(true);
    }
    ~RawLoopback()
    {
        if (thread.joinable()) {
            http.stop();
            thread.join();
        }
        closeAll(connections);
    }

    // Answers a POST to `path` with the rows of the statement.
    void route(const std::string& path, std::string sql)
    {
        http.Post(path, [this, sql = std::move(sql)](const httplib::Request& req, httplib::Response& res) {
            res.set_content(rows(sql, nlohmann::json::parse(req.body)), "application/json");
        });
    }
    void start()
    {
        const int port = http.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { http.listen_after_bind(); });
        client = std::make_unique<httplib::Client>("127.0.0.1", port);
        client->set_keep_alive(true);
        client->set_tcp_nodelay(true);
        client->set_read_timeout(300, 0);
    }
    std::string call(const char* path, const nlohmann::json& values)
    {
        auto r = client->Post(path, values.dump(), "text/plain");
        return bench::checkedAnswer(std::string("the reference's ") + path, r);
    }

    // The first column of the first row of a call's answer.
    static std::string first(const std::string& answer)
    {
        const nlohmann::json a = nlohmann::json::parse(answer, nullptr, false);
        return a.is_object() && !a["result"].empty() ? a["result"][0][0].dump() : std::string();
    }

    // The count, then the page's rows, each for the values; the count, the rows into `rows`.
    size_t page(const nlohmann::json& values, std::string* rows = nullptr)
    {
        const std::string counted = first(call("/count", values));
        std::string answer = call("/rows", values);
        benchmark::DoNotOptimize(answer.size());
        if (rows)
            *rows = std::move(answer);
        return counted.empty() ? 0 : std::stoull(counted);
    }

private:
    std::string rows(const std::string& sql, const nlohmann::json& values)
    {
        const std::lock_guard guard(lock);
        Blocks blocks;
        bool firstRow = true;
        appendRows(db, sql, values, blocks, firstRow);
        std::string out = "{\"result\":[";
        for (const std::string& block : blocks)
            out += block;
        return out + "]}";
    }

    // A text as a JSON string, written in place: quotes, backslashes and control characters
    // escaped, the rest as it is (UTF-8 stays valid JSON).
    static void appendJsonText(std::string& out, std::string_view text)
    {
        out += '"';
        size_t start = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c >= 0x20 && c != '"' && c != '\\')
                continue;
            out.append(text.substr(start, i - start));
            if (c == '"' || c == '\\') {
                out += '\\';
                out += char(c);
            } else {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            }
            start = i + 1;
        }
        out.append(text.substr(start));
        out += '"';
    }

    using Blocks = std::vector<std::string>;

    // The statement's rows for the values as JSON arrays, each after a comma but the first.
    static void appendRows(
        sqlite3* db, const std::string& sql, const nlohmann::json& values, Blocks& blocks, bool& firstRow)
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
        // Finalized however the call ends: a statement left behind keeps the connection from closing.
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(st, sqlite3_finalize);
        // The server's own sort and search keys (binary, not text) it never sends: neither does
        // the peer (writing them as JSON text failed the call).
        std::vector<bool> sent;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            const std::string_view name = sqlite3_column_name(st, c);
            sent.push_back(!name.ends_with("_CZKEY") && !name.ends_with("_CZFOLD"));
        }
        int i = 0;
        for (const nlohmann::json& v : values) {
            if (v.is_number_integer())
                sqlite3_bind_int64(st, ++i, v.get<long long>());
            else
                sqlite3_bind_text(st, ++i, v.get<std::string>().c_str(), -1, SQLITE_TRANSIENT);
        }
        while (sqlite3_step(st) == SQLITE_ROW) {
            // Blocks of about a megabyte, each written once: a text grown whole is copied at
            // each doubling.
            constexpr size_t block = 1 << 20;
            if (blocks.empty() || blocks.back().size() >= block) {
                blocks.emplace_back();
                blocks.back().reserve(block + block / 4);
            }
            std::string& out = blocks.back();
            out += firstRow ? "[" : ",[";
            firstRow = false;
            bool firstColumn = true;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                if (!sent[size_t(c)])
                    continue;
                if (!firstColumn)
                    out += ',';
                firstColumn = false;
                const int type = sqlite3_column_type(st, c);
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                const std::string_view value(text ? text : "", size_t(sqlite3_column_bytes(st, c)));
                if (!text)
                    out += "null";
                else if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
                    out += value;
                else
                    appendJsonText(out, value);
            }
            out += ']';
        }
    }
};

// The ids of a page of the reference's rows (the id in the column `rawId`).
std::vector<long long> rawIds(const std::string& answer, size_t rawId)
{
    std::vector<long long> out;
    const nlohmann::json a = nlohmann::json::parse(answer, nullptr, false);
    if (a.is_object() && a.contains("result"))
        for (const nlohmann::json& row : a["result"])
            out.push_back(row.at(rawId).get<long long>());
    return out;
}

// The server's count and first page against the reference's (bench::sameRows).
void sameRows(const std::string& what, size_t serverCount, const std::string& serverPage, size_t rawCount,
    const std::string& rawPage, size_t rawId = 0)
{
    bench::sameRows(what, serverCount, bench::tableIds(serverPage), rawCount, rawIds(rawPage, rawId));
}

// The floor of a grid: SQLite's own run of the grid's statement (as the server prepared it) on the
// server's indexes, over the same ranges of the projects side by side on as many connections as
// the server's (the caller's and three helpers), each row's columns read (sqlite3_column_*) into
// one small buffer, in this process: what a user running the statement himself would wait for.
struct GridFloor {
    std::vector<QSqlDatabase> connections;
    std::vector<sqlite3_stmt*> statements;
    std::vector<std::string> ranges; // each range's ids as the JSON array the statement takes
    std::vector<qint64> bounds; // the values after the ids
    // Of the last run: its rows, and the first column of the first page of them.
    size_t rows = 0;
    std::vector<long long> firstIds;

    GridFloor(const QString& path, const std::string& sql, const std::vector<qint64>& ids,
        std::vector<qint64> values, size_t parts)
        : bounds(std::move(values))
    {
        const size_t n = std::clamp<size_t>(ids.size(), 1, parts);
        for (size_t k = 0; k < n; ++k) {
            connections.push_back(openReadOnly(path, true));
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(appserver::sqliteHandle(connections.back()), sql.c_str(), -1, &st, nullptr)
                != SQLITE_OK)
                std::fprintf(stderr, "the grid's statement: %s\n",
                    sqlite3_errmsg(appserver::sqliteHandle(connections.back())));
            statements.push_back(st);
            std::string range = "[";
            for (size_t i = ids.size() * k / n; i < ids.size() * (k + 1) / n; ++i)
                range += (range.size() > 1 ? "," : "") + std::to_string(ids[i]);
            ranges.push_back(range + "]");
        }
    }
    ~GridFloor()
    {
        for (sqlite3_stmt* st : statements)
            sqlite3_finalize(st);
        closeAll(connections);
    }

    // One run of every range, side by side; the bytes of the values read.
    size_t run()
    {
        std::vector<size_t> read(statements.size());
        std::vector<size_t> counted(statements.size());
        std::vector<std::vector<long long>> heads(statements.size());
        const auto range = [&](size_t k) {
            sqlite3_stmt* st = statements[k];
            if (!st)
                return;
            sqlite3_reset(st);
            sqlite3_bind_text(st, 1, ranges[k].data(), int(ranges[k].size()), SQLITE_STATIC);
            for (size_t i = 0; i < bounds.size(); ++i)
                sqlite3_bind_int64(st, int(i) + 2, bounds[i]);
            const int columns = sqlite3_column_count(st);
            std::string row;
            while (sqlite3_step(st) == SQLITE_ROW) {
                row.clear();
                for (int c = 0; c < columns; ++c) {
                    switch (sqlite3_column_type(st, c)) {
                    case SQLITE_INTEGER: {
                        const sqlite3_int64 v = sqlite3_column_int64(st, c);
                        row.append(reinterpret_cast<const char*>(&v), sizeof v);
                        break;
                    }
                    case SQLITE_FLOAT: {
                        const double v = sqlite3_column_double(st, c);
                        row.append(reinterpret_cast<const char*>(&v), sizeof v);
                        break;
                    }
                    case SQLITE_NULL:
                        break;
                    default: {
                        const auto* v = static_cast<const char*>(sqlite3_column_blob(st, c));
                        row.append(v ? v : "", size_t(sqlite3_column_bytes(st, c)));
                    }
                    }
                }
                read[k] += row.size();
                if (heads[k].size() < 25)
                    heads[k].push_back(sqlite3_column_int64(st, 0));
                ++counted[k];
            }
        };
        std::vector<std::thread> helpers;
        for (size_t k = 1; k < statements.size(); ++k)
            helpers.emplace_back(range, k);
        range(0);
        for (std::thread& t : helpers)
            t.join();
        size_t total = 0;
        rows = 0;
        firstIds.clear();
        for (size_t k = 0; k < statements.size(); ++k) {
            total += read[k];
            rows += counted[k];
            firstIds.insert(firstIds.end(), heads[k].begin(), heads[k].end());
        }
        return total;
    }
};

// Grids of every project: the list's default store without a filter, against the floor of
// SQLite's own run of the grid's statement (GridFloor), which must take no longer than the path
// (the grid's goal is its time, under 2 s). The server's memory after the grids is
// ServerMemoryAfterGrids' (the floor's would count here).
void reportGrid(benchmark::State& state, const char* method, nlohmann::json params, qint64 year)
{
    ScaleServer& large = scaleServer(Large);
    large.call("TdsnProject", "setFiltr", { nullptr, "DEFAULT" });
    large.call("TdsnProject", "setOrder", { nullptr, "DEFAULT" });
    // The statement, seen as the server prepares it (the same for each range of the projects).
    QString statement;
    {
        std::mutex seen;
        appserver::observeStatements([&](const QString& sql) {
            const std::lock_guard guard(seen);
            if (sql.contains(u"WITH listed"_s))
                statement = sql;
        });
        large.largeCall("TdsnProject", method, params);
        appserver::observeStatements({});
    }
    // Its values: the listed projects in the list's order, then the year groups' bounds, each
    // for the total, the external and the internal sums.
    const std::vector<qint64> ids = large.data->storage->read([](QSqlDatabase& db) {
        std::vector<qint64> out;
        QSqlQuery q = appserver::run(db, u"SELECT ID FROM PP_PROJ_LIST ORDER BY ID DESC"_s);
        while (q.next())
            out.push_back(q.value(0).toLongLong());
        return out;
    });
    std::vector<qint64> bounds;
    for (const qint64 bound : { year, year, year + 1, year + 2, year + 3, year + 3 }) {
        for (int kind = 0; kind < 3; ++kind)
            bounds.push_back(bound);
    }
    if (statement.count(QLatin1Char('?')) != qsizetype(bounds.size() + 1))
        std::fprintf(stderr, "%s: the grid's statement takes %lld values, not %zu\n", method,
            static_cast<long long>(statement.count(QLatin1Char('?'))), bounds.size() + 1);
    GridFloor floor(large.data->storage->path(), statement.toStdString(), ids, std::move(bounds), 4);
    // The floor reads the rows of the server's answer (its versions, their count and order), or
    // it is no floor of this grid.
    {
        const std::string answer = large.largeCall("TdsnProject", method, params);
        const std::vector<long long> versions = bench::tableIds(answer, "ID_VER");
        floor.run();
        bench::sameRows(
            std::string("the floor of ") + method, versions.size(), versions, floor.rows, floor.firstIds);
    }
    size_t bytes = 0;
    size_t rawBytes = 0;
    std::vector<double> cpu; // the whole process's: the server's threads and the client's
    const QString dump = qEnvironmentVariable("KORMID_BENCH_DUMP");
    bench::interleave(
        state, { bench::Target::Figure, 0 },
        [&] {
            const double start = bench::nowMs(bench::Clock::ProcessCpu);
            std::string answer = large.largeCall("TdsnProject", method, params);
            cpu.push_back(bench::nowMs(bench::Clock::ProcessCpu) - start);
            bytes = answer.size();
            if (!dump.isEmpty()) {
                // For comparing the answers of two builds byte for byte.
                QFile file(QDir(dump).filePath(QLatin1String(method) + u".json"_s));
                if (file.open(QIODevice::WriteOnly))
                    file.write(answer.data(), qint64(answer.size()));
            }
            std::string().swap(answer);
        },
        [&] { rawBytes = floor.run(); }, 1, bench::Clock::Wall);
    state.counters["cpu_ms"] = bench::median(cpu);
    bench::goal(state, 2000);
    // A reference slower than the path shows no headroom.
    state.counters["ref_within_path_holds"] = state.counters["ref_ms"] <= state.counters["path_ms"];
    state.counters["answer_mb"] = double(bytes) / 1e6;
    state.counters["raw_read_mb"] = double(rawBytes) / 1e6;
}

void FinancingGrid(benchmark::State& state)
{
    reportGrid(state, "getProjectListBudg", { 2027, "DEFAULT", "" }, 2027);
}
BENCHMARK(FinancingGrid)->Iterations(bench::samples(3))->Unit(benchmark::kMillisecond)->UseRealTime();

void OperatingCostGrid(benchmark::State& state)
{
    reportGrid(state, "getProjectListCost", { 2027, "DEFAULT" }, 2027);
}
BENCHMARK(OperatingCostGrid)->Iterations(bench::samples(3))->Unit(benchmark::kMillisecond)->UseRealTime();

// The server's memory after both grids, six answers, against before them: what the answers took
// must go back to the system (within 50 MB), by the server's own doing. Only the baseline is
// read after the server's give-back of a quiet moment, so that it is the lowest the process can be.
void ServerMemoryAfterGrids(benchmark::State& state)
{
    ScaleServer& large = scaleServer(Large);
    large.call("TdsnProject", "setFiltr", { nullptr, "DEFAULT" });
    appserver::giveBackWhenQuiet();
    const long before = rssMb();
    long peak = before;
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            std::string budget
                = large.largeCall("TdsnProject", "getProjectListBudg", { 2027, "DEFAULT", "" });
            benchmark::DoNotOptimize(budget.size());
            std::string().swap(budget);
            peak = std::max(peak, rssMb());
            std::string cost = large.largeCall("TdsnProject", "getProjectListCost", { 2027, "DEFAULT" });
            benchmark::DoNotOptimize(cost.size());
            std::string().swap(cost);
            peak = std::max(peak, rssMb());
        }
    }
    const long after = settledRssMb();
    state.counters["heap_used_mb"] = heapInUseBytes() / 1e6;
    state.counters["rss_before_mb"] = double(before);
    state.counters["rss_peak_seen_mb"] = double(peak);
    state.counters["rss_after_mb"] = double(after);
    state.counters["kept_mb"] = double(after - before);
    state.counters["kept_within_50mb_holds"] = after - before <= 50;
    state.SetLabel(after - before <= 50 ? "goal holds" : "goal missed");
}
BENCHMARK(ServerMemoryAfterGrids)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The versions that have operating costs, in id order.
std::vector<qint64> costVersions(ScaleServer& s)
{
    return s.data->storage->read([](QSqlDatabase& db) {
        std::vector<qint64> out;
        QSqlQuery q = appserver::run(
            db, u"SELECT DISTINCT ID_VER FROM PP_COST_SRC WHERE STATE = 'A' ORDER BY ID_VER"_s);
        while (q.next())
            out.push_back(q.value(0).toLongLong());
        return out;
    });
}

// The operating-cost tab's first read, its sources and their items, of a version not read before
// (each sample the next one), at 50,000 projects within 2x the same at 500.
void OperatingCostTabFirstRead(benchmark::State& state)
{
    ScaleServer& large = scaleServer(Large);
    ScaleServer& small = scaleServer(Small);
    const std::vector<qint64> largeVersions = costVersions(large);
    const std::vector<qint64> smallVersions = costVersions(small);
    size_t l = 0;
    size_t m = 0;
    const auto tab = [](ScaleServer& s, qint64 version) {
        s.call("TdsnProjectCostSrc", "getResult", { version });
        s.call("TdsnProjectCostPol", "getResult", { version });
    };
    bench::interleave(
        state, Within2x, [&] { tab(large, largeVersions[l++ % largeVersions.size()]); },
        [&] { tab(small, smallVersions[m++ % smallVersions.size()]); }, 1, bench::Clock::Wall);
    state.counters["versions_large"] = double(largeVersions.size());
    state.counters["versions_small"] = double(smallVersions.size());
}
BENCHMARK(OperatingCostTabFirstRead)
    ->Iterations(bench::samples(21))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The project list's first page after another user's write (a new place of the code list, which
// the list does not read) against the same page before the write, at 50,000 projects: the write
// must not make the page sort every project again.
void ListPageAfterWrite(benchmark::State& state)
{
    ScaleServer& s = scaleServer(Large);
    ScaleServer writer(0, s);
    s.call("TdsnProject", "setFiltr", { nullptr, "DEFAULT" });
    s.call("TdsnProject", "setOrder", { nullptr, "DEFAULT" });
    const auto page = [&s] {
        const double start = bench::nowMs(bench::Clock::Wall);
        s.call("TdsnProject", "getResultLimit", { 1, 25, "DEFAULT" });
        return bench::nowMs(bench::Clock::Wall) - start;
    };
    page(); // the list opened: its ids read once
    std::vector<double> before;
    std::vector<double> after;
    int n = 0;
    for (auto _ : state) {
        before.push_back(page());
        const nlohmann::json place = { { "type", "u_RecProjectPlaces.TProjectPlacesRecord" }, { "id", 1 },
            { "fields",
                { { "ID", 0 }, { "Name", "Místo " + std::to_string(++n) }, { "Code", "B" },
                    { "DefaultValue", "N" }, { "State", "" }, { "OrderField", 0 } } } };
        writer.call("TdsnProjectPlaces", "addRecord", { place, "DEFAULT", true });
        after.push_back(page());
    }
    bench::compare(state, Within2x, after, before);
}
BENCHMARK(ListPageAfterWrite)->Iterations(bench::samples(21))->Unit(benchmark::kMillisecond)->UseRealTime();

// The accounting system's invoices of projects that have none imported yet: `count` documents
// for each of `projects` projects, copied from one demo invoice with keys of their own. Returns
// the projects.
std::vector<qint64> freshInvoices(ScaleServer& s, int projects, int count, qint64& nextKey)
{
    return s.data->storage->write([&](QSqlDatabase& db) {
        using appserver::run;
        std::vector<qint64> out;
        QSqlQuery q = run(db,
            u"SELECT p.ID FROM PP_PROJ p WHERE p.STATE = 'A' AND NOT EXISTS (SELECT 1 FROM EC_SOURCE_DOC s "
            "WHERE s.ID_PROJ = p.ID) AND EXISTS (SELECT 1 FROM PP_PROJ_VER v WHERE v.ID_PROJ = p.ID AND "
            "v.VERSION = p.ACTIVE_VERSION AND v.STATE = 'A') ORDER BY p.ID DESC LIMIT ?"_s,
            { projects });
        while (q.next())
            out.push_back(q.value(0).toLongLong());
        q.finish();
        for (const qint64 project : out) {
            run(db,
                u"INSERT INTO EC_SOURCE_DOC (ID_PROJ, DOC_TYPE, SOURCE_KEY, SOURCE_VALUES) WITH RECURSIVE "
                "n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < ?) SELECT ?, 'BIL', "
                "CAST(? + k AS TEXT), (SELECT SOURCE_VALUES FROM EC_SOURCE_DOC WHERE DOC_TYPE = 'BIL' "
                "ORDER BY ID LIMIT 1) FROM n"_s,
                { count, project, nextKey });
            nextKey += count;
        }
        return out;
    });
}

// An import of 5,000 invoices against ten times one of 500, at 50,000 projects, each from its
// start to its end; beside it the longest project-list page turn of another session while the
// large imports ran (goal < 100 ms).
void AccountingImport(benchmark::State& state)
{
    ScaleServer& s = scaleServer(Large);
    const int samples = int(state.max_iterations);
    // Past the keys of an earlier run's invoices in a kept database, which would import nothing.
    qint64 nextKey = std::max<qint64>(800'000'000'000, s.data->storage->read([](QSqlDatabase& db) {
        return appserver::scalar(db, u"SELECT MAX(CAST(SOURCE_KEY AS INTEGER)) + 1 FROM EC_SOURCE_DOC"_s)
            .toLongLong();
    }));
    std::vector<qint64> large = freshInvoices(s, samples, 5000, nextKey);
    std::vector<qint64> small = freshInvoices(s, samples, 500, nextKey);
    std::atomic<bool> importing = false;
    std::atomic<bool> done = false;
    std::atomic<long> worstUs = 0;
    std::mutex turnsLock;
    std::vector<double> turns; // every page turn during a large import, ms
    // The other user has the list open already: a list's first page sorts all its projects
    // (remembered for the next turns), whatever else the server does.
    std::promise<void> listOpen;
    std::thread reader([&] {
        ScaleServer other(0, s);
        other.call("TdsnProject", "getResultLimit", { 1, 25, "DEFAULT" });
        listOpen.set_value();
        while (!done) {
            const bench::Clock wall = bench::Clock::Wall;
            const double start = bench::nowMs(wall);
            other.call("TdsnProject", "getResultLimit", { 1, 25, "DEFAULT" });
            const long us = long((bench::nowMs(wall) - start) * 1000);
            if (importing) {
                if (us > worstUs)
                    worstUs = us;
                const std::lock_guard lock(turnsLock);
                turns.push_back(double(us) / 1000);
            }
        }
    });
    listOpen.get_future().wait();
    size_t l = 0, m = 0;
    // Started by its call, run by the server's job thread: timed until no job is left.
    const auto import = [&s](qint64 project) {
        s.call("TdsnProjectEcoBil", "importEcoDocs", { project });
        while (s.data->storage->read([](QSqlDatabase& db) {
            return appserver::scalar(db, u"SELECT 1 FROM EC_IMPORT_JOB WHERE RESULT = 'RUN'"_s).isValid();
        }))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    bench::interleave(
        state, { bench::Target::TimeAtMost, 20.0 },
        [&] {
            importing = true;
            import(large[l++ % large.size()]);
            importing = false;
        },
        [&] { import(small[m++ % small.size()]); }, 1, bench::Clock::Wall);
    done = true;
    reader.join();
    state.counters["page_turn_max_ms"] = double(worstUs) / 1000;
    // The spread tells a page turn that waits for the import from one the machine's load delays.
    std::sort(turns.begin(), turns.end());
    state.counters["page_turns"] = double(turns.size());
    state.counters["page_turn_median_ms"] = bench::median(turns);
    state.counters["page_turn_p90_ms"] = turns.empty() ? 0 : turns[turns.size() * 9 / 10];
    state.counters["page_turn_max_within_100ms_holds"] = double(worstUs) / 1000 < 100;
}
BENCHMARK(AccountingImport)->Iterations(bench::samples(6))->Unit(benchmark::kMillisecond)->UseRealTime();

// One page of a project's documents overview through the server against raw SQLite reading the
// same rows from the view, through the same number of loopback calls. The project is the one
// with the most documents among those the benchmark's imports did not fill (its own
// documents, whatever ran before); both sides are warmed first.
void overviewPage(benchmark::State& state, ScaleServer& s, bench::Target target, ScaleServer* other)
{
    const auto projectWithDocuments = [](ScaleServer& srv) {
        return srv.data->storage->read([](QSqlDatabase& db) {
            return appserver::scalar(db,
                u"SELECT ID_PROJ FROM PP_PROJ_ECO_BIL WHERE ID_DOC < 800000000000 GROUP BY ID_PROJ ORDER BY "
                u"COUNT(*) "
                "DESC, ID_PROJ LIMIT 1"_s)
                .toLongLong();
        });
    };
    const auto open = [&](ScaleServer& srv) {
        const qint64 project = projectWithDocuments(srv);
        nlohmann::json field = { { "type", "u_Filtr.TFiltrField" }, { "id", 2 },
            { "fields",
                { { "Field", "ID_PROJ" }, { "ConditionOperator", "opEqual" }, { "StringValue", "" },
                    { "IntegerValue", 0 }, { "Value", std::to_string(project) }, { "IsNot", false } } } };
        nlohmann::json list
            = { { "type", "u_Filtr.TFiltrList" }, { "id", 1 }, { "fields", { { "Fields", { field } } } } };
        srv.call("TdsnProjectEcoAll", "setFiltr", { list, "DEFAULT" });
        return project;
    };
    const qint64 project = open(s);
    std::string serverPage;
    size_t serverRows = 0;
    const auto page = [&](ScaleServer& srv) {
        const std::string count = srv.call("TdsnProjectEcoAll", "getRecordCount", { "DEFAULT" });
        serverRows = nlohmann::json::parse(count, nullptr, false)["result"][0].get<size_t>();
        serverPage = srv.call("TdsnProjectEcoAll", "getResultLimit", { 1, 25, "DEFAULT" });
    };
    if (other) {
        open(*other);
        bench::interleave(
            state, target, [&] { page(s); }, [&] { page(*other); }, 1, bench::Clock::Wall);
        return;
    }
    RawLoopback raw(s.data->storage->path(), true);
    raw.route("/count", "SELECT COUNT(*) FROM PP_PROJ_ECO_ALL WHERE ID_PROJ = ?");
    // In the list's order: by date, then the voucher's shortcut in Czech order.
    raw.route("/rows",
        "SELECT * FROM PP_PROJ_ECO_ALL WHERE ID_PROJ = ? ORDER BY EFFECTIVE_DATE, VOUCHER_SHORTCUT COLLATE "
        "CZECH, "
        "ID LIMIT 25");
    raw.start();
    std::string rawPage;
    for (int i = 0; i < 3; ++i) {
        page(s);
        const size_t rawRows = raw.page(nlohmann::json::array({ project }), &rawPage);
        sameRows("the documents overview", serverRows, serverPage, rawRows, rawPage, 1);
    }
    bench::interleave(
        state, target, [&] { page(s); }, [&] { raw.page(nlohmann::json::array({ project })); }, 1,
        bench::Clock::Wall);
    state.counters["documents"] = double(s.data->storage->read([&](QSqlDatabase& db) {
        return appserver::scalar(db, u"SELECT COUNT(*) FROM PP_PROJ_ECO_ALL WHERE ID_PROJ = ?"_s, { project })
            .toLongLong();
    }));
}

void OverviewPageAgainstRaw(benchmark::State& state)
{
    overviewPage(state, scaleServer(Large), Within2x, nullptr);
}
BENCHMARK(OverviewPageAgainstRaw)
    ->Iterations(bench::samples(21))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void OverviewPageOtherProjects(benchmark::State& state)
{
    overviewPage(state, scaleServer(Large), Within2x, &scaleServer(Small));
}
BENCHMARK(OverviewPageOtherProjects)
    ->Iterations(bench::samples(21))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

nlohmann::json filterField(const char* name, const char* op, const std::string& value, int id)
{
    return { { "type", "u_Filtr.TFiltrField" }, { "id", id },
        { "fields",
            { { "Field", name }, { "ConditionOperator", op }, { "StringValue", "" }, { "IntegerValue", 0 },
                { "Value", value }, { "IsNot", false } } } };
}

// A vector, not a JSON value: one field in braces would be copied as the value, not made an array.
nlohmann::json filterList(const std::vector<nlohmann::json>& fields)
{
    return { { "type", "u_Filtr.TFiltrList" }, { "id", 1 }, { "fields", { { "Fields", fields } } } };
}

// The list's first page sorted by name under a filter that differs in each sample (ids from a
// growing bound), so the server cannot answer from the ids it remembered (after a warm-up): the
// filter set, the count and the page of 25 rows, as the client asks for them, against raw SQLite
// behind a loopback server of its own counting and reading the same page with the same order (the
// collation installed), a call each; the server's call that sets the filter besides.
void ListSortedByNameAgainstRaw(benchmark::State& state)
{
    ScaleServer& s = scaleServer(Large);
    RawLoopback raw(s.data->storage->path(), true);
    raw.route("/count", "SELECT COUNT(*) FROM PP_PROJ_LIST WHERE ID >= ?");
    // Names that sort alike in the order of the server's list: the newest first.
    raw.route(
        "/rows", "SELECT * FROM PP_PROJ_LIST WHERE ID >= ? ORDER BY NAME COLLATE CZECH, ID DESC LIMIT 25");
    raw.start();
    const nlohmann::json byName = { { "type", "u_Sort.TSortField" }, { "id", 2 },
        { "fields", { { "Field", "NAME" }, { "Sorting", "srtAscending" } } } };
    s.call("TdsnProject", "setOrder",
        { { { "type", "u_Sort.TSortList" }, { "id", 1 }, { "fields", { { "Fields", { byName } } } } },
            "DEFAULT" });
    int from = 0;
    int rawFrom = 0;
    size_t serverRows = 0;
    size_t rawRows = 0;
    std::string serverPage;
    std::string rawPage;
    const auto path = [&] {
        s.call("TdsnProject", "setFiltr",
            { filterList({ filterField("ID_FROM", "opEqual", std::to_string(++from), 2) }), "DEFAULT" });
        const std::string count = s.call("TdsnProject", "getRecordCount", { "DEFAULT" });
        serverRows = nlohmann::json::parse(count, nullptr, false)["result"][0].get<size_t>();
        serverPage = s.call("TdsnProject", "getResultLimit", { 1, 25, "DEFAULT" });
    };
    const auto reference = [&] { rawRows = raw.page(nlohmann::json::array({ ++rawFrom }), &rawPage); };
    // A server that has run a while, as a user meets it: each of its workers has its connection
    // open and these statements prepared on it (the workers take the calls in turn), and the
    // peer's one connection likewise. Each pair of the same filter gives the same rows.
    for (int i = 0; i < bench::samples(24); ++i) {
        path();
        reference();
        sameRows("the list sorted by name from id " + std::to_string(from), serverRows, serverPage, rawRows,
            rawPage);
    }
    bench::interleave(state, Within1_5x, path, reference, 1, bench::Clock::Wall);
    state.counters["rows"] = double(serverRows);
    state.counters["raw_rows"] = double(rawRows);
}
BENCHMARK(ListSortedByNameAgainstRaw)
    ->Iterations(bench::samples(9))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Runs f, adding its wall time to `into`.
template <class F> void timed(std::vector<double>& into, F&& f)
{
    const double start = bench::nowMs(bench::Clock::Wall);
    f();
    into.push_back(bench::nowMs(bench::Clock::Wall) - start);
}

// A list's first page under a new filter as the client asks for it: the filter set, the count, the
// page of 25 rows, each call's time kept.
struct FirstPageCalls {
    std::vector<double> filter, count, page;
    size_t rows = 0;
    std::string answer;

    void run(ScaleServer& s, const char* module, const nlohmann::json& list)
    {
        timed(filter, [&] { s.call(module, "setFiltr", { list, "DEFAULT" }); });
        timed(count, [&] {
            const std::string counted = s.call(module, "getRecordCount", { "DEFAULT" });
            rows = nlohmann::json::parse(counted, nullptr, false)["result"][0].get<size_t>();
        });
        timed(page, [&] { answer = s.call(module, "getResultLimit", { 1, 25, "DEFAULT" }); });
    }
    // The times of a warm-up are not kept.
    void clear()
    {
        filter.clear();
        count.clear();
        page.clear();
    }
    void report(benchmark::State& state) const
    {
        state.counters["filter_ms"] = bench::median(filter);
        state.counters["count_ms"] = bench::median(count);
        state.counters["page_ms"] = bench::median(page);
        state.counters["rows"] = double(rows);
    }
};

// The incidents filtered by two lists of 12,000 ids (their versions and their own ids, most naming
// none), each sample's lists new (one id left out of them), so that the server cannot answer from
// a list it remembered: the filter set, the count and the page of 25 rows, as the client asks for
// them, against raw SQLite behind a loopback server of its own counting and reading the same page
// by the same lookup in the same lists, a call each. The lists' lookup costs each row a search of
// an index of the values; a value bound on its own cost the server a search of all the others.
void IncidentsByLongIdListsAgainstRaw(benchmark::State& state)
{
    ScaleServer& s = scaleServer(Small);
    const std::string where = "ID_VER IN (SELECT value FROM json_each(?)) AND ID IN (SELECT value FROM "
                              "json_each(?))";
    RawLoopback raw(s.data->storage->path());
    raw.route("/count", "SELECT COUNT(*) FROM PP_PROJ_INCI WHERE " + where);
    raw.route("/rows", "SELECT * FROM PP_PROJ_INCI WHERE " + where + " ORDER BY ID LIMIT 25");
    raw.start();
    // 1 to 12,001 but `left`, separated by commas.
    const auto ids = [](int left) {
        std::string out;
        for (int id = 1; id <= 12001; ++id) {
            if (id != left)
                out += (out.empty() ? "" : ",") + std::to_string(id);
        }
        return out;
    };
    int left = 0;
    int rawLeft = 0;
    FirstPageCalls calls;
    size_t rawRows = 0;
    std::string rawPage;
    const auto path = [&] {
        const std::string list = ids(++left);
        calls.run(s, "TdsnProjectInci",
            filterList({ filterField("ID_VER", "opIn", list, 2), filterField("ID", "opIn", list, 3) }));
    };
    const auto reference = [&] {
        const std::string list = "[" + ids(++rawLeft) + "]";
        rawRows = raw.page(nlohmann::json::array({ list, list }), &rawPage);
    };
    // A server that has run a while (each worker's statements prepared), and the peer likewise.
    // Each pair of the same lists gives the same rows.
    for (int i = 0; i < bench::samples(12); ++i) {
        path();
        reference();
        sameRows(
            "the incidents without id " + std::to_string(left), calls.rows, calls.answer, rawRows, rawPage);
    }
    calls.clear();
    bench::interleave(state, Within3x, path, reference, 1, bench::Clock::Wall);
    calls.report(state);
    state.counters["raw_rows"] = double(rawRows);
}
BENCHMARK(IncidentsByLongIdListsAgainstRaw)
    ->Iterations(bench::samples(9))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Texts a user might search the project names by, each a new one: the words of the names (letters
// of the English alphabet only, which SQLite's own LIKE folds as the server does) and their
// beginnings of four letters or more.
std::vector<std::string> searchTexts(ScaleServer& s)
{
    const QStringList names = s.data->storage->read([](QSqlDatabase& db) {
        QStringList out;
        QSqlQuery q = appserver::run(
            db, u"SELECT DISTINCT NAME FROM PP_PROJ WHERE ID < ? ORDER BY ID"_s, { bench::CopyStep });
        while (q.next())
            out << q.value(0).toString();
        return out;
    });
    static const QRegularExpression plain(u"^[a-z]{4,}$"_s);
    std::vector<std::string> texts;
    for (const QString& name : names) {
        for (const QString& word : name.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            for (qsizetype n = word.size(); n >= 4; --n) {
                const std::string text = word.left(n).toStdString();
                if (plain.match(word.left(n)).hasMatch()
                    && std::find(texts.begin(), texts.end(), text) == texts.end())
                    texts.push_back(text);
            }
        }
    }
    return texts;
}

// The list's first page searched by a name not searched before, right after another user's write
// of a project, as the client asks for it under the project tab's default filter (the filter set,
// the count, the page of 25 rows), against SQLite's own LIKE on the same database counting and
// reading the same page in the same order, behind a loopback server of its own, right after the
// same write. Each side makes the write before its sample, outside the time. On a quiet machine the
// server counts in parts side by side, as it does for its users; the peer counts on one thread.
void ListSearchedByNameAgainstRaw(benchmark::State& state)
{
    ScaleServer& s = scaleServer(Large);
    ScaleServer writer(0, s);
    const std::string where = "ID_CAT = 1 AND STATE = 'A' AND NAME LIKE ?";
    RawLoopback raw(s.data->storage->path());
    raw.route("/count", "SELECT COUNT(*) FROM PP_PROJ_LIST WHERE " + where);
    raw.route("/rows", "SELECT * FROM PP_PROJ_LIST WHERE " + where + " ORDER BY ID DESC LIMIT 25");
    raw.start();
    s.call("TdsnProject", "setOrder", { nullptr, "DEFAULT" });
    const std::vector<std::string> texts = searchTexts(s);
    // The project renewed, which changes its audit and the file: no list or page of the database
    // is as it was read before.
    const std::string renew = s.call("TdsnProject", "getResultLimit", { 1, 1, "DEFAULT" });
    const nlohmann::json project = { { "type", "u_RecProject.TProjectRecordInit" }, { "id", 1 },
        { "fields", { { "Id", nlohmann::json::parse(renew, nullptr, false)["result"][0]["ID"][0] } } } };
    const auto write = [&] { writer.call("TdsnProject", "undelRecord", { project, "DEFAULT", false }); };
    size_t next = 0;
    FirstPageCalls calls;
    size_t rawRows = 0;
    std::string rawPage;
    std::vector<double> serverMs;
    std::vector<double> rawMs;
    const auto path = [&](const std::string& text, std::vector<double>& into) {
        write();
        timed(into, [&] {
            calls.run(s, "TdsnProject",
                filterList(
                    { filterField("ACTIVE", "opEqual", "0", 2), filterField("ID_CAT", "opEqual", "1", 3),
                        filterField("ID_SUBJ_YES_AND", "opEqual", "A", 4),
                        filterField("STATE", "opEqual", "A", 5), filterField("NAME", "opLike", text, 6) }));
        });
    };
    const auto reference = [&](const std::string& text, std::vector<double>& into) {
        write();
        timed(into, [&] { rawRows = raw.page(nlohmann::json::array({ "%" + text + "%" }), &rawPage); });
    };
    // A server that has run a while, as a user meets it: each of its workers has its connection
    // open and these statements prepared on it (the workers take the calls in turn), and the
    // peer's one connection likewise. Each pair of the same text gives the same rows.
    std::vector<double> warm;
    for (int i = 0; i < bench::samples(24) && next < texts.size(); ++i, ++next) {
        path(texts[next], warm);
        reference(texts[next], warm);
        sameRows("the list searched by \"" + texts[next] + "\"", calls.rows, calls.answer, rawRows, rawPage);
    }
    calls.clear();
    if (texts.size() < next + size_t(state.max_iterations)) {
        state.SkipWithError("too few search texts");
        return;
    }
    // Each side searches the same new text in a sample, whichever goes first.
    size_t pathNext = next;
    size_t referenceNext = next;
    bench::alternate(
        state, [&] { path(texts[pathNext++], serverMs); }, [&] { reference(texts[referenceNext++], rawMs); });
    bench::compare(state, Within1_3x, serverMs, rawMs);
    calls.report(state);
    state.counters["raw_rows"] = double(rawRows);
}
BENCHMARK(ListSearchedByNameAgainstRaw)
    ->Iterations(bench::samples(15))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int result = bench::runBenchmarks(argc, argv);
    // The servers' threads end while the application and its database registry still exist.
    scaleServers().clear();
    return result;
}
