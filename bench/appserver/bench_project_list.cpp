// One page of the project list under the window's default filter, first and last page, over
// 500, 5,000 and 50,000 projects: what the pager asks (count, then the page's rows); warm, and
// cold: right after a write of a project (a renewal, outside the timing), which a server that
// remembers its lists must notice. Target: the 50,000-row last page within 2x the 500-row first.
#include "DemoServer.h"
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

void BM_ProjectListPage(benchmark::State& state)
{
    const int count = int(state.range(0));
    const bool last = state.range(1) != 0;
    const bool cold = state.range(2) != 0;
    ListServer& s = listServer(count);
    httplib::Client client("127.0.0.1", s.port);
    client.set_read_timeout(120, 0);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    const std::string credentials
        = QByteArray("1.0.0.1@kormid@admin:").append(password).toBase64().toStdString();
    auto login = client.Post("/datasnap/rest/DSAdmin/%22GetPlatformName%22/",
        { { "Authorization", "Basic " + credentials } }, R"({"_parameters":[]})", "text/plain");
    if (!login || login->status != 200) {
        state.SkipWithError("login failed");
        return;
    }
    const httplib::Headers session = { { "Pragma", login->get_header_value("Pragma") } };
    // The window's default filter and its initial order.
    const std::string filter = R"({"_parameters":[{"type":"u_Filtr.TFiltrList","id":1,"fields":{"Fields":[)"
        + field("ACTIVE", "opEqual", "0", 2) + "," + field("ID_CAT", "opEqual", "1", 3) + ","
        + field("ID_SUBJ_YES_AND", "opEqual", "A", 4) + "," + field("STATE", "opEqual", "A", 5)
        + R"(]}},"DEFAULT"]})";
    client.Post("/datasnap/rest/TdsnProject/%22setFiltr%22/", session, filter, "text/plain");
    client.Post("/datasnap/rest/TdsnProject/%22setOrder%22/", session,
        R"({"_parameters":[{"type":"u_Sort.TSortList","id":1,"fields":{"Fields":[{"type":"u_Sort.TSortField","id":2,"fields":{"Field":"ID","Sorting":"srtDescending"}}]}},"DEFAULT"]})",
        "text/plain");
    auto rows = client.Post("/datasnap/rest/TdsnProject/%22getRecordCount%22/", session,
        R"({"_parameters":["DEFAULT"]})", "text/plain");
    const long total = rows ? nlohmann::json::parse(rows->body)["result"][0].get<long>() : 0;
    const long from = last ? (std::max(total - 1, 0L) / 25) * 25 + 1 : 1;
    const std::string page = R"({"_parameters":[)" + std::to_string(from) + R"(,25,"DEFAULT"]})";
    auto first = client.Post("/datasnap/rest/TdsnProject/%22getResultLimit%22/", session,
        R"({"_parameters":[1,1,"DEFAULT"]})", "text/plain");
    const std::string renew
        = R"({"_parameters":[{"type":"u_RecProject.TProjectRecordInit","id":1,"fields":{"Id":)"
        + (first ? nlohmann::json::parse(first->body)["result"][0]["ID"][0].dump() : std::string("0"))
        + R"(}},"DEFAULT",false]})";
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            client.Post("/datasnap/rest/TdsnProject/%22undelRecord%22/", session, renew, "text/plain");
            state.ResumeTiming();
        }
        auto c = client.Post("/datasnap/rest/TdsnProject/%22getRecordCount%22/", session,
            R"({"_parameters":["DEFAULT"]})", "text/plain");
        auto res
            = client.Post("/datasnap/rest/TdsnProject/%22getResultLimit%22/", session, page, "text/plain");
        if (!c || !res || res->status != 200) {
            state.SkipWithError("page failed");
            break;
        }
        benchmark::DoNotOptimize(res->body.data());
    }
    state.counters["rows"] = double(total);
}
BENCHMARK(BM_ProjectListPage)
    ->ArgNames({ "projects", "last", "cold" })
    ->ArgsProduct({ { 500, 5000, 50000 }, { 0, 1 }, { 0, 1 } })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    listServers().clear();
    return 0;
}
