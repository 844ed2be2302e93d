// The fuzz targets share one program (tests/fuzz/FuzzMain.cpp): each file names its entry with
// KORMID_FUZZ_TARGET(name), and the fuzz run picks one by the environment variable
// KORMID_FUZZ_TARGET. Compiled as one unit, the sanitized headers and templates the targets share
// are instrumented once, not once a target.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz {

using Entry = int (*)(const std::uint8_t* data, std::size_t size);

// Registers a target before main; returns true so that it can initialize a constant.
bool registerTarget(const char* name, Entry entry);

} // namespace fuzz

#define KORMID_FUZZ_TARGET(name)                                                                             \
    static int name##_entry(const std::uint8_t* data, std::size_t size);                                     \
    [[maybe_unused]] static const bool name##_registered = fuzz::registerTarget(#name, name##_entry);        \
    static int name##_entry(const std::uint8_t* data, std::size_t size)
