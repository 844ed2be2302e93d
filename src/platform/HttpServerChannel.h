#pragma once

#include "platform/ServerChannel.h"
#include "platform/TransportFilter.h"

#include <QStringList>
#include <chrono>
#include <memory>
#include <string>

namespace platform {

class HttpLink;

// A server that closes while the client still writes must not end the process: SIGPIPE is
// ignored for the whole program, whatever library writes to a socket. Once is enough; every
// channel makes sure of it.
void ignoreBrokenPipes();

struct ChannelSettings {
    // Bounds connecting, and an answer's head from the request's end; its body then comes at
    // no less than the link's floor rate (HttpLinkSettings::timeout).
    std::chrono::milliseconds timeout { 30'000 };
    // Trusted certificates for https (a PEM file) in place of the system's; empty: the system's.
    QString caCertFile;
};

// The channel over HTTP or HTTPS, speaking the server's REST form of method calls.
class HttpServerChannel : public ServerChannel {
public:
    explicit HttpServerChannel(ChannelSettings settings = {});
    ~HttpServerChannel() override;
    HttpServerChannel(const HttpServerChannel&) = delete;
    HttpServerChannel& operator=(const HttpServerChannel&) = delete;

    void open(const ConnectionParams& params) override;
    void close() override;
    bool isOpen() const override { return m_link != nullptr; }
    MethodValue call(
        const QString& method, const std::vector<MethodValue>& params, ResultKind result) override;

    qint64 maxDocumentBytes() const override { return m_maxDocumentBytes; }
    // The ids of the filters the server put on this session, in order.
    QStringList filterIds() const;
    const ChannelSettings& settings() const { return m_settings; }

private:
    struct Answer {
        int status = 0;
        std::string body;
        bool octetStream = false;
        std::string pragma;
    };
    void connectClient(const ConnectionParams& params);
    void takeFilters(const std::string& openingBody);
    Answer post(const std::string& path, std::string body, bool filtered,
        const std::string& authorization = {}, const std::string& writeKey = {});
    void reset();

    ChannelSettings m_settings;
    std::unique_ptr<HttpLink> m_link;
    std::string m_session;
    std::vector<std::unique_ptr<TransportFilter>> m_filters;
    QString m_address;
    qint64 m_maxDocumentBytes = 0;
    std::uint64_t m_answerLimit = 0; // the largest answer taken
    QString m_lastMethod;
    std::string m_lastPath;
    // A request of this session went unanswered in time: its close is left to the server.
    bool m_silent = false;
};

} // namespace platform
