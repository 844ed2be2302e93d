// One page of the project list under the window's default filter, first and last page, over
// 500, 5,000 and 50,000 projects: what the pager asks (count, then the page's rows); warm, and
// cold: right after a write of a project (a renewal, outside the timing), which a server that
// remembers its lists must notice. Targets: the 50,000-row last page within 2x the 500-row first,
// warm (LastPageAgainstFirst/cold:0): a page turn in a list the user has open, what the pager does
// page after page; and the same cold (LastPageAgainstFirst/cold:1), each list written right before
// its turn: the server brings a list it remembers up to date with the rows the write reached, so
// the turn after a write costs about what it cost before, whatever the list's length.
#include "Calls.h"
#include "DemoServer.h"
#include "Interleaved.h"
#include "appserver/demo/DemoRows.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <map>

using namespace Qt::StringLiterals;

namespace {

const char* const password = "Bench-1";

// A server over the demo data grown to the given number of projects by repeating its projects.
struct ListServer : DemoServer {
    explicit ListServer(int count)
        : DemoServer(password, 1000)
    {
        std::vector<appserver::DemoProject> demo;
        for (const auto& p : appserver::demoProjects()) {
            if (p.category == 1)
                demo.push_back(p);
        }
        storage->write([&](QSqlDatabase& db) {
            for (int i = int(demo.size()); i < count; ++i) {
                appserver::DemoProject p = demo[size_t(i) % demo.size()];
                p.projectId = u"B%1"_s.arg(i, 6, 10, QLatin1Char('0'));
                appserver::addDemoProject(db, p);
            }
            return 0;
        });
        start();
    }
};

// Ended before the program ends: a server's threads and database must stop while the application
// and Qt's database registry still exist (at static destruction they corrupted the heap).
std::map<int, std::unique_ptr<ListServer>>& listServers()
{
    static std::map<int, std::unique_ptr<ListServer>> servers;
    return servers;
}

ListServer& listServer(int count)
{
    auto& s = listServers()[count];
    if (!s)
        s = std::make_unique<ListServer>(count);
    return *s;
}

std::string field(const char* name, const char* op, const char* value, int id)
{
    return R"({"type":"u_Filtr.TFiltrField","id":)" + std::to_string(id) + R"(,"fields":{"Field":")" + name
        + R"(","ConditionOperator":")" + op + R"(","StringValue":"","IntegerValue":0,"Value":")" + value
        + R"(","IsNot":false}})";
}

// A session with the project list open under the window's default filter and its initial order,
// turning to its first or last page as the pager does (the count, then the page's rows).
struct ListSession {
    httplib::Client client;
    httplib::Headers session;
    std::string page;
    std::string renew;
    long total = 0;

    ListSession(const ListServer& s, bool last)
        : client("127.0.0.1", s.port)
    {
        client.set_read_timeout(120, 0);
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);
        const std::string credentials
            = QByteArray("1.0.0.1@kormid@admin:").append(password).toBase64().toStdString();
        auto login = client.Post("/datasnap/rest/DSAdmin/%22GetPlatformName%22/",
            { { "Authorization", "Basic " + credentials } }, R"({"_parameters":[]})", "text/plain");
        bench::checkedAnswer("the login", login);
        session = { { "Pragma", login->get_header_value("Pragma") } };
        const std::string filter
            = R"({"_parameters":[{"type":"u_Filtr.TFiltrList","id":1,"fields":{"Fields":[)"
            + field("ACTIVE", "opEqual", "0", 2) + "," + field("ID_CAT", "opEqual", "1", 3) + ","
            + field("ID_SUBJ_YES_AND", "opEqual", "A", 4) + "," + field("STATE", "opEqual", "A", 5)
            + R"(]}},"DEFAULT"]})";
        post("setFiltr", filter);
        post("setOrder",
            R"({"_parameters":[{"type":"u_Sort.TSortList","id":1,"fields":{"Fields":[{"type":"u_Sort.TSortField","id":2,"fields":{"Field":"ID","Sorting":"srtDescending"}}]}},"DEFAULT"]})");
        const std::string rows = post("getRecordCount", R"({"_parameters":["DEFAULT"]})");
        total = nlohmann::json::parse(rows, nullptr, false)["result"][0].get<long>();
        const long from = last ? (std::max(total - 1, 0L) / 25) * 25 + 1 : 1;
        page = R"({"_parameters":[)" + std::to_string(from) + R"(,25,"DEFAULT"]})";
        const std::string first = post("getResultLimit", R"({"_parameters":[1,1,"DEFAULT"]})");
        renew = R"({"_parameters":[{"type":"u_RecProject.TProjectRecordInit","id":1,"fields":{"Id":)"
            + nlohmann::json::parse(first, nullptr, false)["result"][0]["ID"][0].dump()
            + R"(}},"DEFAULT",false]})";
    }

    // The answer's body; a call that fails ends the benchmark (Calls.h).
    std::string post(const char* method, const std::string& body)
    {
        return bench::checkedAnswer("TdsnProject." + std::string(method),
            client.Post("/datasnap/rest/TdsnProject/%22" + std::string(method) + "%22/", session, body,
                "text/plain"));
    }

    // A write of a project (its renewal, which changes nothing but its audit): every remembered
    // list of projects is to be brought up to date.
    void write() { post("undelRecord", renew); }

    void turn()
    {
        post("getRecordCount", R"({"_parameters":["DEFAULT"]})");
        benchmark::DoNotOptimize(post("getResultLimit", page).data());
    }
};

void BM_ProjectListPage(benchmark::State& state)
{
    const int count = int(state.range(0));
    const bool last = state.range(1) != 0;
    const bool cold = state.range(2) != 0;
    ListSession s(listServer(count), last);
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            s.write();
            state.ResumeTiming();
        }
        s.turn();
    }
    state.counters["rows"] = double(s.total);
}
BENCHMARK(BM_ProjectListPage)
    ->ArgNames({ "projects", "last", "cold" })
    ->ArgsProduct({ { 500, 5000, 50000 }, { 0, 1 }, { 0, 1 } })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1);

// The targets, interleaved in one run: the 50,000-row list's last page within 2x the 500-row
// list's first, warm, and cold (each turn after a write of its list, outside its time).
void LastPageAgainstFirst(benchmark::State& state)
{
    const bool cold = state.range(0) != 0;
    ListSession large(listServer(50000), true);
    ListSession small(listServer(500), false);
    std::vector<double> largeMs;
    std::vector<double> smallMs;
    const auto sample = [&](ListSession& s, std::vector<double>& into) {
        if (cold)
            s.write();
        const double start = bench::nowMs(bench::Clock::Wall);
        s.turn();
        into.push_back(bench::nowMs(bench::Clock::Wall) - start);
    };
    bench::alternate(
        state, [&] { sample(large, largeMs); }, [&] { sample(small, smallMs); });
    bench::compare(state, { bench::Target::TimeAtMost, 2.0 }, largeMs, smallMs);
}
BENCHMARK(LastPageAgainstFirst)
    ->ArgName("cold")
    ->DenseRange(0, 1)
    ->Iterations(bench::samples(41))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int result = bench::runBenchmarks(argc, argv);
    listServers().clear();
    return result;
}
