// A peer that answers a call before it has read the call's body, or cuts its answer short, over
// http and https. The substitute server always answers whole (the end-to-end tests of refused
// uploads hold the channel to it) and never cuts an answer; this raw loopback peer stands in for
// it here only to send what that server never does: an answer cut short, none at all, one in
// pieces or in another framing, so that each of them is seen to give its message, leave the
// program alive and the channel fit for the next call.
#include "PeerConnection.h"
#include "platform/HttpServerChannel.h"
#include "support/HangGuard.h"
#include "support/TestCertificate.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace platform;

namespace {

// Serves connections one after another: it opens sessions and answers every call with
// {"result":["ok"]}, but the first call of "Echo.back" with `answer` (sent in the given parts,
// the peer waiting for the client between them), and then ends that connection: with an empty
// answer at once with a reset, otherwise after the client has closed its side. `readsBody`: it
// answers that call once the call is whole, else as soon as its header is in.
class RawPeer {
public:
    RawPeer(bool tls, std::vector<std::string> answer, bool readsBody)
        : m_tls(tls ? peerTlsContext(m_certificate) : nullptr)
        , m_listener(listenOnLoopback(m_port))
        , m_answer(std::move(answer))
        , m_readsBody(readsBody)
    {
        m_thread = std::thread([this] { serve(); });
    }
    ~RawPeer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
        if (m_tls)
            SSL_CTX_free(m_tls);
    }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    ConnectionParams params() const
    {
        ConnectionParams p;
        p.add(ConnectionParams::HostName, u"127.0.0.1"_s);
        p.add(ConnectionParams::Port, QString::number(m_port));
        p.add(ConnectionParams::CommunicationProtocol, m_tls ? u"https"_s : u"http"_s);
        p.add(ConnectionParams::User, u"1.0.0.1@kormid@novak"_s);
        p.add(ConnectionParams::Password, u"heslo"_s);
        return p;
    }
    QString certificateFile() const { return m_tls ? m_certificate.certFile() : QString(); }

private:
    void serve()
    {
        for (;;) {
            const int fd = acceptNext(m_listener);
            if (fd < 0)
                return;
            PeerConnection connection(fd, m_tls);
            if (connection.ok())
                serveOn(connection);
        }
    }

    void serveOn(PeerConnection& c)
    {
        std::string got;
        while (c.readHeader(got)) {
            const std::string requestLine = got.substr(0, got.find("\r\n"));
            if (requestLine.find("/Echo/%22back%22/") != std::string::npos && !m_answered) {
                m_answered = true;
                if (m_readsBody)
                    c.readBody(got);
                if (m_answer.empty()) {
                    c.reset();
                    return;
                }
                for (size_t i = 0; i < m_answer.size(); ++i) {
                    if (i > 0)
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    c.send(m_answer[i]);
                }
                c.finish();
                return;
            }
            c.readBody(got);
            answerUsualCall(c, requestLine);
        }
    }

    TestCertificate m_certificate;
    SSL_CTX* m_tls = nullptr;
    int m_port = 0; // set with the listener, so before it
    int m_listener;
    std::vector<std::string> m_answer;
    bool m_readsBody;
    bool m_answered = false;
    std::thread m_thread;
};

const std::string refusalBody
    = R"({"error":"Server: právě se nahrává příliš mnoho dokumentů najednou, zkuste to prosím znovu.","code":1})";

std::string head(const std::string& status, const std::string& fields)
{
    return "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nConnection: close\r\n" + fields
        + "\r\n";
}

std::string chunked(const std::string& body)
{
    char size[16];
    std::snprintf(size, sizeof size, "%zx", body.size());
    return std::string(size) + "\r\n" + body + "\r\n";
}

const QString refused
    = u"Server: právě se nahrává příliš mnoho dokumentů najednou, zkuste to prosím znovu."_s;
const QString closed = u"Chyba spojení: spojení bylo ukončeno serverem"_s;
const QString unreadable = u"Chyba spojení: odpověď serveru 127.0.0.1:"_s;
const std::string refusalHead = head("503 Service Unavailable", "");
const std::string length = "Content-Length: " + std::to_string(refusalBody.size()) + "\r\n";
// What a page's answer begins with; 100 bytes of it.
const std::string pageStart = std::string(R"({"result":[{"table":[["ID",18,0,0,0,8)") + std::string(62, ' ');

