// The financing and operating-cost grids of the project window over 50,000 projects: from the
// click on the build action to the painted grid, through the client's real window against the real
// server in a process of its own, with the client's pause after a connection closes at its usual
// second, beside the floor of any client of the same server: the same call's bytes sent by a raw
// loopback POST and its answer received whole, not parsed (a figure: the grid's own goals are
// absolute). Goals: the grid painted within 2.5 s of the click, and the client's resident memory
// after the window closed within 50 MB of before it opened; beside them the peak while the grids
// were built.
// Usage: [KORMID_BENCH_DATA=<folder to keep the database in>] bench_report_grids [--benchmark_filter=...]
#include "Interleaved.h"
#include "appserver/LargeCall.h"
#include "appserver/LargeDatabase.h"
#include "appserver/LoopbackSession.h"
#include "appserver/Resident.h"
#include "platform/DataSet.h"
#include "platform/MemoryReuse.h"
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
#include <httplib.h>
#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

namespace {

const char* const AdminPassword = "Bench-1";
constexpr int Projects = 50000;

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

// A raw loopback client of the same server, logged in as the administrator.
struct RawClient {
    httplib::Client http;
    httplib::Headers session;

    explicit RawClient(int port)
        : http("127.0.0.1", port)
    {
        http.set_read_timeout(300, 0);
        http.set_keep_alive(true);
        http.set_tcp_nodelay(true);
        const std::string credentials
            = QByteArray("1.0.0.1@kormid@admin:").append(AdminPassword).toBase64().toStdString();
        auto reply = http.Post("/datasnap/rest/DSAdmin/%22GetPlatformName%22/",
            { { "Authorization", "Basic " + credentials } }, R"({"_parameters":[]})", "text/plain");
        if (!reply || reply->status != 200)
            throw std::runtime_error("the raw client was refused");
        session = { { "Pragma", reply->get_header_value("Pragma") } };
    }

    // The call's answer as it arrived, received as the client program receives a large answer
    // (LargeCall.h); empty unless it was answered.
    std::string post(const std::string& method, const nlohmann::json& params)
    {
        int status = 0;
        std::string body = largeCall(http, session, "TdsnProject", method, params, &status);
        return status == 200 ? body : std::string();
    }

    void call(const std::string& method, const nlohmann::json& params) { post(method, params); }

    // The rows of the table of an answer: the values of its first column, column by column.
    static size_t rows(const std::string& answer)
    {
        const nlohmann::json parsed = nlohmann::json::parse(answer, nullptr, false);
        if (!parsed.is_object() || !parsed.contains("result") || parsed["result"].empty())
            return 0;
        const nlohmann::json& table = parsed["result"][0];
        if (!table.is_object() || !table.contains("table") || table["table"].empty())
            return 0;
        const auto first = table.find(table["table"][0][0].get<std::string>());
        return first == table.end() ? 0 : first->size();
    }
};

struct Grids {
    QString database;
    std::unique_ptr<ServerProcess> server;
    std::unique_ptr<LoopbackSession<>> app;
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
        app = std::make_unique<LoopbackSession<>>(server->port);
        app->Connect(u"kormid"_s, u"admin"_s, QString::fromLatin1(AdminPassword), 0);
        if (!app->ServerConnected())
            throw std::runtime_error("the client could not log in");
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

// One grid: first its memory, a window opened, the grid built once and the window closed, with
// nothing else in between; then the clicks in one window, each timed until the grid is painted,
// the raw call between them.
void grid(benchmark::State& state, int tab, const QString& build, const QString& view, const char* method)
{
    Grids& g = bench::fixture<Grids>();
    g.app->setDisconnectPause(TdmAppSession::DisconnectPause);
    QApplication::processEvents();
    const long before = residentKb();
    resetPeak();
    {
        const auto window = projectWindow(*g.app, tab);
        PaintWatch(*window->findChild<platform::SheetView*>(view))
            .clickAndPaint(*window->findChild<QAction*>(build));
    }
    QApplication::processEvents();
    // The closed window's memory goes back on a worker thread of its own.
    platform::waitForFreedMemoryGivenBack();
    const long peak = peakKb();
    const long after = residentKb();

    const auto window = projectWindow(*g.app, tab);
    PaintWatch watch(*window->findChild<platform::SheetView*>(view));
    QAction& action = *window->findChild<QAction*>(build);
    const bool financing = tab == 1;
    const int year = (financing ? window->dmData()->mdFiltrBudg->value(u"CALC_YEAR"_s)
                                : window->dmData()->mdFiltrCost->value(u"COST_YEAR"_s))
                         .toInt();
    const nlohmann::json params
        = financing ? nlohmann::json { year, "DEFAULT", "" } : nlohmann::json { year, "DEFAULT" };
    g.raw->call("setFiltr", { nullptr, "DEFAULT" });
    std::vector<double> pathMs;
    std::vector<double> rawMs;
    std::string rawAnswer;
    const auto rawCall = [&] {
        std::string().swap(rawAnswer);
        const double start = bench::nowMs(bench::Clock::Wall);
        rawAnswer = g.raw->post(method, params);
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
    // Whether the floor read the same grid, parsed once after the timing.
    const size_t rawRows = RawClient::rows(rawAnswer);
    bench::compare(state, { bench::Target::Figure, 0 }, pathMs, rawMs);
    bench::goal(state, 2500);
    const bool kept = after - before <= 50 * 1024;
    const platform::Sheet& shown = financing ? window->budgGrid() : window->costGrid();
    state.counters["grid_rows"] = shown.rowCount();
    state.counters["answer_rows"] = double(rawRows);
    state.counters["path_min_ms"] = *std::min_element(pathMs.begin(), pathMs.end());
    state.counters["path_max_ms"] = *std::max_element(pathMs.begin(), pathMs.end());
    state.counters["client_cpu_ms"] = bench::median(watch.cpuMs);
    state.counters["rss_before_mb"] = double(before) / 1024;
    state.counters["rss_peak_mb"] = double(peak) / 1024;
    state.counters["rss_after_close_mb"] = double(after) / 1024;
    state.counters["rss_kept_mb"] = double(after - before) / 1024;
    state.counters["rss_kept_within_50mb_holds"] = kept;
    state.SetLabel(std::string(state.counters["within_goal"] ? "time goal holds" : "time goal missed")
        + (kept ? ", memory goal holds" : ", memory goal missed"));
    if (shown.rowCount() < Projects / 2 || rawRows < size_t(Projects / 2))
        state.SkipWithError("the grid or the raw answer lacks the projects");
    if (std::any_of(pathMs.begin(), pathMs.end(), [](double ms) { return ms < 0; }))
        state.SkipWithError("a grid was never painted");
}

void FinancingGridClickToPaint(benchmark::State& state)
{
    grid(state, 1, u"actProjectBudgFiltrSet"_s, u"asgBudg"_s, "getProjectListBudg");
}
BENCHMARK(FinancingGridClickToPaint)
    ->Iterations(bench::samples(5))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void OperatingCostGridClickToPaint(benchmark::State& state)
{
    grid(state, 2, u"actProjectCostFiltrSet"_s, u"asgCost"_s, "getProjectListCost");
}
BENCHMARK(OperatingCostGridClickToPaint)
    ->Iterations(bench::samples(5))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const int result = bench::runBenchmarks(argc, argv);
    bench::endFixture<Grids>();
    return result;
}
