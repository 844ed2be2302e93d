// A server that sends too much, too slowly, or interim answers, over http and https. The
// substitute server never does any of it; this raw loopback peer stands in for it to do so. Each
// call runs in a child program under a 2.5 GB address-space limit (as `prlimit --as` sets it),
// which reports how the call ended, how long it took and its own peak memory; the peer tells on
// which connection each call came. Each case is a test of its own, so that the program's shards
// run them side by side.
#include "PeerConnection.h"
#include "platform/HttpLink.h"
#include "platform/HttpServerChannel.h"
#include "support/ChildTest.h"
#include "support/HangGuard.h"
#include "support/Sanitized.h"
#include "support/TestCertificate.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <arpa/inet.h>
#include <atomic>
#include <charconv>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace platform;

namespace {

constexpr char kHostileChild[] = "KORMID_HOSTILE_CALL";
constexpr rlim_t AddressSpace = rlim_t(2560) << 20;
constexpr long PeakBoundKb = 600L * 1024;

std::string okHead(size_t length, const std::string& type = "application/json")
{
    return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(length)
        + "\r\n\r\n";
}

// Appends the decimal digits of n. The answers below are made by it and by whole pieces appended,
// not of temporary strings: this code is compiled unoptimized, where making them so took seconds.
void appendNumber(std::string& to, size_t n)
{
    char digits[24];
    to.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

// A page answer of about `bytes` in the form the server writes, or as another server may write
// it: after an out parameter, spaced, the columns before their descriptors (which the quick table
// reader leaves to the general one); `rows` gets its rows.
std::string largeTable(size_t bytes, bool spaced, size_t& rows)
{
    const char* gap = spaced ? " " : "";
    std::string ids, names;
    ids.reserve(bytes / 4);
    names.reserve(bytes);
    rows = 0;
    while (ids.size() + names.size() < bytes) {
        if (rows > 0) {
            ids.append(",").append(gap);
            names.append(",").append(gap);
        }
        appendNumber(ids, 1'000'000 + rows);
        names.append("\"Rekonstrukce ulice Řeřichová č. ");
        appendNumber(names, rows);
        names.append("\"");
        ++rows;
    }
    const std::string table = std::string("\"table\":[[\"ID\",18,0,0,0,8,0,0,false,false,0,false,false],")
        + gap + "[\"NAME\",26,1,0,0,200,0,0,true,false,0,false,false]]";
    std::string answer = spaced ? "{\"result\": [7, {" : "{\"result\":[{" + table + ",";
    answer.reserve(ids.size() + names.size() + 1024);
    answer.append("\"ID\":[")
        .append(ids)
        .append("],")
        .append(gap)
        .append("\"NAME\":[")
        .append(names)
        .append("]");
    return spaced ? answer + ", " + table + "}]}" : answer + "}]}";
}

// An answer of about `bytes` of ten columns of one-digit numbers after an out parameter, so read
// by the general reader: the answer whose tree took twenty times its size.
std::string largeNumbers(size_t bytes, size_t& rows)
{
    rows = bytes / 20;
    std::string table = "{\"result\":[7,{\"table\":[";
    std::string columns;
    columns.reserve(bytes + 1024);
    for (int c = 0; c < 10; ++c) {
        const std::string name = "C" + std::to_string(c);
        table += (c ? ",[\"" : "[\"") + name + "\",6," + std::to_string(c) + ",0,0,4]";
        columns += ",\"" + name + "\":[";
        // Row r holds (r + c) % 10: ten rows repeat.
        std::string ten;
        for (size_t r = 0; r < 10; ++r) {
            ten += char('0' + (r + size_t(c)) % 10);
            ten += ',';
        }
        for (size_t r = 0; r + 10 <= rows; r += 10)
            columns.append(ten);
        columns.append(ten, 0, 2 * (rows % 10));
        columns.back() = ']';
    }
    return table + "]" + columns + "}]}";
}

// Sends `piece` until the client is gone, or `most` bytes.
void sendWhileTaken(PeerConnection& c, const std::string& piece, std::uint64_t most)
{
    for (std::uint64_t sent = 0; sent < most; sent += piece.size()) {
        if (!c.sendAll(piece))
            return;
    }
}

// The timeout of the cases about time: short, so that the drips and the paced document are soon
// over, and longer where the sanitizers slow the programs down.
constexpr std::chrono::milliseconds ShortTimeout(500 * SanitizerSlowdown);

// Sends one byte every half timeout (so that each comes within the timeout, but not the whole)
// until the client is gone or the hang guard has passed.
void drip(PeerConnection& c, const std::string& bytes)
{
    const auto end = std::chrono::steady_clock::now() + HangGuard;
    for (size_t i = 0; i < bytes.size() && std::chrono::steady_clock::now() < end; ++i) {
        if (!c.sendAll(bytes.substr(i, 1)))
            return;
        std::this_thread::sleep_for(ShortTimeout / 2);
    }
}

// The 80 MB answers, each made once in a program and only where a case sends it.
struct LargeAnswer {
    std::string body;
    size_t rows = 0;
};
enum class Large { Plain, Spaced, Numbers };
const LargeAnswer& large(Large which)
{
    static std::mutex lock;
    static std::map<Large, LargeAnswer> made;
    const std::lock_guard hold(lock);
    const auto [at, fresh] = made.try_emplace(which);
    if (fresh) {
        LargeAnswer& a = at->second;
        a.body = which == Large::Numbers ? largeNumbers(80u << 20, a.rows)
                                         : largeTable(80u << 20, which == Large::Spaced, a.rows);
    }
    return at->second;
}

void sendLarge(PeerConnection& c, Large which)
{
    const std::string& body = large(which).body;
    if (c.sendAll(okHead(body.size())))
        c.sendAll(body);
}

// Serves each connection on a thread of its own: sessions and "Echo.next" with {"result":["ok"]},
// "Echo.back" by the case's act. It numbers the connections and notes which call came on which.
class HostilePeer {
public:
    using Act = std::function<void(PeerConnection&)>;

    HostilePeer(bool tls, Act act)
        : m_tls(tls ? peerTlsContext(m_certificate) : nullptr)
        , m_listener(listenOnLoopback(m_port))
        , m_act(std::move(act))
    {
        m_accepting = std::thread([this] { accept(); });
    }
    ~HostilePeer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        m_accepting.join();
        for (std::thread& t : m_serving)
            t.join();
        ::close(m_listener);
        if (m_tls)
            SSL_CTX_free(m_tls);
    }
    HostilePeer(const HostilePeer&) = delete;
    HostilePeer& operator=(const HostilePeer&) = delete;

    int port() const { return m_port; }
    QString certificateFile() const { return m_tls ? m_certificate.certFile() : QString(); }
    // The connection (counted from 1) each call of `method` came on.
    std::vector<int> connectionsOf(const std::string& method)
    {
        const std::lock_guard lock(m_lock);
        std::vector<int> found;
        for (const auto& [path, connection] : m_calls) {
            if (path.find(method) != std::string::npos)
                found.push_back(connection);
        }
        return found;
    }

private:
    void accept()
    {
        for (int number = 1;; ++number) {
            const int fd = acceptNext(m_listener);
            if (fd < 0)
                return;
            m_serving.emplace_back([this, fd, number] {
                PeerConnection connection(fd, m_tls);
                if (connection.ok())
                    serveOn(connection, number);
            });
        }
    }

    void serveOn(PeerConnection& c, int number)
    {
        std::string got;
        while (c.readHeader(got)) {
            const std::string requestLine = got.substr(0, got.find("\r\n"));
            {
                const std::lock_guard lock(m_lock);
                m_calls.emplace_back(requestLine, number);
            }
            c.readBody(got);
            if (requestLine.find("/Echo/%22back%22/") != std::string::npos)
                m_act(c);
            else
                answerUsualCall(c, requestLine);
        }
    }

    TestCertificate m_certificate;
    SSL_CTX* m_tls = nullptr;
    int m_port = 0; // set with the listener, so before it
    int m_listener;
    Act m_act;
    std::mutex m_lock;
    std::vector<std::pair<std::string, int>> m_calls;
    std::thread m_accepting;
    std::vector<std::thread> m_serving;
};

struct ChildReport {
    QString outcome; // "ANSWER …" or "ERROR <code> <message>"
    QString next;
    long tookMs = -1;
    long peakKb = -1;
};

ChildReport runChild(
    const HostilePeer& peer, bool tls, const char* kind, std::chrono::milliseconds timeout, int roomMb)
{
    QProcess child;
    QProcessEnvironment environment = childTestEnvironment();
    environment.insert(QString::fromLatin1(kHostileChild), QString::fromLatin1(kind));
    environment.insert(u"KORMID_HOSTILE_PORT"_s, QString::number(peer.port()));
    environment.insert(u"KORMID_HOSTILE_TLS"_s, tls ? u"1"_s : u"0"_s);
    environment.insert(u"KORMID_HOSTILE_CERT"_s, peer.certificateFile());
    environment.insert(u"KORMID_HOSTILE_TIMEOUT"_s, QString::number(timeout.count()));
    environment.insert(u"KORMID_HOSTILE_ROOM"_s, QString::number(roomMb));
    child.setProcessEnvironment(environment);
    // ASan's shadow memory takes more address space than any such limit.
    if (!UnderAddressSanitizer) {
        child.setChildProcessModifier([] {
            const rlimit limit { AddressSpace, AddressSpace };
            ::setrlimit(RLIMIT_AS, &limit);
        });
    }
    child.start(QCoreApplication::applicationFilePath(), { u"--gtest_filter=HostileCall.InAChild"_s });
    ChildReport report;
    if (!child.waitForFinished(HangGuardMs)) {
        child.kill();
        child.waitForFinished();
        ADD_FAILURE() << "the child hangs";
        return report;
    }
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString()
                                   << QString::fromUtf8(child.readAllStandardError()).toStdString();
    for (const QString& line : output.split(u'\n')) {
        if (line.startsWith(u"CALL "_s))
            report.outcome = line.mid(5);
        else if (line.startsWith(u"NEXT "_s))
            report.next = line.mid(5);
        else if (line.startsWith(u"TOOK "_s))
            report.tookMs = line.mid(5).toLong();
        else if (line.startsWith(u"PEAK "_s))
            report.peakKb = line.mid(5).toLong();
    }
    return report;
}

std::string chunk(const std::string& body)
{
    char size[16];
    std::snprintf(size, sizeof size, "%zx", body.size());
    return std::string(size) + "\r\n" + body + "\r\n";
}

const std::string chunkedHead
    = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";

} // namespace

