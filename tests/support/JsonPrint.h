#pragma once

#include <nlohmann/json.hpp>
#include <ostream>

// A failed comparison shows a JSON value as its text. gtest's own printer walks it as a container
// of containers, which reads worse and took each test file most of a second to compile.
namespace nlohmann {
inline void PrintTo(const json& value, std::ostream* os)
{
    *os << value.dump();
}
inline void PrintTo(const ordered_json& value, std::ostream* os)
{
    *os << value.dump();
}
} // namespace nlohmann
