// A peer that answers a call before it has read the call's body, and closes. The substitute
// server always answers whole (the end-to-end tests of refused uploads hold the channel to it);
// this peer also sends what that server never does: an answer cut short, none at all, or one in
// pieces, so that each of them is seen to give a message and leave the program alive.
#include "platform/HttpServerChannel.h"
#include "support/HangGuard.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace platform;

namespace {

// Reads up to the end of a request's header; false when the connection ends first.
bool readHeader(int fd, std::string& got)
{
    char buf[4096];
    while (got.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return false;
        got.append(buf, size_t(n));
    }
    return true;
}

void sendAll(int fd, const std::string& bytes)
{
    size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        at += size_t(n);
    }
}

// One connection: it opens a session, then answers the next request with `answer` (sent in the
// given parts, the peer waiting for the client between them) as soon as that request's header is
// in, and closes: with an empty answer at once and with a reset, otherwise after the client has
// closed its side.
class EarlyPeer {
public:
    explicit EarlyPeer(std::vector<std::string> answer)
        : m_listener(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_listener, 4);
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this, answer = std::move(answer)] { serve(answer); });
    }
    ~EarlyPeer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }
    EarlyPeer(const EarlyPeer&) = delete;
    EarlyPeer& operator=(const EarlyPeer&) = delete;

    ConnectionParams params() const
    {
        ConnectionParams p;
        p.add(ConnectionParams::HostName, u"127.0.0.1"_s);
        p.add(ConnectionParams::Port, QString::number(m_port));
        p.add(ConnectionParams::CommunicationProtocol, u"http"_s);
        p.add(ConnectionParams::User, u"1.0.0.1@kormid@novak"_s);
        p.add(ConnectionParams::Password, u"heslo"_s);
        return p;
    }

private:
    void serve(const std::vector<std::string>& answer)
    {
        bool first = true;
        for (;;) {
            pollfd p { m_listener, POLLIN, 0 };
            if (::poll(&p, 1, HangGuardMs) <= 0)
                return;
            const int fd = ::accept(m_listener, nullptr, nullptr);
            if (fd < 0)
                return; // the listener is shut
            // Later connections (the closing of the session) get nothing.
            if (first)
                answerOn(fd, answer);
            else
                ::close(fd);
            first = false;
        }
    }

    static void answerOn(int fd, const std::vector<std::string>& answer)
    {
        std::string got;
        const std::string opened = R"({"result":["Linux"]})";
        if (readHeader(fd, got)) {
            // The opening's body is short: it has come with its header or comes next.
            const size_t body = got.find("\r\n\r\n") + 4;
            const size_t length = size_t(std::stoul(got.substr(got.find("Content-Length: ") + 16)));
            char buf[256];
            while (got.size() < body + length) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                got.append(buf, size_t(n));
            }
            got.erase(0, body + length);
            sendAll(fd,
                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nPragma: "
                "dssession=S1\r\nContent-Length: "
                    + std::to_string(opened.size()) + "\r\n\r\n" + opened);
        }
        if (readHeader(fd, got)) {
            if (answer.empty()) {
                const linger reset { 1, 0 };
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                ::close(fd);
                return;
            }
            for (size_t i = 0; i < answer.size(); ++i) {
                if (i > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                sendAll(fd, answer[i]);
            }
            ::shutdown(fd, SHUT_WR);
            // The rest of the body is passed over until the client gives up on it.
            char buf[64 * 1024];
            pollfd c { fd, POLLIN, 0 };
            while (::poll(&c, 1, HangGuardMs) > 0 && ::recv(fd, buf, sizeof buf, 0) > 0) { }
        }
        ::close(fd);
    }

    int m_listener;
    int m_port = 0;
    std::thread m_thread;
};

const std::string refusalBody
    = R"({"error":"Server: právě se nahrává příliš mnoho dokumentů najednou, zkuste to prosím znovu.","code":1})";

std::string head(const std::string& fields)
{
    return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nConnection: close\r\n"
        + fields + "\r\n";
}

} // namespace

TEST(ChannelEarlyAnswer, AnAnswerBeforeTheBodyIsOutIsTheCallsAnswer)
{
    const QString refused
        = u"Server: právě se nahrává příliš mnoho dokumentů najednou, zkuste to prosím znovu."_s;
    const QString closed = u"Chyba spojení: spojení bylo ukončeno serverem"_s;
    const std::string length = "Content-Length: " + std::to_string(refusalBody.size()) + "\r\n";
    struct Case {
        const char* what;
        std::vector<std::string> answer;
        int code;
        QString message;
    };
    const Case cases[] = {
        { "whole, with its length", { head(length) + refusalBody }, 1, refused },
        { "without a length, ended by the close", { head("") + refusalBody }, 1, refused },
        { "in parts",
            { head(length).substr(0, 20), head(length).substr(20) + refusalBody.substr(0, 30),
                refusalBody.substr(30) },
            1, refused },
        { "cut short of its length", { head(length) + refusalBody.substr(0, 30) }, ServerError::NoConnection,
            closed },
        { "only part of its header", { "HTTP/1.1 503 Serv" }, ServerError::NoConnection, closed },
        { "not HTTP", { "refused\r\n\r\n" }, ServerError::NoConnection, closed },
        { "in a framing not read here",
            { head("Transfer-Encoding: chunked\r\n") + "5\r\nabcde\r\n0\r\n\r\n" }, ServerError::NoConnection,
            closed },
        { "none: a reset", {}, ServerError::NoConnection, closed },
    };
    // Far more than the socket buffers take: the client is still writing when the answer comes.
    const QString large(32 * 1024 * 1024, u'x');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EarlyPeer peer(c.answer);
        HttpServerChannel channel(ChannelSettings { HangGuard, {} });
        channel.open(peer.params());
        try {
            channel.call(u"Echo.back"_s, { large }, ResultKind::Text);
            ADD_FAILURE() << "no error";
        } catch (const ServerError& e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_EQ(e.message(), c.message);
        }
    }
}