// The child's side: one call of the case, then the next call, each told on a line.
TEST(HostileCall, InAChild)
{
    const QString kind = qEnvironmentVariable(kHostileChild);
    if (kind.isEmpty())
        GTEST_SKIP() << "run by ChannelHostilePeer";
    ConnectionParams p;
    p.add(ConnectionParams::HostName, u"127.0.0.1"_s);
    p.add(ConnectionParams::Port, qEnvironmentVariable("KORMID_HOSTILE_PORT"));
    p.add(ConnectionParams::CommunicationProtocol,
        qEnvironmentVariable("KORMID_HOSTILE_TLS") == u"1"_s ? u"https"_s : u"http"_s);
    p.add(ConnectionParams::User, u"1.0.0.1@kormid@novak"_s);
    p.add(ConnectionParams::Password, u"heslo"_s);
    HttpServerChannel channel(ChannelSettings {
        std::chrono::milliseconds(qEnvironmentVariable("KORMID_HOSTILE_TIMEOUT").toLongLong()),
        qEnvironmentVariable("KORMID_HOSTILE_CERT") });
    channel.open(p);
    // Memory left for the call alone, where the case asks: past it every allocation fails.
    if (const long room = qEnvironmentVariable("KORMID_HOSTILE_ROOM").toLong(); room > 0) {
        QFile status(u"/proc/self/status"_s);
        ASSERT_TRUE(status.open(QIODevice::ReadOnly));
        long sizeKb = 0;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmSize:"))
                sizeKb = line.mid(7).trimmed().split(' ').value(0).toLong();
        }
        const rlim_t limit = (rlim_t(sizeKb) + rlim_t(room) * 1024) * 1024;
        const rlimit bound { limit, limit };
        ASSERT_EQ(::setrlimit(RLIMIT_AS, &bound), 0);
    }
    const ResultKind expected = kind == u"table"_s ? ResultKind::Table
        : kind == u"stream"_s                      ? ResultKind::Stream
                                                   : ResultKind::Text;
    const auto start = std::chrono::steady_clock::now();
    QString outcome;
    try {
        const MethodValue v = channel.call(u"Echo.back"_s, { u"x"_s }, expected);
        if (const auto* t = std::get_if<ResultTable>(&v)) {
            // Read from the columns: rows of cells would take many times the answer.
            const std::vector<ColumnCells>* cells = t->rows.columnCells();
            const QString last = cells && cells->size() > 1 && t->rowCount() > 0
                ? (*cells)[1].value(size_t(t->rowCount() - 1)).toString()
                : u"?"_s;
            outcome = u"ANSWER rows=%1 last=%2"_s.arg(t->rowCount()).arg(last);
        } else if (const auto* s = std::get_if<QByteArray>(&v))
            outcome = u"ANSWER bytes=%1"_s.arg(s->size());
        else
            outcome = u"ANSWER "_s + std::get<QString>(v);
    } catch (const ServerError& e) {
        outcome = u"ERROR %1 %2"_s.arg(e.code()).arg(e.message());
    }
    const auto took
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    QString next;
    try {
        next = std::get<QString>(channel.call(u"Echo.next"_s, {}, ResultKind::Text));
    } catch (const ServerError& e) {
        next = u"ERROR "_s + e.message();
    }
    // This program's own peak, not the parent's it started as (which getrusage would count).
    QFile status(u"/proc/self/status"_s);
    long peakKb = -1;
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                peakKb = line.mid(6).trimmed().split(' ').value(0).toLong();
        }
    }
    std::printf("CALL %s\nTOOK %lld\nNEXT %s\nPEAK %ld\n", qUtf8Printable(outcome),
        static_cast<long long>(took.count()), qUtf8Printable(next), peakKb);
    std::fflush(stdout);
}

