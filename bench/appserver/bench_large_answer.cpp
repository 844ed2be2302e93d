// A list answer larger than the server holds: 8,000 incidents with maximal texts, getResult of
// every version's incidents asked by 8 clients at once. The server's peak resident growth while
// the answers travel, against its reference: the 8 answers' bytes, which a server that builds each
// answer whole before it sends it holds at once (target: at most a quarter of it).
#include "DemoServer.h"
#include "Resident.h"
#include "appserver/store/Storage.h"

#include <QSqlQuery>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <httplib.h>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* AdminPassword = "Bench-Admin-2026";
constexpr int Incidents = 8000;
constexpr int Clients = 8;

// Every incident's texts at their declared lengths, in two-byte letters.
void addIncidents(appserver::Storage& storage)
{
    storage.write([](QSqlDatabase& db) {
        appserver::run(db,
            u"WITH RECURSIVE n(value) AS (SELECT 1 UNION ALL SELECT value + 1 FROM n WHERE value < %1) "
            "INSERT INTO PP_PROJ_INCI (ID_VER, NAME, DESCRIPTION, ACTION, ID_AUTH, STATE, CREATE_ID_AUTH, "
            "CREATE_TIME, CHANGE_ID_AUTH, CHANGE_TIME) SELECT (SELECT MIN(ID) FROM PP_PROJ_VER), "
            "substr(replace(hex(zeroblob(200)), '0', 'ž'), 1, 200), "
            "substr(replace(hex(zeroblob(1000)), '0', 'ř'), 1, 2000), "
            "substr(replace(hex(zeroblob(1000)), '0', 'š'), 1, 2000), 1, 'A', 1, "
            "'2026-06-01 08:00:00.000', 1, '2026-06-01 08:00:00.000' FROM n"_s.arg(Incidents));
    });
}

std::string sessionOf(int port)
{
    httplib::Client c("127.0.0.1", port);
    const httplib::Headers headers = { { "Authorization",
        "Basic " + QByteArray("1.0.0.1@kormid@admin:").append(AdminPassword).toBase64().toStdString() } };
    auto r = c.Post("/datasnap/rest/DSAdmin/%22GetPlatformName%22/", headers, R"({"_parameters":[]})",
        "text/plain;charset=UTF-8");
    if (!r || r->status != 200)
        return {};
    const std::string pragma = r->get_header_value("Pragma");
    const size_t from = pragma.find("dssession=") + 10;
    return pragma.substr(from, pragma.find(',', from) - from);
}

} // namespace

int main()
{
    DemoServer demo(AdminPassword, 1000);
    // The eight answers are one account's: the server's bounds in total, not an account's, hold them.
    demo.config.answerBytesPerAccount = demo.config.answerBytesTotal;
    demo.config.spillBytesPerAccount = demo.config.spillBytesTotal;
    addIncidents(*demo.storage);
    demo.start();
    std::vector<std::string> sessions;
    for (int i = 0; i < Clients; ++i)
        sessions.push_back(sessionOf(demo.port));
    if (std::any_of(sessions.begin(), sessions.end(), [](const std::string& s) { return s.empty(); })) {
        std::printf("the login was refused\n");
        return 2; // measured nothing
    }
    const long before = residentKb();
    std::atomic<long> peak = before;
    std::atomic<bool> running = true;
    std::thread sampler([&] {
        while (running) {
            peak = std::max(peak.load(), residentKb());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::atomic<size_t> bytes = 0;
    std::atomic<int> failed = 0;
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> clients;
    for (const std::string& sid : sessions) {
        clients.emplace_back([&, sid] {
            httplib::Client c("127.0.0.1", demo.port);
            c.set_read_timeout(120, 0);
            // The client counts the bytes and keeps none, so that only the server's memory grows.
            size_t got = 0;
            httplib::Request req;
            req.method = "POST";
            req.path = "/datasnap/rest/TdsnProjectInci/%22getResult%22/";
            req.headers
                = { { "Pragma", "dssession=" + sid }, { "Content-Type", "text/plain;charset=UTF-8" } };
            req.body = R"({"_parameters":["DEFAULT"]})";
            req.content_receiver = [&got](const char*, size_t n, uint64_t, uint64_t) {
                got += n;
                return true;
            };
            auto r = c.send(req);
            if (!r || r->status != 200)
                ++failed;
            bytes += got;
        });
    }
    for (std::thread& t : clients)
        t.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    running = false;
    sampler.join();
    if (failed > 0) {
        // A call refused or broken off holds less than the answers would: no figure to judge.
        std::printf("%d of %d getResult calls failed: could not measure\n", failed.load(), Clients);
        return 2;
    }
    const double grownMb = double(peak - before) / 1024.0;
    const double referenceMb = double(bytes) / (1024.0 * 1024.0);
    std::printf(
        "%d x getResult of %d maximal incidents: %.1f MB answered in %.2f s; peak resident growth %.1f MB "
        "against %.1f MB of answers held whole (ratio %.2f); target <= 0.25: %s\n",
        Clients, Incidents, referenceMb, seconds, grownMb, referenceMb,
        referenceMb > 0 ? grownMb / referenceMb : 0.0,
        failed == 0 && grownMb <= referenceMb / 4 ? "target holds" : "target missed");
    return failed == 0 && grownMb <= referenceMb / 4 ? 0 : 1;
}
