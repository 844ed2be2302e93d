#pragma once

#include "app/u_LogFile.h"
#include "platform/UserFile.h"

// How every window tells that a file of the user's could not be written: the Czech text with its
// cause in the shared error box, and one line in the log under the operation's name, the same
// text followed by the library's or the system's own words (through the application module; a
// warning while none exists). Callers show a failure here once and pass it on to no other handler.
void showWriteFailure(TLogSource source, const QString& operation, const platform::FileWriteError& e);
