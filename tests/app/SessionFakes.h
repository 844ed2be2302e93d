/*
 * Runs the session logic without a network, a configuration file or a log file. The constructor
 * hands a fake channel to the base class, and the overrides answer the base's questions from the
 * config table and collect its messages in log. A test changes config or the channel, drives the
 * session and then reads log.
 */
#pragma once

#include "app/u_dmAppSession.h"
#include "support/FakeServerChannel.h"

#include <QHash>

using namespace Qt::StringLiterals;

// The session on a fake channel, with the application module's services as plain tables.
class TestSession : public TdmAppSession {
public:
    struct LogEntry {
        char level; // 'E' or 'I'
        QString function;
        QString message;
    };

    // Not owned: the base class holds the channel, so the pointer lives no longer than the
    // session. The cast in the constructor relies on conConnection returning the very object
    // passed to the base.
    FakeServerChannel* const channel;
    QHash<QString, QVariant> config;
    std::vector<LogEntry> log;

    TestSession()
        : TdmAppSession(std::make_unique<FakeServerChannel>())
        , channel(static_cast<FakeServerChannel*>(&conConnection()))
    {
        // Without a pause, a test that disconnects does not have to wait.
        setDisconnectPause(std::chrono::milliseconds(0));
        // The two servers differ in host, port and protocol, so a test can tell from any one value
        // which was chosen.
        config.insert(u"serverLocal\\dsnConnection\\hostName"_s, u"local.example"_s);
        config.insert(u"serverLocal\\dsnConnection\\port"_s, 8080);
        config.insert(u"serverLocal\\dsnConnection\\commProtocol"_s, u"http"_s);
        config.insert(u"serverPublic\\dsnConnection\\hostName"_s, u"public.example"_s);
        config.insert(u"serverPublic\\dsnConnection\\port"_s, 443);
        config.insert(u"serverPublic\\dsnConnection\\commProtocol"_s, u"https"_s);
    }

    // Texts are the keys themselves, so tests can see which key was used.
    QString getMess(const QString& path) const override { return u'<' + path + u'>'; }
    void AddToLogError(TLogSource, const QString& function, const QString& message, const QString&) override
    {
        log.push_back({ 'E', function, message });
    }
    void AddToLogInformation(
        TLogSource, const QString& function, const QString& message, const QString&) override
    {
        log.push_back({ 'I', function, message });
    }
    // An unknown key gives a QVariant holding an empty string, not an invalid one.
    QVariant configItem(const QString& key) const override { return config.value(key, QString()); }

    int countLog(char level, const QString& message) const
    {
        // Both level and whole message must match; the function name is not compared.
        return int(std::count_if(log.begin(), log.end(),
            [&](const LogEntry& e) { return e.level == level && e.message == message; }));
    }
};
