// The server under the client's real page turn (open, count, page, close on a new connection)
// from 32 concurrent sessions of 8 accounts (the logins of one account at once are bounded), over
// lists of real rows (written through the server's writer, audit columns and all) of 500, 5,000
// and 50,000 places. The server's threads run on their own processors (default 0,1), the clients
// on the others (default 2-7). Every case runs in each of several rounds, interleaved, and the
// medians are compared with their references, in processor time, which a loaded machine does not
// blur as it does the wall clock (printed beside it):
//   pages/s at 500 rows that the server's processors turn at its CPU time a turn (target >= 2,000),
//   the 50,000-row last page against the 500-row first page (target >= 0.5), getResult of 50,000
//   rows against the sqlite3 shell printing the same rows (target within 2x), RSS after 100 large
//   answers on new connections against after the first (target within 2x), and what the Czech
//   order costs when a list is first read.
// Usage: bench_appserver [--server-cpus 0,1] [--client-cpus 2-7] [--rounds 5] [--seconds 1]
//                        [--allocator tuned|plain] [--only-first-page N: that case alone, to profile]
//                        [--only-memory 1: getResult and RSS alone, to compare allocators]
//                        [--password-iterations N: the login's hash cost, 1000 by default]
#include "Calls.h"
#include "DemoServer.h"
#include "Interleaved.h"
#include "Resident.h"
#include "appserver/demo/DemoData.h"
#include "appserver/store/Catalogue.h"
#include "appserver/store/ListQuery.h"
#include "appserver/store/RecordWriter.h"
#include "appserver/store/Storage.h"
#include "appserver/wire/Allocator.h"
#include "appserver/wire/AppServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <functional>
#include <httplib.h>
#include <map>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const char* const password = "Bench-1";
int passwordIterations = 1000;
constexpr int sessions = 32;
constexpr int pageSize = 25;

cpu_set_t cpuSet(const QString& spec)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const QString& part : spec.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList range = part.split(QLatin1Char('-'));
        const int from = range.first().toInt();
        const int to = range.last().toInt();
        for (int c = from; c <= to; ++c)
            CPU_SET(c, &set);
    }
    return set;
}

