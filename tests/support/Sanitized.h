#pragma once

#include "platform/Sanitizers.h"

// Whether this program was built with AddressSanitizer: its allocator replaces the C library's,
// so what a test measures of the C library's heap does not hold there.
#ifdef KORMID_ADDRESS_SANITIZED
inline constexpr bool UnderAddressSanitizer = true;
#else
inline constexpr bool UnderAddressSanitizer = false;
#endif
