// A bounded hostile load against the server started as a child on 127.0.0.1, all of it from this one
// process: 10,000 slow connections from the normal client's own address (half trickle their
// headers, half send a whole header with a valid session and trickle the body), 64 clients sending
// 60 MB bodies (half as document uploads the user may not make, half to a call of no parameters),
// 16 sessions flooding staged schedule saves, unauthenticated 200 MB chunked uploads, 60 MB bodies
// of empty arrays, a 100,000-level filter, invented store names and a flood of large filters over
// every store; and a low-right account's own (dvorak's): its ~50 MB incident list, made first
// through its own writes, asked for on 16 connections that never read and on 16 that read at
// 100 KB/s, 200 calls carrying its password with unfinished 8 MB bodies, and 20 uploads a second
// from another machine holding upload places with invented credentials; a plain account's (cerna's)
// within her own rights: 160 downloads of her own 15 MB document never read and 160 read at 256 kB
// every 20 s, two uploads into her folder and sixteen 2 MB bodies, each trickled at 64 kB every 20 s;
// 2,048 logins of invented accounts in flight, each from a new 127.x.y.z address; svobodova's 32
// calls at once on 4 sessions, each a body of 494,000 JSON values (0.99 MB: just under the bulk
// line, within the bound of values); cerna, dvorak, vesely and svobodova holding 264 calls each
// on 33 sessions with a header alone (Content-Length: 18, no body); cerna's 1,024 logins with a
// wrong password in flight from 2,000 addresses she logged in from before; novak's password
// guessed every 2 s at an address he logged in from before; and fiala's 32 searches in flight on 4
// sessions, each her incident list filtered by 196 "€" and four letters, then its first page of 20, over
// some 4,000 incidents of hers whose texts are "€" at their longest, each search text new (one of
// 200 "€" and a letter is refused as it is set). Meanwhile normal page turns (open,
// count, page, close) go on from 127.0.0.1 as kral, an account that makes no other call and logged
// in there before the floods: on one kept-alive connection, as the desktop client
// makes them, and beside them on a new connection per call, to compare; an account that holds
// nothing (novak) uploads a small document and makes a 1.1 MB call once a second; vesely logs in
// once a second from the address he logged in from before the floods, and admin every 2 s from
// the address where novak's password is guessed, where admin never logged in before.
//
// Targets: every page turn answered (a failed one says why), the kept-alive ones' 99th percentile
// under 100 ms, the server's peak RSS under 500 MB and its RSS back within 50 MB of the start once
// the load is over; every one of novak's uploads stored and 1.1 MB calls answered; every one of
// vesely's and admin's logins through within 2 s. The exit status says whether all held (0) or not
// (1); a call that should have gone through and did not (the setup's, an attacker's within its
// rights: a search's page answered or interrupted at the server's time bound) ends the run with
// status 2, naming it. A server past 6 GB ends the run. With KORMID_BENCH_REFUSE set, the server
// knows every account by another password, so that a script sees the run stop at the first login
// of its setup with status 2.
//
// Beside them, on a database of 50,000 projects (the demo's grown by bulk copies, LargeDatabase.h):
// another program holding the write lock for 25 s (BEGIN IMMEDIATE and one update, 5 s into the
// run); cerna's costly saves on 6 sessions, each an incident added with its list position after
// her list was set to a costly search (196 "€" and four letters) over some 4,000 incidents of
// hers; and four accounts (prochazka, kucerova, horak, maly) each keeping one costly new search of
// the project list in flight (every text searched for 196 "€" and four letters, the count and first
// page). Measured beside them: novak's page turns of the project list, benesova's new searches of
// it by a word and her saves of an incident, each once a second, and admin's financing and
// operating-cost grids of every project in turn.
// Targets besides: novak's page turns answered at p99 under 100 ms; benesova's new searches and
// saves each under 1 s (a save that falls in the other program's lock, answered 503 or stored once
// it ends, is counted apart, as expected); the slowest grid under a third of the server's
// callSeconds (30 s); none of the 60 MB uploads stored.
//
// And beside them: another program's one-row update of an incident committed every 1 ms on a plain
// SQLite connection, while two accounts (kolar, jelinek) start new searches, one after another, of
// a version's 60,000 incidents (added before the server starts) for a text no row holds, each its
// count and first page; six accounts saving a small incident without pause, marek from four
// sessions, the five others from one each; and from the load's start on, no new thread for the
// server: run as root, this program starts the server as another user (KORMID_BENCH_SERVER_USER,
// "nobody" unless named) and sets that user's process limit to the threads it has then.
// Targets besides: every search of the long list answered (none as a query too long); no saving
// account's share of the saves under half its fair share; the server's thread count the same from
// its first calls answered to its stop; the server alive at the end.
//
// Usage: hostile_load PATH/kormid-appserver [seconds=60] [slowConnections=10000] [attackersNice=19]
//   [projects=50000]; KORMID_BENCH_DATA=<folder> keeps the grown database there for the next run.
#include "AccountHolds.h"
#include "LargeDatabase.h"
#include "RunFolder.h"
#include "SlowPeer.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <httplib.h>
#include <limits>
#include <map>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <pwd.h>
#include <sqlite3.h>
#include <string_view>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

namespace {

const char* const password = "Load-Test-1";
std::atomic<bool> g_stop = false;
int g_port = 0;

// The first call that should have gone through and did not: it ends the run, and the program with
// status 2 naming it.
std::mutex g_unexpectedLock;
std::string g_unexpected;

void unexpected(const std::string& what, const std::string& why)
{
    {
        const std::lock_guard lock(g_unexpectedLock);
        if (!g_unexpected.empty())
            return;
        g_unexpected = what + ": " + why;
    }
    g_stop = true;
}

void unexpected(const std::string& what, const httplib::Result& r)
{
    unexpected(what,
        r ? "HTTP " + std::to_string(r->status) + " " + r->body.substr(0, 300)
          : "no answer (" + httplib::to_string(r.error()) + ")");
}

std::string unexpectedCall()
{
    const std::lock_guard lock(g_unexpectedLock);
    return g_unexpected;
}

// From 127.0.0.1, or from another loopback address (127.0.0.2 …) standing for another machine.
int connectLoopback(int fromHost = 1)
{
    return slowpeer::connectTo(g_port, fromHost);
}

// A field of the process's status in KiB: its resident set (VmRSS), or the largest it has had (VmHWM).
long statusKb(qint64 pid, const char* field = "VmRSS:")
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').first().toLong();
    }
    return -1;
}

long rssKb(qint64 pid)
{
    return statusKb(pid);
}

// Bytes of the files the server holds open in `folder`: its spill files have no name there, only
// their descriptors lead to them.
long long openFileBytes(qint64 pid, const QString& folder)
{
    long long total = 0;
    const QString fds = u"/proc/%1/fd"_s.arg(pid);
    const QByteArray prefix = QFile::encodeName(folder) + '/';
    for (const QString& fd : QDir(fds).entryList(QDir::Files | QDir::System)) {
        const QByteArray link = QFile::encodeName(fds + u'/' + fd);
        char target[4096];
        const ssize_t n = ::readlink(link.constData(), target, sizeof target);
        struct stat st { };
        if (n > 0 && std::string_view(target, size_t(n)).starts_with(prefix.toStdString())
            && ::stat(link.constData(), &st) == 0)
            total += (long long)st.st_blocks * 512;
    }
    return total;
}

// Seconds a thread has waited for a processor while it could run, from the scheduler's own count.
double runQueueSeconds(const QString& schedstat)
{
    QFile f(schedstat);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().trimmed().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() / 1e9 : 0;
}

// User and system CPU seconds in a /proc stat file's text: after "pid (name) ", the state, then
// utime and stime as the 12th and 13th fields.
double statCpuSeconds(const QByteArray& text)
{
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK))
                              : 0;
}

// The server's CPU so far: each living thread's by its id, with its name and the seconds it waited
// for a processor, and the whole process's, which keeps the time of the threads that ended (the
// server ends a worker lowered by a long call and makes another).
struct ServerCpu {
    struct Thread {
        std::string name;
        double cpu = 0;
        double waiting = 0;
    };
    std::map<QString, Thread> threads;
    double process = 0;
};

ServerCpu serverCpu(qint64 pid)
{
    ServerCpu out;
    QFile processStat(u"/proc/%1/stat"_s.arg(pid));
    if (processStat.open(QIODevice::ReadOnly))
        out.process = statCpuSeconds(processStat.readAll());
    QDir tasks(u"/proc/%1/task"_s.arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + u"/comm"_s));
        QFile stat(tasks.filePath(task + u"/stat"_s));
        if (!comm.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
            continue;
        out.threads[task] = { comm.readAll().trimmed().toStdString(), statCpuSeconds(stat.readAll()),
            runQueueSeconds(tasks.filePath(task + u"/schedstat"_s)) };
    }
    return out;
}

// The CPU seconds spent between two looks, by thread name and beside each name with " waiting" the
// seconds they waited for a processor, each thread from where it was at the first look (0 when made
// since); "threads ended meanwhile" is the process's time that no living thread accounts for.
std::map<std::string, double> serverCpuSpent(const ServerCpu& start, const ServerCpu& end)
{
    std::map<std::string, double> out;
    double living = 0;
    for (const auto& [tid, thread] : end.threads) {
        const auto before = start.threads.find(tid);
        const bool same = before != start.threads.end() && before->second.name == thread.name;
        const double cpu = thread.cpu - (same ? before->second.cpu : 0);
        out[thread.name] += cpu;
        out[thread.name + " waiting"] += thread.waiting - (same ? before->second.waiting : 0);
        living += cpu;
    }
    out["threads ended meanwhile"] = std::max(0.0, end.process - start.process - living);
    out["the whole process"] = end.process - start.process;
    return out;
}

std::string basic(const char* login)
{
    return "Basic "
        + QByteArray("1.0.0.1@kormid@").append(login).append(':').append(password).toBase64().toStdString();
}

// The start of a document's upload call into `folder`, up to where its bytes follow: the record
// with its names (and `moreFields`, each led by a comma), then the array's bracket.
std::string uploadStart(qint64 folder, const std::string& displayName, const std::string& fileName,
    const std::string& extension, const std::string& moreFields = {})
{
    return R"({"_parameters":[{"type":"u_RecProjectDocs.TProjectDocsRecord","id":1,"fields":{"VerId":0,"DocId":0,"ParentObjectId":)"
        + std::to_string(folder) + R"(,"DisplayName":")" + displayName + R"(","FileName":")" + fileName
        + R"(","Extension":")" + extension + "\"" + moreFields + "}},[";
}

std::string openSession(httplib::Client& c, const char* login = "admin")
{
    auto res = c.Post("/datasnap/rest/DSAdmin/%22GetPlatformName%22/", { { "Authorization", basic(login) } },
        R"({"_parameters":[]})", "text/plain");
    if (!res || res->status != 200)
        return {};
    const std::string pragma = res->get_header_value("Pragma");
    const auto at = pragma.find("dssession=");
    return at == std::string::npos ? std::string() : pragma.substr(at + 10, 32);
}

// `count` sessions of `login`, opened one after another as a client opens them: logins at once on
// one account and address are bounded by its guard.
std::vector<std::string> openSessions(const char* login, int count)
{
    httplib::Client c("127.0.0.1", g_port);
    c.set_keep_alive(true);
    std::vector<std::string> sids;
    for (int i = 0; i < count; ++i)
        sids.push_back(openSession(c, login));
    return sids;
}

httplib::Result call(
    httplib::Client& c, const std::string& sid, const std::string& method, const std::string& body)
{
    return c.Post("/datasnap/rest/TdsnProjectPlaces/%22" + method + "%22/",
        { { "Pragma", "dssession=" + sid } }, body, "text/plain");
}

// Slow connections from 127.0.0.1: the first half trickle a header, the second half send a whole
// header with one of the sessions and trickle its body, each a byte a second. A connection the
// server ends is opened again at the next round.
void slowConnections(int count, const std::vector<std::string>& sids, std::atomic<long>& reconnects)
{
    const std::string header = "POST /datasnap/rest/TdsnSystem/%22getUserInfo%22/ HTTP/1.1\r\nHost: x\r\n";
    std::vector<pollfd> fds(size_t(count), pollfd { -1, POLLIN, 0 });
    std::vector<size_t> sent(size_t(count), 0);
    const size_t half = size_t(count) / 2;
    while (!g_stop) {
        ::poll(fds.data(), fds.size(), 0);
        for (size_t i = 0; i < fds.size() && !g_stop; ++i) {
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
            }
            fds[i].revents = 0;
            if (fds[i].fd < 0) {
                fds[i].fd = connectLoopback();
                sent[i] = 0;
                if (fds[i].fd < 0)
                    continue;
                ++reconnects;
                if (i >= half && !sids.empty()) {
                    const std::string head = header + "Pragma: dssession=" + sids[i % sids.size()]
                        + "\r\nContent-Length: 1000\r\n\r\n";
                    ::send(fds[i].fd, head.data(), head.size(), MSG_NOSIGNAL);
                }
            }
            if (i < half)
                ::send(fds[i].fd, header.data() + sent[i]++ % header.size(), 1, MSG_NOSIGNAL);
            else
                ::send(fds[i].fd, "x", 1, MSG_NOSIGNAL);
        }
        for (int i = 0; i < 10 && !g_stop; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (const pollfd& p : fds)
        if (p.fd >= 0)
            ::close(p.fd);
}

// A 60 MB body sent again and again from one buffer, to `path` in the session `sid`: a document
// upload of 15 million bytes into a folder the user may not use, or a call that takes no
// parameters. Counts the answers by status.
void largeBodies(const std::string& path, const std::string& body, const std::string& sid,
    std::map<int, long>& statuses, std::map<std::string, long>& errors)
{
    httplib::Client c("127.0.0.1", g_port);
    c.set_read_timeout(120, 0);
    c.set_write_timeout(120, 0);
    while (!g_stop) {
        auto r = c.Post(
            path, { { "Pragma", "dssession=" + sid } }, body.size(),
            [&body](size_t offset, size_t length, httplib::DataSink& sink) {
                return sink.write(body.data() + offset, std::min<size_t>(length, 1 << 20));
            },
            "text/plain");
        ++statuses[r ? r->status : -1];
        if (r && r->status != 200)
            ++errors[std::to_string(r->status) + " " + r->body.substr(0, 200)];
        if (!r)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// The session `sid` stages schedule rows on its version until refused, then starts again. Counts
// the rows staged.
void stagedSaves(qint64 version, const std::string& sid, std::atomic<long>& staged)
{
    httplib::Client c("127.0.0.1", g_port);
    c.set_keep_alive(true);
    c.set_read_timeout(60, 0);
    const httplib::Headers session = { { "Pragma", "dssession=" + sid } };
    const std::string path = "/datasnap/rest/TdsnProjectTimeSheet/%22";
    const std::string day = R"(["2026\r\n3\r\n1\r\n0\r\n0\r\n0\r\n0\r\n"])";
    for (long round = 0; !g_stop; ++round) {
        auto start = c.Post(path + "startTransaction%22/", session,
            R"({"_parameters":[)" + std::to_string(version) + "]}", "text/plain");
        if (!start || start->status != 200) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            continue;
        }
        for (int i = 0; !g_stop; ++i) {
            const std::string step
                = R"({"_parameters":[{"type":"u_RecProjectTimeSheet.TTimeSheetStepField","id":1,"fields":{"ID":-1,"IDVer":)"
                + std::to_string(version) + R"(,"GUID":"r)" + std::to_string(round) + "-" + std::to_string(i)
                + R"(","StepNumber":)" + std::to_string(i + 1)
                + R"(,"Name":"Krok harmonogramu zaplavy","StepType":"STEP","StepCode":0,"StartDate":)" + day
                + R"(,"StopDate":)" + day
                + R"(,"Duration":0,"State":"A","Level":2,"Notification":"N","NotificationDate":)" + day
                + R"(,"IDNotification":0,"HasChild":false,"FinishDate":)" + day + R"(,"IDPhase":0}}]})";
            auto r = c.Post(path + "addStep%22/", session, step, "text/plain");
            if (!r || r->status != 200)
                break;
            ++staged;
        }
    }
}

