#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

// One running client per user: a lock file in the user's runtime folder. The lock holds the
// owner's process id, so a lock left by a crashed run does not block the next start.
class TSingleInstance {
public:
    // "KormidClient.lock" in the user's runtime folder (or private temporary folder).
    static QString defaultLockPath();

    explicit TSingleInstance(QString lockPath = defaultLockPath());
    ~TSingleInstance();
    TSingleInstance(const TSingleInstance&) = delete;
    TSingleInstance& operator=(const TSingleInstance&) = delete;

    // False when another live process holds the lock or it cannot be made.
    bool tryAcquire();
    void release();
    bool isHeld() const { return m_held; }

private:
    std::unique_ptr<QLockFile> m_lock;
    bool m_held = false;
};
