#pragma once

#include "appserver/access/LoginGuard.h"
#include "appserver/store/ServerConfig.h"
#include "appserver/wire/JobRunner.h"
#include "appserver/wire/Methods.h"
#include "appserver/wire/Sessions.h"

#include <QString>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class ContentReader;
class Server;
struct Request;
struct Response;
}

namespace appserver {

class Storage;

// The wire of the client's server-method channel over cpp-httplib (https with a certificate).
class AppServer {
public:
    AppServer(ServerConfig config, Storage& storage);
    ~AppServer();

    // Binds to the address; port 0 picks a free one. Returns the bound port; throws std::runtime_error.
    int bind(const QString& address, int port, const QString& certFile = {}, const QString& keyFile = {});
    void run(); // serves until stop()
    void start(); // serves on a thread of its own
    void stop();

    const ServerConfig& config() const { return m_config; }

private:
    // A refused request's body is read only when it is small and of known length.
    static constexpr quint64 SmallBodyBytes = 64 * 1024;
    bool frontCheck(const httplib::Request& req, httplib::Response& res);
    static bool smallBody(const httplib::Request& req);
    static void skipBody(
        const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read);
    bool readBody(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read,
        std::string* body = nullptr) const;
    void handleCall(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read);
    void handleOpen(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read);
    void handleClose(const httplib::Request& req, httplib::Response& res);
    std::shared_ptr<Session> login(const httplib::Request& req, httplib::Response& res);
    std::vector<std::shared_ptr<platform::TransportFilter>> makeFilters() const;
    void setSessionHeader(httplib::Response& res, const Session& session) const;

    ServerConfig m_config;
    Storage& m_storage;
    Sessions m_sessions;
    LoginGuard m_loginGuard;
    MethodTable m_methods;
    std::unique_ptr<httplib::Server> m_http;
    int m_port = 0;
    std::thread m_thread;
    JobRunner m_jobs; // last, so its work ends while what it reads is still there
};

} // namespace appserver
