#pragma once

#include "support/HangGuard.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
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
    int descriptor() const { return m_fd; }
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

    // What arrives until one whole answer is there (an interim 100 does not count) or the server
    // closes: an event, however loaded the machine; only a hang ends it otherwise.
    std::string receiveAnswer(bool* closed = nullptr)
    {
        std::string out;
        const auto end = std::chrono::steady_clock::now() + HangGuard;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || answerEnd(out) != std::string::npos)
                return out;
            const std::string part = receiveSome(64 * 1024, int(left.count()), closed);
            if (part.empty())
                return out;
            out += part;
        }
    }

    // Where the first whole answer that is no interim one ends in what arrived; npos while none.
    static size_t answerEnd(const std::string& received)
    {
        size_t at = 0;
        for (;;) {
            const size_t blank = received.find("\r\n\r\n", at);
            if (blank == std::string::npos || received.compare(at, 9, "HTTP/1.1 ") != 0)
                return std::string::npos;
            const int status = std::atoi(received.c_str() + at + 9);
            std::string head = received.substr(at, blank - at);
            std::transform(head.begin(), head.end(), head.begin(),
                [](unsigned char c) { return char(std::tolower(c)); });
            size_t body = blank + 4;
            if (status >= 100 && status < 200) {
                at = body;
                continue;
            }
            if (head.find("transfer-encoding: chunked") != std::string::npos) {
                for (;;) {
                    const size_t eol = received.find("\r\n", body);
                    if (eol == std::string::npos)
                        return std::string::npos;
                    const size_t size = std::strtoul(received.c_str() + body, nullptr, 16);
                    if (size == 0) {
                        const size_t last = received.find("\r\n\r\n", eol);
                        return last == std::string::npos ? last : last + 4;
                    }
                    body = eol + 2 + size + 2;
                    if (body > received.size())
                        return std::string::npos;
                }
            }
            const size_t field = head.find("content-length: ");
            const size_t end = body
                + (field == std::string::npos ? 0 : std::strtoul(head.c_str() + field + 16, nullptr, 10));
            return end <= received.size() ? end : std::string::npos;
        }
    }

private:
    int m_fd;
    bool m_connected = false;
};
