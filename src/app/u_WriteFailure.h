#pragma once

#include "app/u_LogFile.h"
#include "platform/UserFile.h"

// How every window tells that a file of the user's could not be written: the Czech text with its
// cause in the shared error box, and the library's own words in the log under the operation's
// name (through the application module; a warning while none exists).
void showWriteFailure(TLogSource source, const QString& operation, const platform::FileWriteError& e);
