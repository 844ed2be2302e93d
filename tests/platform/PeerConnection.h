#pragma once

// The peer's side of one accepted loopback connection, plain or under TLS, for the tests' raw
// HTTP peers.
#include "support/HangGuard.h"
#include "support/TestCertificate.h"

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

// A socket listening on 127.0.0.1 at a free port, which it tells.
inline int listenOnLoopback(int& port)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener, 8);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return listener;
}

// The next connection on `listener`; -1 once the listener is shut or nothing came within the hang
// guard.
inline int acceptNext(int listener)
{
    pollfd p { listener, POLLIN, 0 };
    if (::poll(&p, 1, HangGuardMs) <= 0)
        return -1;
    return ::accept(listener, nullptr, nullptr);
}

// A server's TLS context presenting `certificate`, for the caller to free.
inline SSL_CTX* peerTlsContext(const TestCertificate& certificate)
{
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_file(context, certificate.certFile().toLocal8Bit().constData(), SSL_FILETYPE_PEM);
    SSL_CTX_use_PrivateKey_file(context, certificate.keyFile().toLocal8Bit().constData(), SSL_FILETYPE_PEM);
    return context;
}

// One accepted connection, plain or under TLS.
class PeerConnection {
public:
    PeerConnection(int fd, SSL_CTX* tls)
        : m_fd(fd)
    {
        const timeval guard { HangGuardMs / 1000, 0 };
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &guard, sizeof guard);
        if (tls) {
            m_ssl = SSL_new(tls);
            SSL_set_fd(m_ssl, fd);
            m_ok = SSL_accept(m_ssl) == 1;
        }
    }
    ~PeerConnection()
    {
        if (m_ssl)
            SSL_free(m_ssl);
        ::close(m_fd);
    }
    PeerConnection(const PeerConnection&) = delete;
    PeerConnection& operator=(const PeerConnection&) = delete;

    bool ok() const { return m_ok; }
    // Whether the TLS handshake took up an earlier session instead of a full one.
    bool resumed() const { return m_ssl && m_ok && SSL_session_reused(m_ssl) == 1; }

    ssize_t receive(char* buf, size_t size)
    {
        return m_ssl ? SSL_read(m_ssl, buf, int(size)) : ::recv(m_fd, buf, size, 0);
    }
    void send(const std::string& bytes) { sendAll(bytes); }
    // False once the client is gone.
    bool sendAll(const std::string& bytes)
    {
        size_t at = 0;
        while (at < bytes.size()) {
            const ssize_t n = m_ssl ? SSL_write(m_ssl, bytes.data() + at, int(bytes.size() - at))
                                    : ::send(m_fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            at += size_t(n);
        }
        return true;
    }

    // Reads up to the end of a request's header; false when the connection ends first.
    bool readHeader(std::string& got)
    {
        char buf[4096];
        while (got.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = receive(buf, sizeof buf);
            if (n <= 0)
                return false;
            got.append(buf, size_t(n));
        }
        return true;
    }

    // Reads the body the header announced and returns it; `got` keeps what follows it.
    std::string readBody(std::string& got)
    {
        const size_t body = got.find("\r\n\r\n") + 4;
        const size_t at = got.find("Content-Length: ");
        const size_t length = at == std::string::npos ? 0 : size_t(std::stoul(got.substr(at + 16)));
        char buf[64 * 1024];
        while (got.size() < body + length) {
            const ssize_t n = receive(buf, sizeof buf);
            if (n <= 0)
                break;
            got.append(buf, size_t(n));
        }
        std::string read = got.substr(std::min(got.size(), body), length);
        got.erase(0, std::min(got.size(), body + length));
        return read;
    }

    // Ends the connection with a reset: no answer at all.
    void reset()
    {
        const linger now { 1, 0 };
        ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    }

    // Closes our side (with TLS's close notice first) and passes over what the client still
    // sends until it gives up and closes.
    void finish()
    {
        if (m_ssl)
            SSL_shutdown(m_ssl);
        ::shutdown(m_fd, SHUT_WR);
        char buf[64 * 1024];
        pollfd c { m_fd, POLLIN, 0 };
        while (::poll(&c, 1, HangGuardMs) > 0 && ::recv(m_fd, buf, sizeof buf, 0) > 0) { }
    }

private:
    int m_fd;
    SSL* m_ssl = nullptr;
    bool m_ok = true;
};

// A whole answer of status 200 with a JSON body, and any further header fields (each ending in CRLF).
inline std::string okAnswer(const std::string& body, const std::string& fields = {})
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + fields
        + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// What a server answers the calls a peer does not act on: a login opens session S1, any other call
// gets {"result":["ok"]}.
inline void answerUsualCall(PeerConnection& c, const std::string& requestLine)
{
    if (requestLine.find("GetPlatformName") != std::string::npos)
        c.send(okAnswer(R"({"result":["Linux"]})", "Pragma: dssession=S1\r\n"));
    else
        c.send(okAnswer(R"({"result":["ok"]})"));
}
