// A link's TLS against a loopback peer that tells whether each handshake took up an earlier
// session: the connections after a link's first are short handshakes, and the certificate and
// trust checks stand for them as for the first.
#include "PeerConnection.h"
#include "platform/HttpLink.h"
#include "support/HangGuard.h"
#include "support/TestCertificate.h"

#include <arpa/inet.h>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace platform;

namespace {

// Serves one connection after another under the certificate it is told to present, answering each
// request with "ok", and notes for each connection whether its handshake resumed a session.
class SessionPeer {
public:
    SessionPeer()
        : m_listener(listenOnLoopback(m_port))
        , m_right(peerTlsContext(m_rightCertificate))
        , m_wrong(peerTlsContext(m_wrongCertificate))
    {
        m_thread = std::thread([this] { serve(); });
    }
    ~SessionPeer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
        SSL_CTX_free(m_right);
        SSL_CTX_free(m_wrong);
    }
    SessionPeer(const SessionPeer&) = delete;
    SessionPeer& operator=(const SessionPeer&) = delete;

    unsigned short port() const { return static_cast<unsigned short>(m_port); }
    QString rightCertificate() const { return m_rightCertificate.certFile(); }
    QString wrongCertificate() const { return m_wrongCertificate.certFile(); }
    void presentWrong(bool wrong) { m_presentsWrong = wrong; }
    // For each connection so far: its handshake passed, and resumed a session.
    std::vector<std::pair<bool, bool>> handshakes()
    {
        const std::lock_guard lock(m_lock);
        return m_handshakes;
    }

private:
    void serve()
    {
        for (;;) {
            const int fd = acceptNext(m_listener);
            if (fd < 0)
                return;
            PeerConnection c(fd, m_presentsWrong ? m_wrong : m_right);
            {
                const std::lock_guard lock(m_lock);
                m_handshakes.emplace_back(c.ok(), c.resumed());
            }
            std::string got;
            while (c.ok() && c.readHeader(got)) {
                c.readBody(got);
                c.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
            }
        }
    }

    TestCertificate m_rightCertificate;
    TestCertificate m_wrongCertificate;
    int m_port = 0; // set with the listener, so before it
    int m_listener;
    SSL_CTX* m_right;
    SSL_CTX* m_wrong;
    std::atomic<bool> m_presentsWrong { false };
    std::mutex m_lock;
    std::vector<std::pair<bool, bool>> m_handshakes;
    std::thread m_thread;
};

// One link, one call, as each connection of a login is: its answer, or the kind of its failure.
std::string callOnce(const HttpLinkSettings& settings)
{
    HttpLink link(settings);
    HttpRequest request;
    request.target = "/datasnap/rest/Echo/%22back%22/";
    try {
        return link.exchange(request).body;
    } catch (const HttpFailure& failure) {
        return failure.kind() == HttpFailure::Insecure ? "insecure" : "failed";
    }
}

} // namespace

TEST(TlsSessions, LaterConnectionsResumeAndEveryCheckStandsForThem)
{
    SessionPeer peer;
    HttpLinkSettings trusting;
    trusting.host = "127.0.0.1";
    trusting.port = peer.port();
    trusting.tls = true;
    trusting.timeout = HangGuard;
    trusting.caCertFile = peer.rightCertificate().toStdString();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(callOnce(trusting), "ok");

    // A link that trusts another certificate is never offered the sessions checked by this trust.
    HttpLinkSettings other = trusting;
    other.caCertFile = peer.wrongCertificate().toStdString();
    EXPECT_EQ(callOnce(other), "insecure");

    // The server now presents a certificate the link does not trust: refused, though a session
    // was there to take up.
    peer.presentWrong(true);
    EXPECT_EQ(callOnce(trusting), "insecure");
    // A name the certificate does not carry is refused as well.
    peer.presentWrong(false);
    HttpLinkSettings renamed = trusting;
    renamed.host = "localhost";
    EXPECT_EQ(callOnce(renamed), "insecure");
    // And the right one is taken again.
    EXPECT_EQ(callOnce(trusting), "ok");

    const std::vector<std::pair<bool, bool>> expected {
        { true, false }, // the first: a full handshake
        { true, true }, // then short ones
        { true, true }, { false, false }, // another trust
        { false, false }, // the wrong certificate
        { false, false }, // another name
        { true, false }, // after a refusal the session is not offered again
    };
    EXPECT_EQ(peer.handshakes(), expected);
}
