#pragma once

#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Pictures of windows for a person to look at. They are made only when KORMID_SHOT_DIR names a
// folder, and only into it (`KORMID_SHOT_DIR=/tmp/shots ctest -L screenshots`); without it no
// picture is taken and no file written.
inline QString shotFolder()
{
    const QString folder = qEnvironmentVariable("KORMID_SHOT_DIR");
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    return folder;
}

// Saves the picture as name.png in the folder; true when it was saved or none was asked for.
inline bool saveShot(const QImage& picture, const QString& name)
{
    const QString folder = shotFolder();
    return folder.isEmpty() || picture.save(folder + u'/' + name + u".png"_s);
}

// The widget as it stands.
inline bool saveShot(QWidget& w, const QString& name)
{
    return shotFolder().isEmpty() || saveShot(w.grab().toImage(), name);
}

// The window shown first, as a user sees it.
inline bool shootWindow(QWidget& w, const QString& name)
{
    if (shotFolder().isEmpty())
        return true;
    w.show();
    return saveShot(w, name);
}

// A test that only makes pictures skips when no folder is asked for. Such a test's name
// starts with "Screenshot": the regular run leaves it out (kormid_add_test's SHOTS).
#define SKIP_WITHOUT_SHOT_FOLDER()                                                                           \
    do {                                                                                                     \
        if (shotFolder().isEmpty())                                                                          \
            GTEST_SKIP() << "KORMID_SHOT_DIR names no folder for the pictures";                              \
    } while (false)
