#pragma once

#include "platform/MethodValue.h"

#include <string_view>

namespace wire {

// Reads the answer {"result":[…, value]} as its last value of `kind`, the value as the JSON tree
// and ResultTable::fromWire would read it, but without a tree of the whole answer: the text is
// read event by event, once to find the value and once more to take it, so an answer of any size
// takes little more memory than what it gives. A table goes straight into its columns, a stream
// into its bytes; only a JSON value or an object answer is a tree, of that value alone and
// refused beyond MostAnswerValues. Throws ServerError (code 0) naming what is wrong.
platform::MethodValue readAnswerStreamed(std::string_view body, platform::ResultKind kind);

// The values (each array, object, member and item one) of a JSON value or object answer: the
// records and right lists the client reads take a few hundred.
inline constexpr std::size_t MostAnswerValues = 1'000'000;

} // namespace wire
