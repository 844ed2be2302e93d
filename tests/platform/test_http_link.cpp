// The request a link writes, as its peer reads it byte for byte: a raw loopback peer records
// every request of one kept-alive connection and answers each with a short "ok".
#include "PeerConnection.h"
#include "platform/HttpLink.h"
#include "platform/HttpServerChannel.h"
#include "support/HangGuard.h"
#include "support/WithoutModule.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace platform;
using namespace Qt::StringLiterals;

namespace {

// One request split into its parts, with names and values kept as sent. The multimap keeps a field
// that was sent twice as two entries, so a repeated header shows up in a comparison.
struct Recorded {
    std::string requestLine;
    std::multimap<std::string, std::string> fields;
    std::string body;
};

// Listens on the loopback address of `family`; serves one connection, recording its requests.
class RecordingPeer {
public:
    // Binds to port 0, so the system picks a free port and tests do not collide. If a step fails,
    // listening() stays false and no thread is started.
    explicit RecordingPeer(int family)
        : m_listener(::socket(family, SOCK_STREAM, 0))
    {
        // Large enough for either family, and zeroed, which leaves the port at 0.
        sockaddr_storage address {};
        socklen_t length = 0;
        if (family == AF_INET6) {
            auto* a = reinterpret_cast<sockaddr_in6*>(&address);
            a->sin6_family = AF_INET6;
            a->sin6_addr = in6addr_loopback;
            length = sizeof *a;
        } else {
            auto* a = reinterpret_cast<sockaddr_in*>(&address);
            a->sin_family = AF_INET;
            a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof *a;
        }
        // The order matters: each step needs the one before, and getsockname() comes last because
        // it overwrites the address with the port really bound.
        m_listening = m_listener >= 0
            && ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) == 0
            && ::listen(m_listener, 1) == 0
            && ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) == 0;
        if (!m_listening)
            return;
        m_port = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                                          : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    // The shutdown wakes a thread still waiting for a connection. The listener is closed after the
    // join, so the thread cannot touch a descriptor number that has been given to something else.
    ~RecordingPeer()
    {
        if (m_listener >= 0)
            ::shutdown(m_listener, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener >= 0)
            ::close(m_listener);
    }
    // The thread holds a pointer to this object and the destructor closes the listener, so a copy
    // would close the same descriptor twice.
    RecordingPeer(const RecordingPeer&) = delete;
    RecordingPeer& operator=(const RecordingPeer&) = delete;

    // Ask this before using the port, which is 0 when it is false.
    bool listening() const { return m_listening; }
    unsigned short port() const { return m_port; }
    // Read once the link is gone, which ends the connection and the peer's thread.
    const std::vector<Recorded>& requests()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        // The thread fills the list without a lock, so the join is what makes reading it sound. A
        // second call finds nothing to join and returns the same list.
        if (m_thread.joinable())
            m_thread.join();
        return m_requests;
    }

private:
    // Runs on the peer's thread and accepts one connection; its requests are taken in turn until
    // no further header can be read.
    void serve()
    {
        // The wait is bounded, so a client that never connects cannot hold up the join for ever.
        pollfd p { m_listener, POLLIN, 0 };
        if (::poll(&p, 1, HangGuardMs) <= 0)
            return;
        const int fd = ::accept(m_listener, nullptr, nullptr);
        if (fd < 0)
            return;
        PeerConnection c(fd, nullptr);
        std::string got;
        while (c.readHeader(got)) {
            const size_t headEnd = got.find("\r\n\r\n");
            Recorded r;
            size_t at = got.find("\r\n");
            r.requestLine = got.substr(0, at);
            // Here at stands on the line break before a field. In "POST /e HTTP/1.1", break,
            // "Host: h", blank line, it starts at 16, the next break is at 25, and the 7
            // characters from 18 are the field. As 25 is also headEnd, the loop stops there.
            while (at < headEnd) {
                const size_t next = got.find("\r\n", at + 2);
                const std::string line = got.substr(at + 2, next - at - 2);
                // A line without a colon and space is kept whole as a name with an empty value, so
                // a malformed field fails the comparison instead of vanishing.
                const size_t colon = line.find(": ");
                r.fields.emplace(
                    line.substr(0, colon), colon == std::string::npos ? "" : line.substr(colon + 2));
                at = next;
            }
            r.body = c.readBody(got);
            m_requests.push_back(std::move(r));
            // The answer gives its length and does not ask to close, so under HTTP/1.1 the
            // connection stays open for the next request.
            c.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        }
    }

    int m_listener;
    bool m_listening = false;
    unsigned short m_port = 0;
    std::vector<Recorded> m_requests;
    std::thread m_thread;
};

