#pragma once

#include <QString>

namespace platform {

// The four-part dotted version of this build; it is part of every login name.
QString fileVersion();

} // namespace platform
