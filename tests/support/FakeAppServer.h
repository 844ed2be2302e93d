#pragma once

#include "platform/ConnectionParams.h"
#include "platform/MethodValue.h"

#include <QString>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

using namespace Qt::StringLiterals;

namespace httplib {
class Server;
}

// A small application server on a free loopback port that speaks the channel's wire: session
// opening with Basic credentials, the session header, announced transport filters, and one
// scripted handler per "Module.method". It records every request for the test to inspect.
class FakeAppServer {
public:
    struct Reply {
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
    };
    struct Request {
        std::string path;
        std::string module; // as the client spelled it
        std::string method;
        std::string pragma;
        std::string authorization;
        bool filtered = false;
        std::string rawBody; // as it came over the wire
        std::string body; // after the filters
        std::string requestKey; // X-Kormid-Request-Key: a write's key
    };
    using Handler = std::function<Reply(const nlohmann::ordered_json& params)>;

    struct Options {
        bool tls = false; // https with a self-signed certificate for 127.0.0.1
    };

    FakeAppServer();
    explicit FakeAppServer(Options options);
    ~FakeAppServer();

    int port() const { return m_port; }
    // The certificate the https server presents, for the client's trust list.
    QString certificateFile() const;
    platform::ConnectionParams params(
        const QString& user = u"1.0.0.1@default@novak"_s, const QString& password = u"heslo"_s) const;

    // Module and method names match case-insensitively; each module name spelling is kept.
    void on(const QString& method, Handler handler);
    // The announcement of filters at the opening, e.g. {"3DES":{}}; the server filters with the
    // same filters from the registry.
    void announceFilters(nlohmann::ordered_json filters);
    // Credentials the opening must carry; others are refused with 403 and this code.
    void requireLogin(const QString& user, const QString& password, int refusalCode = 100);
    void expireSessions();
    // A handler that waits until releaseHangs() (or the server's end) before it answers.
    Reply hang();
    void releaseHangs();

    static Reply result(const platform::MethodValue& value);
    static Reply error(int code, const QString& message);
    static Reply stream(const QByteArray& bytes);
    static Reply raw(int status, std::string body, std::string contentType = "application/json");

    std::vector<Request> requests() const;
    int openedSessions() const;
    int closedSessions() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
    int m_port = 0;
};