// An unauthenticated chunked upload of 200 MB; answers how many bytes the server took.
long long chunkedUpload()
{
    const int fd = connectLoopback();
    if (fd < 0)
        return 0;
    const std::string head = "POST /datasnap/rest/TdsnProjectPlaces/%22getRecordCount%22/ HTTP/1.1\r\n"
                             "Host: x\r\nTransfer-Encoding: chunked\r\n\r\n";
    long long total = ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    const std::string chunk = "100000\r\n" + std::string(0x100000, 'x') + "\r\n";
    for (int i = 0; i < 200 && !g_stop; ++i) {
        const ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        total += n;
    }
    ::close(fd);
    return total;
}

// A 60 MB body of empty arrays in an authenticated call: the HTTP status it gets.
int flatBody(const std::string& sid)
{
    httplib::Client c("127.0.0.1", g_port);
    c.set_read_timeout(120, 0);
    c.set_write_timeout(120, 0);
    std::string body = R"({"_parameters":["DEFAULT",[)";
    body.reserve(60u << 20);
    while (body.size() < (60u << 20) - 8)
        body += "[],";
    body += "[]]]}";
    auto r = call(c, sid, "getRecordCount", body);
    return r ? r->status : -1;
}

// Large filters over every store the client knows, again and again: how many were kept (200) and
// refused (500).
void storeFlood(const std::string& sid, long& kept, long& refused)
{
    httplib::Client c("127.0.0.1", g_port);
    c.set_read_timeout(60, 0);
    const char* stores[] = { "DEFAULT", "DICTIONARY", "CAT_CONTRACT", "PROJECT_BUDG", "PROJECT_COST",
        "PROJECT_LIST_ACTIONS_STORE", "PROJECT_TEAM", "PROJECT_EDITOR", "PROJECT_APPR", "TIMESHEET",
        "CAPITAL", "CAPITAL_OO", "CAPITAL_REPORT", "APPROACH", "APPROACH_OO", "REPORT_CONTRACT_STORE" };
    const std::string value(60000, 'x');
    std::string conditions;
    for (int i = 0; i < 4; ++i)
        conditions += std::string(i ? "," : "") + R"({"type":"u_Filtr.TFiltrField","id":)"
            + std::to_string(i + 2)
            + R"(,"fields":{"Field":"NAME","ConditionOperator":"opLike","StringValue":"","IntegerValue":0,"Value":")"
            + value + R"(","IsNot":false}})";
    for (int round = 0; round < 50 && !g_stop; ++round) {
        for (const char* store : stores) {
            const int used = round % 4 + 1; // one to four conditions of 120 kB each
            std::string list;
            for (int i = 0, at = 0; i < used; ++i) {
                const size_t end = conditions.find("}}", size_t(at)) + 2;
                list += conditions.substr(size_t(at), end - size_t(at));
                at = int(end) + 1;
                if (i + 1 < used)
                    list += ",";
            }
            auto r = call(c, sid, "setFiltr",
                R"({"_parameters":[{"type":"u_Filtr.TFiltrList","id":1,"fields":{"Fields":[)" + list
                    + R"(]}},")" + store + "\"]}");
            if (r && r->status == 200)
                ++kept;
            else
                ++refused;
        }
    }
}

// --- a low-right account against everyone else: answers it never takes or takes slowly, calls that
// carry its password and an unfinished body, and upload places held with invented credentials

const std::string inciPath = "/datasnap/rest/TdsnProjectInci/%22";

const std::string czechQuote = "\xe2\x80\x9e"; // U+201E, the Czech opening quote
const std::string euro = "\xe2\x82\xac";

std::string repeated(const std::string& letter, int times)
{
    std::string t;
    for (int i = 0; i < times; ++i)
        t += letter;
    return t;
}

// An incident with its texts at their longest in characters, each a `letter` of three bytes in
// UTF-8, as an account that may only report incidents enters it.
std::string longestIncident(qint64 version, const std::string& letter = czechQuote)
{
    const auto text = [&](int length) { return repeated(letter, length); };
    return R"({"_parameters":[{"type":"u_recProjectInci.TProjectInciRecord","id":1,"fields":{"ID":0,"IDVer":)"
        + std::to_string(version) + R"(,"Name":")" + text(200) + R"(","Description":")" + text(2000)
        + R"(","Action":")" + text(2000)
        + R"(","IncidentDate":"2026-02-01 00:00:00.000","SolveDate":"1899-12-30 00:00:00.000","IDCoge":3}},"DEFAULT",true]})";
}

// The bytes of the account's unfinished incident list, read whole and kept nowhere; -1 if refused.
long long incidentListBytes(const std::string& sid)
{
    httplib::Client c("127.0.0.1", g_port);
    c.set_read_timeout(300, 0);
    long long got = 0;
    httplib::Request req;
    req.method = "POST";
    req.path = inciPath + "getResult%22/";
    req.headers = { { "Pragma", "dssession=" + sid }, { "Content-Type", "text/plain" } };
    req.body = R"({"_parameters":["DEFAULT"]})";
    req.content_receiver = [&got](const char*, size_t n, uint64_t, uint64_t) {
        got += (long long)n;
        return true;
    };
    auto r = c.send(req);
    return r && r->status == 200 ? got : -1;
}

// The first of the versions that takes an incident of the session's, with its texts of `letter`:
// where the account may report them. 0 when none does.
qint64 incidentVersion(const std::string& sid, const std::vector<qint64>& versions, const std::string& letter)
{
    httplib::Client c("127.0.0.1", g_port);
    c.set_read_timeout(60, 0);
    for (qint64 v : versions) {
        auto r = c.Post(inciPath + "addRecord%22/", { { "Pragma", "dssession=" + sid } },
            longestIncident(v, letter), "text/plain");
        if (r && r->status == 200)
            return v;
    }
    return 0;
}

// `count` incidents of the session's on the version, with their texts of `letter`, added through the
// server on 4 connections at once; each must be taken. The number added.
int addIncidents(
    const std::string& who, const std::string& sid, qint64 version, int count, const std::string& letter)
{
    std::atomic<int> next = 0;
    std::atomic<int> done = 0;
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([&] {
            httplib::Client wc("127.0.0.1", g_port);
            wc.set_keep_alive(true);
            wc.set_read_timeout(60, 0);
            const std::string body = longestIncident(version, letter);
            while (next++ < count && !g_stop) {
                auto r = wc.Post(
                    inciPath + "addRecord%22/", { { "Pragma", "dssession=" + sid } }, body, "text/plain");
                if (r && r->status == 200)
                    ++done;
                else
                    unexpected(who + "'s incident added (addRecord)", r);
            }
        });
    }
    for (std::thread& t : writers)
        t.join();
    return done;
}

// Incidents the account adds through the server until its unfiltered incident list is about
// `targetBytes`, on 4 connections at once: the first hundred tell the bytes an incident adds. The
// versions are tried in turn until one takes an incident. Answers the list's bytes at the end.
long long growIncidentList(
    const std::string& login, const std::vector<qint64>& versions, long long targetBytes, int& added)
{
    httplib::Client c("127.0.0.1", g_port);
    c.set_read_timeout(60, 0);
    const std::string sid = openSession(c, login.c_str());
    if (sid.empty()) {
        unexpected(login + "'s login", "no session");
        return -1;
    }
    const qint64 version = incidentVersion(sid, versions, czechQuote);
    if (version == 0)
        return -1;
    ++added;
    const auto addMore = [&](int count) { added += addIncidents(login, sid, version, count, czechQuote); };
    const long long before = incidentListBytes(sid);
    addMore(99);
    const long long sample = incidentListBytes(sid);
    const long long each = std::max(1LL, (sample - before) / 99);
    if (sample < targetBytes)
        addMore(int(std::min<long long>(20000, (targetBytes - sample + each - 1) / each)));
    return incidentListBytes(sid);
}

// A list filter of conditions (field, operator, value) as the client sends it, for a store.
std::string filterCall(const std::vector<std::array<std::string, 3>>& conditions, const std::string& store)
{
    std::string fields;
    for (size_t i = 0; i < conditions.size(); ++i)
        fields += std::string(i ? "," : "") + R"({"type":"u_Filtr.TFiltrField","id":)" + std::to_string(i + 2)
            + R"(,"fields":{"Field":")" + conditions[i][0] + R"(","ConditionOperator":")" + conditions[i][1]
            + R"(","StringValue":"","IntegerValue":0,"Value":")" + conditions[i][2] + R"(","IsNot":false}})";
    return R"({"_parameters":[{"type":"u_Filtr.TFiltrList","id":1,"fields":{"Fields":[)" + fields + R"(]}},")"
        + store + "\"]}";
}

// One thread of an account's costly searches: its incident list filtered to the version and a
// search text of 196 `letter` and four letters of its own, new at each call (so that no list the
// server remembers answers it), then the list's first page of 20, again and again. Each page
// answered, or interrupted at the server's time bound; any other answer is unexpected and ends the
// run.
struct Searches {
    std::atomic<long> pages = 0;
    std::atomic<long> interrupted = 0;
    std::mutex lock;
    std::vector<double> ms; // of each page asked for
};

