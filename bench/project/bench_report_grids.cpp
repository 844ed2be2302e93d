// The financing and operating-cost grids of the project window over 50,000 projects: from the
// click on the build action to the painted grid, through the client's real window against the real
// server in a process of its own, with the client's pause after a connection closes at its usual
// second, beside the floor of any client of the same server: the calls the client's click sent,
// with the bytes its channel wrote, sent by a raw loopback POST and their answers received whole,
// not parsed. Goals: the grid painted within 1.5x that floor and within 2.5 s of the click, and
// the client's resident memory after the window closed within 50 MB of before it opened, both
// read once the last window's memory went back to the system; beside them the peak while the
// grids were built.
// Usage: [KORMID_BENCH_DATA=<folder to keep the database in>] bench_report_grids [--benchmark_filter=...]
#include "Interleaved.h"
#include "appserver/LargeDatabase.h"
#include "appserver/LoopbackSession.h"
#include "appserver/Resident.h"
#include "platform/DataSet.h"
#include "platform/MemoryReuse.h"
#include "platform/MethodWire.h"
#include "platform/Sanitizers.h"
#include "platform/widgets/SheetView.h"
#include "project/u_dmProject.h"
#include "project/u_frmProject.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <limits>
#include <optional>
#include <poll.h>
#include <sys/socket.h>

using namespace Qt::StringLiterals;
namespace http = boost::beast::http;

namespace {

const char* const AdminPassword = "Bench-1";
constexpr int Projects = 50000;

// Under a sanitizer its allocator holds the program's memory, not the C library's heap that the
// give-back trims: the resident memory there reads no memory kept.
#ifdef KORMID_SANITIZED
constexpr bool HeapMeasured = false;
#else
constexpr bool HeapMeasured = true;
#endif

long peakKb()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// The peak so far is forgotten: what follows sets its own.
void resetPeak()
{
    QFile refs(u"/proc/self/clear_refs"_s);
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// The server program over the large database, on a free loopback port.
struct ServerProcess {
    QTemporaryDir dir;
    QProcess process;
    int port = 0;

    explicit ServerProcess(const QString& database)
    {
        const QString config = dir.filePath(u"appserver.conf"_s);
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("no server configuration");
        file.write(QByteArray("[server]\nversion = 1.0.0\naccountProfile = kormid\neconomyInterface = true\n"
                              "msProjectInterface = false\nsslInterface = false\npersonalDb = true\n"
                              "passwordIterations = 1000\n\n[accounts]\nadmin = ")
            + AdminPassword + "\n");
        file.close();
        const QString portFile = dir.filePath(u"port"_s);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(KORMID_APPSERVER_PATH),
            { u"--address"_s, u"127.0.0.1"_s, u"--port"_s, u"0"_s, u"--port-file"_s, portFile,
                u"--database"_s, database, u"--config"_s, config });
        const QDeadlineTimer hang(std::chrono::minutes(5));
        while (port == 0 && !hang.hasExpired()) {
            QFile written(portFile);
            if (written.open(QIODevice::ReadOnly))
                port = written.readAll().trimmed().toInt();
            if (port == 0 && process.waitForFinished(20))
                throw std::runtime_error("the server ended");
        }
        if (port == 0)
            throw std::runtime_error("the server gave no port");
    }
    ~ServerProcess()
    {
        process.terminate();
        if (!process.waitForFinished(10000))
            process.kill();
        process.waitForFinished();
    }
};

// A call the client's click sent: the method and the body its channel wrote.
struct SentCall {
    QString method;
    std::string body;
    bool table = false; // answered by a table
    bool operator==(const SentCall&) const = default;
};

// The client's HTTP channel, noting the calls it sends while `sent` is set: each body made by the
// channel's own encoding, and, while `keepTables`, the tables they brought. A transport filter
// would change the bytes sent after that encoding (`filtered`).
class RecordingChannel : public platform::HttpServerChannel {
public:
    std::optional<std::vector<SentCall>> sent;
    bool keepTables = false;
    std::vector<platform::ResultTable> tables;
    bool filtered = false;