void pinThisThread(const cpu_set_t& set)
{
    sched_setaffinity(0, sizeof set, &set);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The sessions' accounts. A session logs in at every page turn, and the server checks at most
// loginQueuePerAccount logins of one account at once, refusing the rest (503); a check counts
// until a moment after its answer went out, so an account has at most half that many sessions.
int accountsFor(int sessionCount)
{
    const int perAccount = std::max(1, appserver::ServerConfig().loginQueuePerAccount / 2);
    return (sessionCount + perAccount - 1) / perAccount;
}

std::string credentials(int account)
{
    const std::string login = account == 0 ? "admin" : DemoServer::readerLogin(account);
    return "Basic "
        + QByteArray::fromStdString("1.0.0.1@kormid@" + login + ":")
              .append(password)
              .toBase64()
              .toStdString();
}

void pageTurn(
    int port, int account, int from, std::string* body = nullptr, const char* method = "getResultLimit");

// A server over a demo database with `rows` places added through the server's writer, and the
// sessions' accounts.
struct BenchServer : DemoServer {
    int rows = 0;
    const int accounts = accountsFor(sessions);

    BenchServer(int rows, const cpu_set_t& serverCpus, const cpu_set_t& clientCpus)
        : DemoServer(password, passwordIterations, accountsFor(sessions) - 1)
        , rows(rows)
    {
        const appserver::Module* places = appserver::Catalogue::instance().find(u"TdsnProjectPlaces"_s);
        storage->write([&](QSqlDatabase& db) {
            appserver::UserIdentity admin;
            admin.authId
                = appserver::scalar(db, u"SELECT ID FROM KM_AUTH WHERE LOGIN_NAME = 'admin'"_s).toLongLong();
            // The demo's own places stay; the list is brought to the wanted size.
            const int present = appserver::scalar(db, u"SELECT COUNT(*) FROM PP_PROJ_PLACE"_s).toInt();
            static const char* const streets[] = { "Čtvrť u nádraží", "Zahrádky", "Chodská", "Hřbitovní",
                "Školní", "Údolní", "Řeznická", "Americká", "Žižkova", "Dlouhá" };
            for (int i = present; i < rows; ++i) {
                const nlohmann::json record
                    = { { "type", "u_RecProjectPlaces.TProjectPlacesRecord" }, { "id", 1 },
                          { "fields",
                              { { "ID", 0 },
                                  { "Name", std::string(streets[i % 10]) + " " + std::to_string(i / 10) },
                                  { "Code", std::to_string(i % 100) }, { "DefaultValue", "N" },
                                  { "OrderField", 0 } } } };
                appserver::writeRecord(db, *places, appserver::WriteKind::Add, record, admin);
            }
        });
        // Threads the server starts inherit the processors of the thread that starts them.
        pinThisThread(serverCpus);
        start();
        pinThisThread(clientCpus);
        // Each account logs in once alone: its later logins, from an address it logged in from, wait
        // only behind its own (the logins of accounts new at an address are bounded by the address).
        for (int account = 0; account < accounts; ++account)
            pageTurn(port, account, 1);
    }
};

// The client's page turn as `account` (0 the administrator): a new connection, open, count, one
// page, close. A call that fails ends the benchmark (Calls.h).
void pageTurn(int port, int account, int from, std::string* body, const char* method)
{
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(120, 0);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    auto open = client.Post("/datasnap/rest/DSAdmin/%22GetPlatformName%22/",
        { { "Authorization", credentials(account) } }, R"({"_parameters":[]})", "text/plain");
    bench::checkedAnswer("the login", open);
    const std::string pragma = open->get_header_value("Pragma");
    const std::string sid = pragma.substr(10, pragma.find(',') - 10);
    const httplib::Headers session = { { "Pragma", "dssession=" + sid } };
    auto count = client.Post("/datasnap/rest/TdsnProjectPlaces/%22getRecordCount%22/", session,
        R"({"_parameters":["DEFAULT"]})", "text/plain");
    const std::string params = std::string(method) == "getResult"
        ? R"({"_parameters":["DEFAULT"]})"
        : R"({"_parameters":[)" + std::to_string(from) + "," + std::to_string(pageSize) + R"(,"DEFAULT"]})";
    auto page = client.Post(("/datasnap/rest/TdsnProjectPlaces/%22" + std::string(method) + "%22/").c_str(),
        session, params, "text/plain");
    bench::checkedAnswer("TdsnProjectPlaces.getRecordCount", count);
    std::string rows = bench::checkedAnswer("TdsnProjectPlaces." + std::string(method), page);
    // Its failures ignored, as the client ignores them.
    client.Post("/datasnap/rest/CloseSession/", session, "", "text/plain");
    if (body)
        *body = std::move(rows);
}

// Processor seconds of the client threads that ended: the process's own time keeps them, and they
// are not the server's.
std::atomic<double> g_endedClientCpu { 0 };

double thisThreadCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// CPU seconds the server's threads (named kormid-…) have used so far. Unlike the page turns a
// second, which on a loaded machine mostly measure how soon each thread is woken, it is robust.
// The time of the server's threads is the process's (which keeps the time of threads that ended)
// less that of the bench's own threads, the running ones read from /proc and the ended clients' as
// they reported it.
double serverCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const double process = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    double ticks = 0;
    const QDir tasks(u"/proc/self/task"_s);
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + u"/comm"_s));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().startsWith("kormid-"))
            continue;
        QFile stat(tasks.filePath(task + u"/stat"_s));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // After "pid (name) ": the state, then utime and stime as the 12th and 13th fields.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            ticks += fields[11].toDouble() + fields[12].toDouble();
    }
    return process - ticks / double(sysconf(_SC_CLK_TCK)) - g_endedClientCpu.load();
}

struct Turns {
    double perSecond = 0;
    double serverCpuMs = 0; // a page turn's
};

