#include "platform/UserFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace platform {

FileWriteError::FileWriteError(QString path, WriteCause cause, const QString& detail)
    : std::runtime_error((u"cannot write "_s + path + u": "_s + detail).toStdString())
    , m_path(std::move(path))
    , m_cause(cause)
    , m_detail(detail)
{
}

QString FileWriteError::logText() const
{
    return m_detail.isEmpty() ? userText() : userText() + u" ("_s + m_detail + u')';
}

QString FileWriteError::userText() const
{
    const QString file = QDir::toNativeSeparators(m_path);
    const QString text = u"Soubor %1 nelze zapsat."_s.arg(file);
    switch (m_cause) {
    case WriteCause::NoSpreadsheetModule:
        return u"Soubor %1 nelze zapsat, modul sešitů Excel se nepodařilo načíst."_s.arg(file);
    case WriteCause::NoArchiveModule:
        return u"Soubor %1 nelze zapsat, modul archivů ke kontrole sešitu se nepodařilo načíst."_s.arg(file);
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
    case EFBIG: // past the size the system allows, as on a full disk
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

// A device, a pipe or a socket: no regular file that could be replaced.
bool isDevice(const QFileInfo& info)
{
    return info.exists() && !info.isFile() && !info.isDir();
}

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The file a path names at the end of its symbolic links, also when the last one points at no
// file yet; a loop of links is left as it is. The same rule as QSaveFile's, so that every writer
// writes through a link to its target and keeps the link.
QString linkTarget(const QString& path)
{
    QFileInfo file(path);
    if (!file.isSymLink())
        return path;
    int depth = 128;
    while (--depth > 0 && file.isSymLink())
        file.setFile(file.symLinkTarget());
    return depth > 0 ? file.filePath() : path;
}

} // namespace

void writeUserFile(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions)
{
    if (isDevice(QFileInfo(path))) {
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
    // Unbuffered: QSaveFile takes a failed flush at its commit for a success and renames a cut file
    // over the old one, so every write goes to the system here and its failure is seen at once.
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        const int saved = errno;
        throwWriteError(path, systemErrorOf(file, saved), file.errorString());
    }
    if (permissions)
        file.setPermissions(permissions);
    writeAll(file, path, bytes);
    // A file system that reserves its blocks late (network, delayed allocation) tells only here;
    // the commit would ignore it.
    if (::fsync(file.handle()) != 0) {
        const int saved = errno;
        throwWriteError(path, saved, systemText(saved));
    }
    errno = 0;
    if (!file.commit()) {
        const int saved = errno;
        throwWriteError(path, systemErrorOf(file, saved), file.errorString());
    }
}

ReplacingFile::ReplacingFile(QString path)
    : m_path(std::move(path))
    , m_target(linkTarget(m_path))
{
    const QFileInfo target(m_target);
    if (isDevice(target)) {
        m_written = m_path;
        m_direct = true;
        return;
    }
    // The old file's rights go to the new one; a new file gets the user's usual ones (0666 less
    // the umask, which open() applies). Beside the link's target, the new file replaces that.
    struct stat old { };
    const bool replaces = ::stat(QFile::encodeName(m_target).constData(), &old) == 0 && S_ISREG(old.st_mode);
    const QByteArray folder = QFile::encodeName(target.absolutePath());
    const QByteArray name = QFile::encodeName(target.fileName()).left(200);
    for (int attempt = 0;; ++attempt) {
        const QByteArray candidate = folder + "/." + name + '.'
            + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
        const int fd = ::open(candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            if (replaces)
                ::fchmod(fd, old.st_mode & 07777);
            ::close(fd);
            m_written = QFile::decodeName(candidate);
            return;
        }
        const int saved = errno;
        if (saved != EEXIST || attempt == 16)
            throwWriteError(m_path, saved, systemText(saved));
    }
}

ReplacingFile::~ReplacingFile()
{
    if (!m_direct && !m_committed)
        ::unlink(QFile::encodeName(m_written).constData());
}

void ReplacingFile::commit()
{
    if (m_direct || m_committed)
        return;
    const QByteArray written = QFile::encodeName(m_written);
    // The library has closed its file; its bytes reach the disk before the name does.
    const int fd = ::open(written.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const int saved = errno;
        if (fd >= 0)
            ::close(fd);
        throwWriteError(m_path, saved, systemText(saved));
    }
    ::close(fd);
    if (::rename(written.constData(), QFile::encodeName(m_target).constData()) != 0) {
        const int saved = errno;
        throwWriteError(m_path, saved, systemText(saved));
    }
    m_committed = true;
}

} // namespace platform
