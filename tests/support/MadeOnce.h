#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

// A folder of what `make` writes into the empty folder it is given for `key`, made once for every
// test program of a build: filling a demo database took a second and a half of processor time, in
// every program and shard that starts a server. The programs share the folder that
// KORMID_MADE_ONCE names (set by ctest, in the build folder); without it, each program makes its
// own. What `made` names (the program or library that makes it) is part of the key, so a rebuilt
// one makes it afresh; a folder once made is never removed while tests may read it (runs side by
// side share it). A maker that fails leaves nothing behind for the others to take.
QString madeOnce(
    const QByteArray& key, const QStringList& made, const std::function<bool(const QString&)>& make);