    platform::MethodValue call(const QString& method, const std::vector<platform::MethodValue>& params,
        platform::ResultKind result) override
    {
        if (!sent)
            return HttpServerChannel::call(method, params, result);
        const bool table = result == platform::ResultKind::Table;
        filtered = filtered || !filterIds().isEmpty();
        sent->push_back({ method, wire::encodeCall(params), table });
        platform::MethodValue answer = HttpServerChannel::call(method, params, result);
        if (keepTables && table)
            tables.push_back(std::get<platform::ResultTable>(answer));
        return answer;
    }
};

// A raw loopback client of the same server, logged in as the administrator, through the channel's
// HTTP library (Beast) with blocking reads and writes on a kept-alive connection, as the page
// call's floor is: what any client of this server waits for the same answers.
struct RawClient {
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket { io };
    boost::beast::flat_buffer buffer;
    const std::string port;
    std::string session;
    std::vector<http::request<http::string_body>> requests;

    explicit RawClient(int serverPort)
        : port(std::to_string(serverPort))
    {
        connect();
        const std::string credentials
            = QByteArray("1.0.0.1@kormid@admin:").append(AdminPassword).toBase64().toStdString();
        auto login = request("/datasnap/rest/DSAdmin/%22GetPlatformName%22/", R"({"_parameters":[]})");
        login.set(http::field::authorization, "Basic " + credentials);
        login.prepare_payload();
        std::string answer;
        const std::string pragma = exchange(login, answer);
        // "dssession=<id>,dssessionexpires=<ms>": the id goes back, as the client sends it.
        session = pragma.substr(0, pragma.find(','));
    }

    // The calls to send, with the client's bodies, made into requests once.
    void prepare(const std::vector<SentCall>& calls)
    {
        requests.clear();
        for (const SentCall& call : calls) {
            const qsizetype dot = call.method.indexOf(u'.');
            auto r = request("/datasnap/rest/" + call.method.left(dot).toStdString() + "/%22"
                    + call.method.mid(dot + 1).toStdString() + "%22/",
                call.body);
            r.set(http::field::pragma, session);
            r.prepare_payload();
            requests.push_back(std::move(r));
        }
    }

    // The prepared calls in their order; each answer's body as it arrived (a large one comes in
    // chunks, its length unknown ahead), not parsed; one that did not come with status 200 ends the
    // benchmark.
    void send(std::vector<std::string>& answers)
    {
        answers.resize(requests.size());
        for (size_t i = 0; i < requests.size(); ++i)
            exchange(requests[i], answers[i]);
    }

private:
    void connect()
    {
        buffer.clear();
        boost::asio::ip::tcp::resolver resolver(io);
        boost::asio::connect(socket, resolver.resolve("127.0.0.1", port));
        socket.set_option(boost::asio::ip::tcp::no_delay(true));
        buffer.reserve(64 * 1024);
    }

    http::request<http::string_body> request(const std::string& target, const std::string& body) const
    {
        http::request<http::string_body> r { http::verb::post, target, 11 };
        r.set(http::field::host, "127.0.0.1:" + port);
        r.set(http::field::accept, "application/json");
        r.set(http::field::content_type, "text/plain;charset=UTF-8");
        r.body() = body;
        return r;
    }

