#pragma once

#include <QString>

namespace platform {

// The user's private temporary folder (owner-only, created when missing), with a trailing
// slash. The log, the documents and spreadsheets opened for viewing and the update archive go
// there, out of other users' reach.
// Empty when no such folder can be had.
QString privateTempDir();

// The same rule below a given base folder; the public one uses the system temporary folder.
QString privateTempDirIn(const QString& base);

// Creates a folder readable by its owner only; an existing folder is kept when it is the
// owner's own real folder, and its rights are narrowed. False when that cannot be ensured.
bool ensurePrivateDir(const QString& path);

} // namespace platform
