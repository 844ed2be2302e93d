#pragma once

#include <cstdint>

namespace wire {

// Eight bytes of text read as one word, each byte already XORed with '0' (a digit's byte is then
// its value): 0x80 in each byte that was no ASCII digit, 0 in the others.
constexpr std::uint64_t nonDigitBytes(std::uint64_t values)
{
    return (((values & 0x7f7f7f7f7f7f7f7fULL) + 0x7676767676767676ULL) | values) & 0x8080808080808080ULL;
}

} // namespace wire
