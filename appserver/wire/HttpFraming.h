#pragma once

// How the transport reads a request: its body as text, its limits and the checks of its framing.

#include "appserver/wire/Allocator.h"
#include "appserver/wire/HttpTransport.h"

#include <QtGlobal>
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace appserver {

// A request body held as text, grown as it arrives: a slow client that announces a large body
// costs only what it has sent. Once a body of a declared length has come this far, the rest is
// room taken at once, in huge pages past its first ones: growing a large body step by step copied
// it into ever new small pages, whose first touch cost a 60 MB upload over a second of an I/O
// thread. The room is address space; only the pages the body fills are memory. (The header's
// length is within the method's limit, or the request was refused before its body was read.)
inline constexpr std::size_t RoomAfterBytes = 64 * 1024;

struct TextBody {
    using value_type = std::string;
    static std::uint64_t size(const value_type& v) { return v.size(); }

    class reader {
    public:
        template <bool isRequest, class Fields>
        reader(http::header<isRequest, Fields>&, value_type& body)
            : m_body(body)
        {
        }
        void init(const boost::optional<std::uint64_t>& length, beast::error_code& ec)
        {
            if (length) {
                m_length = *length;
                m_body.reserve(size_t(std::min<std::uint64_t>(*length, 4096)));
            }
            ec = {};
        }
        template <class Buffers> std::size_t put(const Buffers& buffers, beast::error_code& ec)
        {
            const std::size_t n = beast::buffer_bytes(buffers);
            if (m_length > m_body.capacity() && m_body.size() + n > RoomAfterBytes) {
                try {
                    m_body.reserve(size_t(m_length));
                    preferHugePages(m_body.data(), m_body.capacity());
                } catch (const std::bad_alloc&) {
                    qWarning(
                        "kormid-appserver: no room for a body of %llu bytes at once, it grows as it comes",
                        static_cast<unsigned long long>(m_length));
                    m_length = 0;
                }
            }
            for (const auto b : beast::buffers_range_ref(buffers))
                m_body.append(static_cast<const char*>(b.data()), b.size());
            ec = {};
            return n;
        }
        void finish(beast::error_code& ec) { ec = {}; }

    private:
        value_type& m_body;
        std::uint64_t m_length = 0;
    };
};

// Malformed input, as opposed to a connection that ended.
inline bool isParseError(const beast::error_code& ec)
{
    return ec.category() == http::make_error_code(http::error::bad_target).category()
        && ec != http::error::end_of_stream;
}

inline constexpr std::size_t HeaderLimit = 16 * 1024;
// A request line longer than this is refused as naming too long an address (ours name a module and
// a method); a header past HeaderLimit with a shorter line, as too long a header.
inline constexpr std::size_t RequestLineLimit = 8 * 1024;

// Whether the request line (the method, the target, the version and the spaces between) is past
// its limit: as read, or, when the header ran past its own limit before the line was read, in what
// the buffer holds of it.
template <class Parser, class Buffer> inline bool addressTooLong(const Parser& parser, const Buffer& buffer)
{
    const auto& req = parser.get();
    if (!req.target().empty())
        return req.method_string().size() + req.target().size() + 10 > RequestLineLimit;
    const auto data = buffer.data();
    const std::string_view read(static_cast<const char*>(data.data()), data.size());
    return read.substr(0, RequestLineLimit + 2).find('\n') == std::string_view::npos;
}

// Whether the body's end can be told from the header: by its length, or by chunked as the one
// transfer coding. With another coding, or one after chunked, the body's bytes would be read as the
// next request (RFC 7230 3.3.3); a length beside a coding is read one way here and maybe another way
// by a proxy in front.
inline bool framingKnown(const http::fields& fields)
{
    bool coded = false;
    int chunked = 0;
    int others = 0;
    const auto [first, last] = fields.equal_range(http::field::transfer_encoding);
    for (auto field = first; field != last; ++field) {
        coded = true;
        const http::opt_token_list codings(field->value());
        if (!http::validate_list(codings))
            return false;
        for (const auto coding : codings)
            ++(beast::iequals(coding, "chunked") ? chunked : others);
    }
    return !coded || (chunked == 1 && others == 0 && fields.count(http::field::content_length) == 0);
}

} // namespace appserver
