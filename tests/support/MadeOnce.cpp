/*
 * Caches a generated folder under a name hashed from its inputs. The mutex orders threads of one
 * program and the lock file orders programs; the finished folder appears by a rename, so its
 * existence means it is complete.
 */
#include "MadeOnce.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>
#include <mutex>

using namespace Qt::StringLiterals;

QString madeOnce(
    const QByteArray& key, const QStringList& made, const std::function<bool(const QString&)>& make)
{
    static std::mutex inProgram;
    static QTemporaryDir ownRoot;
    const std::lock_guard hold(inProgram);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(key);
    for (const QString& file : made) {
        const QFileInfo info(file);
        hash.addData(file.toUtf8());
        hash.addData(QByteArray::number(info.size()));
        // Path, size and modification time stand for the content, which is not read.
        hash.addData(QByteArray::number(info.lastModified().toMSecsSinceEpoch()));
    }
    const QString root = qEnvironmentVariableIsEmpty("KORMID_MADE_ONCE")
        ? ownRoot.path()
        : qEnvironmentVariable("KORMID_MADE_ONCE");
    const QString folder = root + u'/' + QString::fromLatin1(hash.result().toHex().left(32));
    if (QFileInfo::exists(folder))
        return folder;
    QLockFile lock(folder + u".lock"_s);
    // A lock is left behind only by a maker that has ended, however long a slow machine takes.
    lock.setStaleLockTime(0);
    if (!QDir().mkpath(root) || !lock.lock())
        return {};
    // Another program may have finished it while this one waited for the lock.
    if (QFileInfo::exists(folder))
        return folder;
    const QString making = folder + u".making"_s;
    // Clears what an interrupted maker left, so `make` starts from an empty folder.
    QDir(making).removeRecursively();
    if (!QDir().mkpath(making) || !make(making) || !QDir().rename(making, folder)) {
        QDir(making).removeRecursively();
        // An empty string tells the caller that nothing was made.
        return {};
    }
    return folder;
}
