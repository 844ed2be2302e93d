#pragma once

// A link's connection and its exchanges over one kind of transport. Plain HTTP is made in the
// core; TLS in a module of its own (kormid_tls, platform/HttpLinkTls.cpp) that alone links
// OpenSSL and that the core loads when a link first goes over HTTPS, so the program's start loads
// neither libssl nor libcrypto. The one template serves both.

#include "platform/HttpLink.h"

#include <algorithm>
#include <array>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <cerrno>
#include <limits>
#include <optional>
#include <poll.h>
#include <sys/socket.h>

namespace platform {

// What a link holds of its connection.
class LinkConnection {
public:
    virtual ~LinkConnection() = default;
    // Throws HttpFailure; the connection is dropped after any failure.
    virtual HttpAnswer exchange(const HttpRequest& request) = 0;
};

} // namespace platform

// The TLS module's entry: a connection for `settings` (whose `tls` is set), for the caller to own.
extern "C" platform::LinkConnection* kormidOpenTlsLink(const platform::HttpLinkSettings* settings);
using OpenTlsLink = platform::LinkConnection* (*)(const platform::HttpLinkSettings* settings);

namespace platform::link {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;
using boost::system::error_code;
using LinkClock = std::chrono::steady_clock;

// A body goes out a piece at a time, and between pieces the link looks whether the server has
// already answered: one that refuses a call from its header or its first bytes answers, closes
// its side and reads no further, and a body written on regardless would only end in a reset.
inline constexpr size_t BodyPiece = 64 * 1024;
// What one read of the socket may take.
inline constexpr size_t ReadRoom = 64 * 1024;
// Our servers' headers take a few hundred bytes.
inline constexpr std::uint32_t LargestHeader = 64 * 1024;
// What the read buffer holds at most: a head, a chunk's header with its extensions or the
// trailer (each of which must be whole there to be parsed), and one read's room. Endless ones
// end here instead of in memory.
inline constexpr size_t LargestBuffered = LargestHeader + ReadRoom;
// Interim answers (1xx) read past before the final one; a server sending more is not answering.
inline constexpr int MostInterim = 16;

// How long the server may still take: a whole step (connecting, a handshake, an answer's head) by
// a fixed time, or a body at the link's floor rate, each timeout's worth of bytes within the
// timeout after the last. Neither is restarted by a byte that comes alone.
class Pace {
public:
    void within(std::chrono::milliseconds timeout)
    {
        m_deadline = LinkClock::now() + timeout;
        m_quota = 0;
    }
    void atFloor(std::chrono::milliseconds timeout, std::uint64_t done)
    {
        m_timeout = timeout;
        m_deadline = LinkClock::now() + timeout;
        m_base = done;
        m_quota = std::max<std::uint64_t>(1, LinkRateFloor * std::uint64_t(timeout.count()) / 1000);
    }
    void progressed(std::uint64_t done)
    {
        if (m_quota != 0 && done - m_base >= m_quota) {
            m_base = done;
            m_deadline = LinkClock::now() + m_timeout;
        }
    }
    // Whether a body is paced (else a whole step).
    bool atFloor() const { return m_quota != 0; }
    LinkClock::time_point deadline() const { return m_deadline; }

private:
    LinkClock::time_point m_deadline = LinkClock::time_point::max();
    std::chrono::milliseconds m_timeout { 0 };
    std::uint64_t m_base = 0;
    std::uint64_t m_quota = 0;
};

// An answer's body as one string, its announced length reserved at once instead of grown (and
// copied) as it arrives. Without one it starts at a read's room and doubles (as the library's
// string would in any case), so at a bound that is a power of two the room stops at the bound.
struct BoundedBody {
    struct value_type {
        std::string bytes;
        std::uint64_t limit = 0;
    };

