#pragma once

#include "platform/DateTime.h"

#include <optional>

namespace appserver {

// The server's time for its rules (deadlines): the system clock, or a fixed moment that the
// configuration's "clock" key or a test sets.
platform::DateTime serverNow();
void setServerClock(std::optional<platform::DateTime> fixed);
// "2027-03-15" or "2027-03-15 10:30"; none for a text that is neither.
std::optional<platform::DateTime> parseClock(const QString& text);

} // namespace appserver
