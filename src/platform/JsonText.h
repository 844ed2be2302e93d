#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <string_view>

namespace wire {

// No JSON text holds a raw NUL byte, in a string or out of one. The library's reader, though,
// takes one for the end of its input, as a C string ends, and leaves what follows unread: without
// this check `{"result":[1]}` NUL `{"result":[2]}` would read as 1. Every text from outside is
// read through these, to its last byte.
inline bool hasNul(std::string_view text)
{
    return text.find('\0') != std::string_view::npos;
}

template <class Json, class Sax> bool saxParseWhole(std::string_view text, Sax* sax)
{
    if (hasNul(text))
        return false;
    // The JSON reader itself: the library's sax_parse picks its reader by a format known only when
    // it runs, so it would compile the readers of the four binary formats too, for every Sax.
    using Adapter = decltype(nlohmann::detail::input_adapter(text));
    return nlohmann::detail::parser<Json, Adapter>(
        nlohmann::detail::input_adapter(text), nullptr, true, false)
        .sax_parse(sax, true);
}

// The value of the whole text; discarded where the text is no JSON.
template <class Json> Json parseWhole(std::string_view text)
{
    return hasNul(text) ? Json(Json::value_t::discarded) : Json::parse(text, nullptr, false);
}

// A value as it came, for the log: cut where a hostile one would flood it.
QString loggedJson(const nlohmann::ordered_json& v);

} // namespace wire
