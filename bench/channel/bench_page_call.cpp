#include "Interleaved.h"
#include "platform/DataSet.h"
#include "platform/HttpLink.h"
#include "platform/HttpServerChannel.h"
#include "platform/MethodWire.h"
#include "server/u_ServerClass.h"

#include <benchmark/benchmark.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <httplib.h>
#include <memory>
#include <stdexcept>
#include <thread>

using namespace Qt::StringLiterals;

using namespace platform;

namespace {

// One page of 25 rows of 20 columns, as a list window asks for it.
std::string pageAnswer()
{
    ResultTable t;
    for (int c = 0; c < 20; ++c) {
        const FieldType type = c == 0 ? FieldType::Int64
            : c % 4 == 1              ? FieldType::WideString
            : c % 4 == 2              ? FieldType::BCD
            : c % 4 == 3              ? FieldType::DateTime
                                      : FieldType::Int32;
        t.columns.push_back({ u"COLUMN_%1"_s.arg(c), type, FieldSubType::None, 100, 2 });
    }
    for (int r = 0; r < 25; ++r) {
        std::vector<QVariant> row;
        for (const ResultColumn& col : t.columns) {
            switch (col.type) {
            case FieldType::WideString:
                row.emplace_back(u"Rekonstrukce mostu v ulici Nádražní %1"_s.arg(r));
                break;
            case FieldType::BCD:
                row.emplace_back(1234567.89 + r);
                break;
            case FieldType::DateTime:
                row.push_back(QVariant::fromValue(*DateTime::fromParts(2024, 5, 1 + r % 28, 10, 30)));
                break;
            default:
                row.emplace_back(qlonglong(1000000 + r));
            }
        }
        t.rows.push_back(std::move(row));
    }
    return wire::encodeResult(t);
}

// The loopback peer: one thread answers every connection, so the path and its reference are
// answered by the same thread. With a thread per connection, each side kept the placement its
// thread got for the whole run, and the ratio of one run swung from 0.6 to 1.6 on a quiet machine.
class LoopbackServer {
public:
    std::string page = pageAnswer();
    int port = 0;

    LoopbackServer()
    {
        namespace net = boost::asio;
        m_acceptor.open(net::ip::tcp::v4());
        m_acceptor.set_option(net::socket_base::reuse_address(true));
        m_acceptor.bind({ net::ip::address_v4::loopback(), 0 });
        m_acceptor.listen();
        port = m_acceptor.local_endpoint().port();
        accept();
        m_thread = std::thread([this] { m_io.run(); });
    }
    ~LoopbackServer()
    {
        m_io.stop();
        m_thread.join();
    }

private:
    // One kept-alive connection: a request read, answered, and the next read.
    struct Connection : std::enable_shared_from_this<Connection> {
        Connection(boost::asio::ip::tcp::socket s, const LoopbackServer& owner)
            : socket(std::move(s))
            , server(owner)
        {
        }
        void read()
        {
            request = {};
            boost::beast::http::async_read(
                socket, buffer, request, [self = shared_from_this()](boost::beast::error_code ec, size_t) {
                    if (!ec)
                        self->answer();
                });
        }
        void answer()
        {
            namespace http = boost::beast::http;
            answerToSend = {};
            answerToSend.version(11);
            answerToSend.keep_alive(request.keep_alive());
            answerToSend.result(http::status::ok);
            const boost::beast::string_view target = request.target();
            if (target.find("GetPlatformName") != boost::beast::string_view::npos) {
                answerToSend.set(http::field::pragma, "dssession=B1,dssessionexpires=1200000");
                answerToSend.body() = R"({"result":["Linux"],"filters":{}})";
            } else if (target.find("CloseSession") == boost::beast::string_view::npos) {
                answerToSend.body() = server.page;
            }
            answerToSend.set(http::field::content_type, "application/json");
            answerToSend.prepare_payload();
            http::async_write(
                socket, answerToSend, [self = shared_from_this()](boost::beast::error_code ec, size_t) {
                    if (!ec)
                        self->read();
                });
        }
        boost::asio::ip::tcp::socket socket;
        const LoopbackServer& server;
        boost::beast::flat_buffer buffer;
        boost::beast::http::request<boost::beast::http::string_body> request;
        boost::beast::http::response<boost::beast::http::string_body> answerToSend;
    };

    void accept()
    {
        m_acceptor.async_accept([this](boost::beast::error_code ec, boost::asio::ip::tcp::socket socket) {
            if (ec)
                return;
            socket.set_option(boost::asio::ip::tcp::no_delay(true));
            std::make_shared<Connection>(std::move(socket), *this)->read();
            accept();
        });
    }

