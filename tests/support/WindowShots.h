#pragma once

#include <QString>
#include <QWidget>

using namespace Qt::StringLiterals;

// Where KORMID_SHOTS names a folder, the window is saved there as a picture to look at.
inline void shootWindow(QWidget& w, const QString& name)
{
    const QString folder = qEnvironmentVariable("KORMID_SHOTS");
    if (folder.isEmpty())
        return;
    w.show();
    w.grab().save(folder + u'/' + name + u".png"_s);
}
