#pragma once

#include <QString>

// One running client per user: a lock on a file in the user's runtime folder. The kernel drops
// the lock when its process ends, however it ends, so a crashed run does not block the next start.
class TSingleInstance {
public:
    // "KormidClient.lock" in the user's runtime folder (or private temporary folder).
    static QString defaultLockPath();

    explicit TSingleInstance(QString lockPath = defaultLockPath());
    ~TSingleInstance();
    TSingleInstance(const TSingleInstance&) = delete;
    TSingleInstance& operator=(const TSingleInstance&) = delete;

    // False when another process (or another guard) holds the lock or it cannot be made.
    bool tryAcquire();
    void release();
    bool isHeld() const { return m_fd >= 0; }

private:
    QString m_lockPath;
    int m_fd = -1;
};
