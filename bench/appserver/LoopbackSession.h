#pragma once

#include "app/u_dmAppSession.h"
#include "platform/HttpServerChannel.h"

#include <cstdio>

using namespace Qt::StringLiterals;

// A client session on the substitute server of a benchmark, over loopback on `port`, through a
// channel of type `Channel` (the HTTP channel, or one that wraps it): no pause before the
// connection closes, language texts as their keys, every logged error printed and counted.
template <class Channel = platform::HttpServerChannel> class LoopbackSession : public TdmAppSession {
public:
    Channel* const channel;
    int errors = 0;

    explicit LoopbackSession(int port)
        : TdmAppSession(std::make_unique<Channel>())
        , channel(static_cast<Channel*>(&conConnection()))
        , m_port(port)
    {
        setDisconnectPause(std::chrono::milliseconds(0));
    }
    QString getMess(const QString& path) const override { return path; }
    void AddToLogError(TLogSource, const QString& function, const QString& message, const QString&) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(function), qPrintable(message));
        ++errors;
    }
    void AddToLogInformation(TLogSource, const QString&, const QString&, const QString&) override { }
    QVariant configItem(const QString& key) const override
    {
        if (key == PrivatePrefix + u"dsnConnection\\hostName"_s)
            return u"127.0.0.1"_s;
        if (key == PrivatePrefix + u"dsnConnection\\port"_s)
            return m_port;
        if (key == PrivatePrefix + u"dsnConnection\\commProtocol"_s)
            return u"http"_s;
        return {};
    }

private:
    int m_port;
};
