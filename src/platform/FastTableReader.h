#pragma once

#include "platform/ResultTable.h"

#include <optional>
#include <string_view>

namespace wire {

using platform::ResultTable;

// Reads the answer {"result":[table]} straight into a ResultTable whose rows come column by
// column (ResultRows::fromColumns), for the page reads that every list makes. It knows only the
// plain form the servers write; for anything else it answers nothing and the general reader
// takes over (and names what is wrong). What it does read, it reads exactly as the general
// reader would, and never deeper than the readers take (MaxJsonDepth), so what it reads needs
// no separate depth check.
std::optional<ResultTable> readTableAnswer(std::string_view body);

} // namespace wire
