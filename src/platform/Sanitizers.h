#pragma once

// Which sanitizer this code is built with. Both bring an allocator of their own (the C library's
// heaps are never set up) and hook the C++ runtime's throw themselves.
#if defined(__SANITIZE_ADDRESS__)
#define KORMID_ADDRESS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORMID_ADDRESS_SANITIZED 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define KORMID_THREAD_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KORMID_THREAD_SANITIZED 1
#endif
#endif

#if defined(KORMID_ADDRESS_SANITIZED) || defined(KORMID_THREAD_SANITIZED)
#define KORMID_SANITIZED 1
#endif
