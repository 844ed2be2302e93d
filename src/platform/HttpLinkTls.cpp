// The TLS module: a link's connection over TLS, through Asio's OpenSSL stream.
#include "platform/HttpLinkExchange.h"

#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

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
            ssl::context context(ssl::context::tls_client);
            error_code ec;
            if (settings.caCertFile.empty())
                context.set_default_verify_paths(ec);
            else
                context.load_verify_file(settings.caCertFile, ec);
            if (ec)
                throw HttpFailure(HttpFailure::Insecure, "trusted certificates: " + ec.message());
            m_context.emplace(std::move(context));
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
        settle([this](auto handler) { m_stream->async_handshake(ssl::stream_base::client, handler); },
            HttpFailure::Insecure, "no TLS handshake");
    }

    void close() { m_stream.reset(); }

private:
    std::optional<ssl::context> m_context;
    std::optional<Stream> m_stream;
};

} // namespace

} // namespace platform

extern "C" platform::LinkConnection* kormidOpenTlsLink(const platform::HttpLinkSettings* settings)
{
    return new platform::link::LinkOver<platform::TlsTransport>(*settings);
}
