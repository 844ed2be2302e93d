#pragma once

#include "platform/Sanitizers.h"

// Whether this program was built with AddressSanitizer: its allocator replaces the C library's,
// so what a test measures of the C library's heap does not hold there.
#ifdef KORMID_ADDRESS_SANITIZED
inline constexpr bool UnderAddressSanitizer = true;
#else
inline constexpr bool UnderAddressSanitizer = false;
#endif

// How many times longer a sanitized program runs: a test's time bounds grow by as much, as its
// ctest timeout does (kormid_add_test).
#ifdef KORMID_SANITIZED
inline constexpr int SanitizerSlowdown = 6;
#else
inline constexpr int SanitizerSlowdown = 1;
#endif
