#pragma once

#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

// A raw loopback connection, for what a well-behaved client never sends.
class RawConnection {
public:
    // `from` is another loopback address to connect from (127.0.0.2): another client machine.
    // `receiveBuffer`, when set, bounds what the system takes in for a client that reads slowly.
    explicit RawConnection(int port, const char* from = nullptr, int receiveBuffer = 0)
        : m_fd(::socket(AF_INET, SOCK_STREAM, 0))
    {
        if (receiveBuffer > 0)
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        if (from) {
            sockaddr_in local {};
            local.sin_family = AF_INET;
            ::inet_pton(AF_INET, from, &local.sin_addr);
            ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        }
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;
    ~RawConnection() { ::close(m_fd); }
    bool connected() const { return m_connected; }
    bool send(const std::string& bytes)
    {
        return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    // What arrives until the server closes or waitMs pass without a byte.
    std::string receive(int waitMs, bool* closed = nullptr)
    {
        std::string out;
        for (;;) {
            pollfd p { m_fd, POLLIN, 0 };
            if (::poll(&p, 1, waitMs) <= 0)
                break;
            char buf[4096];
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0) {
                if (closed)
                    *closed = true;
                break;
            }
            out.append(buf, size_t(n));
        }
        return out;
    }

    // At most `most` bytes, of what arrives within waitMs; empty when nothing did.
    std::string receiveSome(size_t most, int waitMs, bool* closed = nullptr)
    {
        pollfd p { m_fd, POLLIN, 0 };
        if (::poll(&p, 1, waitMs) <= 0)
            return {};
        std::string out(most, '\0');
        const ssize_t n = ::recv(m_fd, out.data(), most, 0);
        if (n <= 0) {
            if (closed)
                *closed = true;
            return {};
        }
        out.resize(size_t(n));
        return out;
    }

private:
    int m_fd;
    bool m_connected = false;
};