// Page turns per second from `sessions` client threads for `seconds`.
Turns pageTurns(const BenchServer& s, bool last, double seconds)
{
    const double cpuBefore = serverCpuSeconds();
    std::atomic<long> done { 0 };
    std::atomic<bool> stop { false };
    const int from = last ? s.rows - pageSize + 1 : 1;
    std::vector<std::thread> clients;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < sessions; ++i) {
        clients.emplace_back([&, account = i % s.accounts] {
            while (!stop.load(std::memory_order_relaxed)) {
                pageTurn(s.port, account, from);
                done.fetch_add(1, std::memory_order_relaxed);
            }
            g_endedClientCpu.fetch_add(thisThreadCpuSeconds());
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(qint64(seconds * 1000)));
    stop = true;
    for (auto& t : clients)
        t.join();
    const double turns = double(done.load());
    return { turns / (double(timer.nsecsElapsed()) / 1e9),
        turns > 0 ? (serverCpuSeconds() - cpuBefore) * 1e3 / turns : 0 };
}

// The list's rows as the server selects them, without the Czech collation the shell lacks.
QString shellSql()
{
    const appserver::Module* places = appserver::Catalogue::instance().find(u"TdsnProjectPlaces"_s);
    return u"SELECT %1 FROM PP_PROJ_PLACE t NOT INDEXED ORDER BY t.ORDER_FIELD, t.NAME, t.ID;"_s.arg(
        appserver::selectList(*places));
}

// A run's wall time and its processor time (of the server's threads, or of the shell), in seconds.
struct Took {
    double wall = 0;
    double cpu = 0;
};

double childrenCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

Took shellTook(const QString& dbPath)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    const double cpuBefore = childrenCpuSeconds();
    QElapsedTimer t;
    t.start();
    p.start(u"sqlite3"_s, { dbPath, shellSql() });
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return { -1, -1 };
    return { double(t.nsecsElapsed()) / 1e9, childrenCpuSeconds() - cpuBefore };
}

// The shell and the server read the same rows, or the comparison judges nothing (status 2): the
// count and the first page of the shell's rows against getResult's answer.
void sameRowsAsShell(const BenchServer& s)
{
    std::string body;
    pageTurn(s.port, 0, 1, &body, "getResult");
    const std::vector<long long> ids = bench::tableIds(body);
    QProcess p;
    p.start(u"sqlite3"_s, { u"-json"_s, s.dir.filePath(u"bench.sqlite"_s), shellSql() });
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        bench::callFailed("the sqlite3 shell", p.readAllStandardError().toStdString());
    const nlohmann::json rows
        = nlohmann::json::parse(p.readAllStandardOutput().toStdString(), nullptr, false);
    std::vector<long long> shellIds;
    for (const nlohmann::json& row : rows.is_array() ? rows : nlohmann::json::array())
        shellIds.push_back(row.value("ID", 0LL));
    bench::sameRows("getResult against the sqlite3 shell", ids.size(), ids, shellIds.size(), shellIds);
}

Took getResultTook(const BenchServer& s)
{
    const double cpuBefore = serverCpuSeconds();
    QElapsedTimer t;
    t.start();
    std::string body;
    pageTurn(s.port, 0, 1, &body, "getResult");
    return { double(t.nsecsElapsed()) / 1e9, serverCpuSeconds() - cpuBefore };
}

// One query of the whole list's ids in a Czech order, timed inside the server's storage.
double orderSeconds(appserver::Storage& storage, const QString& sql)
{
    return storage.read([&](QSqlDatabase& db) {
        QElapsedTimer t;
        t.start();
        QSqlQuery q = appserver::run(db, sql);
        long n = 0;
        while (q.next())
            n += q.value(0).toLongLong() != 0;
        return n > 0 ? double(t.nsecsElapsed()) / 1e9 : -1.0;
    });
}

// Judged for the exit status (bench::verdictSummary).
const char* verdict(const char* what, bool held)
{
    return bench::judge(what, held) ? "target holds" : "target missed";
}

// Memory: the first large answer, then 99 more, each on a new connection.
void memoryReport(int port)
{
    std::string body;
    pageTurn(port, 0, 1, &body, "getResult");
    std::string().swap(body);
    const long afterFirst = residentKb();
    for (int i = 1; i < 100; ++i)
        pageTurn(port, 0, 1, nullptr, "getResult");
    const long afterHundred = residentKb();
    std::printf("RSS after 1 answer of 50,000 rows: %ld MB, after 100: %ld MB, ratio %.2f against 2: %s\n",
        afterFirst / 1024, afterHundred / 1024, double(afterHundred) / double(afterFirst),
        verdict("RSS after 100 answers within 2x the first", afterHundred <= 2 * afterFirst));
}

} // namespace

