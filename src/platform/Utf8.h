#pragma once

#include <QtGlobal>
#include <string_view>

namespace wire {

// Checks UTF-8 as strictly as the JSON readers do (no overlong forms, surrogates or code points
// past U+10FFFF, nothing cut short) and, given room for as many UTF-16 units as there are bytes,
// writes it there. Returns the units written (0 when only checked), or -1 when the bytes are not
// UTF-8.
qsizetype decodeUtf8(std::string_view bytes, char16_t* out = nullptr);

} // namespace wire
