#pragma once

#include <arpa/inet.h>
#include <cstdint>
#include <cstdlib>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

// A peer of the server that takes its answers slowly or never, over a raw loopback socket.
namespace slowpeer {

// A connection to `port` on 127.0.0.1 from 127.0.0.`fromHost` (another loopback address stands for
// another machine). A receive buffer set before the connection is made bounds what the kernel
// takes ahead of a slow reader, so the server's sending meets the reader's pace. -1 on failure.
inline int connectTo(int port, int fromHost = 1, int receiveBuffer = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    if (fromHost != 1) {
        sockaddr_in local {};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK - 1 + uint32_t(fromHost));
        ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The header of a POST whose body has `contentLength` bytes; `close` asks the server to end the
// connection after its answer, so the answer's end is the connection's.
inline std::string postHead(const std::string& path,
    const std::vector<std::pair<std::string, std::string>>& headers, size_t contentLength, bool close = true)
{
    std::string head = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n";
    for (const auto& [name, value] : headers)
        head += name + ": " + value + "\r\n";
    head += "Content-Length: " + std::to_string(contentLength) + "\r\n";
    if (close)
        head += "Connection: close\r\n";
    return head + "\r\n";
}

// Sends all of `data` on a blocking socket; false when the server ended the connection first.
inline bool sendAll(int fd, const std::string& data)
{
    for (size_t sent = 0; sent < data.size();) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    return true;
}

// What has arrived of one HTTP answer: its status, its body's bytes, and whether it is whole (as
// long as its Content-Length says, or a chunked body up to its last chunk).
class Answer {
public:
    explicit Answer(bool keepBody = false)
        : m_keep(keepBody)
    {
    }

    void feed(const char* data, size_t n)
    {
        if (!m_headDone) {
            m_head.append(data, n);
            const size_t end = m_head.find("\r\n\r\n");
            if (end == std::string::npos)
                return;
            m_headDone = true;
            const std::string rest = m_head.substr(end + 4);
            m_head.resize(end + 2);
            parseHead();
            if (!rest.empty())
                feedBody(rest.data(), rest.size());
            return;
        }
        feedBody(data, n);
    }

    int status() const { return m_status; }
    // The head's lines, once whole.
    const std::string& head() const { return m_head; }
    long long bodyBytes() const { return m_bodyBytes; }
    long long contentLength() const { return m_contentLength; }
    bool whole() const
    {
        if (!m_headDone)
            return false;
        if (m_contentLength >= 0)
            return m_bodyBytes == m_contentLength;
        return m_chunked && m_tail.size() >= 5 && m_tail.compare(m_tail.size() - 5, 5, "0\r\n\r\n") == 0;
    }
    // The body as sent, its chunks joined when it came in chunks (kept only when asked for).
    std::string body() const
    {
        if (!m_chunked)
            return m_body;
        std::string out;
        size_t at = 0;
        while (at < m_body.size()) {
            const size_t line = m_body.find("\r\n", at);
            if (line == std::string::npos)
                break;
            const size_t size = std::strtoul(m_body.substr(at, line - at).c_str(), nullptr, 16);
            if (size == 0)
                break;
            out.append(m_body, line + 2, size);
            at = line + 2 + size + 2;
        }
        return out;
    }

private:
    void parseHead()
    {
        if (m_head.rfind("HTTP/1.", 0) == 0 && m_head.size() > 12)
            m_status = std::atoi(m_head.c_str() + 9);
        std::string lower = m_head;
        for (char& c : lower)
            c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        const size_t length = lower.find("\r\ncontent-length:");
        if (length != std::string::npos)
            m_contentLength = std::atoll(lower.c_str() + length + 17);
        m_chunked = lower.find("\r\ntransfer-encoding: chunked") != std::string::npos;
    }
    void feedBody(const char* data, size_t n)
    {
        m_bodyBytes += (long long)n;
        if (m_keep)
            m_body.append(data, n);
        m_tail.append(data, n);
        if (m_tail.size() > 16)
            m_tail.erase(0, m_tail.size() - 16);
    }

    bool m_keep;
    bool m_headDone = false;
    bool m_chunked = false;
    int m_status = 0;
    long long m_contentLength = -1;
    long long m_bodyBytes = 0;
    std::string m_head;
    std::string m_tail;
    std::string m_body;
};

} // namespace slowpeer
