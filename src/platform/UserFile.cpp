#include "platform/UserFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>

using namespace Qt::StringLiterals;

namespace platform {

FileWriteError::FileWriteError(QString path, WriteCause cause, const QString& detail)
    : std::runtime_error((u"cannot write "_s + path + u": "_s + detail).toStdString())
    , m_path(std::move(path))
    , m_cause(cause)
{
}

QString FileWriteError::userText() const
{
    const QString file = QDir::toNativeSeparators(m_path);
    const QString text = u"Soubor %1 nelze zapsat."_s.arg(file);
    switch (m_cause) {
    case WriteCause::NoFolder:
        return text
            + u" Složka %1 neexistuje."_s.arg(QDir::toNativeSeparators(QFileInfo(m_path).absolutePath()));
    case WriteCause::NoPermission:
        return text + u" Nemáte oprávnění do něj zapisovat."_s;
    case WriteCause::DiskFull:
        return text + u" Na disku není dost místa."_s;
    case WriteCause::Unknown:
        break;
    }
    return text;
}

WriteCause writeCause(const QString& path, int systemError)
{
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    if (!folder.isDir())
        return WriteCause::NoFolder;
    switch (systemError) {
    case ENOSPC:
    case EDQUOT:
        return WriteCause::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
        return WriteCause::NoPermission;
    default:
        break;
    }
    if (!folder.isWritable() || (file.exists() && !file.isWritable()))
        return WriteCause::NoPermission;
    return WriteCause::Unknown;
}

void throwWriteError(const QString& path, int systemError, const QString& detail)
{
    throw FileWriteError(path, writeCause(path, systemError), detail);
}

namespace {

// The error number of a failed file operation; a full disk where Qt says so without one.
int systemErrorOf(const QFileDevice& file, int saved)
{
    if (saved == 0 && file.error() == QFileDevice::ResourceError)
        return ENOSPC;
    return saved;
}

void writeAll(QFileDevice& file, const QString& path, const QByteArray& bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        errno = 0;
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0) {
            const int saved = errno;
            throwWriteError(path, systemErrorOf(file, saved), file.errorString());
        }
        done += written;
    }
}

} // namespace

void writeUserFile(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile() && !info.isDir()) {
        // A device cannot be replaced; unbuffered, so each failed write tells at once.
        QFile device(path);
        errno = 0;
        if (!device.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            const int saved = errno;
            throwWriteError(path, saved, device.errorString());
        }
        writeAll(device, path, bytes);
        return;
    }
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        const int saved = errno;
        throwWriteError(path, systemErrorOf(file, saved), file.errorString());
    }
    if (permissions)
        file.setPermissions(permissions);
    writeAll(file, path, bytes);
    errno = 0;
    if (!file.commit()) {
        const int saved = errno;
        throwWriteError(path, systemErrorOf(file, saved), file.errorString());
    }
}

} // namespace platform
