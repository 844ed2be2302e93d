// A 16 MB document through the substitute server: the upload's parse and the server's peak
// memory against the request body, and the download written to its file.
//   upload parse:  the byte array read out of a copy of the request text, against the copy alone;
//                  their difference is the parse (goal: at most 0.5 s; their ratio is a figure)
//   upload memory: the process's peak resident growth over one upload (goal: at most twice the
//                  request body)
//   download:      getContent answered and written to a file (goal: at most 0.3 s)
#include "Calls.h"
#include "DemoDocument.h"
#include "DemoServer.h"
#include "Interleaved.h"
#include "Resident.h"
#include "appserver/store/Storage.h"
#include "appserver/wire/ByteArrayParam.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <fstream>
#include <httplib.h>
#include <memory>
#include <string>

namespace {

constexpr qint64 documentBytes = 16LL * 1024 * 1024;

QByteArray document()
{
    return noiseBytes(documentBytes);
}

// The request text a client sends: the record, the bytes as numbers, the store.
std::string uploadBody(qint64 folder, const QByteArray& bytes)
{
    std::string body
        = R"({"_parameters":[{"type":"u_RecProjectDocs.TProjectDocsRecord","id":1,"fields":{"VerId":0,)"
          R"("DocId":0,"ParentObjectId":)"
        + std::to_string(folder) + R"(,"DisplayName":"Velký","FileName":"velky.bin","Extension":"BIN"}},[)";
    body.reserve(body.size() + size_t(bytes.size()) * 4 + 32);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i)
            body += ',';
        body += std::to_string(int(static_cast<unsigned char>(bytes[i])));
    }
    body += R"(],"DEFAULT"]})";
    return body;
}

// The largest resident set since the last reset, in KiB.
long peakKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct Fixture {
    DemoServer demo { "Bench-Admin-1", 1000 };
    std::unique_ptr<httplib::Client> client;
    httplib::Headers session;
    qint64 folder = 0;

    Fixture()
    {
        demo.config.maxBodyBytes = 128LL * 1024 * 1024;
        demo.start();
        client = std::make_unique<httplib::Client>("127.0.0.1", demo.port);
        client->set_read_timeout(120, 0);
        auto open = client->Post("/datasnap/rest/DSAdmin/%22GetPlatformName%22/",
            { { "Authorization",
                "Basic " + QByteArray("1.0.0.1@kormid@admin:Bench-Admin-1").toBase64().toStdString() } },
            R"({"_parameters":[]})", "text/plain");
        bench::checkedAnswer("the login", open);
        const std::string pragma = open->get_header_value("Pragma");
        session = { { "Pragma", "dssession=" + pragma.substr(10, pragma.find(',') - 10) } };
        folder = firstProjectFolder(*demo.storage);
    }
};

std::unique_ptr<Fixture>& fixtureSlot()
{
    static std::unique_ptr<Fixture> f;
    return f;
}

Fixture& fixture()
{
    if (!fixtureSlot())
        fixtureSlot() = std::make_unique<Fixture>();
    return *fixtureSlot();
}

void BM_UploadParse(benchmark::State& state)
{
    const std::string body = uploadBody(1, document());
    bench::interleave(
        state, { bench::Target::Figure, 0 },
        [&] {
            std::string text = body;
            QByteArray bytes;
            appserver::takeByteArray(text, 1, documentBytes, bytes);
            benchmark::DoNotOptimize(bytes.data());
        },
        [&] {
            std::string text = body;
            benchmark::DoNotOptimize(text.data());
        },
        1, bench::Clock::Wall);
    // The parse alone: what the path takes beyond the copy both make.
    const double parse = state.counters["path_ms"] - state.counters["ref_ms"];
    state.counters["parse_ms"] = parse;
    state.counters["parse_within_0.5s_holds"] = parse <= 500;
    state.SetLabel(parse <= 500 ? "parse goal holds" : "parse goal missed");
}

void BM_UploadMemory(benchmark::State& state)
{
    Fixture& f = fixture();
    const std::string body = uploadBody(f.folder, document());
    double worst = 0;
    for (auto _ : state) {
        const long before = residentKb();
        resetPeak();
        // Sent from the text the client holds already: the benchmark's own copy would count too.
        auto r = f.client->Post(
            "/datasnap/rest/TdsnProjectDocs/%22addDoc%22/", f.session, body.size(),
            [&body](size_t offset, size_t length, httplib::DataSink& sink) {
                sink.write(body.data() + offset, std::min(length, body.size() - offset));
                return true;
            },
            "text/plain");
        const long peak = peakKb();
        bench::checkedAnswer("TdsnProjectDocs.addDoc", r);
        worst = std::max(worst, double(peak - before) * 1024.0 / double(body.size()));
    }
    state.counters["body_mb"] = double(body.size()) / (1024.0 * 1024.0);
    state.counters["peak_growth_per_body"] = worst;
    state.counters["peak_within_2x_body_holds"] = worst <= 2.0;
    state.SetLabel(worst <= 2.0 ? "memory goal holds" : "memory goal missed");
}

void BM_DownloadToFile(benchmark::State& state)
{
    Fixture& f = fixture();
    const QByteArray bytes = document();
    const qint64 doc = storeDocument(*f.demo.storage, f.folder, u"Stažení"_s, bytes);
    QTemporaryDir dir;
    const std::string params = R"({"_parameters":[)" + std::to_string(doc) + ",1]}";
    std::vector<double> ms;
    for (auto _ : state) {
        const double start = bench::nowMs(bench::Clock::Wall);
        auto r = f.client->Post(
            "/datasnap/rest/TdsnProjectDocs/%22getContent%22/", f.session, params, "text/plain");
        bench::checkedAnswer("TdsnProjectDocs.getContent", r, true);
        QFile out(dir.filePath(u"document.bin"_s));
        if (!out.open(QIODevice::WriteOnly)
            || out.write(r->body.data(), qint64(r->body.size())) != qint64(r->body.size())) {
            state.SkipWithError("the download could not be written");
            return;
        }
        out.close();
        ms.push_back(bench::nowMs(bench::Clock::Wall) - start);
    }
    state.counters["download_ms"] = bench::median(ms);
    state.counters["download_within_0.3s_holds"] = bench::median(ms) <= 300;
    state.SetLabel(bench::median(ms) <= 300 ? "download goal holds" : "download goal missed");
}

} // namespace

BENCHMARK(BM_UploadParse)->Iterations(bench::samples(6))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UploadMemory)->Iterations(bench::samples(3))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownloadToFile)->Iterations(bench::samples(5))->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    const int result = bench::runBenchmarks(argc, argv);
    // The server's threads end while the database registry still exists.
    fixtureSlot().reset();
    return result;
}
