#pragma once

// Whether this program was built with AddressSanitizer: its allocator replaces the C library's,
// so what a test measures of the C library's heap does not hold there.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORMID_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(KORMID_UNDER_ASAN)
#define KORMID_UNDER_ASAN 1
#endif

#ifdef KORMID_UNDER_ASAN
inline constexpr bool UnderAddressSanitizer = true;
#else
inline constexpr bool UnderAddressSanitizer = false;
#endif