    class reader {
    public:
        template <bool isRequest, class Fields>
        reader(http::header<isRequest, Fields>&, value_type& body)
            : m_body(body)
        {
        }
        void init(const boost::optional<std::uint64_t>& length, error_code& ec)
        {
            // The parser has refused a length over the bound.
            m_body.bytes.reserve(size_t(length ? std::min(*length, m_body.limit) : ReadRoom));
            ec = {};
        }
        template <class ConstBufferSequence> size_t put(const ConstBufferSequence& buffers, error_code& ec)
        {
            // Appended as they stand: a resize first would fill the room with zeros only to
            // overwrite them.
            std::string& bytes = m_body.bytes;
            const size_t needed = bytes.size() + net::buffer_size(buffers);
            if (needed > bytes.capacity()) {
                const std::uint64_t doubled = 2 * std::uint64_t(bytes.capacity());
                bytes.reserve(std::max<size_t>(needed, size_t(std::min(doubled, m_body.limit))));
            }
            size_t n = 0;
            for (auto it = net::buffer_sequence_begin(buffers); it != net::buffer_sequence_end(buffers);
                 ++it) {
                const net::const_buffer piece(*it);
                bytes.append(static_cast<const char*>(piece.data()), piece.size());
                n += piece.size();
            }
            ec = {};
            return n;
        }
        void finish(error_code& ec) { ec = {}; }

    private:
        value_type& m_body;
    };
};

using AnswerParser = http::response_parser<BoundedBody>;

// The server ended the connection before the answer was whole.
inline bool endedByPeer(const error_code& ec)
{
    return ec == http::error::end_of_stream || ec == http::error::partial_message || ec == net::error::eof
        || ec == net::error::connection_reset || ec == net::error::connection_aborted
        || ec == net::error::broken_pipe;
}

// The kernel's bounds on a socket's blocking reads and writes (SO_RCVTIMEO, SO_SNDTIMEO); zero
// would be none.
inline void boundSocket(int fd, int option, std::chrono::milliseconds bound)
{
    const auto ms = std::max<std::chrono::milliseconds::rep>(bound.count(), 1);
    const timeval t { time_t(ms / 1000), suseconds_t(ms % 1000 * 1000) };
    ::setsockopt(fd, SOL_SOCKET, option, &t, sizeof t);
}

// What the kernel's bounds of a plain connection's socket stand at.
struct KernelBounds {
    std::chrono::milliseconds receive { 0 };
    std::chrono::milliseconds send { 0 };
};

// A plain connection's socket read and written by blocking calls as a stream Beast reads and
// writes: a call costs the system calls a blocking client's costs, on a machine where each of
// them is dear. Each call waits no longer than the pace allows: the kernel's bound is lowered to
// what is left only once that is well below it (a system call then, none on a quick answer).
class BoundedSocket {
public:
    BoundedSocket(tcp::socket& socket, Pace& pace, KernelBounds& bounds)
        : m_fd(socket.native_handle())
        , m_pace(pace)
        , m_bounds(bounds)
    {
    }

    template <class Buffers> size_t read_some(const Buffers& buffers, error_code& ec)
    {
        for (auto it = net::buffer_sequence_begin(buffers); it != net::buffer_sequence_end(buffers); ++it) {
            const net::mutable_buffer b(*it);
            if (b.size() == 0)
                continue;
            if (!withinPace(SO_RCVTIMEO, m_bounds.receive, ec))
                return 0;
            ssize_t n = 0;
            do
                n = ::recv(m_fd, b.data(), b.size(), 0);
            while (n < 0 && errno == EINTR);
            return done(n, ec, true);
        }
        ec = {};
        return 0;
    }
    template <class Buffers> size_t read_some(const Buffers& buffers)
    {
        return orThrow([&](error_code& ec) { return read_some(buffers, ec); });
    }