enum Body { LargeBody, Small };
struct EarlyCase {
    const char* name; // of its test
    const char* what;
    Body body;
    std::vector<std::string> answer;
    int code;
    QString message; // a prefix
};

const EarlyCase earlyCases[] = {
    { "RefusalWithItsLength", "a refusal, whole, with its length", LargeBody,
        { head("503 Service Unavailable", length) + refusalBody }, 1, refused },
    { "RefusalEndedByTheClose", "a refusal without a length, ended by the close", LargeBody,
        { refusalHead + refusalBody }, 1, refused },
    { "RefusalInParts", "a refusal in parts", LargeBody,
        { refusalHead.substr(0, 20), refusalHead.substr(20) + refusalBody.substr(0, 30),
            refusalBody.substr(30) },
        1, refused },
    { "RefusalInChunks", "a refusal in chunks", LargeBody,
        { head("503 Service Unavailable", "Transfer-Encoding: chunked\r\n")
                + chunked(refusalBody.substr(0, 30)),
            chunked(refusalBody.substr(30)) + "0\r\n\r\n" },
        1, refused },
    { "RefusalCutShort", "a refusal cut short of its length", LargeBody,
        { head("503 Service Unavailable", length) + refusalBody.substr(0, 30) }, ServerError::NoConnection,
        closed },
    { "PartOfAHeader", "only part of a header", LargeBody, { "HTTP/1.1 503 Serv" }, ServerError::NoConnection,
        closed },
    { "ResetWhileTheBodyIsSent", "none: a reset while the body is sent", LargeBody, {},
        ServerError::NoConnection, closed },
    { "NotHttp", "not HTTP", LargeBody, { "refused\r\n\r\n" }, ServerError::NoConnection, unreadable },
    { "AnswerCutShort", "an answer closed after 100 of its 1,000 bytes", Small,
        { "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n" + pageStart },
        ServerError::NoConnection, closed },
    { "ChunkedAnswerCutShort", "a chunked answer cut before its last chunk", Small,
        { "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
            + chunked(pageStart) },
        ServerError::NoConnection, closed },
    { "ResetAfterTheCall", "none: a reset after the call", Small, {}, ServerError::NoConnection, closed },
};

// A case of the table, over http or https: each a test of its own, so that the program's shards run
// them side by side.
class ChannelEarlyAnswer : public testing::TestWithParam<std::tuple<int, bool>> { };

} // namespace

TEST_P(ChannelEarlyAnswer, AnAnswerBeforeTheBodyIsOutIsTheCallsAnswerAndACutOneIsAClosedConnection)
{
    const auto [index, tls] = GetParam();
    const EarlyCase& c = earlyCases[index];
    SCOPED_TRACE(std::string(tls ? "https: " : "http: ") + c.what);
    RawPeer peer(tls, c.answer, c.body == Small);
    // The time bound is the hang guard: a message that comes is never a timeout.
    HttpServerChannel channel(ChannelSettings { HangGuard, peer.certificateFile() });
    channel.open(peer.params());
    const auto start = std::chrono::steady_clock::now();
    try {
        // Far more than the socket buffers take: the client is still writing when the answer comes.
        channel.call(u"Echo.back"_s, { c.body == LargeBody ? QString(32 * 1024 * 1024, u'x') : u"page 2"_s },
            ResultKind::Text);
        ADD_FAILURE() << "no error";
    } catch (const ServerError& e) {
        EXPECT_EQ(e.code(), c.code);
        EXPECT_TRUE(e.message().startsWith(c.message)) << e.message().toStdString();
    }
    const auto took
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // How soon the message came, for the reader of the log; the time is not judged here.
    std::printf("%s %s: %lld ms\n", tls ? "https" : "http", c.what, static_cast<long long>(took.count()));
    // The connection the peer ended is not used again.
    EXPECT_EQ(std::get<QString>(channel.call(u"Echo.next"_s, { u"page 3"_s }, ResultKind::Text)), u"ok"_s);
}

INSTANTIATE_TEST_SUITE_P(, ChannelEarlyAnswer,
    testing::Combine(testing::Range(0, int(std::size(earlyCases))), testing::Bool()),
    [](const testing::TestParamInfo<std::tuple<int, bool>>& info) {
        return std::string(std::get<1>(info.param) ? "Https_" : "Http_")
            + earlyCases[std::get<0>(info.param)].name;
    });
