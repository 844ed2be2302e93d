#pragma once

#include "support/HangGuard.h"
#include "support/MadeOnce.h"
#include "support/TestCertificate.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <stdexcept>

using namespace Qt::StringLiterals;

// The substitute application server on a free loopback port, with a database and a
// configuration of its own, stopped when the object goes. Its demo is made as on 1 June 2026,
// whatever the day, so that the tests find the same years and deadlines.
class AppServerProcess {
public:
    static constexpr const char* AdminLogin = "admin";
    static constexpr const char* AdminPassword = "Kormid-Admin-2026";
    static constexpr const char* Profile = "kormid";

    // extraServerLines go into the [server] section ("minClientVersion = 99.0.0.0"); with a
    // certificate the server speaks https.
    explicit AppServerProcess(const QByteArray& extraServerLines = {}, const TestCertificate* tls = nullptr)
        : m_tls(tls)
    {
        if (!m_dir.isValid())
            throw std::runtime_error("no temporary folder");
        const QByteArray config = configText(extraServerLines);
        const QString made = demoOf(configText(demoShaping(extraServerLines)));
        for (const QString& suffix : { QString(), u"-wal"_s }) {
            if (QFile::exists(made + suffix))
                QFile::copy(made + suffix, databasePath() + suffix);
        }
        start(m_dir.path(), config);
    }

    ~AppServerProcess()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished();
    }

    int port() const { return m_port; }
    QString databasePath() const { return m_dir.filePath(u"kormid.sqlite"_s); }

private:
    struct Made { };
    // Starts a server on a new database in folder: it writes the demo, and stops with the object.
    AppServerProcess(Made, const QString& folder, const QByteArray& config) { start(folder, config); }

    static QByteArray configText(const QByteArray& extraServerLines)
    {
        return "[server]\nversion = 1.0.0\naccountProfile = kormid\neconomyInterface = true\n"
               "msProjectInterface = false\nsslInterface = false\npersonalDb = true\ndemoDay = 2026-06-01\n"
               // A record of each connection reserved costs a call to the system at every start.
               "reservedConnections = 64\n"
               "downloadLinks = private=https://private.example/k.zip;public=https://public.example/k.zip;"
               "http://127.0.0.1/k.zip\n"
            + extraServerLines + "\n[accounts]\nadmin = Kormid-Admin-2026\nnovak = Kormid-Novak-2026\n";
    }

    // Of a test's own lines, those that shape its demo database: the accounts and the profile, the
    // hashing of their passwords, and the day the demo is made on (what the demo filling reads).
    // Servers that differ only in the rest (limits, interfaces, client versions) start on copies of
    // one demo, made by a server of the base configuration with these lines alone.
    static QByteArray demoShaping(const QByteArray& extraServerLines)
    {
        static const QList<QByteArray> shaping { "accountProfile", "passwordIterations", "demoDay", "clock" };
        QByteArray kept;
        bool accounts = false;
        for (const QByteArray& line : extraServerLines.split('\n')) {
            const QByteArray trimmed = line.trimmed();
            const bool header = trimmed.startsWith('[');
            if (header)
                accounts = trimmed == "[accounts]";
            if (accounts || (!header && shaping.contains(trimmed.split('=').value(0).trimmed())))
                kept += line + '\n';
        }
        return kept;
    }

    // Filling the demo took most of a start: each configuration's demo is made once for the test
    // programs of a build, by a server that stops when it is written, and every server after starts
    // on a copy of it.
    static QString demoOf(const QByteArray& config)
    {
        const QString server = qEnvironmentVariable("KORMID_APPSERVER");
        // The server and the libraries beside it, its own among them, make the demo.
        QStringList made { server };
        const QDir serverFolder = QFileInfo(server).dir();
        for (const QString& library : serverFolder.entryList({ u"lib*.so"_s }, QDir::Files))
            made << serverFolder.filePath(library);
        const QString folder = madeOnce("server\n" + config, made, [&](const QString& into) {
            const AppServerProcess maker(Made {}, into, config);
            return true;
        });
        if (folder.isEmpty())
            throw std::runtime_error("no demo database was made");
        return folder + u"/kormid.sqlite"_s;
    }

    void start(const QString& folder, const QByteArray& configText)
    {
        QFile config(folder + u"/appserver.conf"_s);
        config.open(QIODevice::WriteOnly);
        config.write(configText);
        config.close();
        const QString portFile = folder + u"/port"_s;
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList arguments { u"--address"_s, u"127.0.0.1"_s, u"--port"_s, u"0"_s, u"--port-file"_s,
            portFile, u"--database"_s, folder + u"/kormid.sqlite"_s, u"--config"_s, config.fileName() };
        if (m_tls)
            arguments << u"--cert"_s << m_tls->certFile() << u"--key"_s << m_tls->keyFile();
        m_process.start(qEnvironmentVariable("KORMID_APPSERVER"), arguments);
        if (!m_process.waitForStarted(HangGuardMs))
            throw std::runtime_error("the application server did not start");
        // The server writes the port once it listens; the demo database may take a while.
        const QDeadlineTimer hang(HangGuard);
        while (m_port == 0 && !hang.hasExpired()) {
            QFile file(portFile);
            if (file.open(QIODevice::ReadOnly))
                m_port = file.readAll().trimmed().toInt();
            if (m_port == 0 && m_process.waitForFinished(10))
                throw std::runtime_error("the application server ended");
        }
        if (m_port == 0)
            throw std::runtime_error("the application server gave no port");
    }

    const TestCertificate* m_tls = nullptr;
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};
