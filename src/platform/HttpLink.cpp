/*
 * Picks the transport behind a link and forwards exchanges to it. The connection object is made by
 * the first exchange, and again by the first one after drop(); plain links use the template in the
 * core, TLS links a function loaded from the module.
 */
#include "platform/HttpLink.h"

#include "platform/HttpLinkExchange.h"
#include "platform/LoadableModule.h"

#include <strings.h>

namespace platform {

namespace {

// A plain connection: its socket, read and written blocking for an exchange in one piece.
class PlainTransport {
public:
    static constexpr bool Blocking = true;
    static bool endedByPeer(const link::error_code&) { return false; }

    bool open() const { return m_socket.has_value(); }
    link::tcp::socket& socket() { return *m_socket; }
    link::tcp::socket& stream() { return *m_socket; }
    void make(link::net::io_context& io, const HttpLinkSettings&) { m_socket.emplace(io); }
    // Nothing to negotiate on a plain socket, so the settling callback is never called.
    template <class Settle> void secure(const HttpLinkSettings&, Settle&&) { }
    void close() { m_socket.reset(); }

private:
    std::optional<link::tcp::socket> m_socket;
};

std::unique_ptr<LinkConnection> openConnection(const HttpLinkSettings& settings)
{
    if (!settings.tls)
        return std::make_unique<link::LinkOver<PlainTransport>>(settings);
    OpenTlsLink open = nullptr;
    try {
        open = loadModuleFunction<OpenTlsLink>(KORMID_TLS_MODULE, "kormidOpenTlsLink", "the TLS module");
    } catch (const std::runtime_error& e) {
        // The loader's words, for the log.
        throw HttpFailure(HttpFailure::NoTls, e.what());
    }
    // The module hands over a raw pointer; ownership starts here.
    return std::unique_ptr<LinkConnection>(open(&settings));
}

} // namespace

std::string HttpAnswer::header(std::string_view name) const
{
    for (const HttpHeader& h : headers) {
        // Equal sizes are checked first, so the bounded comparison cannot match a mere prefix.
        if (h.name.size() == name.size() && ::strncasecmp(h.name.data(), name.data(), name.size()) == 0)
            return h.value;
    }
    return {};
}

HttpLink::HttpLink(HttpLinkSettings settings)
    : m_settings(std::move(settings))
{
}

// Defined here because the header only declares LinkConnection, and unique_ptr needs the whole
// type to delete it.
HttpLink::~HttpLink() = default;

HttpAnswer HttpLink::exchange(const HttpRequest& request)
{
    if (!m_connection)
        m_connection = openConnection(m_settings);
    return m_connection->exchange(request);
}

void HttpLink::drop()
{
    m_connection.reset();
}

} // namespace platform
