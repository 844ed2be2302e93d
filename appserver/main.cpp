/*
 * Runs the application server as one process, from command line to exit code. Options given by the
 * user are laid over the configuration file, the storage is opened and filled with demo data when
 * fillDemoData finds cause to, and the server is then bound and run in the main thread. A second
 * thread does nothing but wait for a stop signal and pass it on to the server. The order matters:
 * signals are blocked first, the port is bound before it is reported, and the waiting thread is
 * joined before the server and the storage it uses are destroyed. Errors thrown on the way end in
 * one line on stderr and exit code 1.
 */
#include "appserver/demo/DemoData.h"
#include "appserver/sched/Threads.h"
#include "appserver/store/Errors.h"
#include "appserver/store/Storage.h"
#include "appserver/wire/Allocator.h"
#include "appserver/wire/AppServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>

using namespace Qt::StringLiterals;

using namespace appserver;

namespace {

// Returns the exit code as well as printing, so that main can leave with a single return
// statement.
int fail(const QString& what)
{
    std::fprintf(stderr, "kormid-appserver: %s\n", qPrintable(what));
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    // Whatever the server creates (database, journals, port file) is its owner's alone.
    ::umask(077);
    // Signals are taken by one waiting thread, so the server stops cleanly on Ctrl+C.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // A new thread inherits the mask of the one that starts it, so this has to come before any
    // thread is started. A thread with SIGTERM unblocked could otherwise take the signal, and its
    // default action ends the process without server.stop().
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

#ifdef KORMID_SERVER_MIMALLOC
    // A link that lost it would leave the server on glibc's arenas, tuned as well as they can be.
    if (!onMimalloc())
        std::fprintf(stderr, "kormid-appserver: malloc is glibc's, not mimalloc's: check the link\n");
#endif
    tuneAllocator();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"kormid-appserver"_s);
    QCommandLineParser cli;
    cli.setApplicationDescription(u"Substitute application server of the Kormid client."_s);
    cli.addHelpOption();
    const QCommandLineOption address(u"address"_s, u"Address to listen on (default 127.0.0.1)."_s, u"A"_s);
    const QCommandLineOption port(
        u"port"_s, u"Port; 0 picks a free one (default: the configuration's)."_s, u"N"_s);
    const QCommandLineOption portFile(u"port-file"_s, u"Write the bound port here once listening."_s, u"F"_s);
    const QCommandLineOption database(
        u"database"_s, u"SQLite file; filled with demo data when new."_s, u"F"_s);
    const QCommandLineOption config(u"config"_s, u"Server configuration file."_s, u"F"_s);
    const QCommandLineOption cert(u"cert"_s, u"TLS certificate (PEM) for https."_s, u"F"_s);
    const QCommandLineOption key(u"key"_s, u"TLS private key (PEM) for https."_s, u"F"_s);
    cli.addOptions({ address, port, portFile, database, config, cert, key });
    cli.process(app);

    // True when just one of the two is given; both together mean https and neither means http.
    if (cli.isSet(cert) != cli.isSet(key))
        return fail(u"--cert and --key go together"_s);
    try {
        const QString configPath = cli.isSet(config)
            ? cli.value(config)
            : ServerConfig::defaultPath(QCoreApplication::applicationDirPath());
        // An empty path leaves the built-in defaults. The options below are applied after loading,
        // so they win over the file.
        ServerConfig cfg = configPath.isEmpty() ? ServerConfig() : ServerConfig::load(configPath);
        if (cli.isSet(address))
            cfg.address = cli.value(address);
        if (cli.isSet(port)) {
            bool ok = false;
            cfg.port = cli.value(port).toInt(&ok);
            // toInt gives 0 for text that is no number, and 0 is a valid port here, so only ok
            // tells "abc" from "0".
            if (!ok || cfg.port < 0 || cfg.port > 65535)
                return fail(u"--port needs a number from 0 to 65535"_s);
        }
        // Declared before the server, so it is destroyed after it.
        Storage storage(cli.isSet(database) ? cli.value(database) : u"kormid-appserver.sqlite"_s,
            cfg.walBytes, cfg.readHelperThreads());
        if (fillDemoData(storage, cfg))
            std::printf("kormid-appserver: demo data written to %s\n", qPrintable(storage.path()));

        AppServer server(cfg, storage);
        // With port 0 the real port is known only from this result, so the port file and the
        // message below use it instead of cfg.port.
        const int bound = server.bind(cfg.address, cfg.port, cli.value(cert), cli.value(key));
        if (cli.isSet(portFile)) {
            QFile f(cli.value(portFile));
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)
                || f.write(QByteArray::number(bound) + '\n') < 0)
                return fail(u"cannot write %1"_s.arg(cli.value(portFile)));
        }
        // The lambda holds references to the signal set and the server, so the thread must be
        // joined before this block ends.
        std::thread waiter = startThread("kormid-stop", [&] {
            int sig = 0;
            sigwait(&stopSignals, &sig);
            server.stop();
        });
        std::printf("kormid-appserver: listening on %s://%s:%d\n", cli.isSet(cert) ? "https" : "http",
            qPrintable(cfg.address), bound);
        // Output to a pipe or file is buffered in blocks, and run() holds this thread; without the
        // flush a reader would wait for the line.
        std::fflush(stdout);
        server.run();
        // If run() ended without a signal, the waiter still sits in sigwait and join() would hang;
        // this signal wakes it. It then calls server.stop(), which can therefore come after run()
        // has returned.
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
