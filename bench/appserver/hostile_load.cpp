// A bounded hostile load against the server started as a child on 127.0.0.1: slow clients that
// trickle their headers from other loopback addresses, unauthenticated 200 MB chunked uploads,
// 60 MB bodies of empty arrays, a 100,000-level filter, invented store names and a flood of large
// filters over every store, while normal page turns (open, count, page, close) go on from
// 127.0.0.1. Prints their median and the server's RSS.
// Usage: hostile_load PATH/kormid-appserver [seconds=60] [slowClients=2000] [slowAddresses=8]
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

namespace {

const char* const password = "Load-Test-1";
std::atomic<bool> g_stop = false;
int g_port = 0;

// From 127.0.0.1, or from another loopback address (127.0.0.2 …) standing for another machine.
int connectLoopback(int fromHost = 1)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fromHost != 1) {
        sockaddr_in local {};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK - 1 + quint32(fromHost));
        ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(g_port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

long rssKb(qint64 pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

std::string basic()
{
    return "Basic " + QByteArray("1.0.0.1@kormid@admin:").append(password).toBase64().toStdString();
}

std::string openSession(httplib::Client& c)
{
    auto res = c.Post("/datasnap/rest/DSAdmin/%22GetPlatformName%22/", { { "Authorization", basic() } },
        R"({"_parameters":[]})", "text/plain");
    if (!res || res->status != 200)
        return {};
    const std::string pragma = res->get_header_value("Pragma");
    const auto at = pragma.find("dssession=");
    return at == std::string::npos ? std::string() : pragma.substr(at + 10, 32);
}

httplib::Result call(
    httplib::Client& c, const std::string& sid, const std::string& method, const std::string& body)
{
    return c.Post("/datasnap/rest/TdsnProjectPlaces/%22" + method + "%22/",
        { { "Pragma", "dssession=" + sid } }, body, "text/plain");
}

// Each slow client sends one byte of its request every 10 s and reconnects when dropped; they
// come from `addresses` loopback addresses other than the normal client's.
void slowClients(int count, int addresses, std::atomic<long>& reconnects)
{
    const std::string request = "POST /datasnap/rest/TdsnSystem/%22getUserInfo%22/ HTTP/1.1\r\nHost: x\r\n";
    std::vector<int> fds(size_t(count), -1);
    std::vector<size_t> sent(size_t(count), 0);
    while (!g_stop) {
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i] >= 0) {
                pollfd p { fds[i], POLLIN, 0 };
                char buf[512];
                if (::poll(&p, 1, 0) > 0 && ::recv(fds[i], buf, sizeof buf, MSG_DONTWAIT) <= 0) {
                    ::close(fds[i]);
                    fds[i] = -1;
                }
            }
            if (fds[i] < 0) {
                fds[i] = connectLoopback(2 + int(i) % std::max(1, addresses));
                sent[i] = 0;
                ++reconnects;
            }
            if (fds[i] >= 0)
                ::send(fds[i], request.data() + sent[i]++ % request.size(), 1, MSG_NOSIGNAL);
        }
        for (int i = 0; i < 100 && !g_stop; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (int fd : fds)
        if (fd >= 0)
            ::close(fd);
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

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PATH/kormid-appserver [seconds] [slowClients]\n", argv[0]);
        return 2;
    }
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
    const int slowCount = argc > 3 ? std::atoi(argv[3]) : 2000;
    const int slowAddresses = argc > 4 ? std::atoi(argv[4]) : 8;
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
    config.write(QByteArray("[server]\naddress = 127.0.0.1\nminClientVersion = 1.0.0.0\n[accounts]\nadmin = ")
                     .append(password)
                     .append("\n"));
    config.close();
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QString::fromLocal8Bit(argv[1]),
        { u"--config"_s, config.fileName(), u"--database"_s, dir.filePath(u"load.sqlite"_s), u"--port"_s,
            u"0"_s, u"--port-file"_s, dir.filePath(u"port"_s) });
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

    // One page turn, as the client makes it.
    auto pageTurn = [](httplib::Client& c) {
        const std::string sid = openSession(c);
        if (sid.empty())
            return false;
        auto count = call(c, sid, "getRecordCount", R"({"_parameters":["DEFAULT"]})");
        auto page = call(c, sid, "getResultLimit", R"({"_parameters":[1,25,"DEFAULT"]})");
        c.Post("/datasnap/rest/CloseSession/", { { "Pragma", "dssession=" + sid } }, "", "text/plain");
        return count && count->status == 200 && page && page->status == 200;
    };
    {
        httplib::Client warm("127.0.0.1", g_port);
        for (int i = 0; i < 20; ++i)
            pageTurn(warm);
    }
    const long rssStart = rssKb(pid);
    std::atomic<long> peak = rssStart;

    std::vector<double> latenciesMs;
    std::atomic<long> failures = 0;
    std::atomic<long> reconnects = 0;
    std::vector<std::thread> attackers;
    attackers.emplace_back([&] { slowClients(slowCount, slowAddresses, reconnects); });
    std::vector<int> flatStatus(4, 0);
    for (int i = 0; i < 4; ++i) {
        attackers.emplace_back([&, i] {
            httplib::Client c("127.0.0.1", g_port);
            flatStatus[size_t(i)] = flatBody(openSession(c));
        });
    }
    long floodKept = 0;
    long floodRefused = 0;
    attackers.emplace_back([&] {
        httplib::Client c("127.0.0.1", g_port);
        storeFlood(openSession(c), floodKept, floodRefused);
    });
    std::vector<long long> uploaded(4, 0);
    for (int i = 0; i < 4; ++i)
        attackers.emplace_back([&, i] { uploaded[size_t(i)] = chunkedUpload(); });
    int deepStatus = 0;
    long inventedRefused = 0;
    attackers.emplace_back([&] {
        httplib::Client c("127.0.0.1", g_port);
        c.set_read_timeout(60, 0);
        const std::string sid = openSession(c);
        const std::string deep = std::string(100000, '[') + std::string(100000, ']');
        auto r = call(c, sid, "setFiltr",
            R"({"_parameters":[{"type":"u_Filtr.TFiltrList","id":1,"fields":{"Fields":)" + deep
                + R"(}},"DEFAULT"]})");
        deepStatus = r ? r->status : -1;
        const std::string filter = R"({"type":"u_Filtr.TFiltrList","id":1,"fields":{"Fields":[]}})";
        for (int i = 0; i < 1000 && !g_stop; ++i) {
            const std::string store = "STORE_" + std::to_string(i) + std::string(20000, 'x');
            auto s = call(c, sid, "setFiltr", R"({"_parameters":[)" + filter + ",\"" + store + "\"]}");
            if (s && s->status == 500)
                ++inventedRefused;
        }
    });
    std::thread sampler([&] {
        while (!g_stop) {
            peak = std::max(peak.load(), rssKb(pid));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });

    httplib::Client normal("127.0.0.1", g_port);
    normal.set_read_timeout(30, 0);
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        const auto t0 = Clock::now();
        if (pageTurn(normal))
            latenciesMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        else
            ++failures;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    g_stop = true;
    for (auto& t : attackers)
        t.join();
    sampler.join();
    QThread::sleep(10); // idle workers end, freed memory settles
    const long rssEnd = rssKb(pid);
    server.terminate();
    server.waitForFinished(10000);

    std::sort(latenciesMs.begin(), latenciesMs.end());
    auto at = [&](double q) {
        return latenciesMs.empty() ? -1.0 : latenciesMs[size_t(q * double(latenciesMs.size() - 1))];
    };
    std::printf(
        "page turns during the attack: %zu ok, %ld failed; median %.1f ms, 95%% %.1f ms, max %.1f ms\n",
        latenciesMs.size(), failures.load(), at(0.5), at(0.95), at(1.0));
    std::printf("slow clients: %d from %d addresses, reconnected %ld times\n", slowCount, slowAddresses,
        reconnects.load());
    for (int status : flatStatus)
        std::printf("60 MB body of empty arrays: HTTP %d\n", status);
    std::printf("filter flood: %ld kept, %ld refused\n", floodKept, floodRefused);
    for (long long u : uploaded)
        std::printf("unauthenticated chunked upload: %lld bytes accepted by the socket\n", u);
    std::printf("100,000-level filter: HTTP %d; invented store names refused: %ld of 1000\n", deepStatus,
        inventedRefused);
    std::printf("server RSS: start %ld MB, peak %ld MB, end %ld MB\n", rssStart / 1024, peak.load() / 1024,
        rssEnd / 1024);
    const bool ok = failures == 0 && !latenciesMs.empty() && rssEnd - rssStart < 50 * 1024;
    return ok ? 0 : 1;
}