    // Whether the server closed the connection: it closes one idle for longer than its header
    // time (a few seconds), as it may be between two clicks.
    bool closedByServer()
    {
        pollfd ready { socket.native_handle(), POLLIN, 0 };
        if (::poll(&ready, 1, 0) <= 0)
            return false;
        char next = 0;
        return ::recv(socket.native_handle(), &next, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
    }

    // The answer's body into `answer`; its Pragma header. A call refused ends the benchmark.
    std::string exchange(const http::request<http::string_body>& r, std::string& answer)
    {
        if (!socket.is_open() || closedByServer()) {
            boost::beast::error_code ignored;
            socket.close(ignored);
            connect();
        }
        http::write(socket, r);
        http::response_parser<http::string_body> parser;
        parser.body_limit(std::numeric_limits<std::uint64_t>::max());
        http::read(socket, buffer, parser);
        http::response<http::string_body>& received = parser.get();
        const std::string pragma(received[http::field::pragma]);
        if (received.result() != http::status::ok)
            bench::callFailed("the floor's " + std::string(r.target()),
                "status " + std::to_string(received.result_int()) + ": " + received.body());
        answer = std::move(received.body());
        if (!received.keep_alive()) {
            boost::beast::error_code ignored;
            socket.close(ignored);
        }
        return pragma;
    }
};

struct Grids {
    QString database;
    std::unique_ptr<ServerProcess> server;
    std::unique_ptr<LoopbackSession<RecordingChannel>> app;
    std::unique_ptr<RawClient> raw;
    QTemporaryDir dir;

    Grids()
    {
        appserver::ServerConfig config;
        config.passwordIterations = 1000;
        config.accounts = { { u"admin"_s, QString::fromLatin1(AdminPassword) } };
        const QString kept = qEnvironmentVariable("KORMID_BENCH_DATA");
        database = (kept.isEmpty() ? dir.path() : kept) + u"/grids-%1.sqlite"_s.arg(Projects);
        // Made here, then closed: the server program opens it.
        bench::LargeDatabase(database, Projects, config);
        server = std::make_unique<ServerProcess>(database);
        app = std::make_unique<LoopbackSession<RecordingChannel>>(server->port);
        // KORMID_BENCH_REFUSE: a wrong password, which the server refuses, so that a script sees the
        // benchmark stop with status 2.
        app->login(qEnvironmentVariableIsSet("KORMID_BENCH_REFUSE") ? "Jine-heslo-1" : AdminPassword);

        raw = std::make_unique<RawClient>(server->port);
    }
};

// A project window on the grid's tab, shown.
std::unique_ptr<TfrmProject> projectWindow(TdmAppSession& app, int tab)
{
    auto window = std::make_unique<TfrmProject>(app, nullptr);
    window->resize(1500, 900);
    window->show();
    window->pages()->setCurrentIndex(tab);
    QApplication::processEvents();
    return window;
}

// The time from a click on the build action to the first paint of the grid's view after its model
// took the new grid, in milliseconds. The action returns only after the pause that follows the
// connection's close; the grid may be painted before it.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QAbstractItemView& view)
        : m_view(view)
    {
        view.viewport()->installEventFilter(this);
        connect(view.model(), &QAbstractItemModel::modelReset, this, [this] { m_reset = true; });
    }

    double clickAndPaint(QAction& build)
    {
        m_reset = false;
        m_paintedMs = -1;
        const double cpu = bench::nowMs(bench::Clock::ProcessCpu);
        m_clock.start();
        build.trigger();
        if (m_paintedMs < 0) {
            m_view.viewport()->repaint();
            QApplication::processEvents();
        }
        cpuMs.push_back(bench::nowMs(bench::Clock::ProcessCpu) - cpu);
        return m_paintedMs;
    }

    std::vector<double> cpuMs; // the client's CPU time of each click (the server runs apart)

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && m_reset && m_paintedMs < 0)
            m_paintedMs = double(m_clock.nsecsElapsed()) / 1e6;
        return QObject::eventFilter(watched, event);
    }

private:
    QAbstractItemView& m_view;
    QElapsedTimer m_clock;
    bool m_reset = false;
    double m_paintedMs = -1;
};

// Runs the events a closed window's memory give-back waits for, then waits for the give-back:
// what is read after it is what the program keeps. False when it did not settle within a minute.
bool giveBackSettled()
{
    const QDeadlineTimer hang(std::chrono::minutes(1));
    do {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        if (platform::waitForFreedMemoryGivenBack())
            return true;
    } while (!hang.hasExpired());
    return false;
}

