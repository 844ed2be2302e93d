#include "app/u_dmApp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// An application module whose configuration sets the given debug level.
struct Program {
    explicit Program(int debugLevel)
    {
        QDir(dir.path()).mkpath(u"prog/configs"_s);
        QFile config(dir.filePath(u"prog/configs/config.xml"_s));
        (void)config.open(QIODevice::WriteOnly);
        config.write(
            u"<appConfig><app><langPath>lang\\</langPath><debugLevel>%1</debugLevel></app></appConfig>"_s
                .arg(debugLevel)
                .toUtf8());
        config.close();
        QFile texts(dir.filePath(u"prog/czech.lng"_s));
        (void)texts.open(QIODevice::WriteOnly);
        texts.write(u"[dmApp]\nUser_is_not_authorized=Uživatel není přihlášen.\n"_s.toUtf8());
        texts.close();
        app = std::make_unique<TdmApp>(
            nullptr, TdmApp::Folders { dir.filePath(u"prog/"_s), dir.path() + QLatin1Char('/') });
    }
    QTemporaryDir dir;
    std::unique_ptr<TdmApp> app;
};

// Information entries below the debug level cost one dictionary lookup.
void BM_FilteredEntry(benchmark::State& state)
{
    Program program(0);
    const QString message = u"Otevření spojení se serverem\r\nřádek 2"_s;
    for (auto _ : state)
        program.app->AddToLogInformation(program.app.get(), u"StartConnection"_s, message);
}
BENCHMARK(BM_FilteredEntry);

// A written entry is formatted, escaped and flushed to the file at once.
void BM_WrittenEntry(benchmark::State& state)
{
    Program program(2);
    const QString message = u"Otevření spojení se serverem\r\nřádek 2"_s;
    for (auto _ : state)
        program.app->AddToLogInformation(program.app.get(), u"StartConnection"_s, message);
}
BENCHMARK(BM_WrittenEntry);

void BM_GetMess(benchmark::State& state)
{
    Program program(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(program.app->getMess(u"dmApp\\User_is_not_authorized"_s));
}
BENCHMARK(BM_GetMess);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication qapp(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
