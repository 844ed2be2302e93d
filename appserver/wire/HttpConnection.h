#pragma once

// One client's connection: its requests read, judged and run, and its answers sent as the client
// takes them; its deadlines, and the linger after a refusal.

#include "appserver/wire/Allocator.h"
#include "appserver/wire/ByteArrayParam.h"
#include "appserver/wire/HttpFraming.h"
#include "appserver/wire/ServerWire.h"

#include <array>
#include <boost/asio/post.hpp>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

namespace appserver {

// What a connection reads at once; a trickling one holds only what it has sent.
inline constexpr std::size_t ReadChunk = 64 * 1024;
// An upload's first parameter (its record) is looked for within this much of its body.
inline constexpr std::size_t PrecheckWithinBytes = 64 * 1024;
// An answer's block: each is due from the client within answerSeconds.
inline constexpr std::size_t AnswerBlockBytes = 256 * 1024;
// Past this, what a large answer was made of, freed here, is worth the threads that made it giving
// back their heaps.
inline constexpr std::size_t LargeAnswerBytes = 4 * 1024 * 1024;
// After a refusal the connection stays open this long, unread, so the client takes the answer before
// the close resets it.
inline constexpr auto RefusalLinger = std::chrono::seconds(2);
// What a lingering connection passes over while it waits for the client to close.
inline constexpr std::size_t LingerPassOver = 64 * 1024;

template <class Stream>
class Connection final : public std::enable_shared_from_this<Connection<Stream>>, public IdleConnection {
public:
    template <class... Args>
    Connection(
        AppServer& server, AppServer::Transport& transport, size_t loop, std::string address, Args&&... args)
        : m_server(server)
        , m_transport(transport)
        , m_idleList(transport.idle[loop])
        , m_inbox(*transport.inboxes[loop])
        , m_idleAt(m_idleList.end())
        , m_stream(std::forward<Args>(args)...)
        , m_buffer(HeaderLimit + ReadChunk)
        , m_timer(m_stream.get_executor())
        , m_address(std::move(address))
    {
    }
    ~Connection()
    {
        leaveIdle(); // never left behind on its loop's list, whatever way it ended
        m_server.connectionClosed(m_address);
    }

    const std::string& address() const override { return m_address; }
    // On the loop's thread, while it waits for a request.
    void closeIdle() override { end(); }

    void start()
    {
        if constexpr (isTls) {
            arm(SteadyClock::now() + std::chrono::seconds(m_server.config().headerSeconds));
            m_stream.async_handshake(
                ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code ec) {
                    if (ec)
                        return self->end();
                    self->readRequest();
                });
        } else {
            readRequest();
        }
    }

private:
    static constexpr bool isTls = !std::is_same_v<Stream, tcp::socket>;

    auto& socket() { return beast::get_lowest_layer(m_stream); }

    // Whose turn on the workers the request's work waits for: its account's, or that of the
    // requests of nobody known yet.
    qint64 account() const { return m_budget.session ? m_budget.session->user.authId : 0; }

    // The deadline of what the connection waits for now; past it, the wait ends as timed out.
    void arm(SteadyClock::time_point deadline)
    {
        m_timedOut = false;
        const quint64 generation = ++m_armed;
        m_timer.expires_at(deadline);
        m_timer.async_wait([self = this->shared_from_this(), generation](beast::error_code ec) {
            if (ec || generation != self->m_armed)
                return;
            self->m_timedOut = true;
            beast::error_code ignored;
            self->socket().cancel(ignored);
        });
    }
    void disarm()
    {
        ++m_armed;
        m_timer.cancel();
    }