int main(int argc, char** argv)
{
    QString serverCpus = u"0,1"_s, clientCpus = u"2-7"_s, allocator = u"tuned"_s;
    int rounds = 5;
    int only = 0;
    bool memoryOnly = false;
    double seconds = 1.0;
    auto number = [](int& to) { return [&to](const QString& v) { to = v.toInt(); }; };
    auto text = [](QString& to) { return [&to](const QString& v) { to = v; }; };
    const std::map<QString, std::function<void(const QString&)>> options
        = { { u"--server-cpus"_s, text(serverCpus) }, { u"--client-cpus"_s, text(clientCpus) },
              { u"--allocator"_s, text(allocator) }, { u"--rounds"_s, number(rounds) },
              { u"--only-first-page"_s, number(only) },
              { u"--password-iterations"_s, number(passwordIterations) },
              { u"--seconds"_s, [&](const QString& v) { seconds = v.toDouble(); } },
              { u"--only-memory"_s, [&](const QString& v) { memoryOnly = v.toInt() != 0; } } };
    for (int i = 1; i + 1 < argc; i += 2) {
        const auto option = options.find(QString::fromLocal8Bit(argv[i]));
        if (option != options.end())
            option->second(QString::fromLocal8Bit(argv[i + 1]));
    }
    if (allocator == u"tuned"_s)
        appserver::tuneAllocator();
    QCoreApplication app(argc, argv);
    const cpu_set_t serverSet = cpuSet(serverCpus);
    const cpu_set_t clientSet = cpuSet(clientCpus);
    std::printf("server on cpus %s, %d client sessions of %d accounts on cpus %s, allocator %s, %d rounds of "
                "%.1f s\n",
        qPrintable(serverCpus), sessions, accountsFor(sessions), qPrintable(clientCpus),
        qPrintable(allocator), rounds, seconds);
    std::fflush(stdout);

    if (only > 0) {
        const BenchServer s(only, serverSet, clientSet);
        const Turns t = pageTurns(s, false, seconds);
        std::printf("%d rows, first page: %.0f page turns/s, server CPU %.3f ms a turn\n", only, t.perSecond,
            t.serverCpuMs);
        return 0;
    }
    std::map<int, std::unique_ptr<BenchServer>> servers;
    if (memoryOnly) {
        servers[50000] = std::make_unique<BenchServer>(50000, serverSet, clientSet);
        sameRowsAsShell(*servers[50000]);
        std::vector<double> times, shellTimes, built;
        const appserver::Module* places = appserver::Catalogue::instance().find(u"TdsnProjectPlaces"_s);
        appserver::UserIdentity reader;
        reader.authId = 1;
        const appserver::ListQuery all(*places, {}, reader);
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer t;
            t.start();
            const std::string answer
                = servers[50000]->storage->read([&](QSqlDatabase& db) { return all.all(db); }).text();
            built.push_back(double(t.nsecsElapsed()) / 1e9);
            times.push_back(getResultTook(*servers[50000]).wall);
            shellTimes.push_back(shellTook(servers[50000]->dir.filePath(u"bench.sqlite"_s)).wall);
        }
        std::printf("getResult of 50,000 rows: %.3f s, sqlite3 printing them: %.3f s, ratio %.2f\n",
            median(times), median(shellTimes), median(times) / median(shellTimes));
        std::printf("of which the server builds the answer in %.3f s\n", median(built));
        memoryReport(servers[50000]->port);
        return bench::verdictSummary(false);
    }
    for (int rows : { 500, 5000, 50000 })
        servers[rows] = std::make_unique<BenchServer>(rows, serverSet, clientSet);

    // Interleaved: each round runs every case once, in a rotating order.
    struct Case {
        int rows;
        bool last;
        std::vector<double> samples;
        std::vector<double> cpuMs;
    };
    std::vector<Case> cases;
    for (int rows : { 500, 5000, 50000 })
        for (bool last : { false, true })
            cases.push_back({ rows, last, {}, {} });
    std::vector<double> serverGetResult, shell, serverGetResultCpu, shellCpu;
    const QString bigDb = servers[50000]->dir.filePath(u"bench.sqlite"_s);
    sameRowsAsShell(*servers[50000]);
    for (int r = 0; r < rounds; ++r) {
        for (size_t k = 0; k < cases.size(); ++k) {
            Case& c = cases[(k + size_t(r)) % cases.size()];
            const Turns t = pageTurns(*servers[c.rows], c.last, seconds);
            c.samples.push_back(t.perSecond);
            c.cpuMs.push_back(t.serverCpuMs);
        }
        const Took ours = getResultTook(*servers[50000]);
        const Took theirs = shellTook(bigDb);
        serverGetResult.push_back(ours.wall);
        serverGetResultCpu.push_back(ours.cpu);
        shell.push_back(theirs.wall);
        shellCpu.push_back(theirs.cpu);
    }

    std::printf("\npage turns/s (open, count, page of %d, close), medians of %d rounds:\n", pageSize, rounds);
    std::map<std::pair<int, bool>, double> med;
    for (const Case& c : cases) {
        med[{ c.rows, c.last }] = median(c.samples);
        std::printf("  %6d rows, %s page: %8.0f   (server CPU %.3f ms a turn)\n", c.rows,
            c.last ? "last " : "first", median(c.samples), median(c.cpuMs));
    }
    const double first500 = med[{ 500, false }];
    const double last50k = med[{ 50000, true }];
    // Judged on the server's CPU time a turn: the pages a second its processors would turn, busy
    // with nothing else.
    double cpuFirst500 = 0, cpuLast50k = 0;
    for (const Case& c : cases) {
        if (c.rows == 500 && !c.last)
            cpuFirst500 = median(c.cpuMs);
        if (c.rows == 50000 && c.last)
            cpuLast50k = median(c.cpuMs);
    }
    const double capacity500 = cpuFirst500 > 0 ? CPU_COUNT(&serverSet) * 1000.0 / cpuFirst500 : 0;
    std::printf("500-row first page: its server CPU of %.3f ms a turn lets the %d server processors turn "
                "%.0f pages/s, against 2,000: %s (%.0f pages/s turned)\n",
        cpuFirst500, CPU_COUNT(&serverSet), capacity500,
        verdict("500-row first page >= 2,000 pages/s of the server's processors", capacity500 >= 2000),
        first500);
    const double lastToFirst = cpuLast50k > 0 ? cpuFirst500 / cpuLast50k : 0;
    std::printf("50,000-row last page / 500-row first page, by the server CPU a turn: %.2f against 0.5: %s "
                "(turned: %.2f)\n",
        lastToFirst,
        verdict(
            "50,000-row last page >= 0.5x the 500-row first, by the server CPU a turn", lastToFirst >= 0.5),
        first500 > 0 ? last50k / first500 : 0.0);
    const double ours = median(serverGetResultCpu);
    const double theirs = median(shellCpu);
    if (theirs > 0)
        std::printf(
            "getResult of 50,000 rows: %.3f s of the server's CPU (%.3f s), sqlite3 printing them: %.3f s "
            "of its CPU (%.3f s), ratio %.2f against 2: %s\n",
            ours, median(serverGetResult), theirs, median(shell), ours / theirs,
            verdict("getResult of 50,000 rows within 2x the sqlite3 shell, in CPU time", ours <= 2 * theirs));
    else
        std::printf(
            "getResult of 50,000 rows: %.3f s of the server's CPU (the sqlite3 shell did not run)\n", ours);

    memoryReport(servers[50000]->port);

    // The Czech collation, paid when a list is first read after a write: the 50,000 places in the
    // default order (order numbers from their index, names compared in Czech within equal
    // numbers), in Czech name order (sorted), and in byte order of the names (sorted).
    appserver::Storage& big = *servers[50000]->storage;
    std::vector<double> byDefault, czechNames, byteNames;
    for (int r = 0; r < rounds; ++r) {
        byDefault.push_back(orderSeconds(
            big, u"SELECT t.ID FROM PP_PROJ_PLACE t ORDER BY t.ORDER_FIELD, t.NAME COLLATE CZECH, t.ID"_s));
        czechNames.push_back(orderSeconds(
            big, u"SELECT t.ID FROM PP_PROJ_PLACE t ORDER BY t.NAME COLLATE CZECH, t.ORDER_FIELD, t.ID"_s));
        byteNames.push_back(
            orderSeconds(big, u"SELECT t.ID FROM PP_PROJ_PLACE t ORDER BY t.NAME, t.ORDER_FIELD, t.ID"_s));
    }
    std::printf("50,000 ids, default order: %.1f ms; by name in Czech: %.1f ms, in byte order: %.1f ms "
                "(Czech/bytes %.2f)\n",
        median(byDefault) * 1e3, median(czechNames) * 1e3, median(byteNames) * 1e3,
        median(czechNames) / median(byteNames));
    servers.clear();
    return bench::verdictSummary(false);
}