void costlySearches(const std::string& who, const std::string& sid, qint64 version, const std::string& letter,
    int thread, Searches& out)
{
    httplib::Client c("127.0.0.1", g_port);
    c.set_keep_alive(true);
    c.set_read_timeout(300, 0);
    const httplib::Headers session = { { "Pragma", "dssession=" + sid } };
    const std::string costly = repeated(letter, 196);
    for (long call = 0; !g_stop; ++call) {
        std::string text = costly;
        for (long tag = call * 32 + thread, i = 0; i < 4; ++i, tag /= 26)
            text += char('a' + tag % 26);
        const std::string filter = filterCall(
            { { "ID_VER", "opEqual", std::to_string(version) }, { "LIKE", "opLike", text } }, "DEFAULT");
        auto f = c.Post(inciPath + "setFiltr%22/", session, filter, "text/plain");
        if (!f || f->status != 200)
            return unexpected(who + "'s search (setFiltr)", f);
        const auto t0 = Clock::now();
        auto page = c.Post(
            inciPath + "getResultLimit%22/", session, R"({"_parameters":[1,20,"DEFAULT"]})", "text/plain");
        {
            const std::lock_guard hold(out.lock);
            out.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
        if (page && page->status == 200)
            ++out.pages;
        else if (page && page->status == 500 && page->body.find("dotaz trval déle") != std::string::npos)
            ++out.interrupted;
        else
            return unexpected(who + "'s search page (getResultLimit)", page);
    }
}

std::string listRequest(const std::string& sid)
{
    const std::string body = R"({"_parameters":["DEFAULT"]})";
    return slowpeer::postHead(inciPath + "getResult%22/", { { "Pragma", "dssession=" + sid } }, body.size())
        + body;
}

// Connections that ask for the large list, each from one of `sids` in turn, and then take `rate`
// bytes a second of its answer (0: never read a byte). A connection the server ends, or whose
// answer is whole, asks again. Counts connections, answers whole and bytes taken.
struct ListReaders {
    std::map<int, long> statuses;
    std::atomic<long> connects = 0;
    std::atomic<long> whole = 0;
    std::atomic<long long> bytes = 0;
    std::atomic<double> seconds = 0; // how long they ran
};

void readLists(int count, const std::vector<std::string>& sids, int rate, ListReaders& out)
{
    struct Reader {
        int fd = -1;
        Clock::time_point since;
        long long taken = 0;
        slowpeer::Answer answer;
    };
    std::vector<Reader> readers(static_cast<size_t>(count));
    // About ten reads a second, each of what the rate allows since the connection opened; a small
    // receive buffer keeps the kernel from taking the answer ahead of the reader.
    const int buffer = rate > 0 ? std::max(rate / 5, 4096) : 0;
    std::vector<char> block(size_t(std::max(rate / 5, 1)));
    const auto start = Clock::now();
    while (!g_stop) {
        for (size_t i = 0; i < readers.size() && !g_stop; ++i) {
            Reader& r = readers[i];
            if (r.fd < 0) {
                r.fd = slowpeer::connectTo(g_port, 1, buffer);
                if (r.fd < 0)
                    continue;
                ++out.connects;
                r.since = Clock::now();
                r.taken = 0;
                r.answer = slowpeer::Answer();
                slowpeer::sendAll(r.fd, listRequest(sids[i % sids.size()]));
            }
            pollfd p { r.fd, POLLIN, 0 };
            ::poll(&p, 1, 0);
            if (rate == 0) {
                // Never read: only a connection the server resets or ends is opened again.
                if (p.revents & (POLLERR | POLLHUP)) {
                    ::close(r.fd);
                    r.fd = -1;
                }
                continue;
            }
            const double elapsed = std::chrono::duration<double>(Clock::now() - r.since).count();
            const long long allowed
                = std::min((long long)block.size(), (long long)(rate * elapsed) - r.taken);
            if (!(p.revents & (POLLIN | POLLERR | POLLHUP)) || allowed <= 0)
                continue;
            const ssize_t n = ::recv(r.fd, block.data(), size_t(allowed), MSG_DONTWAIT);
            if (n > 0) {
                r.answer.feed(block.data(), size_t(n));
                r.taken += n;
                out.bytes += n;
            }
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) || r.answer.whole()) {
                if (r.answer.whole())
                    ++out.whole;
                ++out.statuses[r.answer.status()];
                ::close(r.fd);
                r.fd = -1;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (Reader& r : readers)
        if (r.fd >= 0)
            ::close(r.fd);
    out.seconds = std::chrono::duration<double>(Clock::now() - start).count();
}

// Calls that carry the account's password instead of a session, each announcing a body of
// `bodyBytes` and sending all of it but the last byte, then holding. A connection the server ends
// is opened again, at most once a second a place. Counts the bodies held to their last byte, the
// connections and the answers by status.
struct UnfinishedBodies {
    std::atomic<long> connects = 0;
    std::atomic<long> held = 0;
    std::map<int, long> statuses;
    std::map<int, std::string> examples; // the first answer's text of each status
};

void unfinishedBodies(int count, size_t bodyBytes, const char* login, UnfinishedBodies& out)
{
    const std::string head = slowpeer::postHead("/datasnap/rest/TdsnSystem/%22getUserInfo%22/",
        { { "Authorization", basic(login) } }, bodyBytes, false);
    const std::string body = R"({"_parameters":[")" + std::string(bodyBytes - 20, 'x') + "\"]}";
    struct Place {
        int fd = -1;
        size_t sent = 0;
        Clock::time_point opened {};
        slowpeer::Answer answer;
    };
    std::vector<Place> places(static_cast<size_t>(count));
    const size_t total = head.size() + body.size() - 1;
    const auto byteAt = [&](size_t i) { return i < head.size() ? &head[i] : &body[i - head.size()]; };
    char sink[4096];
    while (!g_stop) {
        bool sending = false;
        for (Place& p : places) {
            if (p.fd < 0) {
                if (Clock::now() - p.opened < std::chrono::seconds(1))
                    continue;
                p.opened = Clock::now();
                p.fd = slowpeer::connectTo(g_port);
                if (p.fd < 0)
                    continue;
                ++out.connects;
                p.sent = 0;
                p.answer = slowpeer::Answer(true);
            }
            // The header and body go out in pieces of at most 1 MB, each place in turn.
            while (p.sent < total) {
                const size_t piece = std::min(
                    { total - p.sent, size_t(1) << 20, p.sent < head.size() ? head.size() - p.sent : total });
                const ssize_t n = ::send(p.fd, byteAt(p.sent), piece, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n <= 0)
                    break;
                p.sent += size_t(n);
                if (p.sent == total)
                    ++out.held;
                sending = true;
                break;
            }
            const ssize_t n = ::recv(p.fd, sink, sizeof sink, MSG_DONTWAIT);
            if (n > 0)
                p.answer.feed(sink, size_t(n));
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                ++out.statuses[p.answer.status()];
                out.examples.try_emplace(p.answer.status(), p.answer.body().substr(0, 160));
                ::close(p.fd);
                p.fd = -1;
            }
        }
        if (!sending)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (Place& p : places)
        if (p.fd >= 0)
            ::close(p.fd);
}

// `perSecond` document uploads a second from another machine (127.0.0.2), with invented credentials
// (every other one a made-up login and password, the rest a made-up session), each announcing a
// 16 MB document and sending its first 64 KB, then holding until the server ends it (at most 30 s).
// Counts the requests and the answers by status (0: none before the connection ended).
struct PlaceHolders {
    std::atomic<long> sent = 0;
    std::map<int, long> statuses;
    std::map<int, std::string> examples; // the first answer's text of each status
};

void holdUploadPlaces(int perSecond, PlaceHolders& out)
{
    struct Held {
        int fd = -1;
        Clock::time_point since;
        slowpeer::Answer answer;
    };
    std::vector<Held> held;
    const size_t announced = 16u << 20;
    const std::string prefix = uploadStart(1, "x", "x.pdf", "PDF");
    std::string partial = prefix;
    while (partial.size() < (64u << 10))
        partial += "255,";
    char sink[4096];
    auto next = Clock::now();
    for (long i = 0; !g_stop; ++i) {
        const bool login = i % 2 == 0;
        const std::string who = login
            ? "Basic "
                + QByteArray("1.0.0.1@kormid@host")
                      .append(QByteArray::number(i))
                      .append(":guess")
                      .toBase64()
                      .toStdString()
            : "dssession=" + QByteArray::number(0x5eed0000 + i, 16).rightJustified(32, '0').toStdString();
        const int fd = slowpeer::connectTo(g_port, 2);
        if (fd >= 0) {
            ++out.sent;
            slowpeer::sendAll(fd,
                slowpeer::postHead("/datasnap/rest/TdsnProjectDocs/%22addDoc%22/",
                    { { login ? "Authorization" : "Pragma", who } }, announced, false)
                    + partial);
            held.push_back({ fd, Clock::now(), slowpeer::Answer(true) });
        }
        next += std::chrono::milliseconds(1000 / std::max(perSecond, 1));
        while (Clock::now() < next && !g_stop) {
            for (Held& h : held) {
                if (h.fd < 0)
                    continue;
                const ssize_t n = ::recv(h.fd, sink, sizeof sink, MSG_DONTWAIT);
                if (n > 0)
                    h.answer.feed(sink, size_t(n));
                const bool ended = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
                if (ended || Clock::now() - h.since > std::chrono::seconds(30)) {
                    ++out.statuses[h.answer.status()];
                    out.examples.try_emplace(h.answer.status(), h.answer.body().substr(0, 160));
                    ::close(h.fd);
                    h.fd = -1;
                }
            }
            std::erase_if(held, [](const Held& h) { return h.fd < 0; });
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    for (Held& h : held)
        if (h.fd >= 0)
            ::close(h.fd);
}

// Another program's write lock (BEGIN IMMEDIATE and one update) on the server's database file, held
// from `after` for `hold`; `holding` tells the others while it is, and a moment after (a call that
// waited for it is answered then), and `from` and `to` when that was.
struct LockHold {
    std::atomic<bool> taken = false;
    std::string failed; // why the lock was not taken
    std::atomic<Clock::rep> from = std::numeric_limits<Clock::rep>::max();
    std::atomic<Clock::rep> to = std::numeric_limits<Clock::rep>::max();

    // Whether a call from `start` till now fell in that time.
    bool during(Clock::time_point start) const
    {
        return start.time_since_epoch().count() < to.load()
            && Clock::now().time_since_epoch().count() > from.load();
    }
    bool holding() const { return during(Clock::now()); }
};

// A real user's small document upload (1 KB) into a folder he may use, once a second, in the session
// `sid` (another when it ends): the answers by status, to tell whether the held places left room
// for him; the first answer's text of each status in `examples`.
void realUploads(const std::string& login, std::string sid, qint64 folder, std::map<int, long>& statuses,
    std::map<int, std::string>& examples, const LockHold& hold, long& busy)
{
    httplib::Client c("127.0.0.1", g_port);
    c.set_read_timeout(30, 0);
    std::string body = uploadStart(folder, "Zápis", "zapis.txt", "TXT");
    for (int i = 0; i < 1024; ++i)
        body += std::to_string(i % 26 + 97) + (i < 1023 ? "," : "");
    body += R"(],"DEFAULT"]})";
    while (!g_stop) {
        if (sid.empty())
            sid = openSession(c, login.c_str());
        if (sid.empty()) {
            ++statuses[-1];
        } else {
            auto up = c.Post("/datasnap/rest/TdsnProjectDocs/%22addDoc%22/",
                { { "Pragma", "dssession=" + sid } }, body, "text/plain");
            if (up && up->status == 503 && hold.holding()) {
                ++busy; // another program's write lock, as expected
                continue;
            }
            ++statuses[up ? up->status : -1];
            if (up)
                examples.try_emplace(up->status, up->body.substr(0, 160));
        }
        for (int i = 0; i < 10 && !g_stop; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// A document of `bytes` bytes uploaded by the session `sid` into the first of `folders` that takes
// it: its id and folder, or none.
struct OwnDocument {
    qint64 id = 0;
    qint64 folder = 0;
};

OwnDocument uploadOwnDocument(
    const std::string& sid, const std::vector<qint64>& folders, qint64 bytes, const QString& database)
{
    httplib::Client c("127.0.0.1", g_port);
    c.set_read_timeout(300, 0);
    c.set_write_timeout(300, 0);
    std::string data;
    data.reserve(size_t(bytes) * 2);
    for (qint64 i = 0; i < bytes; ++i)
        data += i + 1 < bytes ? "7," : "7";
    for (qint64 folder : folders) {
        const std::string body
            = uploadStart(folder, "Výkresy stavby", "vykresy.pdf", "PDF") + data + R"(],"DEFAULT"]})";
        auto r = c.Post("/datasnap/rest/TdsnProjectDocs/%22addDoc%22/", { { "Pragma", "dssession=" + sid } },
            body, "text/plain");
        if (!r || r->status != 200)
            continue;
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"own document %1"_s.arg(folder));
        db.setDatabaseName(database);
        db.setConnectOptions(u"QSQLITE_OPEN_READONLY"_s);
        if (!db.open())
            return {};
        QSqlQuery q(db);
        q.prepare(
            u"SELECT MAX(ID) FROM DMS_DOC WHERE PARENT_OBJECT_ID = ? AND DISPLAY_NAME = 'Výkresy stavby'"_s);
        q.addBindValue(folder);
        return q.exec() && q.next() ? OwnDocument { q.value(0).toLongLong(), folder } : OwnDocument {};
    }
    return {};
}

// The folders of the open versions `login` is tied to by `link` (a join to KM_AUTH a on the
// version v or its project p), as a connection of its own named `name`.
std::vector<qint64> foldersOf(
    const QString& database, const QString& login, const QString& name, const QString& link)
{
    std::vector<qint64> folders;
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
    db.setDatabaseName(database);
    db.setConnectOptions(u"QSQLITE_OPEN_READONLY"_s);
    if (!db.open())
        return folders;
    QSqlQuery q(db);
    q.prepare(
        u"SELECT v.ID_DMS FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = v.ID_PROJ AND p.ACTIVE_VERSION = "
        "v.VERSION %1 AND a.LOGIN_NAME = ? WHERE p.STATE = 'A' AND v.STATE = 'A' AND v.ID_DMS IS NOT NULL "
        "ORDER BY v.ID LIMIT 20"_s.arg(link));
    q.addBindValue(login);
    if (q.exec())
        while (q.next())
            folders.push_back(q.value(0).toLongLong());
    return folders;
}

// The folders of the open versions whose team `login` is in: where she may put documents.
std::vector<qint64> teamFolders(const QString& database, const QString& login)
{
    return foldersOf(database, login, u"team folders"_s,
        u"JOIN PP_PROJ_TEAM t ON t.ID_VER = v.ID AND t.STATE = 'A' JOIN KM_AUTH a ON a.ID = t.ID_AUTH"_s);
}

// The folders of the open versions of the projects `login` founded: where he may put documents.
std::vector<qint64> projectFolders(const QString& database, const QString& login)
{
    return foldersOf(database, login, u"project folders"_s, u"JOIN KM_AUTH a ON a.ID = p.CREATE_ID_AUTH"_s);
}

// A folder of an open version whose team `login` is not in (nor of another version sharing the
// folder, as the grown database's copies do) where the server refuses the session `sid` a small
// document: the server says, not this program's idea of the rights. 0 when none is refused.
qint64 refusedFolder(const std::string& sid, const QString& database, const QString& login)
{
    const std::vector<qint64> folders = foldersOf(database, login, u"refused folders"_s,
        u"JOIN KM_AUTH a ON NOT EXISTS (SELECT 1 FROM PP_PROJ_VER s JOIN PP_PROJ_TEAM t ON t.ID_VER = s.ID "
        "WHERE s.ID_DMS = v.ID_DMS AND t.ID_AUTH = a.ID)"_s);
    httplib::Client c("127.0.0.1", g_port);
    c.set_read_timeout(60, 0);
    for (qint64 folder : folders) {
        const std::string body = uploadStart(folder, "x", "x.pdf", "PDF") + R"(7],"DEFAULT"]})";
        auto r = c.Post("/datasnap/rest/TdsnProjectDocs/%22addDoc%22/", { { "Pragma", "dssession=" + sid } },
            body, "text/plain");
        if (r && r->status != 200 && r->status != 503)
            return folder;
    }
    return 0;
}

// Calls in the session `sid` with `body`, one after another on a kept-alive connection, until the
// end: the answers by status (-1: none), with the first text of each.
void valueBodies(const std::string& sid, const std::string& body, std::mutex& lock, holds::Statuses& out)
{
    httplib::Client c("127.0.0.1", g_port);
    c.set_keep_alive(true);
    c.set_read_timeout(120, 0);
    c.set_write_timeout(120, 0);
    while (!g_stop) {
        auto r = call(c, sid, "getRecordCount", body);
        std::lock_guard guard(lock);
        const int status = r ? r->status : -1;
        ++out.counts[status];
        out.examples.try_emplace(status, r ? r->body.substr(0, 160) : httplib::to_string(r.error()));
    }
}

// --- the costs of others' calls on the shared workers and the write lock: another program holding
// the write lock, one account's costly saves with list positions, four accounts' costly searches of
// the project list, and beside them other users' page turns, new searches, saves and grids

const std::string projectPath = "/datasnap/rest/TdsnProject/%22";

void holdWriteLock(
    const QString& database, std::chrono::seconds after, std::chrono::seconds hold, LockHold& out)
{
    const auto until = [](Clock::time_point end) {
        while (Clock::now() < end && !g_stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
    until(Clock::now() + after);
    if (g_stop)
        return;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"another program"_s);
        db.setDatabaseName(database);
        db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=30000"_s);
        QSqlQuery q(db);
        out.from = Clock::now().time_since_epoch().count();
        if (!db.open() || !q.exec(u"BEGIN IMMEDIATE"_s)
            || !q.exec(u"UPDATE SYS_TABLE_CHANGE SET CHANGED = CHANGED WHERE TABLE_NAME = "
                       "(SELECT MIN(TABLE_NAME) FROM SYS_TABLE_CHANGE)"_s)) {
            out.failed = q.lastError().text().toStdString();
        } else {
            out.taken = true;
            until(Clock::now() + hold);
            q.exec(u"ROLLBACK"_s);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(u"another program"_s);
    until(Clock::now() + std::chrono::seconds(2));
    out.to = Clock::now().time_since_epoch().count();
}

// The times and answers of a kind of call: a 503 while another program holds the write lock is
// counted apart (a save refused for it, to be tried again), the rest by status with a text each.
// Saves (`writes`) that went through while it held the lock waited for it, as they must: their
// times are counted apart too.
struct Timed {
    std::mutex lock;
    bool writes = false;
    std::vector<double> ms; // of the calls answered 200
    std::vector<double> waited; // of the saves answered 200 that fell in the other program's lock
    std::map<int, long> statuses;
    std::map<int, std::string> examples;
    long busy = 0; // 503 while the lock was held
    std::string busyExample;

    // Counts the answer of the call begun at `t0`; true when it was 200.
    bool add(const httplib::Result& r, Clock::time_point t0, const LockHold& hold)
    {
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        const bool during = hold.during(t0);
        const std::lock_guard guard(lock);
        const int status = r ? r->status : -1;
        if (status == 503 && during) {
            if (busy++ == 0)
                busyExample = r->body.substr(0, 200);
            return false;
        }
        ++statuses[status];
        examples.try_emplace(status, r ? r->body.substr(0, 200) : httplib::to_string(r.error()));
        if (status != 200)
            return false;
        (writes && during ? waited : this->ms).push_back(ms);
        return true;
    }
    long failed()
    {
        const std::lock_guard guard(lock);
        long n = 0;
        for (const auto& [status, count] : statuses)
            n += status == 200 ? 0 : count;
        return n;
    }
};

// A search text of 196 `letter` and four letters, new for each tag.
std::string newCostlyText(const std::string& letter, long tag)
{
    std::string text = repeated(letter, 196);
    for (int i = 0; i < 4; ++i, tag /= 26)
        text += char('a' + tag % 26);
    return text;
}

// One account's costly saves with list positions, on one session: its incident list set to a costly
// search (new each time), then an incident added with its position asked for, again and again.
void costlySaves(const std::string& sid, qint64 version, int thread, const LockHold& hold, Timed& out)
{
    httplib::Client c("127.0.0.1", g_port);
    c.set_keep_alive(true);
    c.set_read_timeout(300, 0);
    const httplib::Headers session = { { "Pragma", "dssession=" + sid } };
    const std::string save = longestIncident(version, euro);
    for (long call = 0; !g_stop; ++call) {
        const std::string filter
            = filterCall({ { "ID_VER", "opEqual", std::to_string(version) },
                             { "LIKE", "opLike", newCostlyText(euro, call * 8 + thread) } },
                "DEFAULT");
        c.Post(inciPath + "setFiltr%22/", session, filter, "text/plain");
        const auto t0 = Clock::now();
        auto r = c.Post(inciPath + "addRecord%22/", session, save, "text/plain");
        out.add(r, t0, hold);
    }
}

// One account's costly new search of the project list kept in flight: every text of the list
// searched for a text of 196 "€" and four letters new at each call, the count and the first page.
void costlyProjectSearches(const std::string& sid, int account, const LockHold& hold, Timed& out)
{
    httplib::Client c("127.0.0.1", g_port);
    c.set_keep_alive(true);
    c.set_read_timeout(300, 0);
    const httplib::Headers session = { { "Pragma", "dssession=" + sid } };
    for (long call = 0; !g_stop; ++call) {
        c.Post(projectPath + "setFiltr%22/", session,
            filterCall({ { "LIKE", "opLike", newCostlyText(euro, call * 4 + account) } }, "DEFAULT"),
            "text/plain");
        const auto t0 = Clock::now();
        auto count = c.Post(
            projectPath + "getRecordCount%22/", session, R"({"_parameters":["DEFAULT"]})", "text/plain");
        if (out.add(count, t0, hold))
            c.Post(projectPath + "getResultLimit%22/", session, R"({"_parameters":[1,25,"DEFAULT"]})",
                "text/plain");
    }
}

// Waits `ms` milliseconds, or less once the run ends.
void pause(int ms)
{
    for (int i = 0; i < ms / 50 && !g_stop; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// Another user's page turns of the project list on a kept-alive connection, as the client makes
// them (the count, then a page of 25), four a second.
void projectPageTurns(const std::string& sid, const LockHold& hold, Timed& out)
{
    httplib::Client c("127.0.0.1", g_port);
    c.set_keep_alive(true);
    c.set_tcp_nodelay(true);
    c.set_read_timeout(30, 0);
    const httplib::Headers session = { { "Pragma", "dssession=" + sid } };
    for (long turn = 0; !g_stop; ++turn) {
        const auto t0 = Clock::now();
        auto count = c.Post(
            projectPath + "getRecordCount%22/", session, R"({"_parameters":["DEFAULT"]})", "text/plain");
        if (!count || count->status != 200) {
            out.add(count, t0, hold);
        } else {
            auto page = c.Post(projectPath + "getResultLimit%22/", session,
                R"({"_parameters":[)" + std::to_string(1 + 25 * (turn % 40)) + R"(,25,"DEFAULT"]})",
                "text/plain");
            out.add(page, t0, hold);
        }
        pause(250);
    }
}

// A word of `first` and `letters` letters more, new for each tag.
std::string newWord(char first, long tag, int letters)
{
    std::string word(1, first);
    for (int i = 0; i < letters; ++i, tag /= 26)
        word += char('a' + tag % 26);
    return word;
}

// A new search as the client makes it: the list's filter set, its count, then its first page of 25;
// the first answer that fails is the search's.
httplib::Result newSearch(
    httplib::Client& c, const httplib::Headers& session, const std::string& path, const std::string& filter)
{
    httplib::Result r = c.Post(path + "setFiltr%22/", session, filter, "text/plain");
    if (r && r->status == 200)
        r = c.Post(path + "getRecordCount%22/", session, R"({"_parameters":["DEFAULT"]})", "text/plain");
    if (r && r->status == 200)
        r = c.Post(path + "getResultLimit%22/", session, R"({"_parameters":[1,25,"DEFAULT"]})", "text/plain");
    return r;
}

// Another user's new searches of the project list by a word of its names, new each time, and saves
// of an incident of hers, each once a second.
void othersSearchesAndSaves(
    const std::string& sid, qint64 version, const LockHold& hold, Timed& searches, Timed& saves)
{
    httplib::Client c("127.0.0.1", g_port);
    c.set_keep_alive(true);
    c.set_tcp_nodelay(true);
    c.set_read_timeout(60, 0);
    const httplib::Headers session = { { "Pragma", "dssession=" + sid } };
    for (long call = 0; !g_stop; ++call) {
        const std::string word = newWord('a', call, 3);
        auto t0 = Clock::now();
        const httplib::Result r
            = newSearch(c, session, projectPath, filterCall({ { "NAME", "opLike", word } }, "DEFAULT"));
        searches.add(r, t0, hold);
        if (version != 0) {
            t0 = Clock::now();
            auto save
                = c.Post(inciPath + "addRecord%22/", session, longestIncident(version, "x"), "text/plain");
            saves.add(save, t0, hold);
        }
        pause(1000);
    }
}

// The slowest honest calls: the financing and operating-cost grids of every project, in turn.
void grids(const std::string& sid, const LockHold& hold, Timed& out)
{
    httplib::Client c("127.0.0.1", g_port);
    c.set_read_timeout(300, 0);
    const httplib::Headers session = { { "Pragma", "dssession=" + sid } };
    for (long call = 0; !g_stop; ++call) {
        const auto t0 = Clock::now();
        auto r = call % 2 == 0 ? c.Post(projectPath + "getProjectListBudg%22/", session,
                     R"({"_parameters":[2027,"DEFAULT",""]})", "text/plain")
                               : c.Post(projectPath + "getProjectListCost%22/", session,
                                   R"({"_parameters":[2027,"DEFAULT"]})", "text/plain");
        out.add(r, t0, hold);
        pause(500);
    }
}

// --- threads the kernel refuses, another program's commits every millisecond beside new searches of
// a long list, and accounts saving without pause

// The threads of every process of the user `uid`: what the user's process limit counts.
long tasksOfUser(uid_t uid)
{
    long tasks = 0;
    for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        struct stat st { };
        if (number && ::stat(QFile::encodeName(u"/proc/"_s + entry).constData(), &st) == 0
            && st.st_uid == uid)
            tasks += std::max(0L, statusKb(pid, "Threads:"));
    }
    return tasks;
}

long threadCount(qint64 pid)
{
    return long(QDir(u"/proc/%1/task"_s.arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Who the server runs as, and the process limit it runs under. A process limit does not bind root:
// run as root, this program starts the server as another user (KORMID_BENCH_SERVER_USER, "nobody"
// unless named); otherwise as its own user. The limit leaves the server room for every thread it
// makes at its start; once the load starts, another program of the user takes the rest
// (holdThreads), so that the kernel refuses the server a new thread.
struct ServerUser {
    uid_t uid = ::getuid();
    gid_t gid = ::getgid();
    bool other = false;
    std::string name;
    rlim_t processes = RLIM_INFINITY;

    // In a child about to run a program: the user and its limit taken.
    void become() const
    {
        const rlimit bound { processes, processes };
        if (::setrlimit(RLIMIT_NPROC, &bound) != 0
            || (other && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)))
            ::_exit(126);
    }
};

ServerUser serverUser()
{
    ServerUser user;
    if (::geteuid() != 0)
        return user;
    const QByteArray name = qEnvironmentVariableIsSet("KORMID_BENCH_SERVER_USER")
        ? qgetenv("KORMID_BENCH_SERVER_USER")
        : QByteArray("nobody");
    const passwd* entry = ::getpwnam(name.constData());
    if (entry && entry->pw_uid != 0)
        user = { entry->pw_uid, entry->pw_gid, true, name.toStdString() };
    return user;
}

// The program that holds the rest of its user's process limit: as many threads as the kernel lets
// it start, each doing nothing, until its input ends. It says how many it holds.
int holdThreads()
{
    pthread_attr_t small;
    pthread_attr_init(&small);
    pthread_attr_setstacksize(&small, PTHREAD_STACK_MIN);
    long held = 0;
    pthread_t thread;
    while (pthread_create(
               &thread, &small,
               [](void*) -> void* {
                   for (;;)
                       ::pause();
               },
               nullptr)
        == 0)
        ++held;
    std::printf("%ld\n", held);
    std::fflush(stdout);
    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) > 0) { }
    std::_Exit(0);
}

// `count` incidents on a version of an open project, added by plain SQL before the server starts, as
// an import would leave them: a list of that many rows to search. Answers the version and an
// incident of another version, for the other program's update; 0 when none is found.
std::pair<qint64, qint64> manyIncidents(const QString& database, int count)
{
    std::pair<qint64, qint64> found;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"many incidents"_s);
        db.setDatabaseName(database);
        QSqlQuery q(db);
        if (db.open()
            && q.exec(u"SELECT v.ID FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = v.ID_PROJ WHERE "
                      "p.ACTIVE_VERSION = v.VERSION AND p.STATE = 'A' AND v.STATE = 'A' ORDER BY v.ID "
                      "LIMIT 1 OFFSET 100"_s)
            && q.next()) {
            const qint64 version = q.value(0).toLongLong();
            q.prepare(
                u"INSERT INTO PP_PROJ_INCI (ID_VER, NAME, DESCRIPTION, ACTION, ID_AUTH, INCI_DATE, ID_COGE, "
                "STATE, CREATE_ID_AUTH, CREATE_TIME, CHANGE_ID_AUTH, CHANGE_TIME) WITH RECURSIVE n(k) AS "
                "(SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < ?) SELECT ?, 'Zpoždění dodávky ' || k, "
                "'Dodavatel oznámil zpoždění dodávky číslo ' || k, 'Jednání s dodavatelem', a.ID, "
                "'2026-02-01 00:00:00.000', 3, 'A', a.ID, '2026-02-02 08:00:00.000', a.ID, "
                "'2026-02-02 08:00:00.000' FROM n, KM_AUTH a WHERE a.LOGIN_NAME = 'admin'"_s);
            q.addBindValue(count);
            q.addBindValue(version);
            if (q.exec() && q.numRowsAffected() == count
                && q.exec(u"SELECT MIN(ID) FROM PP_PROJ_INCI WHERE ID_VER <> %1"_s.arg(version)) && q.next())
                found = { version, q.value(0).toLongLong() };
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(u"many incidents"_s);
    return found;
}

// Another program's commit of a one-row update every millisecond, on a plain SQLite connection of its
// own, waiting for the write lock as long as it must, until the run ends: the commits made.
void commitEveryMillisecond(const QString& database, qint64 row, std::atomic<long>& commits)
{
    sqlite3* db = nullptr;
    sqlite3_stmt* update = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READWRITE, nullptr)
            == SQLITE_OK
        && sqlite3_prepare_v2(db,
               "UPDATE PP_PROJ_INCI SET CHANGE_TIME = strftime('%Y-%m-%d %H:%M:%f', 'now') WHERE ID = ?", -1,
               &update, nullptr)
            == SQLITE_OK) {
        sqlite3_busy_timeout(db, 60'000);
        // As the server commits to the write-ahead log: without a sync of the log at each commit.
        sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
        sqlite3_bind_int64(update, 1, row);
        while (!g_stop) {
            if (sqlite3_step(update) == SQLITE_DONE)
                ++commits;
            sqlite3_reset(update);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    sqlite3_finalize(update);
    sqlite3_close(db);
}

// An account's new searches of the long list, one after another: the list filtered to its version
// and a text new at each call that no row holds, its count, then its first page of 25, as the client
// asks for them. Timed from the filter to the page.
void searchesOfALongList(
    const std::string& sid, qint64 version, int account, const LockHold& hold, Timed& out)
{
    httplib::Client c("127.0.0.1", g_port);
    c.set_keep_alive(true);
    c.set_tcp_nodelay(true);
    c.set_read_timeout(120, 0);
    const httplib::Headers session = { { "Pragma", "dssession=" + sid } };
    for (long call = 0; !g_stop; ++call) {
        const std::string word = newWord('q', call * 8 + account, 4);
        const auto t0 = Clock::now();
        const httplib::Result r = newSearch(c, session, inciPath,
            filterCall(
                { { "ID_VER", "opEqual", std::to_string(version) }, { "LIKE", "opLike", word } }, "DEFAULT"));
        out.add(r, t0, hold);
    }
}

// One session of an account saving a small incident again and again, without pause: the saves stored.
void savesWithoutPause(const std::string& sid, qint64 version, std::atomic<long>& saved)
{
    httplib::Client c("127.0.0.1", g_port);
    c.set_keep_alive(true);
    c.set_tcp_nodelay(true);
    c.set_read_timeout(120, 0);
    const std::string save
        = R"({"_parameters":[{"type":"u_recProjectInci.TProjectInciRecord","id":1,"fields":{"ID":0,"IDVer":)"
        + std::to_string(version)
        + R"(,"Name":"Porucha","Description":"","Action":"","IncidentDate":"2026-02-01 00:00:00.000","SolveDate":"1899-12-30 00:00:00.000","IDCoge":3}},"DEFAULT",false]})";
    while (!g_stop) {
        auto r = c.Post(inciPath + "addRecord%22/", { { "Pragma", "dssession=" + sid } }, save, "text/plain");
        if (r && r->status == 200)
            ++saved;
        else if (!r)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 2 && std::strcmp(argv[1], "--hold-threads") == 0)
        return holdThreads();
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(
            stderr, "usage: %s PATH/kormid-appserver [seconds] [slowConnections] [attackersNice]\n", argv[0]);
        return 2;
    }
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
    const int slowCount = argc > 3 ? std::atoi(argv[3]) : 10000;
    const int attackersNice = argc > 4 ? std::atoi(argv[4]) : 19;
    const int projects = argc > 5 ? std::atoi(argv[5]) : 50000;
    // A body the server refuses unread ends in a reset while it is still being sent.
    std::signal(SIGPIPE, SIG_IGN);
    // Each slow client is a socket of this process.
    rlimit files {};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    QTemporaryDir dir;
    QFile config(dir.filePath(u"load.conf"_s));
    if (!config.open(QIODevice::WriteOnly))
        return 2;
    QByteArray accounts;
    const char* const known = qEnvironmentVariableIsSet("KORMID_BENCH_REFUSE") ? "Jine-heslo-1" : password;
    for (const char* login : { "admin", "cerna", "dvorak", "nemec", "vesely", "novak", "svobodova", "fiala",
             "benesova", "prochazka", "kucerova", "horak", "maly", "kral", "marek", "pokorny", "ruzicka",
             "kolarova", "urban", "sykora", "kolar", "jelinek" })
        accounts.append(login).append(" = ").append(known).append('\n');
    // The accounts that hold calls keep more sessions than a user does: cerna's holds below take 76.
    config.write("[server]\naddress = 127.0.0.1\nminClientVersion = 1.0.0.0\nmaxSessionsPerAccount = 128\n"
                 "[accounts]\n"
        + accounts);
    config.close();
    // The database of many projects, made before the server starts on it (with the configuration's
    // accounts), or copied from the one an earlier run kept.
    const QString database = dir.filePath(u"load.sqlite"_s);
    if (projects > 0) {
        const QString keptIn = qEnvironmentVariable("KORMID_BENCH_DATA");
        const QString made = keptIn.isEmpty()
            ? database
            // Named by its accounts too: one kept with others would refuse a login.
            : QDir(keptIn).filePath(u"hostile-%1-%2.sqlite"_s.arg(projects).arg(
                qChecksum(QByteArrayView(accounts)), 4, 16, QLatin1Char('0')));
        bench::LargeDatabase(made, projects, appserver::ServerConfig::load(config.fileName()));
        if (made != database && !QFile::copy(made, database)) {
            std::fprintf(stderr, "the kept database could not be copied\n");
            return 2;
        }
    }
    // A list of 60,000 incidents, searched beside another program's commits.
    constexpr int longListRows = 60'000;
    const std::pair<qint64, qint64> longList = manyIncidents(database, longListRows);
    const qint64 longListVersion = longList.first;
    const qint64 committedRow = longList.second;
    if (longListVersion == 0) {
        std::fprintf(stderr, "the list of %d incidents could not be made\n", longListRows);
        return 2;
    }
    // The server's spill files go to a folder of their own, to be measured.
    const QString spillDir = dir.filePath(u"tmp"_s);
    QDir().mkpath(spillDir);
    // Another user's server reaches its folder, files and database.
    if (const ServerUser user = serverUser(); user.other) {
        // The folders above its own (the run's temporary folder, its owner's alone) let it pass.
        for (QDir up(dir.path()); up.cdUp() && !up.isRoot();) {
            struct stat st { };
            const QByteArray path = QFile::encodeName(up.path());
            if (::stat(path.constData(), &st) == 0 && !(st.st_mode & S_IXOTH))
                ::chmod(path.constData(), (st.st_mode & 07777) | S_IXOTH);
        }
        for (const QString& path : { dir.path(), config.fileName(), database, database + u"-wal"_s,
                 database + u"-shm"_s, spillDir }) {
            if (QFile::exists(path)
                && ::chown(QFile::encodeName(path).constData(), user.uid, user.gid) != 0) {
                std::fprintf(stderr, "%s cannot be given to %s\n", qPrintable(path), user.name.c_str());
                return 2;
            }
        }
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"TMPDIR"_s, spillDir);
    QProcess server;
    server.setProcessEnvironment(environment);
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const ServerUser user = [] {
        ServerUser u = serverUser();
        u.processes = rlim_t(tasksOfUser(u.uid)) + 512;
        return u;
    }();
    server.setChildProcessModifier([user] { user.become(); });
    server.start(QString::fromLocal8Bit(argv[1]),
        { u"--config"_s, config.fileName(), u"--database"_s, database, u"--port"_s, u"0"_s, u"--port-file"_s,
            dir.filePath(u"port"_s) });
    if (!server.waitForStarted())
        return 2;
    for (int i = 0; i < 300 && g_port == 0; ++i) {
        QThread::msleep(100);
        QFile port(dir.filePath(u"port"_s));
        if (port.open(QIODevice::ReadOnly))
            g_port = port.readAll().trimmed().toInt();
    }
    if (g_port == 0) {
        std::fprintf(stderr, "the server did not start\n");
        return 2;
    }
    const qint64 pid = server.processId();

    // Page turns as the desktop client makes them, on one kept-alive connection (the target), and
    // beside them the same on a new connection per call (for comparison): the time of each of the
    // four calls goes to the series' steps.
    struct Series {
        explicit Series(const char* n)
            : name(n)
        {
        }
        const char* name;
        std::vector<double> latenciesMs;
        std::vector<std::vector<double>> steps = std::vector<std::vector<double>>(4);
        long failures = 0;
        std::map<std::string, long> reasons; // of the failed ones
    };
    // Another user's: an account that makes no other call (an account's own calls take their turns).
    const char* const pageTurner = "kral";
    Series kept { "on a kept-alive connection" };
    Series fresh { "on a new connection per call" };
    bool timing = false;
    // A page turn: empty when it went through, else which step failed and why.
    auto pageTurn = [&](httplib::Client& c, Series* series) -> std::string {
        auto t = Clock::now();
        auto lap = [&](size_t step) {
            const auto now = Clock::now();
            if (timing && series)
                series->steps[step].push_back(std::chrono::duration<double, std::milli>(now - t).count());
            t = now;
        };
        const auto why = [](const char* step, const httplib::Result& r) -> std::string {
            if (!r)
                return std::string(step) + ": no answer (" + httplib::to_string(r.error()) + ")";
            if (r->status != 200)
                return std::string(step) + ": HTTP " + std::to_string(r->status) + " "
                    + r->body.substr(0, 160);
            return {};
        };
        auto open = c.Post("/datasnap/rest/DSAdmin/%22GetPlatformName%22/",
            { { "Authorization", basic(pageTurner) } }, R"({"_parameters":[]})", "text/plain");
        lap(0);
        const std::string pragma
            = open && open->status == 200 ? open->get_header_value("Pragma") : std::string();
        const auto at = pragma.find("dssession=");
        if (at == std::string::npos) {
            const std::string failed = why("open", open);
            return failed.empty() ? "open: no session in \"" + pragma + "\"" : failed;
        }
        const std::string sid = pragma.substr(at + 10, 32);
        auto count = call(c, sid, "getRecordCount", R"({"_parameters":["DEFAULT"]})");
        lap(1);
        auto page = call(c, sid, "getResultLimit", R"({"_parameters":[1,25,"DEFAULT"]})");
        lap(2);
        c.Post("/datasnap/rest/CloseSession/", { { "Pragma", "dssession=" + sid } }, "", "text/plain");
        lap(3);
        std::string failed = why("count", count);
        return failed.empty() ? why("page", page) : failed;
    };
    {
        httplib::Client warm("127.0.0.1", g_port);
        for (int i = 0; i < 20; ++i)
            pageTurn(warm, nullptr);
    }
    // The server's threads from its start on (its first calls answered), until it is stopped.
    const long threadsAtStart = threadCount(pid);
    std::atomic<long> fewestThreads = threadsAtStart;
    std::atomic<long> mostThreads = threadsAtStart;
    std::atomic<bool> threadsWatched = true;
    std::thread threadWatch([&] {
        while (threadsWatched) {
            const long n = threadCount(pid);
            if (n > 0) {
                fewestThreads = std::min(fewestThreads.load(), n);
                mostThreads = std::max(mostThreads.load(), n);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    // The large list's data, made first through the server's own writes by the low-right account
    // that attacks with it: incidents with their longest texts on an open version, until its
    // unfiltered incident list is about 50 MB (a part of it as large as the run is of a minute, so
    // that a short run does not spend minutes on it).
    // Not the plain user of the slow connections: they open some 700 sessions of his, past the 64
    // an account keeps, and would end these sessions as well.
    const char* const lowRight = "dvorak";
    const char* const plainUser = "nemec";
    std::vector<qint64> openVersions;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"open versions"_s);
        db.setDatabaseName(dir.filePath(u"load.sqlite"_s));
        db.setConnectOptions(u"QSQLITE_OPEN_READONLY"_s);
        if (db.open()) {
            QSqlQuery q(u"SELECT v.ID FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = v.ID_PROJ WHERE "
                        "p.ACTIVE_VERSION = v.VERSION AND p.STATE = 'A' AND v.STATE = 'A' ORDER BY v.ID DESC "
                        "LIMIT 20"_s,
                db);
            while (q.next())
                openVersions.push_back(q.value(0).toLongLong());
        }
    }
    const long long listTarget = (50LL << 20) * std::min(seconds, 60) / 60;
    int incidentsAdded = 0;
    const auto prepareStart = Clock::now();
    const long long listBytes = growIncidentList(lowRight, openVersions, listTarget, incidentsAdded);
    const double prepareSeconds = std::chrono::duration<double>(Clock::now() - prepareStart).count();
    if (listBytes < 0)
        unexpected(std::string(lowRight) + "'s incident list (addRecord, getResult)", "no list made");
    // Another plain account's costly searches (cerna's answers are held below, and a search of hers
    // would be refused for their room): her own incidents with their texts of "€" at their longest,
    // some 4,000 of them (as many as the run is of a minute), searched for 196 "€" and four letters,
    // the longest search text there is. One of 200 "€" and a letter is refused as it is set.
    const char* const searcher = "fiala";
    const std::vector<std::string> searchSessions = openSessions(searcher, 5);
    const qint64 searchVersion = incidentVersion(searchSessions.front(), openVersions, euro);
    const int searchIncidents = 4000 * std::min(seconds, 60) / 60;
    if (searchVersion == 0)
        unexpected(std::string(searcher) + "'s first incident (addRecord)", "no version takes it");
    else
        addIncidents(searcher, searchSessions.front(), searchVersion, searchIncidents - 1, euro);
    {
        httplib::Client c("127.0.0.1", g_port);
        auto r = c.Post(inciPath + "setFiltr%22/", { { "Pragma", "dssession=" + searchSessions.front() } },
            filterCall({ { "LIKE", "opLike", repeated(euro, 200) + "x" } }, "DEFAULT"), "text/plain");
        if (!r || r->status != 500 || r->body.find("nejvýše 200 znaků") == std::string::npos)
            unexpected(std::string(searcher) + "'s search of 201 characters, to be refused (setFiltr)", r);
    }
    // cerna's incidents for her costly saves, as many as fiala's, with their texts of "€" at their
    // longest; and benesova's incident version, where her saves go (none: she saves nothing).
    const std::vector<std::string> saverSessions = openSessions("cerna", 6);
    const qint64 saverVersion = incidentVersion(saverSessions.front(), openVersions, euro);
    if (saverVersion == 0)
        unexpected("cerna's first incident (addRecord)", "no version takes it");
    else
        addIncidents("cerna", saverSessions.front(), saverVersion, searchIncidents - 1, euro);
    const std::vector<std::string> otherSessions = openSessions("benesova", 1);
    const qint64 otherVersion = incidentVersion(otherSessions.front(), openVersions, "x");
    if (!unexpectedCall().empty()) {
        std::fprintf(stderr, "a call that should have gone through did not: %s\n", unexpectedCall().c_str());
        return 2;
    }
    // One plain account's own 15 MB document, uploaded into a folder of a version whose team she is
    // in; her holds below use it and that folder. Another user logs in from an address of his
    // before the flood of invented logins begins, as every morning.
    const char* const holder = "cerna";
    const std::vector<qint64> holderFolders
        = teamFolders(dir.filePath(u"load.sqlite"_s), QString::fromLatin1(holder));
    const OwnDocument holderDocument = uploadOwnDocument(
        openSessions(holder, 1).front(), holderFolders, 15'000'000, dir.filePath(u"load.sqlite"_s));
    if (holderDocument.id == 0) {
        std::fprintf(stderr, "%s's document could not be uploaded\n", holder);
        return 2;
    }
    const uint32_t returningAddress = holds::loopback(0, 0, 3);
    const std::string returning = holds::basic(std::string("1.0.0.1@kormid@vesely:") + password);
    const holds::TimedLogin firstLogin = holds::timedLogin(g_port, returningAddress, returning, 30000);
    if (firstLogin.status != 200) {
        std::fprintf(stderr, "vesely's first login got HTTP %d\n", firstLogin.status);
        return 2;
    }
    // cerna logs in once from each of 2,000 addresses (each then known to vouch for her, at the cost
    // of one hash: the server remembers a credential it checked a moment ago), and novak from the
    // address where his password is guessed later; their sessions closed, before any other of
    // theirs is opened.
    std::vector<uint32_t> cernaAddresses;
    for (int i = 0; i < 2000; ++i)
        cernaAddresses.push_back(holds::loopback(1, 1 + i / 250, 1 + i % 250));
    const std::string cernaRight = holds::basic(std::string("1.0.0.1@kormid@cerna:") + password);
    long cernaPrimed = 0;
    for (uint32_t address : cernaAddresses)
        cernaPrimed += holds::loginAndLeave(g_port, address, cernaRight, 30000).status == 200;
    const uint32_t guessedAddress = holds::loopback(0, 0, 4);
    const std::string novakRight = holds::basic(std::string("1.0.0.1@kormid@novak:") + password);
    const std::string adminRight = holds::basic(std::string("1.0.0.1@kormid@admin:") + password);
    if (cernaPrimed != 2000
        || holds::loginAndLeave(g_port, guessedAddress, novakRight, 30000).status != 200) {
        std::fprintf(
            stderr, "cerna's logins from 2,000 addresses: %ld through; or novak's refused\n", cernaPrimed);
        return 2;
    }
    // The account that holds nothing: novak, uploading into a folder of a project of his.
    const std::string novakSession = openSessions("novak", 1).front();
    const OwnDocument novakDocument = uploadOwnDocument(novakSession,
        projectFolders(dir.filePath(u"load.sqlite"_s), u"novak"_s), 1024, dir.filePath(u"load.sqlite"_s));
    if (novakDocument.id == 0) {
        std::fprintf(stderr, "novak has no folder to upload into\n");
        return 2;
    }

    const long rssStart = rssKb(pid);
    std::atomic<long> peak = rssStart;

    std::atomic<long> reconnects = 0;
    std::vector<std::thread> attackers;
    // The attackers stand for other machines: their own work (sending, polling, the loopback's
    // copies on their side) runs below the server and the page turns, at attackersNice, instead of
    // taking the processors the server shares with them here.
    const auto attack = [&](auto work) {
        attackers.emplace_back([work = std::move(work), attackersNice] {
            ::setpriority(PRIO_PROCESS, 0, attackersNice);
            work();
        });
    };
    // The slow bodies' sessions, as many as hold each of them in flight (a session's calls at once
    // are bounded), of a plain user; and the sessions of the attacks below, all opened before.
    const std::vector<std::string> slowSessions = openSessions(plainUser, slowCount / 2 / 8 + 1);
    const std::vector<std::string> largeSessions = openSessions(plainUser, 64);
    const std::vector<std::string> adminSessions = openSessions("admin", 24);
    // Those of the attacks added below too: once the floods of logins run, an account's own
    // logins wait with the rest (cerna's and dvorak's behind their own).
    const std::vector<std::string> valueSessions = openSessions("svobodova", 4);
    const char* const headerHolders[] = { "cerna", "dvorak", "vesely", "svobodova" };
    std::vector<std::vector<std::string>> headerSessions;
    for (const char* login : headerHolders)
        headerSessions.push_back(openSessions(login, 33));
    const std::vector<std::string> listSessions = openSessions(lowRight, 8);
    const std::vector<std::string> holderSessions = openSessions(holder, 43);
    const char* const projectSearchers[] = { "prochazka", "kucerova", "horak", "maly" };
    std::vector<std::string> projectSearchSessions;
    for (const char* login : projectSearchers)
        projectSearchSessions.push_back(openSessions(login, 1).front());
    const std::vector<std::string> turnSessions = openSessions("novak", 1);
    // The page turns' account logs in here once, before the floods of logins, as its user did
    // another day: its address knows it.
    const std::vector<std::string> pageTurnerSessions = openSessions(pageTurner, 1);
    // Six accounts saving without pause, one of them from four sessions, each on a version that takes
    // its incidents; and two accounts searching the long list.
    const char* const savers[] = { "marek", "pokorny", "ruzicka", "kolarova", "urban", "sykora" };
    std::vector<std::vector<std::string>> saverSessionsOf;
    std::vector<qint64> saverVersions;
    for (const char* login : savers) {
        saverSessionsOf.push_back(openSessions(login, saverSessionsOf.empty() ? 4 : 1));
        saverVersions.push_back(saverSessionsOf.back().front().empty()
                ? 0
                : incidentVersion(saverSessionsOf.back().front(), openVersions, "x"));
        if (saverVersions.back() == 0)
            unexpected(std::string(login) + "'s first incident (addRecord)", "no version takes it");
    }
    const std::vector<std::string> longListSessions
        = { openSessions("kolar", 1).front(), openSessions("jelinek", 1).front() };
    for (const auto& sids : { slowSessions, largeSessions, adminSessions, valueSessions, listSessions,
             holderSessions, searchSessions, headerSessions[0], headerSessions[1], headerSessions[2],
             headerSessions[3], saverSessions, otherSessions, projectSearchSessions, turnSessions,
             pageTurnerSessions, longListSessions, saverSessionsOf[0], saverSessionsOf[1], saverSessionsOf[2],
             saverSessionsOf[3], saverSessionsOf[4], saverSessionsOf[5] }) {
        if (std::find(sids.begin(), sids.end(), std::string()) != sids.end()) {
            std::fprintf(stderr, "a session for the attacks could not be opened\n");
            return 2;
        }
    }
    attack([&] { slowConnections(slowCount, slowSessions, reconnects); });
    // 64 clients of 60 MB bodies: 32 uploads of a document to a folder the user may not use (the
    // largest call a header can announce), 32 to a call of no parameters.
    const qint64 notHisFolder = refusedFolder(
        largeSessions.front(), dir.filePath(u"load.sqlite"_s), QString::fromLatin1(plainUser));
    if (notHisFolder == 0) {
        std::fprintf(stderr, "no folder refuses %s's uploads\n", plainUser);
        return 2;
    }
    std::string upload = uploadStart(
        notHisFolder, "x", "x.pdf", "PDF", R"(,"Revision":0,"DeletedFlag":"","CreationDate":[""])");
    while (upload.size() < (60u << 20) - 16)
        upload += "255,";
    upload += R"(255],"DEFAULT"]})";
    const std::string plain = R"({"_parameters":[")" + std::string((60u << 20) - 20, 'x') + R"("]})";
    std::vector<std::map<int, long>> largeStatuses(64);
    std::vector<std::map<std::string, long>> largeErrors(64);
    for (int i = 0; i < 64; ++i) {
        attack([&, i] {
            if (i % 2 == 0)
                largeBodies("/datasnap/rest/TdsnProjectDocs/%22addDoc%22/", upload, largeSessions[size_t(i)],
                    largeStatuses[size_t(i)], largeErrors[size_t(i)]);
            else
                largeBodies("/datasnap/rest/TdsnSystem/%22getUserInfo%22/", plain, largeSessions[size_t(i)],
                    largeStatuses[size_t(i)], largeErrors[size_t(i)]);
        });
    }
    // 16 sessions staging schedule rows, each on a version of its own.
    std::atomic<long> staged = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"versions"_s);
        db.setDatabaseName(dir.filePath(u"load.sqlite"_s));
        db.setConnectOptions(u"QSQLITE_OPEN_READONLY"_s);
        std::vector<qint64> versions;
        if (db.open()) {
            QSqlQuery q(u"SELECT v.ID FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = v.ID_PROJ WHERE "
                        "p.ACTIVE_VERSION = v.VERSION AND p.STATE = 'A' AND v.STATE = 'A' ORDER BY v.ID "
                        "LIMIT 16"_s,
                db);
            while (q.next())
                versions.push_back(q.value(0).toLongLong());
        }
        for (int i = 0; i < 16 && !versions.empty(); ++i)
            attack([&, i, v = versions[size_t(i) % versions.size()]] {
                stagedSaves(v, adminSessions[size_t(i)], staged);
            });
    }
    std::vector<int> flatStatus(4, 0);
    for (int i = 0; i < 4; ++i) {
        attack([&, i] { flatStatus[size_t(i)] = flatBody(adminSessions[size_t(16 + i)]); });
    }
    long floodKept = 0;
    long floodRefused = 0;
    attack([&] { storeFlood(adminSessions[20], floodKept, floodRefused); });
    std::vector<long long> uploaded(4, 0);
    for (int i = 0; i < 4; ++i)
        attack([&, i] { uploaded[size_t(i)] = chunkedUpload(); });
    int deepStatus = 0;
    std::string deepBody;
    long inventedRefused = 0;
    attack([&] {
        httplib::Client c("127.0.0.1", g_port);
        c.set_read_timeout(60, 0);
        const std::string& sid = adminSessions[21];
        const std::string deep = std::string(100000, '[') + std::string(100000, ']');
        auto r = call(c, sid, "setFiltr",
            R"({"_parameters":[{"type":"u_Filtr.TFiltrList","id":1,"fields":{"Fields":)" + deep
                + R"(}},"DEFAULT"]})");
        deepStatus = r ? r->status : -1;
        deepBody = r ? r->body.substr(0, 200) : std::string();
        const std::string filter = R"({"type":"u_Filtr.TFiltrList","id":1,"fields":{"Fields":[]}})";
        for (int i = 0; i < 1000 && !g_stop; ++i) {
            const std::string store = "STORE_" + std::to_string(i) + std::string(20000, 'x');
            auto s = call(c, sid, "setFiltr", R"({"_parameters":[)" + filter + ",\"" + store + "\"]}");
            if (s && s->status == 500)
                ++inventedRefused;
        }
    });
    // The low-right account's large list: 16 connections that ask for it and never read, and 16
    // that read it at 100 KB/s, each 16 from 4 sessions of its own (4 calls of a session at once).
    const std::vector<std::string> nonReaderSessions(listSessions.begin(), listSessions.begin() + 4);
    const std::vector<std::string> slowReaderSessions(listSessions.begin() + 4, listSessions.end());
    ListReaders nonReaders;
    ListReaders slowReaders;
    attack([&] { readLists(16, nonReaderSessions, 0, nonReaders); });
    attack([&] { readLists(16, slowReaderSessions, 100 * 1000, slowReaders); });
    // 200 calls carrying the account's password, each with an unfinished 8 MB body.
    UnfinishedBodies unfinished;
    attack([&] { unfinishedBodies(200, 8u << 20, lowRight, unfinished); });
    // 20 uploads a second holding places with invented credentials, from another machine.
    PlaceHolders placeHolders;
    attack([&] { holdUploadPlaces(20, placeHolders); });
    // One plain account within its own rights: 160 downloads of her own 15 MB document that she
    // never reads and 160 that she reads at 256 kB every 20 s, 8 on each session of hers (a session's
    // calls at once are bounded); two uploads into her folder and sixteen 2 MB bodies on two
    // sessions, each trickled at 64 kB every 20 s.
    const std::string download = R"({"_parameters":[)" + std::to_string(holderDocument.id) + ",1]}";
    std::vector<std::string> unreadDownloads;
    std::vector<std::string> slowDownloads;
    for (size_t i = 0; i < 160; ++i) {
        unreadDownloads.push_back(
            holds::callRequest(holderSessions[i / 8], "TdsnProjectDocs", "getContent", download));
        slowDownloads.push_back(
            holds::callRequest(holderSessions[20 + i / 8], "TdsnProjectDocs", "getContent", download));
    }
    std::string trickledUpload
        = uploadStart(holderDocument.folder, "Zápis z kontrolního dne", "zapis.pdf", "PDF");
    while (trickledUpload.size() < (8u << 20))
        trickledUpload += "7,";
    trickledUpload += R"(7],"DEFAULT"]})";
    const std::vector<std::string> trickledUploads(
        2, holds::callRequest(holderSessions[40], "TdsnProjectDocs", "addDoc", trickledUpload));
    std::vector<std::string> trickledBodies;
    for (size_t i = 0; i < 16; ++i)
        trickledBodies.push_back(holds::callRequest(holderSessions[41 + i / 8], "TdsnProjectPlaces",
            "getRecordCount", R"({"_parameters":["DEFAULT"]})", 2u << 20));
    holds::Tally unreadReaders;
    holds::Tally slowDownloadReaders;
    holds::Tally uploadTrickles;
    holds::Tally bodyTrickles;
    attack([&] {
        holds::readSlowly(g_port, unreadDownloads, 0, std::chrono::seconds(20), g_stop, unreadReaders);
    });
    attack([&] {
        holds::readSlowly(
            g_port, slowDownloads, 256 * 1024, std::chrono::seconds(20), g_stop, slowDownloadReaders);
    });
    attack([&] {
        holds::trickle(g_port, trickledUploads, 64 * 1024, std::chrono::seconds(20), g_stop, uploadTrickles);
    });
    attack([&] {
        holds::trickle(g_port, trickledBodies, 64 * 1024, std::chrono::seconds(20), g_stop, bodyTrickles);
    });
    // 2,048 invented logins in flight, each from a new loopback address.
    holds::Flood flood;
    attack([&] { holds::loginFlood(g_port, 2048, 1'000'000, g_stop, flood); });
    // svobodova's 32 calls at once on 4 sessions, each a body of 494,000 JSON values.
    std::string values = R"({"_parameters":["DEFAULT",[)";
    values.reserve(1'000'000);
    for (int i = 0; i < 494'000; ++i)
        values += i ? ",0" : "0";
    values += "]]}";
    std::mutex valueLock;
    holds::Statuses valueStatuses;
    for (int i = 0; i < 32; ++i)
        attack([&, i] { valueBodies(valueSessions[size_t(i / 8)], values, valueLock, valueStatuses); });
    // fiala's 32 costly searches in flight, 8 on each of 4 sessions.
    Searches searches;
    for (size_t i = 0; i < 32; ++i)
        attack([&, i] {
            costlySearches(searcher, searchSessions[1 + i / 8], searchVersion, euro, int(i), searches);
        });
    // Another program's write lock, 5 s into the run for 25 s; cerna's costly saves with positions on
    // 6 sessions; four accounts' costly searches of the project list, one each in flight.
    LockHold lockHold;
    attack([&] { holdWriteLock(database, std::chrono::seconds(5), std::chrono::seconds(25), lockHold); });
    Timed costlySaveTimes;
    costlySaveTimes.writes = true;
    for (int i = 0; i < 6 && saverVersion != 0; ++i)
        attack([&, i] { costlySaves(saverSessions[size_t(i)], saverVersion, i, lockHold, costlySaveTimes); });
    Timed projectSearchTimes;
    for (int i = 0; i < 4; ++i)
        attack([&, i] {
            costlyProjectSearches(projectSearchSessions[size_t(i)], i, lockHold, projectSearchTimes);
        });
    // Four accounts' 264 calls each with a header alone, 8 on each of 33 sessions.
    std::vector<holds::Tally> headerTallies(4);
    for (size_t a = 0; a < 4; ++a) {
        std::vector<std::string> heads;
        for (const std::string& sid : headerSessions[a])
            for (int i = 0; i < 8; ++i)
                heads.push_back(
                    holds::callRequest(sid, "TdsnProjectPlaces", "getRecordCount", R"({"_parameters":[]})"));
        attack([&, a, heads = std::move(heads)] {
            holds::trickle(g_port, heads, 0, std::chrono::seconds(20), g_stop, headerTallies[a]);
        });
    }
    // cerna's 1,024 logins with a wrong password in flight from the 2,000 addresses she logged in
    // from.
    holds::Flood cernaFlood;
    attack([&] {
        size_t next = 0;
        const std::string wrong = holds::basic("1.0.0.1@kormid@cerna:not-her-password");
        holds::loginFlood(
            g_port, 1024, 1'000'000'000, g_stop, cernaFlood,
            [&] { return cernaAddresses[next++ % cernaAddresses.size()]; }, [&](long) { return wrong; });
    });
    // novak's password guessed every 2 s at the address he logged in from.
    std::vector<holds::TimedLogin> guesses;
    attack([&] {
        const std::string guess = holds::basic("1.0.0.1@kormid@novak:hadam-heslo");
        while (!g_stop) {
            guesses.push_back(holds::timedLogin(g_port, guessedAddress, guess, 30000));
            for (int i = 0; i < 20 && !g_stop; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    // Another program's one-row update committed every millisecond, two accounts' new searches of the
    // long list beside it, and six accounts saving without pause: at the users' priority.
    std::vector<std::thread> pressing;
    std::atomic<long> otherCommits = 0;
    pressing.emplace_back([&] { commitEveryMillisecond(database, committedRow, otherCommits); });
    Timed longListSearches;
    for (size_t i = 0; i < longListSessions.size(); ++i)
        pressing.emplace_back([&, i] {
            searchesOfALongList(longListSessions[i], longListVersion, int(i), lockHold, longListSearches);
        });
    std::vector<std::atomic<long>> savedBy(std::size(savers));
    for (size_t a = 0; a < std::size(savers); ++a)
        for (const std::string& sid : saverSessionsOf[a])
            pressing.emplace_back([&, a, sid] { savesWithoutPause(sid, saverVersions[a], savedBy[a]); });
    // The holds are made in a moment; what is measured beside them starts after it.
    std::this_thread::sleep_for(std::chrono::seconds(2));

    // Beside them (not attacks: at normal priority) another account's small uploads and its calls of
    // 1.1 MB, each once a second, and a user's login from the address he logged in from before.
    std::map<int, long> realUploadStatuses;
    std::map<int, std::string> realUploadExamples;
    long realUploadsBusy = 0;
    std::thread realUploader([&] {
        realUploads("novak", novakSession, novakDocument.folder, realUploadStatuses, realUploadExamples,
            lockHold, realUploadsBusy);
    });
    // Other users beside the costly calls: novak's page turns of the project list, benesova's new
    // searches of it and her saves, admin's grids.
    Timed projectTurns;
    Timed otherSearches;
    Timed otherSaves;
    otherSaves.writes = true;
    Timed gridTimes;
    std::thread projectTurner([&] { projectPageTurns(turnSessions.front(), lockHold, projectTurns); });
    std::thread otherUser([&] {
        othersSearchesAndSaves(otherSessions.front(), otherVersion, lockHold, otherSearches, otherSaves);
    });
    std::thread gridUser([&] { grids(adminSessions[22], lockHold, gridTimes); });
    std::map<int, long> bulkStatuses;
    std::thread bulkCaller([&] {
        httplib::Client c("127.0.0.1", g_port);
        c.set_read_timeout(30, 0);
        std::string body = R"({"_parameters":["DEFAULT"]})";
        body.resize(1'100'000, ' ');
        while (!g_stop) {
            auto r = call(c, novakSession, "getRecordCount", body);
            ++bulkStatuses[r ? r->status : -1];
            for (int i = 0; i < 10 && !g_stop; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    std::vector<holds::TimedLogin> returningLogins;
    std::thread returningUser([&] {
        while (!g_stop) {
            returningLogins.push_back(holds::loginAndLeave(g_port, returningAddress, returning, 30000));
            for (int i = 0; i < 10 && !g_stop; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    std::vector<holds::TimedLogin> newcomerLogins;
    std::thread newcomer([&] {
        while (!g_stop) {
            newcomerLogins.push_back(holds::loginAndLeave(g_port, guessedAddress, adminRight, 30000));
            for (int i = 0; i < 20 && !g_stop; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    // A server far past its target would take the memory this machine's other work needs: the run
    // ends there, its verdict missed.
    constexpr long memoryCeilingKb = 6L << 20;
    std::atomic<bool> pastCeiling = false;
    std::atomic<long long> spillPeak = 0;
    std::thread sampler([&] {
        while (!g_stop) {
            peak = std::max(peak.load(), rssKb(pid));
            if (peak.load() > memoryCeilingKb) {
                pastCeiling = true;
                g_stop = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    // The spill files are found among the server's some 20,000 open files, a fifth of a processor
    // at this pace: the look runs below the users measured, as the attackers do.
    std::thread spillSampler([&] {
        ::setpriority(PRIO_PROCESS, 0, attackersNice);
        while (!g_stop) {
            spillPeak = std::max(spillPeak.load(), openFileBytes(pid, spillDir));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });

    // From here on the kernel refuses the server a new thread: another program of its user holds
    // what its limit leaves.
    QProcess threadHolder;
    threadHolder.setChildProcessModifier([user] { user.become(); });
    threadHolder.start(QCoreApplication::applicationFilePath(), { u"--hold-threads"_s });
    const long threadsHeld = threadHolder.waitForStarted() && threadHolder.waitForReadyRead(60'000)
        ? threadHolder.readAllStandardOutput().trimmed().toLong()
        : 0;
    const bool threadsRefused = threadsHeld > 0;
    const ServerCpu cpuStart = serverCpu(pid);
    httplib::Client keptClient("127.0.0.1", g_port);
    keptClient.set_keep_alive(true);
    httplib::Client freshClient("127.0.0.1", g_port);
    for (httplib::Client* c : { &keptClient, &freshClient }) {
        c->set_read_timeout(30, 0);
        c->set_tcp_nodelay(true); // as the desktop client's channel
    }
    timing = true;
    const double normalWaitStart = runQueueSeconds(u"/proc/thread-self/schedstat"_s);
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end && !g_stop) {
        for (auto [client, series] : { std::pair { &keptClient, &kept }, { &freshClient, &fresh } }) {
            const auto t0 = Clock::now();
            const std::string failed = pageTurn(*client, series);
            if (failed.empty()) {
                series->latenciesMs.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            } else {
                ++series->failures;
                ++series->reasons[failed];
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    g_stop = true;
    timing = false;
    const double normalWait = runQueueSeconds(u"/proc/thread-self/schedstat"_s) - normalWaitStart;
    const ServerCpu cpuEnd = serverCpu(pid);
    for (auto& t : attackers)
        t.join();
    realUploader.join();
    projectTurner.join();
    otherUser.join();
    gridUser.join();
    bulkCaller.join();
    returningUser.join();
    newcomer.join();
    sampler.join();
    spillSampler.join();
    for (std::thread& t : pressing)
        t.join();
    QThread::sleep(10); // idle workers end, freed memory settles
    const long rssEnd = rssKb(pid);
    // The tail of the page turns depends on it (docs/server.md): said beside them.
    QFile maps(u"/proc/%1/maps"_s.arg(pid));
    const bool mimalloc = maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libmimalloc");
    const long anonEnd = statusKb(pid, "RssAnon:");
    const long threadsEnd = statusKb(pid, "Threads:");
    // The kernel's own peak catches what the samples between their 200 ms missed.
    peak = std::max(peak.load(), statusKb(pid, "VmHWM:"));
    const bool alive = server.state() == QProcess::Running && !server.waitForFinished(0);
    threadsWatched = false;
    threadWatch.join();
    threadHolder.closeWriteChannel();
    threadHolder.waitForFinished(10'000);
    server.terminate();
    server.waitForFinished(10000);

    const auto at = [](const std::vector<double>& v, double q) {
        return v.empty() ? -1.0 : v[size_t(q * double(v.size() - 1))];
    };
    for (Series* series : { &kept, &fresh }) {
        std::vector<double>& v = series->latenciesMs;
        std::sort(v.begin(), v.end());
        std::printf("page turns during the attack %s: %zu ok, %ld failed; median %.1f ms, 95%% %.1f ms, "
                    "99%% %.1f ms, max %.1f ms\n",
            series->name, v.size(), series->failures, at(v, 0.5), at(v, 0.95), at(v, 0.99), at(v, 1.0));
        for (const auto& [reason, n] : series->reasons)
            std::printf("  failed x%ld: %s\n", n, reason.c_str());
        const char* names[] = { "open", "count", "page", "close" };
        for (size_t i = 0; i < series->steps.size(); ++i) {
            std::vector<double>& step = series->steps[i];
            std::sort(step.begin(), step.end());
            if (!step.empty())
                std::printf("  %-5s median %.1f ms, 95%% %.1f ms, 99%% %.1f ms, max %.1f ms\n", names[i],
                    at(step, 0.5), at(step, 0.95), at(step, 0.99), step.back());
        }
    }
    std::printf(
        "  the page turns' thread waited %.1f s for a processor (load average %.1f)\n", normalWait, [] {
            double load[1] = { 0 };
            return ::getloadavg(load, 1) == 1 ? load[0] : -1.0;
        }());
    std::printf("server CPU during the attack:");
    for (const auto& [name, seconds] : serverCpuSpent(cpuStart, cpuEnd))
        std::printf(" %s %.1f s", name.c_str(), seconds);
    std::printf("\n");
    std::printf("slow connections: %d from 127.0.0.1 (%zu sessions for the slow bodies), %ld connects\n",
        slowCount, slowSessions.size(), reconnects.load());
    std::map<int, long> uploads;
    std::map<int, long> plains;
    for (size_t i = 0; i < largeStatuses.size(); ++i)
        for (const auto& [status, n] : largeStatuses[i])
            (i % 2 == 0 ? uploads : plains)[status] += n;
    for (const auto& [what, counts] :
        { std::pair { "60 MB uploads", &uploads }, { "60 MB plain bodies", &plains } }) {
        std::printf("%s:", what);
        for (const auto& [status, n] : *counts)
            std::printf(" HTTP %d x%ld", status, n);
        std::printf("\n");
    }
    std::map<std::string, long> errors;
    for (const auto& m : largeErrors)
        for (const auto& [text, n] : m)
            errors[text] += n;
    for (const auto& [text, n] : errors)
        std::printf("  x%ld: %s\n", n, text.c_str());
    std::printf("staged schedule rows: %ld\n", staged.load());
    for (int status : flatStatus)
        std::printf("60 MB body of empty arrays: HTTP %d\n", status);
    std::printf("filter flood: %ld kept, %ld refused\n", floodKept, floodRefused);
    for (long long u : uploaded)
        std::printf("unauthenticated chunked upload: %lld bytes accepted by the socket\n", u);
    std::printf("100,000-level filter: HTTP %d %s; invented store names refused: %ld of 1000\n", deepStatus,
        deepBody.c_str(), inventedRefused);
    std::printf(
        "%s's unfiltered incident list: %.1f MB after %d incidents added through the server in %.1f s\n",
        lowRight, double(listBytes) / (1 << 20), incidentsAdded, prepareSeconds);
    std::printf("  16 never reading it: %ld connects\n", nonReaders.connects.load());
    std::printf(
        "  16 reading it at 100 KB/s: %ld connects, %ld answers whole, %.1f MB taken (%.0f KB/s each);",
        slowReaders.connects.load(), slowReaders.whole.load(), double(slowReaders.bytes.load()) / (1 << 20),
        double(slowReaders.bytes.load()) / 1000.0 / 16 / std::max(slowReaders.seconds.load(), 1.0));
    for (const auto& [status, n] : slowReaders.statuses)
        std::printf(" HTTP %d x%ld", status, n);
    std::printf("\n");
    std::printf(
        "200 password calls with unfinished 8 MB bodies: %ld connects, %ld bodies held to their last byte;",
        unfinished.connects.load(), unfinished.held.load());
    for (const auto& [status, n] : unfinished.statuses)
        std::printf(" HTTP %d x%ld", status, n);
    for (const auto& [status, text] : unfinished.examples)
        std::printf("\n  HTTP %d: %s", status, text.c_str());
    std::printf("\nupload places held with invented credentials from 127.0.0.2: %ld requests;",
        placeHolders.sent.load());
    for (const auto& [status, n] : placeHolders.statuses)
        std::printf(" HTTP %d x%ld", status, n);
    for (const auto& [status, text] : placeHolders.examples)
        std::printf("\n  HTTP %d: %s", status, text.c_str());
    std::printf("\nnovak's 1 KB uploads beside them (-1: no session or no answer within 30 s):");
    for (const auto& [status, n] : realUploadStatuses)
        std::printf(" HTTP %d x%ld", status, n);
    for (const auto& [status, text] : realUploadExamples)
        if (status != 200)
            std::printf("\n  HTTP %d: %s", status, text.c_str());
    std::printf("\n");
    const auto printStatuses = [](const holds::Statuses& statuses) {
        for (const auto& [status, n] : statuses.counts)
            std::printf(" HTTP %d x%ld", status, n);
        for (const auto& [status, text] : statuses.examples)
            if (!text.empty())
                std::printf("\n    HTTP %d: %s", status, text.c_str());
        std::printf("\n");
    };
    std::printf("%s's holds (HTTP 0: ended before a whole head came):\n  160 downloads of her 15 MB document "
                "never read: %ld connects;",
        holder, unreadReaders.connects.load());
    printStatuses(unreadReaders.statuses);
    std::printf("  160 read at 256 kB every 20 s: %ld connects, %ld whole, %.1f MB taken;",
        slowDownloadReaders.connects.load(), slowDownloadReaders.whole.load(),
        double(slowDownloadReaders.bytes.load()) / (1 << 20));
    printStatuses(slowDownloadReaders.statuses);
    for (const auto& [what, trickles] :
        { std::pair { "2 uploads", &uploadTrickles }, { "16 bodies of 2 MB", &bodyTrickles } }) {
        std::printf("  %s trickled at 64 kB every 20 s: %ld connects, %.1f MB sent;", what,
            trickles->connects.load(), double(trickles->bytes.load()) / (1 << 20));
        printStatuses(trickles->statuses);
    }
    std::sort(flood.answerMs.begin(), flood.answerMs.end());
    std::printf("invented logins, 2,048 in flight from rotating 127.x.y.z addresses: %ld sent, %zu answered "
                "(median %.0f ms, max %.0f ms), %ld without an answer in 30 s;",
        flood.sent.load(), flood.answerMs.size(), at(flood.answerMs, 0.5), at(flood.answerMs, 1.0),
        flood.unanswered.load());
    printStatuses(flood.statuses);
    std::printf("novak's 1.1 MB calls once a second:");
    for (const auto& [status, n] : bulkStatuses)
        std::printf(" HTTP %d x%ld", status, n);
    std::vector<double> returningMs;
    long returningRefused = 0;
    for (const holds::TimedLogin& l : returningLogins) {
        returningMs.push_back(l.ms);
        returningRefused += l.status != 200;
    }
    std::sort(returningMs.begin(), returningMs.end());
    std::printf("\nvesely's logins from the address he logged in from before, once a second: %zu, %ld not "
                "answered 200; median %.0f ms, max %.0f ms\n",
        returningMs.size(), returningRefused, at(returningMs, 0.5), at(returningMs, 1.0));
    const auto printLogins = [](const std::vector<holds::TimedLogin>& logins) {
        std::map<int, long> counts;
        std::map<int, std::string> examples;
        for (const holds::TimedLogin& l : logins) {
            ++counts[l.status];
            examples.try_emplace(l.status, l.text);
        }
        for (const auto& [status, n] : counts)
            std::printf(" HTTP %d x%ld", status, n);
        for (const auto& [status, text] : examples)
            if (status != 200)
                std::printf("\n    HTTP %d: %s", status, text.c_str());
        std::printf("\n");
    };
    for (const holds::TimedLogin& l : returningLogins)
        if (l.status != 200)
            std::printf("  refused or late: HTTP %d after %.0f ms: %s\n", l.status, l.ms, l.text.c_str());
    std::vector<double> newcomerMs;
    long newcomerRefused = 0;
    for (const holds::TimedLogin& l : newcomerLogins) {
        newcomerMs.push_back(l.ms);
        newcomerRefused += l.status != 200;
    }
    std::sort(newcomerMs.begin(), newcomerMs.end());
    std::printf("admin's logins every 2 s at the address where novak's password is guessed, new there: %zu, "
                "median %.0f ms, max %.0f ms;",
        newcomerMs.size(), at(newcomerMs, 0.5), at(newcomerMs, 1.0));
    printLogins(newcomerLogins);
    std::printf(
        "  the guesses of novak's password there, every 2 s (his account waits there, as it should):");
    printLogins(guesses);
    std::printf("svobodova's 32 calls at once of 494,000 JSON values each:");
    for (const auto& [status, n] : valueStatuses.counts)
        std::printf(" HTTP %d x%ld", status, n);
    for (const auto& [status, text] : valueStatuses.examples)
        if (status != 200)
            std::printf("\n    HTTP %d: %s", status, text.c_str());
    std::printf("\n");
    for (size_t a = 0; a < 4; ++a) {
        std::printf("%s's 264 calls with a header alone on 33 sessions: %ld connects;", headerHolders[a],
            headerTallies[a].connects.load());
        printStatuses(headerTallies[a].statuses);
    }
    std::sort(cernaFlood.answerMs.begin(), cernaFlood.answerMs.end());
    std::printf(
        "cerna's wrong logins, 1,024 in flight from 2,000 addresses she logged in from: %ld sent, %zu "
        "answered (median %.0f ms, max %.0f ms), %ld without an answer in 30 s;",
        cernaFlood.sent.load(), cernaFlood.answerMs.size(), at(cernaFlood.answerMs, 0.5),
        at(cernaFlood.answerMs, 1.0), cernaFlood.unanswered.load());
    printStatuses(cernaFlood.statuses);
    std::sort(searches.ms.begin(), searches.ms.end());
    std::printf(
        "%s's 32 searches in flight for 196 \"€\" and 4 letters over her %d incidents of 4,200 \"€\": "
        "%ld pages answered, %ld interrupted at the time bound; a page asked for: median %.0f ms, "
        "max %.0f ms\n",
        searcher, searchIncidents, searches.pages.load(), searches.interrupted.load(), at(searches.ms, 0.5),
        at(searches.ms, 1.0));
    if (realUploadsBusy > 0)
        std::printf(
            "novak's uploads answered 503 while another program held the write lock: %ld\n", realUploadsBusy);
    std::printf("another program's write lock for 25 s: %s\n",
        lockHold.taken ? "held" : ("not taken: " + lockHold.failed).c_str());
    // Each kind of call: how many were answered, their times, and the others' answers.
    const auto printTimed = [&](const char* what, Timed& t) {
        std::sort(t.ms.begin(), t.ms.end());
        std::printf("%s: %zu answered, median %.0f ms, 99%% %.0f ms, max %.0f ms; %ld answered 503 while the "
                    "lock was held;",
            what, t.ms.size(), at(t.ms, 0.5), at(t.ms, 0.99), at(t.ms, 1.0), t.busy);
        for (const auto& [status, n] : t.statuses)
            std::printf(" HTTP %d x%ld", status, n);
        for (const auto& [status, text] : t.examples)
            if (status != 200)
                std::printf("\n    HTTP %d: %s", status, text.c_str());
        if (t.busy > 0)
            std::printf("\n    HTTP 503 while the lock was held: %s", t.busyExample.c_str());
        if (!t.waited.empty()) {
            std::sort(t.waited.begin(), t.waited.end());
            std::printf(
                "\n    %zu saved after waiting for the other program's lock: median %.0f ms, max %.0f ms",
                t.waited.size(), at(t.waited, 0.5), at(t.waited, 1.0));
        }
        std::printf("\n");
    };
    printTimed("cerna's costly saves with positions (6 sessions)", costlySaveTimes);
    printTimed("four accounts' costly searches of the project list (the count)", projectSearchTimes);
    printTimed("novak's page turns of the project list (count and page)", projectTurns);
    printTimed("benesova's new searches of the project list (filter, count, page)", otherSearches);
    printTimed(
        otherVersion != 0 ? "benesova's saves of an incident" : "benesova's saves: no version takes one",
        otherSaves);
    printTimed("admin's financing and operating-cost grids", gridTimes);
    std::printf("server spill files: peak %.1f MB in its TMPDIR\n", double(spillPeak.load()) / (1 << 20));
    std::printf("server RSS: start %ld MB, peak %ld MB, end %ld MB (%ld MB anonymous, %ld threads)\n",
        rssStart / 1024, peak.load() / 1024, rssEnd / 1024, anonEnd / 1024, threadsEnd);
    std::printf("server allocator: %s\n",
        mimalloc    ? "mimalloc"
            : alive ? "glibc's malloc"
                    : "unknown, the server ended");
    std::printf("another program's one-row update every 1 ms: %ld commits\n", otherCommits.load());
    printTimed(
        "kolar's and jelinek's new searches of the 60,000 incidents (filter, count, page)", longListSearches);
    long saves = 0;
    for (const std::atomic<long>& n : savedBy)
        saves += n;
    double leastShare = saves > 0 ? 1.0 : 0.0;
    std::printf("six accounts saving without pause (%s from 4 sessions): %ld saves;", savers[0], saves);
    for (size_t a = 0; a < std::size(savers); ++a) {
        const double share = saves > 0 ? double(savedBy[a]) / double(saves) : 0.0;
        leastShare = std::min(leastShare, share);
        std::printf(" %s %ld (%.1f %%)", savers[a], savedBy[a].load(), 100.0 * share);
    }
    std::printf("\n");
    std::printf(
        "server threads: %ld once it answered, %ld to %ld after; new ones refused from the load's start "
        "(%s's process limit %lld, %ld held by another program): %s\n",
        threadsAtStart, fewestThreads.load(), mostThreads.load(),
        user.other ? user.name.c_str() : "this user", (long long)user.processes, threadsHeld,
        threadsRefused ? "yes" : "NO, none could be held");
    const bool answered = kept.failures == 0 && fresh.failures == 0 && !kept.latenciesMs.empty();
    const double p99 = at(kept.latenciesMs, 0.99);
    const bool fast = !kept.latenciesMs.empty() && p99 < 100.0;
    const bool small = peak.load() < 500 * 1024;
    const bool settled = rssEnd - rssStart < 50 * 1024;
    std::printf("every other user's page turn answered: %s (%ld failed)\n", answered ? "yes" : "NO",
        kept.failures + fresh.failures);
    std::printf(
        "their 99th percentile (kept-alive): %.1f ms, target < 100 ms: %s\n", p99, fast ? "held" : "MISSED");
    std::printf(
        "server peak RSS: %ld MB, target < 500 MB: %s\n", peak.load() / 1024, small ? "held" : "MISSED");
    std::printf("server RSS back within 50 MB of the start: %s\n", settled ? "held" : "MISSED");
    if (pastCeiling)
        std::printf("the run was cut short: the server passed %ld MB\n", memoryCeilingKb / 1024);
    const auto allOk = [](const std::map<int, long>& statuses) {
        return !statuses.empty() && statuses.size() == 1 && statuses.begin()->first == 200;
    };
    const bool stored = allOk(realUploadStatuses);
    const bool turnsFast
        = !projectTurns.ms.empty() && projectTurns.failed() == 0 && at(projectTurns.ms, 0.99) < 100.0;
    const bool searchesFast
        = !otherSearches.ms.empty() && otherSearches.failed() == 0 && otherSearches.ms.back() < 1000.0;
    const bool savesFast = otherVersion != 0 && !otherSaves.ms.empty() && otherSaves.failed() == 0
        && otherSaves.ms.back() < 1000.0;
    // A third of the server's callSeconds (30 s by default).
    const bool gridsInside
        = !gridTimes.ms.empty() && gridTimes.failed() == 0 && gridTimes.ms.back() < 10'000.0;
    std::printf("beside the costly calls others' page turns of the project list at p99 < 100 ms: %s\n",
        turnsFast ? "held" : "MISSED");
    std::printf("beside them others' new searches each < 1 s: %s\n", searchesFast ? "held" : "MISSED");
    std::printf("beside them others' saves each < 1 s (503 while another program holds the lock apart): %s\n",
        savesFast ? "held" : "MISSED");
    std::printf("beside them the slowest grid well inside callSeconds (< 10 s): %s\n",
        gridsInside ? "held" : "MISSED");
    const bool bulkAnswered = allOk(bulkStatuses);
    const bool returned = !returningMs.empty() && returningRefused == 0 && returningMs.back() <= 2000.0;
    const bool newcomerIn = !newcomerMs.empty() && newcomerRefused == 0 && newcomerMs.back() <= 2000.0;
    std::printf("during the holds an account that holds nothing has its uploads stored: %s\n",
        stored ? "held" : "MISSED");
    std::printf("during the holds its 1.1 MB calls answered: %s\n", bulkAnswered ? "held" : "MISSED");
    std::printf("during the floods a login from an address the account used before within 2 s: %s\n",
        returned ? "held" : "MISSED");
    std::printf("while one account's password is guessed at an address, a newcomer there within 2 s: %s\n",
        newcomerIn ? "held" : "MISSED");
    const bool noneStored = !uploads.contains(200);
    std::printf(
        "no 60 MB upload into a folder the user may not use stored: %s\n", noneStored ? "held" : "MISSED");
    // A count that only began again beside the other program's commits is no query too long.
    const bool longListAnswered = !longListSearches.ms.empty() && longListSearches.failed() == 0;
    std::printf("beside the other program's commits every new search of the long list answered: %s\n",
        longListAnswered ? "held" : "MISSED");
    const bool fairSaves = saves > 0 && leastShare >= 0.5 / double(std::size(savers));
    std::printf("no saving account's share under half its fair share (least %.1f %%, fair %.1f %%): %s\n",
        100.0 * leastShare, 100.0 / double(std::size(savers)), fairSaves ? "held" : "MISSED");
    const bool threadsConstant
        = threadsRefused && fewestThreads == threadsAtStart && mostThreads == threadsAtStart;
    std::printf("the server's thread count constant after its start, new threads refused: %s\n",
        threadsConstant ? "held" : "MISSED");
    std::printf("the server alive at the end: %s\n", alive ? "held" : "MISSED");
    const bool ok = answered && fast && small && settled && stored && bulkAnswered && returned && newcomerIn
        && noneStored && turnsFast && searchesFast && savesFast && gridsInside && lockHold.taken
        && !pastCeiling && longListAnswered && fairSaves && threadsConstant && alive;
    std::printf("targets %s\n", ok ? "held" : "missed");
    if (!unexpectedCall().empty()) {
        std::printf("a call that should have gone through did not: %s\n", unexpectedCall().c_str());
        return 2;
    }
    return ok ? 0 : 1;
}