// The calls of one click on the build action, and with `tables` the tables they brought.
std::vector<SentCall> clickCalls(RecordingChannel& channel, PaintWatch& watch, QAction& build,
    std::vector<platform::ResultTable>* tables = nullptr)
{
    channel.sent.emplace();
    channel.keepTables = tables != nullptr;
    watch.clickAndPaint(build);
    std::vector<SentCall> calls = std::move(*channel.sent);
    channel.sent.reset();
    channel.keepTables = false;
    if (tables)
        *tables = std::move(channel.tables);
    channel.tables.clear();
    return calls;
}

// Whether the raw answers bring the client's tables, cell for cell; what differs otherwise.
std::string sameTables(const std::vector<SentCall>& calls, const std::vector<std::string>& answers,
    const std::vector<platform::ResultTable>& client)
{
    size_t t = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        if (answers[i].empty())
            return "the raw call " + calls[i].method.toStdString() + " was not answered";
        if (!calls[i].table)
            continue;
        if (t >= client.size())
            return "the client received fewer tables than it asked for";
        const platform::MethodValue raw = wire::decodeAnswer(answers[i], false, platform::ResultKind::Table);
        const auto* table = std::get_if<platform::ResultTable>(&raw);
        if (!table || table->rowCount() != client[t].rowCount())
            return "the raw answer of " + calls[i].method.toStdString() + " has "
                + std::to_string(table ? table->rowCount() : 0) + " rows, the client's "
                + std::to_string(client[t].rowCount());
        if (!(*table == client[t]))
            return "the raw answer of " + calls[i].method.toStdString() + " differs from the client's";
        ++t;
    }
    return t == client.size() ? std::string() : "the client received more tables than it asked for";
}

