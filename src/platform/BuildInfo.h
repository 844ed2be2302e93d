#pragma once

#include <QString>

namespace platform {

// The four-part dotted version of this build; it is part of every login name.
QString fileVersion();

// The application's title, "Kormid - IS pro podporu řízení projektů". Not set as Qt's display
// name: the window system would append that to every window title.
QString applicationTitle();

} // namespace platform
