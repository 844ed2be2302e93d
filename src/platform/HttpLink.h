#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Where a link goes and how long it waits.
struct HttpLinkSettings {
    std::string host; // a name or an address, an IPv6 one without brackets
    unsigned short port = 0;
    bool tls = false;
    // Bounds connecting and the TLS handshake, each in total; the head of an answer (with every
    // interim one before it), in total from the request's end; and, with the floor below, how
    // long the server may take the request's body or send its answer's body.
    std::chrono::milliseconds timeout { 30'000 };
    // Trusted certificates (a PEM file) in place of the system's; empty: the system's.
    std::string caCertFile;
};

// Past the head, a body must come (and a request's body be taken) at no less than this rate:
// each timeout's worth of it within the timeout. A server that drips is given up within a few
// timeouts, while a large document over a slow line (100 kB/s) still arrives whole.
inline constexpr std::uint64_t LinkRateFloor = 4096; // bytes a second

// The largest answer a link takes unless a request says otherwise: well above a list of 50,000
// projects (57 MB at the 1.1 kB a row of the demo's whole list) and a document at the server's
// default upload limit (16 MB, twice that through the transport filters; a channel raises the
// bound for a server that announces a higher limit). A larger one is refused before its bytes
// are held.
inline constexpr std::uint64_t DefaultAnswerLimit = std::uint64_t(256) << 20;

struct HttpHeader {
    std::string name;
    std::string value;
};

struct HttpRequest {
    std::string_view method = "POST";
    std::string target;
    // Each name once; not Host or Content-Length, which the link writes itself.
    std::vector<HttpHeader> headers;
    std::string_view body;
    // Told the body's bytes received so far and the announced total (0 when none was announced).
    std::function<void(std::uint64_t received, std::uint64_t total)> progress;
    // The largest answer body taken; an answer announcing or bringing more is refused.
    std::uint64_t answerLimit = DefaultAnswerLimit;
};

struct HttpAnswer {
    int status = 0;
    std::vector<HttpHeader> headers;
    std::string body;
    // It came before the request's body was all out (a refusal); the rest was not sent.
    bool early = false;

    // The first field of that name, in any case; empty when there is none.
    std::string header(std::string_view name) const;
};

// What went wrong in an exchange, for the caller to tell in its own words.
class HttpFailure : public std::runtime_error {
public:
    enum Kind {
        Unreachable, // no connection (name, refusal, no answer to connecting)
        Insecure, // the TLS handshake failed or the certificate was refused
        NoTls, // the TLS module could not be loaded
        NotSent, // the server took no part of the request within the time
        TimedOut, // the server sent no answer's head within the time
        Slow, // the answer's body came slower than the link's floor
        Closed, // the connection ended before the answer was whole
        Unreadable, // what came is no HTTP answer
        TooLarge, // the answer is over the request's bound
    };
    HttpFailure(Kind kind, const std::string& detail)
        : std::runtime_error(detail)
        , m_kind(kind)
    {
    }
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

class LinkConnection;

// One connection to one server over HTTP/1.1 (Boost.Beast; TLS through Asio's OpenSSL stream,
// the server's certificate and name checked, in a module loaded with the first HTTPS link's
// first exchange), kept alive between exchanges while the server
// allows it and opened again when it is gone. A request's body goes out a piece at a time while
// its answer is already read, so a server that answers before it has taken the whole body (a
// refusal) is heard, and the rest is not sent. Interim answers (1xx) before the final one are read
// past, a few of them. Waits run on a private event loop of its own, on the caller's thread; one
// thread at a time uses a link.
class HttpLink {
public:
    explicit HttpLink(HttpLinkSettings settings);
    ~HttpLink();
    HttpLink(const HttpLink&) = delete;
    HttpLink& operator=(const HttpLink&) = delete;

    // Throws HttpFailure (or std::bad_alloc); the connection is dropped after any failure and
    // after any answer that leaves more behind it, so no exchange ever reads another's bytes.
    HttpAnswer exchange(const HttpRequest& request);
    // Drops the connection; the next exchange opens a new one.
    void drop();

private:
    const HttpLinkSettings m_settings;
    std::unique_ptr<LinkConnection> m_connection;
};

} // namespace platform