// One grid: first its memory, a window opened, the grid built once and the window closed, with
// nothing else in between, each reading once the last window's memory went back; then the clicks
// in one window, each timed until the grid is painted, and between them the floor: the calls of
// the click before, with the same bytes, by a raw POST. After them one more click, its tables
// kept, and the floor's answers read: the same tables, or the benchmark could not measure.
void measureGrid(benchmark::State& state, int tab, const QString& build, const QString& view)
{
    Grids& g = bench::fixture<Grids>();
    RecordingChannel& channel = *g.app->channel;
    g.app->setDisconnectPause(TdmAppSession::DisconnectPause);
    // The window of the benchmark before is still giving its memory back.
    if (!giveBackSettled()) {
        state.SkipWithError("the memory of the window before was not given back");
        return;
    }
    const long before = residentKb();
    resetPeak();
    std::vector<SentCall> calls;
    {
        const auto window = projectWindow(*g.app, tab);
        PaintWatch watch(*window->findChild<platform::SheetView*>(view));
        calls = clickCalls(channel, watch, *window->findChild<QAction*>(build));
    }
    // The closed window's memory goes back on a worker thread of its own.
    if (!giveBackSettled()) {
        state.SkipWithError("the closed window's memory was not given back");
        return;
    }
    const long peak = peakKb();
    const long after = residentKb();
    if (calls.empty() || channel.filtered) {
        state.SkipWithError(channel.filtered ? "a transport filter changed the bytes the client sent"
                                             : "the click sent no call");
        return;
    }

    const auto window = projectWindow(*g.app, tab);
    PaintWatch watch(*window->findChild<platform::SheetView*>(view));
    QAction& action = *window->findChild<QAction*>(build);
    std::vector<double> pathMs;
    std::vector<double> rawMs;
    std::vector<std::string> rawAnswers;
    g.raw->prepare(calls);
    const auto rawCall = [&] {
        const double start = bench::nowMs(bench::Clock::Wall);
        g.raw->send(rawAnswers);
        rawMs.push_back(bench::nowMs(bench::Clock::Wall) - start);
    };
    bool pathFirst = true;
    for (auto _ : state) {
        if (!pathFirst)
            rawCall();
        pathMs.push_back(watch.clickAndPaint(action));
        if (pathFirst)
            rawCall();
        pathFirst = !pathFirst;
    }
    g.app->setDisconnectPause(std::chrono::milliseconds(0));

    // Whether the floor brought what the client did, read once after the timing.
    std::vector<platform::ResultTable> clientTables;
    const std::vector<SentCall> again = clickCalls(channel, watch, action, &clientTables);
    const std::vector<std::string> timedAnswers = rawAnswers;
    g.raw->send(rawAnswers);
    std::string differs = again == calls ? sameTables(calls, rawAnswers, clientTables)
                                         : "the client's calls differ from one click to the next";
    if (differs.empty() && timedAnswers != rawAnswers)
        differs = "the raw answers differ from one call to the next";
    double answerRows = 0;
    double answerBytes = 0;
    for (const platform::ResultTable& t : clientTables)
        answerRows += t.rowCount();
    for (const std::string& a : rawAnswers)
        answerBytes += double(a.size());

    bench::compare(state, { bench::Target::TimeAtMost, 1.5 }, pathMs, rawMs);
    const bool floorHolds = state.counters["holds"] != 0;
    bench::goal(state, 2500);
    const long keptKb = after - before;
    const bool kept = keptKb <= 50 * 1024;
    const platform::Sheet& shown = tab == 1 ? window->budgGrid() : window->costGrid();
    state.counters["grid_rows"] = shown.rowCount();
    state.counters["answer_rows"] = answerRows;
    state.counters["answer_mb"] = answerBytes / (1024 * 1024);
    state.counters["calls"] = double(calls.size());
    state.counters["path_min_ms"] = *std::min_element(pathMs.begin(), pathMs.end());
    state.counters["path_max_ms"] = *std::max_element(pathMs.begin(), pathMs.end());
    state.counters["client_cpu_ms"] = bench::median(watch.cpuMs);
    state.counters["rss_before_mb"] = double(before) / 1024;
    state.counters["rss_peak_mb"] = double(peak) / 1024;
    state.counters["rss_after_close_mb"] = double(after) / 1024;
    state.counters["rss_kept_mb"] = double(keptKb) / 1024;
    state.counters["rss_kept_within_50mb_holds"] = kept;
    state.SetLabel(std::string(floorHolds ? "floor target holds" : "floor target missed")
        + (state.counters["within_goal"] ? ", time goal holds" : ", time goal missed")
        + (kept ? ", memory goal holds" : ", memory goal missed"));
    if (!differs.empty())
        state.SkipWithError(("the floor is not the client's call: " + differs).c_str());
    else if (keptKb < 0 && HeapMeasured)
        state.SkipWithError("the memory kept came out below zero: a reading taken before the memory settled");
    else if (answerRows < Projects / 2)
        state.SkipWithError("the grid's answer lacks the projects");
    else if (std::any_of(pathMs.begin(), pathMs.end(), [](double ms) { return ms < 0; }))
        state.SkipWithError("a grid was never painted");
}

// A server that did not start or a call that failed leaves the benchmark unmeasured.
void grid(benchmark::State& state, int tab, const QString& build, const QString& view)
{
    try {
        measureGrid(state, tab, build, view);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

void FinancingGridClickToPaint(benchmark::State& state)
{
    grid(state, 1, u"actProjectBudgFiltrSet"_s, u"asgBudg"_s);
}
BENCHMARK(FinancingGridClickToPaint)
    ->Iterations(bench::samples(5))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void OperatingCostGridClickToPaint(benchmark::State& state)
{
    grid(state, 2, u"actProjectCostFiltrSet"_s, u"asgCost"_s);
}
BENCHMARK(OperatingCostGridClickToPaint)
    ->Iterations(bench::samples(5))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    bench::offscreenByDefault();
    QApplication application(argc, argv);
    const int result = bench::runBenchmarks(argc, argv);
    bench::endFixture<Grids>();
    return result;
}