    template <class Buffers> size_t write_some(const Buffers& buffers, error_code& ec)
    {
        constexpr int Most = 16;
        iovec pieces[Most];
        int count = 0;
        for (auto it = net::buffer_sequence_begin(buffers);
             it != net::buffer_sequence_end(buffers) && count < Most; ++it) {
            const net::const_buffer b(*it);
            if (b.size() > 0)
                pieces[count++] = { const_cast<void*>(b.data()), b.size() };
        }
        if (count == 0) {
            ec = {};
            return 0;
        }
        if (!withinPace(SO_SNDTIMEO, m_bounds.send, ec))
            return 0;
        msghdr message {};
        message.msg_iov = pieces;
        message.msg_iovlen = size_t(count);
        ssize_t n = 0;
        do
            n = ::sendmsg(m_fd, &message, MSG_NOSIGNAL);
        while (n < 0 && errno == EINTR);
        const size_t sent = done(n, ec, false);
        m_written += sent;
        m_pace.progressed(m_written);
        return sent;
    }
    template <class Buffers> size_t write_some(const Buffers& buffers)
    {
        return orThrow([&](error_code& ec) { return write_some(buffers, ec); });
    }

private:
    bool withinPace(int option, std::chrono::milliseconds& bound, error_code& ec)
    {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_pace.deadline() - LinkClock::now());
        if (left <= std::chrono::milliseconds(0)) {
            ec = net::error::timed_out;
            return false;
        }
        if (left < bound * 3 / 4) {
            boundSocket(m_fd, option, left);
            bound = left;
        }
        return true;
    }

    template <class Call> static size_t orThrow(Call call)
    {
        error_code ec;
        const size_t n = call(ec);
        if (ec)
            throw boost::system::system_error(ec);
        return n;
    }

    static size_t done(ssize_t n, error_code& ec, bool reading)
    {
        if (n > 0 || (n == 0 && !reading)) {
            ec = {};
            return size_t(n);
        }
        if (n == 0)
            ec = net::error::eof;
        else if (errno == EAGAIN || errno == EWOULDBLOCK)
            ec = net::error::timed_out; // the socket's own bound ran out
        else
            ec = error_code(errno, boost::system::system_category());
        return 0;
    }

    int m_fd;
    Pace& m_pace;
    KernelBounds& m_bounds;
    std::uint64_t m_written = 0;
};