    void readRequest()
    {
        m_parser.emplace();
        m_prechecked = false;
        m_parser->header_limit(std::uint32_t(HeaderLimit));
        // Unbounded while the header is read: the budget, settled from it, sets the limit.
        m_parser->body_limit(std::numeric_limits<std::uint64_t>::max());
        m_start = SteadyClock::now();
        arm(m_start + std::chrono::seconds(m_server.config().headerSeconds));
        http::async_read_header(m_stream, m_buffer, *m_parser,
            [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
        leaveIdle(); // on the list once at most
        m_idleAt = m_idleList.insert(m_idleList.end(), this);
    }

    void leaveIdle()
    {
        if (m_idleAt != m_idleList.end())
            m_idleList.erase(std::exchange(m_idleAt, m_idleList.end()));
    }

    void onHeader(beast::error_code ec)
    {
        leaveIdle();
        m_transport.requests.fetch_add(1, std::memory_order_relaxed);
        if (ec) {
            if (ec == http::error::end_of_stream || ec == http::error::partial_message
                || (m_timedOut && m_buffer.size() == 0))
                return end(); // closed, or idle between requests
            if (m_timedOut)
                return send(
                    m_server.refusal(408, u"Chybný požadavek: hlavička požadavku nedorazila včas."_s));
            if (ec == http::error::header_limit && addressTooLong(*m_parser, m_buffer))
                return send(m_server.refusal(414, u"Chybný požadavek: adresa požadavku je příliš dlouhá."_s));
            if (ec == http::error::header_limit)
                return send(
                    m_server.refusal(431, u"Chybný požadavek: hlavička požadavku je příliš dlouhá."_s));
            if (isParseError(ec))
                return send(m_server.refusal(400, u"Chybný požadavek: požadavek nelze přečíst."_s));
            return end();
        }
        const auto& req = m_parser->get();
        if (addressTooLong(*m_parser, m_buffer))
            return send(m_server.refusal(414, u"Chybný požadavek: adresa požadavku je příliš dlouhá."_s));
        if (!framingKnown(req))
            return send(
                m_server.refusal(400, u"Chybný požadavek: kódování přenosu těla není podporováno."_s));
        // An HTTP/1.0 client expects nothing (RFC 7231 5.1.1).
        m_continue = req.version() >= 11 && beast::iequals(req[http::field::expect], "100-continue");
        m_head.method = std::string(req.method_string());
        m_head.target = std::string(req.target());
        m_head.pragma = std::string(req[http::field::pragma]);
        m_head.authorization = std::string(req[http::field::authorization]);
        m_head.requestKey = std::string(req["X-Kormid-Request-Key"]);
        const auto length = m_parser->content_length();
        m_head.contentLength = length ? std::optional<quint64>(*length) : std::nullopt;
        m_head.chunked = m_parser->chunked();
        m_head.remoteAddress = m_address;
        m_budget = m_server.judge(m_head);
        if (m_budget.kind == RequestBudget::Kind::Refused)
            return send(std::move(m_budget.refusal));
        if (!m_budget.session && m_budget.kind != RequestBudget::Kind::Close) {
            disarm();
            // The client opens a session for each of its operations: a login whose password was
            // verified a moment ago takes no slow hash, and is taken in its account's turn on threads
            // of its own, not behind the hashes of others' logins. Which way a login goes is judged
            // there too, never here.
            m_transport.rememberedLogins.post(m_server.loginLane(m_head), [self = this->shared_from_this()] {
                bool ok = false;
                try {
                    ok = self->m_server.mayBeRemembered(self->m_head)
                        && self->m_server.loginRemembered(self->m_budget, self->m_head);
                } catch (const std::exception& e) {
                    qWarning("a remembered login failed: %s", e.what());
                }
                if (ok)
                    self->m_inbox.post([self] { self->accepted(); });
                else
                    self->checkPassword();
            });
            return;
        }
        accepted();
    }

    // On a remembered logins' thread: the password is checked (a hash and a read) before the body
    // is read, on the password checks' own threads: a flood of logins never takes the workers of
    // the calls.
    void checkPassword()
    {
        bool queued = false;
        try {
            queued = m_server.checkPassword(m_head, [self = this->shared_from_this()] {
                WireReply refusal;
                bool ok = false;
                try {
                    ok = self->m_server.loginFor(self->m_budget, self->m_head, refusal);
                } catch (const std::exception& e) {
                    qWarning("login failed: %s", e.what());
                    refusal = self->m_server.refusal(
                        500, u"Server: vnitřní chyba serveru."_s, nullptr, CodeGeneral);
                }
                self->m_inbox.post([self, ok, refusal = std::move(refusal)]() mutable {
                    if (ok)
                        self->accepted();
                    else
                        self->send(std::move(refusal));
                });
            });
        } catch (const std::exception& e) {
            qWarning("a login could not be queued: %s", e.what());
        }
        if (!queued)
            m_inbox.post([self = this->shared_from_this()] { self->send(self->m_server.loginsBusy()); });
    }

    // The caller is known: the call takes its share of the server's bounds, and an upload that no
    // check of its record precedes its place, before its body is read.
    void accepted()
    {
        if (auto refused = m_server.admit(m_budget, m_head))
            return send(std::move(*refused));
        if (m_budget.upload && !AppServer::hasPrecheck(m_budget) && !placeTaken())
            return;
        readBody();
    }

    // An upload takes one of the server's places once it may go on; the refusal is sent when none
    // is free. True when it holds one (or is no upload).
    bool placeTaken()
    {
        if (!m_budget.upload || m_budget.uploadPlace)
            return true;
        if (auto refused = m_server.takeUploadPlace(m_budget)) {
            send(std::move(*refused));
            return false;
        }
        return true;
    }

    void readBody()
    {
        m_parser->body_limit(std::uint64_t(m_budget.bodyLimit));
        m_bodyDeadline = m_start + std::chrono::seconds(m_budget.seconds);
        armBodyBlock();
        if (!m_continue || m_parser->is_done())
            return readSome();
        // The request is accepted: a client that asked waits for this before it sends the body.
        static constexpr std::string_view interim = "HTTP/1.1 100 Continue\r\n\r\n";
        net::async_write(m_stream, net::buffer(interim.data(), interim.size()),
            [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                if (ec)
                    return self->end();
                self->readSome();
            });
    }

    // The next block of the body is due within bodyBlockSeconds, the whole body by its deadline: a
    // client that stops sending is refused then, and gives back what it holds.
    void armBodyBlock()
    {
        m_blockBytes = 0;
        arm(std::min(
            m_bodyDeadline, SteadyClock::now() + std::chrono::seconds(m_server.config().bodyBlockSeconds)));
    }

    // The body a read at a time. A read takes at most what the buffer has room for, and the buffer
    // holds what the header needed: a client that fills it gets a larger one for its next read, up
    // to ReadChunk, while a trickling one keeps its small buffer (a 60 MB body took 120,000 reads).
    void readSome()
    {
        if (m_parser->is_done())
            return onBody({});
        http::async_read_some(m_stream, m_buffer, *m_parser,
            [self = this->shared_from_this()](beast::error_code ec, std::size_t n) {
                if (ec)
                    return self->onBody(ec);
                const std::size_t room = self->m_buffer.capacity();
                if (n >= room / 2 && room < ReadChunk)
                    self->m_buffer.reserve(std::min(2 * std::max<std::size_t>(room, 4096), ReadChunk));
                self->m_blockBytes += n;
                if (self->m_blockBytes >= ReadChunk)
                    self->armBodyBlock();
                if (!self->startPrecheck())
                    self->readSome();
            });
    }

    // Once an upload's first parameter has arrived whole, the method's check of it runs on a
    // worker while reading waits: an upload the user may not make is refused before its bytes come,
    // and takes no upload place. True while the check runs, or when the upload was refused.
    bool startPrecheck()
    {
        if (m_prechecked || !AppServer::hasPrecheck(m_budget))
            return false;
        const std::string& body = m_parser->get().body();
        const auto first = leadingParameter(body);
        if (!first) {
            // A record is far shorter: a body of another form is left to the call's own parse.
            m_prechecked = body.size() >= PrecheckWithinBytes;
            return m_prechecked && !placeTaken();
        }
        m_prechecked = true;
        // On the uploads' own workers, below the rest: a flood of uploads the user may not make
        // costs a check each, which must not take the processors from everybody else's calls.
        m_transport.uploads.post(
            account(), [self = this->shared_from_this(), first = std::string(*first)]() mutable {
                std::optional<WireReply> refused;
                try {
                    refused = self->m_server.precheck(self->m_budget, first);
                } catch (const std::exception& e) {
                    qWarning("an upload's check failed: %s", e.what()); // the call checks it all again
                }
                LoopInbox& inbox = self->m_inbox;
                inbox.post([self = std::move(self), refused = std::move(refused)]() mutable {
                    if (refused)
                        return self->send(std::move(*refused));
                    if (self->m_timedOut) // the deadline passed while the check ran: the body's own refusal
                        return self->onBody(net::error::timed_out);
                    if (self->placeTaken())
                        self->readSome();
                });
            });
        return true;
    }

    void onBody(beast::error_code ec)
    {
        if (ec) {
            const Session* s = m_budget.session.get();
            if (ec == http::error::body_limit)
                return send(m_server.refusal(413, u"Chybný požadavek: tělo požadavku je příliš velké."_s, s));
            if (m_timedOut)
                return send(m_server.refusal(408, u"Chybný požadavek: požadavek nedorazil celý včas."_s, s));
            if (isParseError(ec) && ec != http::error::partial_message)
                return send(m_server.refusal(400, u"Chybný požadavek: tělo požadavku nelze přečíst."_s, s));
            return end();
        }
        disarm();
        m_keepAlive = m_parser->get().keep_alive();
        std::string body = std::move(m_parser->get().body());
        m_parser.reset();
        m_buffer.shrink_to_fit();
        // Only a call ready to run takes the room of its answer: a header, or a body on its way,
        // holds none.
        if (auto refused = m_server.roomForAnswer(m_budget))
            return send(std::move(*refused));
        // Opening and closing a session read no database: answered here, they never wait for a
        // worker behind the account's own calls.
        if (m_budget.kind != RequestBudget::Kind::Call)
            return run(this->shared_from_this(), std::move(body));
        // Uploads run on workers of their own, as many as their places, so they never wait behind
        // large bodies and those of many small values; those run on the bulk workers, below the rest.
        const bool upload = m_budget.upload;
        const bool large = AppServer::runsOnBulk(m_budget, body);
        if (!large)
            m_budget.bulkPlace.reset(); // a chunked body that came small
        FairWorkers& workers = upload ? m_transport.uploads : large ? m_transport.bulk : m_transport.workers;
        const bool usual = &workers == &m_transport.workers;
        workers.post(account(), [self = this->shared_from_this(), body = std::move(body), usual]() mutable {
            // Through the session's filters its values are counted once the body is deciphered.
            if (usual && self->m_server.decipher(self->m_budget, body))
                return self->m_transport.bulk.post(self->account(),
                    [self, body = std::move(body)]() mutable { run(std::move(self), std::move(body)); });
            run(std::move(self), std::move(body));
        });
    }

    // On a worker (a session's opening and closing on the connection's thread): the call run, and its
    // answer handed to the connection to send, with `self`. The connection goes on its own thread, not
    // on a worker, which as it goes would take the locks of the connection's loop.
    static void run(std::shared_ptr<Connection> self, std::string body)
    {
        self->runHere(std::move(self), std::move(body));
    }
    void runHere(std::shared_ptr<Connection> self, std::string body)
    {
        WireReply r;
        try {
            r = m_server.answer(m_budget, std::move(body));
        } catch (const std::exception& e) {
            qWarning("a call failed: %s", e.what());
            r = m_server.refusal(500, u"Server: vnitřní chyba serveru."_s, nullptr, CodeGeneral);
        }
        // The body is gone and the document in the database or refused: what they held is free for
        // the next call. The answer is counted until its client has taken it.
        m_budget.bodyRoom.reset();
        m_budget.bulkPlace.reset();
        m_budget.uploadPlace.reset();
        m_budget.answerHeld = m_server.holdAnswer(m_budget, r);
        // The worker is free now: the connection sends the answer as its client takes it.
        m_inbox.post([self = std::move(self), r = std::move(r)]() mutable { self->send(std::move(r)); });
    }

    template <class Response> void setHeaders(Response& res, const WireReply& r, bool keepAlive)
    {
        res.result(unsigned(r.status));
        res.version(11);
        for (const auto& [name, value] : r.headers)
            res.insert(name, value);
        res.keep_alive(keepAlive);
    }

    // Whether the connection carries another request after this answer; the answer's deadline runs.
    bool beginAnswer(const WireReply& r)
    {
        const bool keepAlive = !r.close && m_keepAlive && ++m_served < m_server.config().keepAliveMaxRequests;
        m_keepAlive = true;
        m_unread = r.close;
        armAnswerBlock();
        return keepAlive;
    }

    // The client takes each block of the answer within answerSeconds, however long the whole takes.
    void armAnswerBlock()
    {
        m_blockBytes = 0;
        arm(SteadyClock::now() + std::chrono::seconds(m_server.config().answerSeconds));
    }

    // An answer held in memory, and one made as it is sent.
    struct Whole {
        http::response<http::string_body> response;
        http::response_serializer<http::string_body> serializer { response };
        bool keepAlive = false;
    };

    struct Blocks {
        TextBlocks blocks;
        http::response<http::buffer_body> response;
        http::response_serializer<http::buffer_body> serializer { response };
        std::string block;
        size_t sent = 0;
        bool keepAlive = false;
    };

    // A refused request gives back what it holds at once, not after its linger: its body as far as
    // it came, its room and its upload place.
    void dropRequest()
    {
        m_parser.reset();
        m_budget.bodyRoom.reset();
        m_budget.bulkPlace.reset();
        m_budget.uploadPlace.reset();
    }

    void send(WireReply r)
    {
        dropRequest();
        if (r.blocks)
            return sendBlocks(std::move(r));
        auto out = std::make_shared<Whole>();
        out->keepAlive = beginAnswer(r);
        setHeaders(out->response, r, out->keepAlive);
        out->response.body() = std::move(r.body);
        out->response.prepare_payload();
        out->serializer.limit(AnswerBlockBytes);
        writeSome(out);
    }

    // An answer held in memory (a document) goes a block at a time, as the socket takes it.
    void writeSome(const std::shared_ptr<Whole>& out)
    {
        http::async_write_some(m_stream, out->serializer,
            [self = this->shared_from_this(), out](beast::error_code ec, std::size_t n) {
                if (ec || out->serializer.is_done())
                    return self->written(ec, out->keepAlive);
                self->m_blockBytes += n;
                if (self->m_blockBytes >= AnswerBlockBytes)
                    self->armAnswerBlock();
                self->writeSome(out);
            });
    }

    // An answer made as it is sent (read back from its spill file, never from the database): each
    // block is made once the socket has taken the one before, so the server holds one block of the
    // answer at a time and no worker waits for the client. The body goes chunked, its length unknown
    // ahead.
    void sendBlocks(WireReply r)
    {
        auto out = std::make_shared<Blocks>();
        out->blocks = std::move(r.blocks);
        out->keepAlive = beginAnswer(r);
        setHeaders(out->response, r, out->keepAlive);
        out->response.chunked(true);
        out->response.body().data = nullptr;
        out->response.body().more = true;
        http::async_write_header(m_stream, out->serializer,
            [self = this->shared_from_this(), out](beast::error_code ec, std::size_t) {
                if (ec)
                    return self->written(ec, out->keepAlive);
                self->nextBlock(out);
            });
    }

    void nextBlock(const std::shared_ptr<Blocks>& out)
    {
        out->block.clear();
        bool more = true;
        try {
            while (more && out->block.empty())
                more = out->blocks(out->block);
        } catch (const std::exception& e) {
            // The status is out already: the answer breaks off, and the client reports it.
            qWarning("an answer broke off while being written: %s", e.what());
            return written(net::error::operation_aborted, out->keepAlive);
        }
        out->sent += out->block.size();
        if (!more) {
            out->blocks = nullptr; // its file goes now, not with the connection
            if (out->sent >= LargeAnswerBytes)
                m_transport.giveBackWhenIdle();
        }
        auto& body = out->response.body();
        body.data = more ? out->block.data() : nullptr;
        body.size = more ? out->block.size() : 0;
        body.more = more;
        armAnswerBlock();
        http::async_write(m_stream, out->serializer,
            [self = this->shared_from_this(), out, more](beast::error_code ec, std::size_t) {
                if (ec == http::error::need_buffer)
                    ec = {};
                if (ec || !more)
                    return self->written(ec, out->keepAlive);
                self->nextBlock(out);
            });
    }

    void written(beast::error_code ec, bool keepAlive)
    {
        disarm();
        m_budget = {}; // the call's count against its session ends with its answer
        if (ec)
            return end();
        if (!keepAlive && m_unread)
            return linger();
        if (!keepAlive) {
            beast::error_code ignored;
            socket().shutdown(tcp::socket::shutdown_both, ignored);
            return end();
        }
        readRequest();
    }

    // The answer is out and nothing more is read: the sending side closes now, the socket a little
    // later, so the client reads the answer before any reset.
    void linger()
    {
        beast::error_code ignored;
        socket().shutdown(tcp::socket::shutdown_send, ignored);
        ++m_armed;
        m_timer.expires_after(RefusalLinger);
        m_timer.async_wait([self = this->shared_from_this()](beast::error_code) { self->end(); });
        m_lingerBytes = LingerPassOver;
        awaitClose(std::make_shared<std::array<char, 1024>>());
    }

    // While it lingers, a client that has taken the answer and closed frees its connection at once:
    // thousands of refused connections a second each held a descriptor for the whole linger, and
    // the server ran out of them. What the client still sends is passed over unread as a request,
    // up to a bound; past it the linger's end closes the connection.
    void awaitClose(std::shared_ptr<std::array<char, 1024>> scratch)
    {
        socket().async_read_some(net::buffer(*scratch),
            [self = this->shared_from_this(), scratch](beast::error_code ec, std::size_t n) {
                if (ec)
                    return self->end(); // closed by the client, or the linger is over
                if (n >= self->m_lingerBytes)
                    return;
                self->m_lingerBytes -= n;
                self->awaitClose(scratch);
            });
    }

    void end()
    {
        leaveIdle();
        beast::error_code ignored;
        socket().close(ignored);
        m_timer.cancel();
    }

    AppServer& m_server;
    AppServer::Transport& m_transport;
    IdleConnections& m_idleList; // of its loop
    LoopInbox& m_inbox; // what the other threads hand to this connection's thread
    IdleConnections::iterator m_idleAt; // while it waits for a request's header
    Stream m_stream;
    beast::flat_buffer m_buffer;
    net::steady_timer m_timer;
    std::string m_address;
    std::optional<http::request_parser<TextBody>> m_parser;
    RequestHead m_head;
    RequestBudget m_budget;
    SteadyClock::time_point m_start;
    quint64 m_armed = 0;
    bool m_timedOut = false;
    bool m_prechecked = false; // an upload's first parameter was checked, or will not be
    SteadyClock::time_point m_bodyDeadline;
    std::size_t m_blockBytes = 0; // of the body, resp. the answer, since its block's deadline was set
    bool m_keepAlive = true;
    bool m_unread = false; // the request was refused before its body was read
    bool m_continue = false; // the client waits for a 100 Continue before it sends the body
    int m_served = 0;
    std::size_t m_lingerBytes = 0;
};

} // namespace appserver
