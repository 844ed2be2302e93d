#include "appserver/AppServer.h"
#include "appserver/DemoData.h"
#include "appserver/Errors.h"
#include "appserver/Storage.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <thread>

using namespace appserver;

namespace {

int fail(const QString& what)
{
    std::fprintf(stderr, "kormid-appserver: %s\n", qPrintable(what));
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    // Signals are taken by one waiting thread, so the server stops cleanly on Ctrl+C.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kormid-appserver"));
    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Substitute application server of the Kormid client."));
    cli.addHelpOption();
    const QCommandLineOption address(QStringLiteral("address"), QStringLiteral("Address to listen on (default 127.0.0.1)."), QStringLiteral("A"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port; 0 picks a free one (default: the configuration's)."), QStringLiteral("N"));
    const QCommandLineOption portFile(QStringLiteral("port-file"), QStringLiteral("Write the bound port here once listening."), QStringLiteral("F"));
    const QCommandLineOption database(QStringLiteral("database"), QStringLiteral("SQLite file; filled with demo data when new."), QStringLiteral("F"));
    const QCommandLineOption config(QStringLiteral("config"), QStringLiteral("Server configuration file."), QStringLiteral("F"));
    const QCommandLineOption cert(QStringLiteral("cert"), QStringLiteral("TLS certificate (PEM) for https."), QStringLiteral("F"));
    const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("TLS private key (PEM) for https."), QStringLiteral("F"));
    cli.addOptions({ address, port, portFile, database, config, cert, key });
    cli.process(app);

    if (cli.isSet(cert) != cli.isSet(key))
        return fail(QStringLiteral("--cert and --key go together"));
    try {
        const QString configPath = cli.isSet(config) ? cli.value(config) : ServerConfig::defaultPath(QCoreApplication::applicationDirPath());
        ServerConfig cfg = configPath.isEmpty() ? ServerConfig() : ServerConfig::load(configPath);
        if (cli.isSet(address))
            cfg.address = cli.value(address);
        if (cli.isSet(port)) {
            bool ok = false;
            cfg.port = cli.value(port).toInt(&ok);
            if (!ok || cfg.port < 0 || cfg.port > 65535)
                return fail(QStringLiteral("--port needs a number from 0 to 65535"));
        }
        Storage storage(cli.isSet(database) ? cli.value(database) : QStringLiteral("kormid-appserver.sqlite"));
        if (fillDemoData(storage, cfg))
            std::printf("kormid-appserver: demo data written to %s\n", qPrintable(storage.path()));

        AppServer server(cfg, storage);
        const int bound = server.bind(cfg.address, cfg.port, cli.value(cert), cli.value(key));
        if (cli.isSet(portFile)) {
            QFile f(cli.value(portFile));
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(QByteArray::number(bound) + '\n') < 0)
                return fail(QStringLiteral("cannot write %1").arg(cli.value(portFile)));
        }
        std::printf("kormid-appserver: listening on %s://%s:%d\n", cli.isSet(cert) ? "https" : "http",
                    qPrintable(cfg.address), bound);
        std::fflush(stdout);
        std::thread waiter([&] {
            int sig = 0;
            sigwait(&stopSignals, &sig);
            server.stop();
        });
        server.run();
        pthread_kill(waiter.native_handle(), SIGTERM);
        waiter.join();
    } catch (const ConfigError& e) {
        return fail(QString::fromUtf8(e.what()));
    } catch (const ServerError& e) {
        return fail(e.message());
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
    return 0;
}
