#include "app/u_SingleInstance.h"

#include "platform/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

using namespace Qt::StringLiterals;

QString TSingleInstance::defaultLockPath()
{
    QString folder;
    // Qt checks that the runtime folder is the user's own; without one it would warn aloud.
    if (qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
        folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = platform::privateTempDir();
    if (folder.isEmpty())
        return {};
    return QDir(folder).filePath(u"KormidClient.lock"_s);
}

TSingleInstance::TSingleInstance(QString lockPath)
    : m_lockPath(std::move(lockPath))
{
}

TSingleInstance::~TSingleInstance()
{
    release();
}

// A lock the kernel keeps for the open file: no owner's id written and synced to disk, and no
// stale lock to judge and remove at the next start (QLockFile did both, 2-4 ms of every start).
// The descriptor is closed on exec, so a program the client starts never inherits the lock.
bool TSingleInstance::tryAcquire()
{
    if (m_fd >= 0)
        return true;
    if (m_lockPath.isEmpty())
        return false;
    const int fd = ::open(QFile::encodeName(m_lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    int rc;
    do
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void TSingleInstance::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}