    boost::asio::io_context m_io;
    boost::asio::ip::tcp::acceptor m_acceptor { m_io };
    std::thread m_thread;
};

LoopbackServer& loopback()
{
    static LoopbackServer s;
    return s;
}

ConnectionParams loopbackParams()
{
    ConnectionParams params;
    params.add(ConnectionParams::HostName, u"127.0.0.1"_s);
    params.add(ConnectionParams::Port, QString::number(loopback().port));
    params.add(ConnectionParams::User, u"1.0.0.1@default@novak"_s);
    params.add(ConnectionParams::Password, u"heslo"_s);
    return params;
}

const char* const pagePath = "/datasnap/rest/TdsnProjectBill/%22getResultLimit%22/";

std::string pageCall()
{
    return wire::encodeCall({ qint32(26), qint32(25), u"DEFAULT"_s });
}

// The page asked for as the channel asks, on a kept-alive connection of its own, with nothing of
// the channel or proxy around it: the floor a client could reach with the channel's HTTP library
// (Beast), its request made once, blocking reads and writes without a timeout, reading as much
// as the socket holds, the answer's body as it came.
struct RawPost {
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket { io };
    boost::beast::flat_buffer buffer;
    boost::beast::http::request<boost::beast::http::string_body> request;

    RawPost()
    {
        namespace http = boost::beast::http;
        boost::asio::ip::tcp::resolver resolver(io);
        boost::asio::connect(socket, resolver.resolve("127.0.0.1", std::to_string(loopback().port)));
        socket.set_option(boost::asio::ip::tcp::no_delay(true));
        buffer.reserve(64 * 1024);
        request.method(http::verb::post);
        request.target(pagePath);
        request.version(11);
        request.set(http::field::host, "127.0.0.1:" + std::to_string(loopback().port));
        request.set(http::field::accept, "application/json");
        request.set(http::field::content_type, "text/plain;charset=UTF-8");
        request.set(http::field::pragma, "dssession=B1");
        request.body() = pageCall();
        request.prepare_payload();
        // A reference that missed the route would time a short error answer, not the page.
        if (post() != loopback().page)
            throw std::runtime_error("the raw POST was not answered the page");
    }
    std::string post()
    {
        namespace http = boost::beast::http;
        http::write(socket, request);
        http::response<http::string_body> answer;
        http::read(socket, buffer, answer);
        if (answer.result() != http::status::ok)
            throw std::runtime_error("the loopback server did not answer the page");
        return std::move(answer.body());
    }
};

// Samples of each interleaved pair: a sample's median settles only over a few hundred on a
// shared machine.
constexpr int Samples = 301;

// The page call through the channel and proxy (encode, POST, decode into a table) against a
// raw POST of the same bytes on a kept-alive connection, interleaved; by the latency a window
// waits (wall clock, argument 1) and by the CPU time of client and server (argument 0).
void PageCallVsRawPost(benchmark::State& state)
{
    const bench::Clock clock = state.range(0) ? bench::Clock::Wall : bench::Clock::ProcessCpu;
    HttpServerChannel channel;
    channel.open(loopbackParams());
    TdsnProjectBillClient proxy(channel);

    RawPost raw;
    bench::interleave(
        state, { bench::Target::TimeAtMost, 1.3 },
        [&] {
            ResultTable page = proxy.getResultLimit(26, 25, u"DEFAULT"_s);
            benchmark::DoNotOptimize(page);
        },
        [&] { benchmark::DoNotOptimize(raw.post()); }, 20, clock);
}
BENCHMARK(PageCallVsRawPost)
    ->Arg(1)
    ->Arg(0)
    ->Iterations(bench::samples(Samples))
    ->Unit(benchmark::kMillisecond);

// The same page call against a raw POST through cpp-httplib's client (the reference of earlier
// runs, when the channel was built on it): a figure, not the floor, for that client is slower
// than the floor above.
void PageCallVsHttplibPost(benchmark::State& state)
{
    HttpServerChannel channel;
    channel.open(loopbackParams());
    TdsnProjectBillClient proxy(channel);
    httplib::Client client("127.0.0.1", loopback().port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    const httplib::Headers headers { { "Accept", "application/json" }, { "Pragma", "dssession=B1" } };
    const std::string body = pageCall();
    const auto post = [&] {
        auto res = client.Post(pagePath, headers, body, "text/plain;charset=UTF-8");
        if (!res || res->status != 200)
            throw std::runtime_error("the loopback server did not answer the page");
        return std::move(res->body);
    };
    if (post() != loopback().page)
        throw std::runtime_error("the raw POST was not answered the page");
    bench::interleave(
        state, { bench::Target::Figure, 1.3 },
        [&] {
            ResultTable page = proxy.getResultLimit(26, 25, u"DEFAULT"_s);
            benchmark::DoNotOptimize(page);
        },
        [&] { benchmark::DoNotOptimize(post()); }, 20, bench::Clock::Wall);
}
BENCHMARK(PageCallVsHttplibPost)->Iterations(bench::samples(Samples))->Unit(benchmark::kMillisecond);

// The channel's HTTP link alone (its event loop, the answer read while the body goes out, the
// kept-alive connection checked before it is used again) with the same request, against the raw
// POST: what the transport adds to the page call.
void LinkExchangeVsRawPost(benchmark::State& state)
{
    HttpLinkSettings settings;
    settings.host = "127.0.0.1";
    settings.port = static_cast<unsigned short>(loopback().port);
    HttpLink link(settings);
    const std::string body = pageCall();
    HttpRequest request;
    request.target = pagePath;
    request.headers = { { "Accept", "application/json" }, { "Content-Type", "text/plain;charset=UTF-8" },
        { "Pragma", "dssession=B1" } };
    request.body = body;
    RawPost raw;
    bench::interleave(
        state, { bench::Target::Figure, 1.3 }, [&] { benchmark::DoNotOptimize(link.exchange(request)); },
        [&] { benchmark::DoNotOptimize(raw.post()); }, 20, bench::Clock::Wall);
}
BENCHMARK(LinkExchangeVsRawPost)->Iterations(bench::samples(Samples))->Unit(benchmark::kMillisecond);

// The same raw POST followed by decoding what it brought, against the raw POST alone: what is
// left of the ratio above once the channel and proxy are taken out.
void RawPostThenDecode(benchmark::State& state)
{
    RawPost raw;
    bench::interleave(
        state, { bench::Target::Figure, 1.3 },
        [&] {
            std::string answer = raw.post();
            benchmark::DoNotOptimize(wire::decodeAnswer(answer, false, ResultKind::Table));
        },
        [&] { benchmark::DoNotOptimize(raw.post()); }, 20, bench::Clock::Wall);
}
BENCHMARK(RawPostThenDecode)->Iterations(bench::samples(Samples))->Unit(benchmark::kMillisecond);

// The floor under the ratio above on this machine: the same raw POST followed by a pause as long
// as the answer's decoding takes here (measured first), against the raw POST alone. A loopback
// pair that pauses between calls pays for waking the other side again, whatever the pause does.
void RawPostThenPauseOfADecode(benchmark::State& state)
{
    const std::string page = loopback().page;
    std::vector<double> decodeMs;
    for (int i = 0; i < 2001; ++i) {
        const double start = bench::nowMs(bench::Clock::Wall);
        benchmark::DoNotOptimize(wire::decodeAnswer(page, false, ResultKind::Table));
        decodeMs.push_back(bench::nowMs(bench::Clock::Wall) - start);
    }
    const double pauseMs = bench::median(decodeMs);

    RawPost raw;
    bench::interleave(
        state, { bench::Target::Figure, 1.3 },
        [&] {
            benchmark::DoNotOptimize(raw.post());
            const double start = bench::nowMs(bench::Clock::Wall);
            while (bench::nowMs(bench::Clock::Wall) - start < pauseMs) { }
        },
        [&] { benchmark::DoNotOptimize(raw.post()); }, 20, bench::Clock::Wall);
    state.counters["pause_us"] = pauseMs * 1000;
}
BENCHMARK(RawPostThenPauseOfADecode)->Iterations(bench::samples(Samples))->Unit(benchmark::kMillisecond);

// The answer's decoding alone: the difference between the two paths above.
void DecodePage(benchmark::State& state)
{
    const std::string page = loopback().page;
    for (auto _ : state)
        benchmark::DoNotOptimize(wire::decodeAnswer(page, false, ResultKind::Table));
}
BENCHMARK(DecodePage)->Unit(benchmark::kMicrosecond);

// What a list does with the answer: decoded and taken into its dataset.
void DecodePageIntoDataSet(benchmark::State& state)
{
    const std::string page = loopback().page;
    for (auto _ : state) {
        DataSet list;
        list.appendFrom(std::get<ResultTable>(wire::decodeAnswer(page, false, ResultKind::Table)));
        benchmark::DoNotOptimize(list.recordCount());
    }
}
BENCHMARK(DecodePageIntoDataSet)->Unit(benchmark::kMicrosecond);

} // namespace

KORMID_BENCHMARK_MAIN();
