#pragma once

#include <chrono>

// A test waits for what it expects to happen, never for a fixed time. This bound only ends a
// wait that would otherwise hang: far beyond what the busiest machine needs, and below the
// test runner's own limit.
inline constexpr std::chrono::milliseconds HangGuard { 120'000 };
inline constexpr int HangGuardMs = int(HangGuard.count());
