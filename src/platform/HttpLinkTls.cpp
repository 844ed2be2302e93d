// The TLS module: a link's connection over TLS, through Asio's OpenSSL stream.
#include "platform/HttpLinkExchange.h"

#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <map>
#include <mutex>
#include <sys/stat.h>

namespace platform {

namespace {

namespace ssl = boost::asio::ssl;
using link::error_code;

bool isAddress(const std::string& host)
{
    error_code ec;
    link::net::ip::make_address(host, ec);
    return !ec;
}

// A file as it stands on disk, so trust read from it is read again once it changes.
std::string fileStamp(const char* path)
{
    struct stat st { };
    if (::stat(path, &st) != 0)
        return "-";
    return std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "."
        + std::to_string(st.st_mtim.tv_nsec);
}

// What a context trusts: the given certificates, or the system's, as their files stand.
std::string trustOf(const HttpLinkSettings& settings)
{
    if (!settings.caCertFile.empty())
        return "file\n" + settings.caCertFile + "\n" + fileStamp(settings.caCertFile.c_str());
    return std::string("system\n") + fileStamp(X509_get_default_cert_file()) + "\n"
        + fileStamp(X509_get_default_cert_dir());
}

// One context for each trust, made (and its certificates read) once for every link that trusts
// alike; and each server's last session (by its name, port and the trust that checked it),
// offered again by the next connection to it, so a login's connections after the first take a
// short handshake. A session is kept only from a handshake whose certificate and name passed the
// checks, and only for the same name and trust, so no check is skipped that a full handshake
// would make. Never freed: links end with the program, after which OpenSSL may be gone.
class TlsShared {
public:
    static TlsShared& instance()
    {
        static TlsShared* shared = new TlsShared;
        return *shared;
    }

    std::shared_ptr<ssl::context> context(const std::string& trust, const HttpLinkSettings& settings)
    {
        {
            const std::lock_guard lock(m_lock);
            const auto found = m_contexts.find(trust);
            if (found != m_contexts.end())
                return found->second;
        }
        auto context = std::make_shared<ssl::context>(ssl::context::tls_client);
        error_code ec;
        if (settings.caCertFile.empty())
            context->set_default_verify_paths(ec);
        else
            context->load_verify_file(settings.caCertFile, ec);
        if (ec)
            throw HttpFailure(HttpFailure::Insecure, "trusted certificates: " + ec.message());
        SSL_CTX_set_session_cache_mode(
            context->native_handle(), SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
        SSL_CTX_sess_set_new_cb(context->native_handle(), &TlsShared::sessionMade);
        const std::lock_guard lock(m_lock);
        // Trust that changed on disk leaves its old contexts behind; a few are kept.
        if (m_contexts.size() >= MostContexts)
            m_contexts.clear();
        return m_contexts.emplace(trust, std::move(context)).first->second;
    }

    // Offers the server's last session to a connection about to shake hands.
    void offer(SSL* ssl, const std::string* server)
    {
        SSL_set_ex_data(ssl, serverIndex(), const_cast<std::string*>(server));
        const std::lock_guard lock(m_lock);
        const auto found = m_sessions.find(*server);
        if (found != m_sessions.end())
            SSL_set_session(ssl, found->second);
    }

    // After a failed handshake the server's session is not offered again.
    void forget(const std::string& server)
    {
        const std::lock_guard lock(m_lock);
        const auto found = m_sessions.find(server);
        if (found != m_sessions.end()) {
            SSL_SESSION_free(found->second);
            m_sessions.erase(found);
        }
    }

private:
    static constexpr size_t MostContexts = 8;
    static constexpr size_t MostSessions = 64;

    // Where a connection keeps the server it goes to (Asio's stream keeps its own in the app data).
    static int serverIndex()
    {
        static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
        return index;
    }

    // OpenSSL's word that a session (or a TLS 1.3 ticket) was made on a connection. A copy is
    // kept: OpenSSL marks the connection's own unfit for use again when the connection is closed
    // without a close notice, as a link drops its connections.
    static int sessionMade(SSL* ssl, SSL_SESSION* made)
    {
        const auto* server = static_cast<const std::string*>(SSL_get_ex_data(ssl, serverIndex()));
        if (!server || SSL_get_verify_result(ssl) != X509_V_OK)
            return 0;
        SSL_SESSION* session = SSL_SESSION_dup(made);
        if (!session)
            return 0;
        TlsShared& shared = instance();
        const std::lock_guard lock(shared.m_lock);
        auto [at, added] = shared.m_sessions.try_emplace(*server, session);
        if (!added) {
            SSL_SESSION_free(at->second);
            at->second = session;
        } else if (shared.m_sessions.size() > MostSessions) {
            for (auto it = shared.m_sessions.begin(); it != shared.m_sessions.end(); ++it) {
                if (it != at) {
                    SSL_SESSION_free(it->second);
                    shared.m_sessions.erase(it);
                    break;
                }
            }
        }
        return 0; // the connection's own session stays the connection's
    }

    std::mutex m_lock;
    std::map<std::string, std::shared_ptr<ssl::context>> m_contexts;
    std::map<std::string, SSL_SESSION*> m_sessions;
};

// A TLS connection: its records are read by Asio's stream, so every exchange runs on the link's
// event loop; the server's certificate and name are checked in the handshake.
class TlsTransport {
public:
    using Stream = link::beast::ssl_stream<link::tcp::socket>;
    static constexpr bool Blocking = false;
    // The server ended the TLS session without its close notice.
    static bool endedByPeer(const error_code& ec) { return ec == ssl::error::stream_truncated; }

    bool open() const { return m_stream.has_value(); }
    link::tcp::socket& socket() { return link::beast::get_lowest_layer(*m_stream); }
    Stream& stream() { return *m_stream; }

    void make(link::net::io_context& io, const HttpLinkSettings& settings)
    {
        if (!m_context) {
            const std::string trust = trustOf(settings);
            m_context = TlsShared::instance().context(trust, settings);
            m_server = settings.host + "\n" + std::to_string(settings.port) + "\n" + trust;
        }
        m_stream.emplace(io, *m_context);
    }

    template <class Settle> void secure(const HttpLinkSettings& settings, Settle&& settle)
    {
        // The name for the server to choose its certificate by; an address is never sent.
        if (!isAddress(settings.host)
            && !SSL_set_tlsext_host_name(m_stream->native_handle(), settings.host.c_str()))
            throw HttpFailure(HttpFailure::Insecure, "server name not taken");
        m_stream->set_verify_mode(ssl::verify_peer);
        m_stream->set_verify_callback(ssl::host_name_verification(settings.host));
        TlsShared::instance().offer(m_stream->native_handle(), &m_server);
        try {
            settle([this](auto handler) { m_stream->async_handshake(ssl::stream_base::client, handler); },
                HttpFailure::Insecure, "no TLS handshake");
        } catch (const HttpFailure&) {
            TlsShared::instance().forget(m_server);
            throw;
        }
    }

    void close() { m_stream.reset(); }

private:
    std::shared_ptr<ssl::context> m_context;
    std::string m_server; // its name, port and the trust that checks it
    std::optional<Stream> m_stream;
};

} // namespace

} // namespace platform

extern "C" platform::LinkConnection* kormidOpenTlsLink(const platform::HttpLinkSettings* settings)
{
    return new platform::link::LinkOver<platform::TlsTransport>(*settings);
}
