// Pages per second from 32 concurrent sessions against the server on loopback, beside the cost
// of a bare HTTP round trip. Run pinned to two cores: taskset -c 0,1 ./bench_appserver
#include "appserver/AppServer.h"
#include "appserver/DemoData.h"
#include "appserver/Storage.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <httplib.h>

using namespace Qt::StringLiterals;

namespace {

const char* const password = "Bench-1";

// One server for the whole run, over a demo database with a list of 500 places.
struct BenchServer {
    QTemporaryDir dir;
    appserver::ServerConfig config;
    std::unique_ptr<appserver::Storage> storage;
    std::unique_ptr<appserver::AppServer> server;
    int port = 0;

    BenchServer()
    {
        config.passwordIterations = 1000;
        config.accounts = { { u"admin"_s, QString::fromLatin1(password) } };
        storage = std::make_unique<appserver::Storage>(dir.filePath(u"bench.sqlite"_s));
        appserver::fillDemoData(*storage, config);
        storage->write([](QSqlDatabase& db) {
            for (int i = 0; i < 500; ++i)
                appserver::run(db,
                    u"INSERT INTO PP_PROJ_PLACE (NAME, CODE, STATE, DEFAULT_VALUE, ORDER_FIELD) "
                    "VALUES (?, ?, 'A', 'N', ?)"_s,
                    { u"Místo realizace %1"_s.arg(i), QString::number(i % 10), i + 10 });
        });
        server = std::make_unique<appserver::AppServer>(config, *storage);
        port = server->bind(u"127.0.0.1"_s, 0);
        server->start();
    }
};

BenchServer& benchServer()
{
    static BenchServer s;
    return s;
}

httplib::Headers openSession(httplib::Client& client)
{
    const std::string credentials
        = QByteArray("1.0.0.1@kormid@admin:").append(password).toBase64().toStdString();
    auto res = client.Post("/datasnap/rest/DSAdmin/%22GetPlatformName%22/",
        { { "Authorization", "Basic " + credentials } }, R"({"_parameters":[]})", "text/plain");
    if (!res || res->status != 200) {
        std::fprintf(
            stderr, "login: %s\n", res ? res->body.c_str() : httplib::to_string(res.error()).c_str());
        return {};
    }
    return { { "Pragma", res->get_header_value("Pragma") } };
}

void BM_PageRequest(benchmark::State& state)
{
    httplib::Client client("127.0.0.1", benchServer().port);
    client.set_read_timeout(60, 0);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    const httplib::Headers session = openSession(client);
    if (session.empty()) {
        state.SkipWithError("login failed");
        return;
    }
    client.Post("/datasnap/rest/TdsnProjectPlaces/%22setOrder%22/", session,
        R"({"_parameters":[{"type":"u_Sort.TSortList","id":1,"fields":{"Fields":[{"type":"u_Sort.TSortField","id":2,"fields":{"Field":"CODE","Sorting":"srtDescending"}}]}},"DEFAULT"]})",
        "text/plain");
    int from = 1;
    for (auto _ : state) {
        const std::string body = R"({"_parameters":[)" + std::to_string(from) + R"(,25,"DEFAULT"]})";
        auto res = client.Post(
            "/datasnap/rest/TdsnProjectPlaces/%22getResultLimit%22/", session, body, "text/plain");
        if (!res || res->status != 200) {
            std::fprintf(
                stderr, "page: %s\n", res ? res->body.c_str() : httplib::to_string(res.error()).c_str());
            state.SkipWithError("page failed");
            break;
        }
        benchmark::DoNotOptimize(res->body.data());
        from = from > 475 ? 1 : from + 25;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PageRequest)->Threads(1)->UseRealTime()->MinTime(1);
BENCHMARK(BM_PageRequest)->Threads(8)->UseRealTime()->MinTime(1);
BENCHMARK(BM_PageRequest)->Threads(32)->UseRealTime()->MinTime(3);

void BM_RawRoundTrip(benchmark::State& state)
{
    httplib::Client client("127.0.0.1", benchServer().port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    for (auto _ : state) {
        auto res = client.Post("/datasnap/rest/CloseSession/", "", "text/plain");
        if (!res) {
            state.SkipWithError("no answer");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawRoundTrip)->Threads(1)->UseRealTime()->MinTime(2);
BENCHMARK(BM_RawRoundTrip)->Threads(32)->UseRealTime()->MinTime(2);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
