#pragma once

#include <QSettings>
#include <memory>

namespace platform {

// The per-user storage of the windows' grid layouts (and the budget tab's chosen page), one
// group per window name. The login data is kept elsewhere and is not part of it.
std::unique_ptr<QSettings> userStorage();
// Deletes everything in the storage and writes it out.
void clearUserStorage();

} // namespace platform
