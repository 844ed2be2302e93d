#pragma once

#include <nlohmann/json.hpp>

namespace appserver {

// A parser callback that refuses an object naming one member twice: the parser would keep the
// last silently, and the rules and the writer must read the one value the client sent.
nlohmann::json::parser_callback_t refuseDuplicateKeys();

} // namespace appserver
