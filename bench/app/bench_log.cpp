#include "app/u_dmApp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// An application module whose configuration sets the given debug level.
struct Program {
    explicit Program(int debugLevel)
    {
        QDir(dir.path()).mkpath(QStringLiteral("prog/configs"));
        QFile config(dir.filePath(QStringLiteral("prog/configs/config.xml")));
        (void)config.open(QIODevice::WriteOnly);
        config.write(QStringLiteral(
            "<appConfig><app><langPath>lang\\</langPath><debugLevel>%1</debugLevel></app></appConfig>")
                         .arg(debugLevel)
                         .toUtf8());
        config.close();
        QFile texts(dir.filePath(QStringLiteral("prog/czech.lng")));
        (void)texts.open(QIODevice::WriteOnly);
        texts.write(QStringLiteral("[dmApp]\nUser_is_not_authorized=Uživatel není přihlášen.\n").toUtf8());
        texts.close();
        app = std::make_unique<TdmApp>(nullptr,
            TdmApp::Folders { dir.filePath(QStringLiteral("prog/")), dir.path() + QLatin1Char('/') });
    }
    QTemporaryDir dir;
    std::unique_ptr<TdmApp> app;
};

// Information entries below the debug level cost one dictionary lookup.
void BM_FilteredEntry(benchmark::State& state)
{
    Program program(0);
    const QString message = QStringLiteral("Otevření spojení se serverem\r\nřádek 2");
    for (auto _ : state)
        program.app->AddToLogInformation(program.app.get(), QStringLiteral("StartConnection"), message);
}
BENCHMARK(BM_FilteredEntry);

// A written entry is formatted, escaped and flushed to the file at once.
void BM_WrittenEntry(benchmark::State& state)
{
    Program program(2);
    const QString message = QStringLiteral("Otevření spojení se serverem\r\nřádek 2");
    for (auto _ : state)
        program.app->AddToLogInformation(program.app.get(), QStringLiteral("StartConnection"), message);
}
BENCHMARK(BM_WrittenEntry);

void BM_GetMess(benchmark::State& state)
{
    Program program(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(program.app->getMess(QStringLiteral("dmApp\\User_is_not_authorized")));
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
