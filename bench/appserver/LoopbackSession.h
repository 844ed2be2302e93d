#pragma once

#include "Interleaved.h"
#include "app/u_dmAppSession.h"
#include "platform/HttpServerChannel.h"
#include "platform/MessageBoxes.h"

#include <cstdio>

using namespace Qt::StringLiterals;

// A channel whose every call is checked: one that fails (refused, unanswered, an answer that
// cannot be read) ends the benchmark naming it (bench::callFailed), whatever the client would do.
template <class Channel> class CheckedChannel : public Channel {
public:
    void open(const platform::ConnectionParams& params) override
    {
        try {
            Channel::open(params);
        } catch (const std::exception& e) {
            bench::callFailed("the login", e.what());
        }
    }
    platform::MethodValue call(const QString& method, const std::vector<platform::MethodValue>& params,
        platform::ResultKind result) override
    {
        try {
            return Channel::call(method, params, result);
        } catch (const std::exception& e) {
            bench::callFailed(method.toStdString(), e.what());
        }
    }
};

// A client session on the substitute server of a benchmark, over loopback on `port`, through a
// channel of type `Channel` (the HTTP channel, or one that wraps it), every call checked
// (CheckedChannel): no pause before the connection closes, language texts as their keys. A logged
// error, or an error the client would show in its box, ends the benchmark too.
template <class Channel = platform::HttpServerChannel> class LoopbackSession : public TdmAppSession {
public:
    Channel* const channel;

    explicit LoopbackSession(int port)
        : TdmAppSession(std::make_unique<CheckedChannel<Channel>>())
        , channel(static_cast<Channel*>(&conConnection()))
        , m_port(port)
    {
        setDisconnectPause(std::chrono::milliseconds(0));
        platform::MessageBoxes::setPresenter(std::make_unique<Refusals>());
    }
    // Logs in as the administrator; a refused login ends the benchmark.
    void login(const char* password)
    {
        Connect(u"kormid"_s, u"admin"_s, QString::fromLatin1(password), 0);
        if (!ServerConnected())
            bench::callFailed("the login", "the client could not log in");
    }
    QString getMess(const QString& path) const override { return path; }
    void AddToLogError(TLogSource, const QString& function, const QString& message, const QString&) override
    {
        bench::callFailed(function.toStdString(), message.toStdString());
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
    // The boxes a benchmark's client would show: an error is a call that failed; the rest get
    // their safe answers, as without a presenter.
    class Refusals : public platform::MessageBoxes::Presenter {
    public:
        int show(platform::MessageBoxes::Kind kind, const QString& caption, const QString& text) override
        {
            using Kind = platform::MessageBoxes::Kind;
            if (kind == Kind::Error)
                bench::callFailed("a call of the client", (caption + u": "_s + text).toStdString());
            return kind == Kind::Warning      ? platform::MessageBoxes::Ok
                : kind == Kind::QuestionYesNo ? platform::MessageBoxes::No
                                              : platform::MessageBoxes::Back;
        }
    };
    int m_port;
};
