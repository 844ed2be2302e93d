#include "app/u_SingleInstance.h"

#include "platform/TempFolder.h"

#include <QDir>
#include <QStandardPaths>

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
{
    if (!lockPath.isEmpty()) {
        m_lock = std::make_unique<QLockFile>(lockPath);
        // A running client may hold the lock for days; only a dead owner makes it stale.
        m_lock->setStaleLockTime(0);
    }
}

TSingleInstance::~TSingleInstance()
{
    release();
}

bool TSingleInstance::tryAcquire()
{
    if (!m_lock)
        return false;
    if (!m_held)
        m_held = m_lock->tryLock(0);
    return m_held;
}

void TSingleInstance::release()
{
    if (m_held)
        m_lock->unlock();
    m_held = false;
}
