// A 15 MB document fetched over a slow link: getContent read at 100 KB/s (0.8 Mbit/s, two and a
// half minutes for the whole), through a socket whose small receive buffer keeps the kernel from
// taking the answer ahead of the reader. Target: the document arrives whole, byte for byte, however
// long the whole takes, as long as each block is taken in time. A server that stops sending fails the
// run: nothing for 30 s while the reader could take more, or the whole not there by twice the time
// the rate needs and a minute more.
// Usage: bench_slow_download [KB a second=100] [MB=15]; the sanitizer pass (KORMID_BENCH_ONCE) reads
// at 1,000 KB/s: it looks for reports, not for the figure.
#include "DemoDocument.h"
#include "DemoServer.h"
#include "SlowPeer.h"
#include "appserver/store/Storage.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <httplib.h>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// A number given on the command line at `index`, or the default (the sanitizer pass gives
// benchmark options, which are no numbers).
long argument(int argc, char** argv, int index, long fallback)
{
    if (argc > index && argv[index][0] >= '0' && argv[index][0] <= '9')
        return std::atol(argv[index]);
    return fallback;
}

} // namespace

int main(int argc, char** argv)
{
    const long rate = argument(argc, argv, 1, std::getenv("KORMID_BENCH_ONCE") ? 1000 : 100) * 1000;
    const long megabytes = argument(argc, argv, 2, 15);
    DemoServer demo("Bench-Admin-1", 1000);
    const QByteArray bytes = noiseBytes(megabytes * 1000 * 1000);
    const qint64 doc = storeDocument(*demo.storage, firstProjectFolder(*demo.storage), u"Výkresy"_s, bytes);
    demo.start();

    httplib::Client c("127.0.0.1", demo.port);
    auto open = c.Post("/datasnap/rest/DSAdmin/%22GetPlatformName%22/",
        { { "Authorization",
            "Basic " + QByteArray("1.0.0.1@kormid@admin:Bench-Admin-1").toBase64().toStdString() } },
        R"({"_parameters":[]})", "text/plain");
    const std::string pragma = open && open->status == 200 ? open->get_header_value("Pragma") : std::string();
    if (pragma.rfind("dssession=", 0) != 0) {
        std::printf("the login was refused: could not measure\n");
        return 2;
    }
    const std::string sid = pragma.substr(10, pragma.find(',') - 10);

    const int fd = slowpeer::connectTo(demo.port, 1, 16 * 1024);
    const std::string params = R"({"_parameters":[)" + std::to_string(doc) + ",1]}";
    if (fd < 0
        || !slowpeer::sendAll(fd,
            slowpeer::postHead("/datasnap/rest/TdsnProjectDocs/%22getContent%22/",
                { { "Pragma", "dssession=" + sid } }, params.size())
                + params)) {
        std::printf("the request could not be sent: could not measure\n");
        return 2;
    }
    // What the rate allows since the request, taken about ten times a second.
    slowpeer::Answer answer(true);
    std::vector<char> block(size_t(rate / 5 + 1));
    const auto start = std::chrono::steady_clock::now();
    const double deadline = 2.0 * double(bytes.size()) / double(rate) + 60.0;
    constexpr double stallSeconds = 30.0;
    double lastProgress = 0.0; // when a byte last arrived, or the reader last had to wait
    long long taken = 0;
    const char* stopped = nullptr;
    double limit = 0.0;
    for (;;) {
        const double elapsed
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (elapsed > deadline) {
            stopped = "the whole answer did not arrive in time";
            limit = deadline;
            break;
        }
        if (elapsed - lastProgress > stallSeconds) {
            stopped = "the server sent nothing while the reader waited";
            limit = stallSeconds;
            break;
        }
        const long long allowed
            = std::min((long long)block.size(), (long long)(double(rate) * elapsed) - taken);
        if (allowed <= 0) {
            lastProgress = elapsed;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        pollfd p { fd, POLLIN, 0 };
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const ssize_t n = ::recv(fd, block.data(), size_t(allowed), 0);
        if (n <= 0)
            break;
        answer.feed(block.data(), size_t(n));
        taken += n;
        lastProgress = elapsed;
        if (answer.whole())
            break;
    }
    ::close(fd);
    if (stopped) {
        const double seconds
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("getContent of a %.1f MB document read at %ld KB/s: stopped after %.1f s with %.1f MB "
                    "arrived: %s (limit %.0f s); arrived whole: NO (target missed)\n",
            double(bytes.size()) / 1e6, rate / 1000, seconds, double(answer.bodyBytes()) / 1e6, stopped,
            limit);
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (answer.status() != 200 && answer.status() != 0) {
        // A refused call (no room, a session gone) says nothing of how a download travels.
        std::printf("getContent was answered HTTP %d: could not measure\n", answer.status());
        return 2;
    }
    const std::string body = answer.body();
    const bool whole = answer.status() == 200 && answer.whole()
        && body == std::string_view(bytes.constData(), size_t(bytes.size()));
    std::printf(
        "getContent of a %.1f MB document read at %ld KB/s: HTTP %d, %.1f MB of %.1f MB arrived in %.1f s "
        "(%.0f KB/s); arrived whole: %s\n",
        double(bytes.size()) / 1e6, rate / 1000, answer.status(), double(body.size()) / 1e6,
        double(bytes.size()) / 1e6, seconds, double(taken) / 1000.0 / std::max(seconds, 0.001),
        whole ? "yes (target held)" : "NO (target missed)");
    return whole ? 0 : 1;
}