namespace {

const std::string filler(64 * 1024, '0');

struct HostileCase {
    const char* name; // of its test
    const char* what;
    const char* kind;
    HostilePeer::Act act;
    bool paced; // under the short timeout; otherwise the hang guard's
    std::function<QString()> expected; // the answer, or a part of the Czech error
    int roomMb = 0; // memory left for the call; 0: the address-space limit alone
};

QString largeRows(Large which)
{
    const size_t rows = large(which).rows;
    return u"ANSWER rows=%1 last=Rekonstrukce ulice Řeřichová č. %2"_s.arg(rows).arg(rows - 1);
}

std::function<QString()> text(const QString& expected)
{
    return [expected] { return expected; };
}

// Seven timeouts long at 100 kB/s.
const std::string pacedDocument(size_t(7 * ShortTimeout.count() / 100) * 10 * 1024, 'd');

const HostileCase hostileCases[] = {
    { "TwoGigabytesAnnounced", "2 GB announced", "text",
        [](PeerConnection& c) {
            c.sendAll("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                      "2147483648\r\n\r\n");
            sendWhileTaken(c, filler, std::uint64_t(2) << 30);
        },
        false, text(u"je větší, než klient přijme"_s) },
    { "EndlessChunkedBody", "an endless chunked body", "text",
        [](PeerConnection& c) {
            c.sendAll(chunkedHead);
            sendWhileTaken(c, chunk(filler), std::uint64_t(2) << 30);
        },
        false, text(u"je větší, než klient přijme"_s) },
    { "EndlessTrailer", "an endless trailer", "text",
        [](PeerConnection& c) {
            c.sendAll(chunkedHead + chunk(R"({"result":["ok"]})") + "0\r\n");
            sendWhileTaken(c, "X-Trailer: " + std::string(1000, 't') + "\r\n", std::uint64_t(2) << 30);
        },
        false, text(u"je větší, než klient přijme"_s) },
    { "EndlessChunkExtension", "an endless chunk extension", "text",
        [](PeerConnection& c) {
            c.sendAll(chunkedHead + "5;a=b");
            sendWhileTaken(c, ";x=" + std::string(1000, 'e'), std::uint64_t(2) << 30);
        },
        false, text(u"je větší, než klient přijme"_s) },
    { "LargeAnswerInTheServersForm", "an 80 MB answer in the server's form", "table",
        [](PeerConnection& c) { sendLarge(c, Large::Plain); }, false,
        [] { return largeRows(Large::Plain); } },
    { "LargeAnswerInAnotherForm", "an 80 MB answer in another form", "table",
        [](PeerConnection& c) { sendLarge(c, Large::Spaced); }, false,
        [] { return largeRows(Large::Spaced); } },
    { "LargeAnswerOfSmallNumbers", "an 80 MB answer of small numbers", "table",
        [](PeerConnection& c) { sendLarge(c, Large::Numbers); }, false,
        [] {
            const size_t rows = large(Large::Numbers).rows;
            return u"ANSWER rows=%1 last=%2"_s.arg(rows).arg((rows - 1 + 1) % 10);
        } },
    { "AnswerPastTheMemoryLeft", "an answer past the memory left", "table",
        [](PeerConnection& c) { sendLarge(c, Large::Numbers); }, false, text(u"nestačí paměť"_s), 150 },
    { "HeadByteByByte", "a head a byte every half timeout", "text",
        [](PeerConnection& c) { drip(c, okAnswer(R"({"result":["ok"]})")); }, true,
        text(u"neodpověděl do "_s + (SanitizerSlowdown == 1 ? u"0,5 sekundy"_s : u"3 sekund"_s)
            + u". Nic z toho, co jste zadali, se neztratilo; zkuste to prosím znovu."_s) },
    { "BodyByteByByte", "a body a byte every half timeout", "text",
        [](PeerConnection& c) {
            const std::string body = R"({"result":[")" + std::string(200, 'x') + R"("]})";
            c.sendAll(okHead(body.size()));
            drip(c, body);
        },
        true, text(u"posílal odpověď příliš pomalu"_s) },
    { "DocumentSevenTimeoutsLong", "a document at 100 kB/s, seven timeouts long", "stream",
        [](PeerConnection& c) {
            c.sendAll(okHead(pacedDocument.size(), "application/octet-stream"));
            for (size_t at = 0; at < pacedDocument.size(); at += 10 * 1024) {
                if (!c.sendAll(pacedDocument.substr(at, 10 * 1024)))
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        },
        true, text(u"ANSWER bytes=%1"_s.arg(pacedDocument.size())) },
    { "OneContinue", "one 100 Continue before the answer", "text",
        [](PeerConnection& c) {
            c.sendAll("HTTP/1.1 100 Continue\r\n\r\n" + okAnswer(R"({"result":["po 100"]})"));
        },
        false, text(u"ANSWER po 100"_s) },
    { "StormOfContinues", "a storm of 100 Continue", "text",
        [](PeerConnection& c) {
            std::string storm;
            for (int i = 0; i < 10'000; ++i)
                storm += "HTTP/1.1 100 Continue\r\n\r\n";
            c.sendAll(storm + okAnswer(R"({"result":["po bouři"]})"));
        },
        false, text(u"nelze přečíst"_s) },
};

// A case of the table, over http or https.
class ChannelHostilePeer : public testing::TestWithParam<std::tuple<int, bool>> { };

} // namespace

TEST_P(ChannelHostilePeer, TheCallEndsWithACzechErrorOrTheAnswerAndTheNextCallWorks)
{
    if (!qEnvironmentVariableIsEmpty(kHostileChild))
        GTEST_SKIP() << "the child itself";
    const auto [index, tls] = GetParam();
    const HostileCase& c = hostileCases[index];
    // The address sanitizer's allocator aborts where it cannot allocate, as it is meant to.
    if (UnderAddressSanitizer && c.roomMb > 0)
        GTEST_SKIP() << "no allocation fails under the address sanitizer";
    // The peer writes on, under TLS too, to clients that have gone.
    ignoreBrokenPipes();
    const QString expected = c.expected();
    SCOPED_TRACE(std::string(tls ? "https: " : "http: ") + c.what);
    HostilePeer peer(tls, c.act);
    const std::chrono::milliseconds timeout = c.paced ? ShortTimeout : HangGuard;
    const ChildReport report = runChild(peer, tls, c.kind, timeout, c.roomMb);
    std::printf("%s %s: %lld ms, peak %ld MB\n", tls ? "https" : "http", c.what,
        static_cast<long long>(report.tookMs), report.peakKb / 1024);
    const bool answers = expected.startsWith(u"ANSWER"_s);
    if (answers) {
        EXPECT_EQ(report.outcome, expected);
    } else {
        EXPECT_TRUE(report.outcome.startsWith(u"ERROR 0 "_s)) << report.outcome.toStdString();
        EXPECT_TRUE(report.outcome.contains(expected)) << report.outcome.toStdString();
        EXPECT_FALSE(report.outcome.contains(u"std::"_s)) << report.outcome.toStdString();
    }
    if (c.paced && !answers)
        EXPECT_LE(report.tookMs, 4 * timeout.count());
    if (!UnderAddressSanitizer)
        EXPECT_LT(report.peakKb, PeakBoundKb);
    EXPECT_EQ(report.next, u"ok"_s);
    // After a failed call the next one comes on a connection of its own.
    const std::vector<int> back = peer.connectionsOf("/Echo/%22back%22/");
    const std::vector<int> next = peer.connectionsOf("/Echo/%22next%22/");
    ASSERT_EQ(back.size(), 1u);
    ASSERT_EQ(next.size(), 1u);
    if (!answers)
        EXPECT_GT(next[0], back[0]);
}

// Each case's http and https neighbour each other, so the shards take the large answers in turn.
INSTANTIATE_TEST_SUITE_P(, ChannelHostilePeer,
    testing::Combine(testing::Range(0, int(std::size(hostileCases))), testing::Bool()),
    [](const testing::TestParamInfo<std::tuple<int, bool>>& info) {
        return std::string(std::get<1>(info.param) ? "Https_" : "Http_")
            + hostileCases[std::get<0>(info.param)].name;
    });
