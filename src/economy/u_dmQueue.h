#pragma once

#include <QMutex>
#include <QObject>

class QTimer;

// The import queue module. Its creation only prepares it: no server call, no running timer.
class TdmQueue : public QObject {
    Q_OBJECT

public:
    static constexpr int CheckIntervalMs = 60000;

    explicit TdmQueue(QObject* owner = nullptr);
    ~TdmQueue() override;

    bool scheduled() const { return m_scheduled; }
    QTimer* checkTimer() const { return tmrCheck; }

private:
    // Guards the queue table; the check and the main window both touch it.
    QMutex m_lock;
    bool m_scheduled = false;
    QTimer* const tmrCheck;
};

extern TdmQueue* dmQueue;
