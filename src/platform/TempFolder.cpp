#include "platform/TempFolder.h"

#include <QDir>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace platform {

bool ensurePrivateDir(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    // In a shared folder someone else may have put a folder or a link under our name first.
    struct stat info { };
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    if ((info.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return false;
    return true;
}

QString privateTempDirIn(const QString& base)
{
    const QString stable = QDir(base).filePath(u"kormid-%1"_s.arg(::geteuid()));
    if (ensurePrivateDir(stable))
        return stable + QLatin1Char('/');
    // The stable name is taken by someone else: use a fresh folder of our own for this run.
    QByteArray pattern = QFile::encodeName(QDir(base).filePath(u"kormid-%1-XXXXXX"_s.arg(::geteuid())));
    if (::mkdtemp(pattern.data()) == nullptr)
        return {};
    return QFile::decodeName(pattern) + QLatin1Char('/');
}

QString privateTempDir()
{
    static const QString dir = privateTempDirIn(QDir::tempPath());
    return dir;
}

} // namespace platform