TEST(HttpLink, WritesEachRequestsHeadAsItsPeerReadsIt)
{
    struct Case {
        const char* what;
        int family;
        const char* host;
        const char* bracketed; // as the Host field names it
    };
    for (const Case& c :
        { Case { "IPv4", AF_INET, "127.0.0.1", "127.0.0.1" }, Case { "IPv6", AF_INET6, "::1", "[::1]" } }) {
        SCOPED_TRACE(c.what);
        RecordingPeer peer(c.family);
        if (!peer.listening()) {
            ADD_FAILURE() << "no loopback listener";
            continue;
        }
        // The expected Host field carries the port too. An IPv6 address stands in brackets there,
        // so that its own colons are not taken for the one before the port.
        const std::string host = std::string(c.bracketed) + ":" + std::to_string(peer.port());
        {
            // The block ends the link before the requests are read: the peer's thread goes on
            // waiting for another request while the connection is open.
            HttpLinkSettings settings;
            settings.host = c.host;
            settings.port = peer.port();
            HttpLink link(settings);
            // A long call, then shorter ones on the same connection: nothing of one head is left in the next.
            HttpRequest call;
            call.target = "/datasnap/rest/TdsnProjectBill/%22getResultLimit%22/";
            call.headers = { { "Accept", "application/json" }, { "Content-Type", "text/plain;charset=UTF-8" },
                { "Pragma", "dssession=S1" } };
            call.body = R"([26,25,"DEFAULT"])";
            EXPECT_EQ(link.exchange(call).body, "ok");
            // The method is left at its default, which the peer must see as POST.
            HttpRequest empty;
            empty.target = "/e";
            EXPECT_EQ(link.exchange(empty).body, "ok");
            HttpRequest get;
            get.method = "GET";
            get.target = "/k.zip";
            get.headers = { { "Accept", "*/*" } };
            EXPECT_EQ(link.exchange(get).body, "ok");
        }
        const std::vector<Recorded>& got = peer.requests();
        // The peer accepts a single connection, so three recorded requests also show that the link
        // used it again each time.
        ASSERT_EQ(got.size(), 3u);

        EXPECT_EQ(got[0].requestLine, "POST /datasnap/rest/TdsnProjectBill/%22getResultLimit%22/ HTTP/1.1");
        // The length 17 is the body [26,25,"DEFAULT"] counted with its brackets, commas and
        // quotes.
        const std::multimap<std::string, std::string> callFields { { "Host", host },
            { "Accept", "application/json" }, { "Content-Type", "text/plain;charset=UTF-8" },
            { "Pragma", "dssession=S1" }, { "Content-Length", "17" } };
        // The whole maps are compared, so a field the link added unasked would fail as well as a
        // missing one.
        EXPECT_EQ(got[0].fields, callFields);
        EXPECT_EQ(got[0].body, R"([26,25,"DEFAULT"])");

        // A POST says its empty body's length.
        EXPECT_EQ(got[1].requestLine, "POST /e HTTP/1.1");
        const std::multimap<std::string, std::string> emptyFields { { "Host", host },
            { "Content-Length", "0" } };
        EXPECT_EQ(got[1].fields, emptyFields);
        EXPECT_EQ(got[1].body, "");

        // A GET without a body announces none.
        EXPECT_EQ(got[2].requestLine, "GET /k.zip HTTP/1.1");
        const std::multimap<std::string, std::string> getFields { { "Host", host }, { "Accept", "*/*" } };
        EXPECT_EQ(got[2].fields, getFields);
    }
}

// Name of the environment variable that marks the child run; the two tests below use it to decide
// which of them runs.
constexpr char kNoTlsChild[] = "KORMID_TLS_MODULE_MISSING";

// A program folder without the TLS module: an HTTPS channel says so, and plain HTTP still works.
TEST(TlsModuleMissing, AnHttpsChannelSaysTheModuleIsMissing)
{
    if (qEnvironmentVariableIsEmpty(kNoTlsChild))
        GTEST_SKIP() << "run by TlsModuleMissingRun";
    // HTTPS goes first, so the plain connection is tried in a process where loading the module has
    // already failed.
    for (const bool tls : { true, false }) {
        RecordingPeer peer(AF_INET);
        ASSERT_TRUE(peer.listening());
        ConnectionParams params;
        params.add(ConnectionParams::HostName, u"127.0.0.1"_s);
        params.add(ConnectionParams::Port, QString::number(peer.port()));
        params.add(ConnectionParams::CommunicationProtocol, tls ? u"https"_s : u"http"_s);
        params.add(ConnectionParams::User, u"1.0.0.1@kormid@novak"_s);
        params.add(ConnectionParams::Password, u"heslo"_s);
        HttpServerChannel channel(ChannelSettings { HangGuard, {} });
        // Stays empty if open() does not throw, which fails the HTTPS checks but is accepted for
        // plain HTTP.
        QString message;
        try {
            channel.open(params);
        } catch (const ServerError& e) {
            message = e.message();
        }
        if (tls) {
            EXPECT_TRUE(message.contains(u"zabezpečené spojení se serverem 127.0.0.1:"_s))
                << message.toStdString();
            // Czech alone: the loader's own words go to the log.
            EXPECT_TRUE(message.endsWith(u"nelze navázat, modul TLS se nepodařilo načíst"_s))
                << message.toStdString();
            // No request may have reached the peer: the channel must give up, not fall back to
            // sending the call unencrypted.
            EXPECT_TRUE(peer.requests().empty());
        } else {
            // The peer's "ok" is no session's answer: the call went out and came back.
            EXPECT_FALSE(message.contains(u"modul TLS"_s)) << message.toStdString();
            EXPECT_FALSE(peer.requests().empty());
        }
    }
}

TEST(TlsModuleMissingRun, TheProgramWithoutTheModuleGoesOn)
{
    // Skipping here in the child keeps the run from starting itself again.
    if (!qEnvironmentVariableIsEmpty(kNoTlsChild))
        GTEST_SKIP() << "the run itself";
    // The last argument names the test above as suite and test, so it has to change whenever that
    // test is renamed.
    runWithoutModule(
        KORMID_TLS_MODULE, kNoTlsChild, u"TlsModuleMissing.AnHttpsChannelSaysTheModuleIsMissing"_s);
}

} // namespace
