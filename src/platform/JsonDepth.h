#pragma once

#include <string_view>

namespace wire {

// Deeper JSON than this is refused before any reader sees it: the readers and the value
// conversions recurse, so a hostile text of a few hundred kilobytes would overflow the stack.
constexpr int MaxJsonDepth = 64;

// True when no array or object in the text nests deeper than maxDepth. One linear pass over
// the brackets, skipping string contents; it does not check that the text is JSON at all.
bool jsonDepthWithin(std::string_view text, int maxDepth = MaxJsonDepth);

} // namespace wire