// A link over a transport: `Transport` holds the connection's stream and says how it is opened
// and secured, and whether a one-piece exchange may block on its socket.
template <class Transport> class LinkOver final : public LinkConnection {
public:
    explicit LinkOver(HttpLinkSettings s)
        : settings(std::move(s))
        , m_io(1)
        , m_buffer(LargestBuffered)
    {
        // Beast reads as much as the buffer has room for: a page in a few reads, not in 512-byte ones.
        m_buffer.reserve(ReadRoom);
    }
    ~LinkOver() override { drop(); }
    LinkOver(const LinkOver&) = delete;
    LinkOver& operator=(const LinkOver&) = delete;

    HttpAnswer exchange(const HttpRequest& request) override
    {
        if (connected() && !reusable())
            drop();
        if (!connected())
            connect();
        // One piece over plain HTTP (every call but an upload): written and then read, blocking.
        // A body in several pieces, and TLS, whose records Asio's stream reads: on the event loop,
        // the answer read while the body goes out.
        if constexpr (Transport::Blocking) {
            if (request.body.size() <= BodyPiece)
                return exchangeBlocking(request);
        }
        return exchangeOver(m_transport.stream(), request);
    }

    const HttpLinkSettings settings;

private:
    // Drops the connection when a step ends without keeping it (a failure, an exception, an answer
    // after which the connection cannot serve again); what still waited on it ends with it.
    struct DropUnlessKept {
        LinkOver& link;
        bool keep = false;
        explicit DropUnlessKept(LinkOver& l)
            : link(l)
        {
        }
        ~DropUnlessKept()
        {
            if (!keep)
                link.drop();
        }
        DropUnlessKept(const DropUnlessKept&) = delete;
        DropUnlessKept& operator=(const DropUnlessKept&) = delete;
    };

    // Where an answer stands: its parser (a new one after each interim answer) and its pace.
    struct Reading {
        std::optional<AnswerParser> parser;
        Pace pace;
        int interim = 0;
        bool headDone = false; // the final answer's head
    };

    bool connected() const { return m_transport.open(); }
    tcp::socket& socket() { return m_transport.socket(); }

    // Closes the connection; what still waited on it ends here, not in a later exchange.
    void drop()
    {
        if (!connected())
            return;
        error_code ignored;
        socket().close(ignored);
        m_io.restart();
        m_io.run();
        m_transport.close();
        m_buffer.consume(m_buffer.size());
    }

    // A kept-alive connection is used again only while the server has sent nothing on it since
    // the last answer: not its close, not a TLS record (a close notice), not stray bytes.
    bool reusable()
    {
        pollfd p { socket().native_handle(), POLLIN, 0 };
        return m_buffer.size() == 0 && ::poll(&p, 1, 0) == 0;
    }

    // Runs the link's handlers until `done` holds; false when the pace ran out first.
    template <class Done> bool runUntil(Done done, const Pace& pace)
    {
        while (!done()) {
            if (LinkClock::now() >= pace.deadline())
                return false;
            if (m_io.stopped())
                m_io.restart();
            if (m_io.run_one_until(pace.deadline()) > 0)
                continue;
            if (m_io.stopped() && !done() && LinkClock::now() < pace.deadline())
                throw std::logic_error("HttpLink waits with nothing to wait for");
        }
        return true;
    }

    void connect()
    {
        error_code ec;
        tcp::resolver resolver(m_io);
        const auto endpoints = resolver.resolve(settings.host, std::to_string(settings.port), ec);
        if (ec)
            throw HttpFailure(HttpFailure::Unreachable, ec.message());
        m_transport.make(m_io, settings);
        DropUnlessKept guard(*this);
        settle([&](auto handler) { net::async_connect(socket(), endpoints, handler); },
            HttpFailure::Unreachable, "no answer to connecting");
        socket().set_option(tcp::no_delay(true), ec);
        m_bounds = { settings.timeout, settings.timeout };
        boundSocket(socket().native_handle(), SO_RCVTIMEO, settings.timeout);
        boundSocket(socket().native_handle(), SO_SNDTIMEO, settings.timeout);
        m_transport.secure(settings,
            [&](auto start, HttpFailure::Kind kind, const char* late) { settle(start, kind, late); });
        guard.keep = true;
    }

    // Starts one step of setting the connection up and waits for it to end; its failure, or the
    // time running out first, is a failure of that kind.
    template <class Start> void settle(Start start, HttpFailure::Kind kind, const char* late)
    {
        bool done = false;
        error_code result;
        DropUnlessKept guard(*this);
        start([&](const error_code& e, auto&&...) {
            result = e;
            done = true;
        });
        Pace pace;
        pace.within(settings.timeout);
        if (!runUntil([&] { return done; }, pace))
            throw HttpFailure(kind, late);
        if (result)
            throw HttpFailure(kind, result.message());
        guard.keep = true;
    }

    std::string hostField() const
    {
        const bool v6 = settings.host.find(':') != std::string::npos;
        std::string host = v6 ? "[" + settings.host + "]" : settings.host;
        if (settings.port != (settings.tls ? 443 : 80))
            host += ":" + std::to_string(settings.port);
        return host;
    }

    // Every body says its length, and a POST says its empty one's.
    static bool announcesLength(const HttpRequest& request)
    {
        return !request.body.empty() || request.method == "POST";
    }

    template <class Body> void prepare(http::request<Body>& req, const HttpRequest& request) const
    {
        req.method_string(beast::string_view(request.method.data(), request.method.size()));
        req.target(request.target);
        req.version(11);
        req.set(http::field::host, m_host);
        for (const HttpHeader& h : request.headers)
            req.set(h.name, h.value);
        if (announcesLength(request))
            req.content_length(request.body.size());
    }

    // The head `prepare` gives a message, written straight: a call in one piece goes out without
    // Beast's serializer, which took as long as the rest of the exchange's own work.
    void writeHead(const HttpRequest& request)
    {
        m_head.clear();
        m_head.append(request.method).append(1, ' ').append(request.target).append(" HTTP/1.1\r\nHost: ");
        m_head.append(m_host).append("\r\n");
        for (const HttpHeader& h : request.headers)
            m_head.append(h.name).append(": ").append(h.value).append("\r\n");
        if (announcesLength(request))
            m_head.append("Content-Length: ").append(std::to_string(request.body.size())).append("\r\n");
        m_head.append("\r\n");
    }

    static void newParser(Reading& r, const HttpRequest& request)
    {
        AnswerParser& parser = r.parser.emplace();
        parser.header_limit(LargestHeader);
        parser.body_limit(request.answerLimit);
        parser.get().body().limit = request.answerLimit;
    }

    // After each read: the final answer's head starts its body's pace, and the body's bytes keep it.
    void noteRead(Reading& r, const HttpRequest& request)
    {
        AnswerParser& parser = *r.parser;
        if (!r.headDone && parser.is_header_done() && parser.get().result_int() / 100 != 1) {
            r.headDone = true;
            r.pace.atFloor(settings.timeout, 0);
        }
        if (!r.headDone)
            return;
        r.pace.progressed(parser.get().body().bytes.size());
        if (request.progress)
            request.progress(parser.get().body().bytes.size(), parser.content_length().value_or(0));
    }

    // Past an interim answer (1xx) the final one is read by a new parser; false when the answer
    // read is the final one.
    static bool pastInterim(Reading& r, const HttpRequest& request)
    {
        const unsigned status = r.parser->get().result_int();
        if (status / 100 != 1)
            return false;
        // An upgrade we never asked for, or more than any server sends before its answer.
        if (status == 101 || ++r.interim > MostInterim)
            throw HttpFailure(HttpFailure::Unreadable,
                status == 101 ? "an unasked protocol switch" : "interim answers without end");
        newParser(r, request);
        return true;
    }

    [[noreturn]] static void failRead(const error_code& ec, const Reading& r)
    {
        if (ec == net::error::timed_out) {
            if (r.pace.atFloor())
                throw HttpFailure(HttpFailure::Slow, "the answer came slower than the floor");
            throw HttpFailure(HttpFailure::TimedOut, "no answer within the time");
        }
        if (ec == http::error::body_limit || ec == http::error::header_limit
            || ec == http::error::buffer_overflow)
            throw HttpFailure(HttpFailure::TooLarge, ec.message());
        const bool ended = endedByPeer(ec) || Transport::endedByPeer(ec);
        throw HttpFailure(ended ? HttpFailure::Closed : HttpFailure::Unreadable, ec.message());
    }

    static HttpAnswer answerOf(AnswerParser& parser, bool whole)
    {
        auto& message = parser.get();
        HttpAnswer answer;
        answer.status = int(message.result_int());
        for (const auto& field : message)
            answer.headers.push_back({ std::string(field.name_string().data(), field.name_string().size()),
                std::string(field.value().data(), field.value().size()) });
        answer.early = !whole;
        answer.body = std::move(message.body().bytes);
        return answer;
    }

    // The connection serves again only after a whole exchange whose answer left nothing behind.
    bool keepAfter(bool whole, const AnswerParser& parser) const
    {
        return whole && parser.keep_alive() && m_buffer.size() == 0;
    }

    HttpAnswer exchangeBlocking(const HttpRequest& request)
    {
        DropUnlessKept guard(*this);
        tcp::socket& socket = m_transport.stream();
        error_code ec;
        // Asio's own operations (connecting) leave the socket non-blocking.
        if (socket.native_non_blocking())
            socket.native_non_blocking(false, ec);
        if (ec)
            throw HttpFailure(HttpFailure::Unreachable, ec.message());
        // Bounds lowered by a slow exchange before are the timeout again.
        if (m_bounds.receive != settings.timeout || m_bounds.send != settings.timeout) {
            m_bounds = { settings.timeout, settings.timeout };
            boundSocket(socket.native_handle(), SO_RCVTIMEO, settings.timeout);
            boundSocket(socket.native_handle(), SO_SNDTIMEO, settings.timeout);
        }
        Reading r;
        r.pace.atFloor(settings.timeout, 0);
        BoundedSocket stream(socket, r.pace, m_bounds);
        writeHead(request);
        const std::array<net::const_buffer, 2> pieces { net::buffer(m_head),
            net::buffer(request.body.data(), request.body.size()) };
        net::write(stream, pieces, ec);
        const bool whole = !ec;
        // A server that refused the call and closed: its answer may still be there to read.
        if (ec == net::error::timed_out)
            throw HttpFailure(HttpFailure::NotSent, "the server took nothing within the time");

        r.pace.within(settings.timeout);
        newParser(r, request);
        do {
            while (!r.parser->is_done()) {
                http::read_some(stream, m_buffer, *r.parser, ec);
                if (ec)
                    failRead(ec, r);
                noteRead(r, request);
            }
        } while (pastInterim(r, request));
        guard.keep = keepAfter(whole, *r.parser);
        return answerOf(*r.parser, whole);
    }

    template <class Stream> HttpAnswer exchangeOver(Stream& stream, const HttpRequest& request)
    {
        http::request<http::buffer_body> req;
        prepare(req, request);
        http::request_serializer<http::buffer_body> serializer(req);

        Reading r;
        newParser(r, request);

        // The answer is read from the start, beside the body going out.
        bool readDone = false;
        error_code readEc;
        bool pieceDone = false;
        error_code writeEc;
        // A failure in a handler (an interim answer too many, memory) leaves the link's loop.
        const auto readMore = [&](const auto& self) -> void {
            http::async_read_some(stream, m_buffer, *r.parser, [&](error_code ec, size_t) {
                if (!ec) {
                    noteRead(r, request);
                    if (!r.parser->is_done() || pastInterim(r, request)) {
                        self(self);
                        return;
                    }
                }
                readEc = ec;
                readDone = true;
            });
        };
        // Declared after all that the link's handlers touch, so it ends them before those go.
        DropUnlessKept guard(*this);
        readMore(readMore);

        Pace sending;
        sending.atFloor(settings.timeout, 0);
        size_t sent = 0;
        for (;;) {
            const size_t piece = std::min(BodyPiece, request.body.size() - sent);
            req.body().data = const_cast<char*>(request.body.data() + sent);
            req.body().size = piece;
            req.body().more = sent + piece < request.body.size();
            pieceDone = false;
            http::async_write(stream, serializer, [&](error_code ec, size_t) {
                writeEc = ec == http::error::need_buffer ? error_code() : ec;
                pieceDone = true;
            });
            if (!runUntil([&] { return pieceDone || readDone; }, sending))
                throw HttpFailure(HttpFailure::NotSent, "the server took nothing within the time");
            // An answer (or the end of the connection) before the body is all out: the rest of it
            // is not sent.
            if (!pieceDone || writeEc || readDone)
                break;
            sent += piece;
            sending.progressed(sent);
            if (serializer.is_done())
                break;
        }
        const bool whole = serializer.is_done();
        // The head's time runs from the request's end, unless it came before.
        if (!r.headDone)
            r.pace.within(settings.timeout);
        if (!runUntil([&] { return readDone; }, r.pace))
            failRead(net::error::timed_out, r);
        if (readEc)
            failRead(readEc, r);
        guard.keep = keepAfter(whole, *r.parser);
        return answerOf(*r.parser, whole);
    }

    net::io_context m_io;
    Transport m_transport;
    beast::flat_buffer m_buffer;
    KernelBounds m_bounds;
    std::string m_head; // a one-piece call's head, its room kept from call to call
    const std::string m_host = hostField();
};

} // namespace platform::link
