#pragma once

#include <QtGlobal>
#include <nlohmann/json.hpp>
#include <string_view>

namespace appserver {

// What one member of an object weighs in the count of a request's values: its name and its node in
// the tree cost about as much memory and time as eight items of an array (measured on the request's
// parse: 96 to 144 bytes and 0.5 to 1 µs a member, 16 bytes and 0.07 µs a number in an array).
constexpr qint64 MemberWeight = 8;

// What the text weighs in values: each array and object, each item after the first (a comma) and
// each member (MemberWeight, comma included); the count stops past `most`. An upper bound of what
// its tree costs, counted in one pass that skips string contents; it does not check that the text
// is JSON.
qint64 jsonValueWeight(std::string_view text, qint64 most);
inline bool jsonValuesWithin(std::string_view text, qint64 most)
{
    return jsonValueWeight(text, most) <= most;
}

// The bytes a value of the weight takes in the request's tree beside its text: a node of an array's
// item (a member weighs MemberWeight of them).
constexpr qint64 TreeBytesPerValue = 16;

// The tree of a request's text; a discarded value when the text is not JSON (a NUL byte anywhere
// included). An object naming one
// member twice is refused (ServerError), as the rules and the writer must read the one value the
// client sent, not the last of several.
nlohmann::json parseRequestJson(std::string_view text);

} // namespace appserver
