#pragma once

#include "support/HangGuard.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

// The server as its own program (the one that ships, on its own allocator), on a free loopback
// port, over `database`, with a configuration file of `config` in `folder`; stopped when the object
// goes. With `readLog` its log comes to the test (waitForLog), else it goes to the test's own.
class ServerProgram {
public:
    ServerProgram(
        const QString& folder, const QString& database, const QByteArray& config, bool readLog = false)
    {
        QFile file(folder + u"/program.conf"_s);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(config);
        file.close();
        const QString portFile = folder + u"/program.port"_s;
        QFile::remove(portFile); // an earlier program's
        m_process.setProcessChannelMode(readLog ? QProcess::SeparateChannels : QProcess::ForwardedChannels);
        if (readLog)
            m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setChildProcessModifier([] {
            // Nothing of the test's own goes with it.
            rlimit open {};
            ::getrlimit(RLIMIT_NOFILE, &open);
            for (int fd = 3; fd < int(std::min<rlim_t>(open.rlim_cur, 1 << 20)); ++fd)
                ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        });
        m_process.start(qEnvironmentVariable("KORMID_APPSERVER"),
            { u"--address"_s, u"127.0.0.1"_s, u"--port"_s, u"0"_s, u"--port-file"_s, portFile,
                u"--database"_s, database, u"--config"_s, file.fileName() });
        EXPECT_TRUE(m_process.waitForStarted(HangGuardMs));
        const QDeadlineTimer hang(HangGuard);
        while (m_port == 0 && !hang.hasExpired()) {
            QFile port(portFile);
            if (port.open(QIODevice::ReadOnly))
                m_port = port.readAll().trimmed().toInt();
            if (m_port == 0 && m_process.waitForFinished(10))
                break;
        }
    }
    ~ServerProgram()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(HangGuardMs))
            m_process.kill();
        m_process.waitForFinished();
    }
    ServerProgram(const ServerProgram&) = delete;
    ServerProgram& operator=(const ServerProgram&) = delete;

    int port() const { return m_port; }
    qint64 pid() const { return m_process.processId(); }

    // Waits until its log has a line holding `part` that came after the lines waited for before;
    // false if it ends first, or hangs.
    bool waitForLog(const QByteArray& part)
    {
        const QDeadlineTimer hang(HangGuard);
        for (;;) {
            m_log += m_process.readAllStandardError();
            const qsizetype at = m_log.indexOf(part, m_logRead);
            if (at >= 0) {
                m_logRead = at + part.size();
                return true;
            }
            if (m_process.state() == QProcess::NotRunning || hang.hasExpired())
                return false;
            m_process.waitForReadyRead(int(std::min<qint64>(hang.remainingTime(), 1000)));
        }
    }
    // What it has logged so far.
    QByteArray log()
    {
        m_log += m_process.readAllStandardError();
        return m_log;
    }

    // Stops it as its operator does (SIGTERM): empty when it then ended of itself with status 0,
    // else how it ended.
    std::string stop()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(HangGuardMs)) {
            m_process.kill();
            m_process.waitForFinished();
            return "it did not end";
        }
        // The signal that ended it, for a crash.
        const int code = m_process.exitCode();
        if (m_process.exitStatus() == QProcess::CrashExit)
            return "it ended by signal " + std::to_string(code);
        return code == 0 ? std::string() : "it ended with status " + std::to_string(code);
    }

private:
    QProcess m_process;
    int m_port = 0;
    QByteArray m_log;
    qsizetype m_logRead = 0;
};
