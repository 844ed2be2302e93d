#pragma once

#include "support/HangGuard.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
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

    // extraServerLines go into the [server] section ("minClientVersion = 99.0.0.0").
    explicit AppServerProcess(const QByteArray& extraServerLines = {})
    {
        if (!m_dir.isValid())
            throw std::runtime_error("no temporary folder");
        QFile config(m_dir.filePath(u"appserver.conf"_s));
        config.open(QIODevice::WriteOnly);
        config.write(
            "[server]\nversion = 1.0.0\naccountProfile = kormid\neconomyInterface = true\n"
            "msProjectInterface = false\nsslInterface = false\npersonalDb = true\ndemoDay = 2026-06-01\n"
            "downloadLinks = private=https://private.example/k.zip;public=https://public.example/k.zip;"
            "http://127.0.0.1/k.zip\n"
            + extraServerLines + "\n[accounts]\nadmin = Kormid-Admin-2026\nnovak = Kormid-Novak-2026\n");
        config.close();
        const QString portFile = m_dir.filePath(u"port"_s);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(qEnvironmentVariable("KORMID_APPSERVER"),
            { u"--address"_s, u"127.0.0.1"_s, u"--port"_s, u"0"_s, u"--port-file"_s, portFile,
                u"--database"_s, databasePath(), u"--config"_s, config.fileName() });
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
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};
