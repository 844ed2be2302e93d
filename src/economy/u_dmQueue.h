#pragma once

#include <QObject>
#include <QRecursiveMutex>

class QTimer;

namespace platform {
class DataSet;
}

// The watch list of the user's outstanding economy imports. Its creation only prepares it:
// no server call, no running timer; Start and Stop come from the main window.
class TdmQueue : public QObject {
    Q_OBJECT

public:
    static constexpr int CheckIntervalMs = 60000;

    explicit TdmQueue(QObject* owner = nullptr);
    ~TdmQueue() override;

    bool Schedule() const { return m_schedule; }
    platform::DataSet* queueTable() const { return mdQueue; }
    QTimer* checkTimer() const { return tmrCheckQueue; }

private:
    // Guards the queue table; the thread that holds it may enter it again.
    QRecursiveMutex csSynchro;
    bool m_schedule = false;
    platform::DataSet* const mdQueue;
    QTimer* const tmrCheckQueue;
};

extern TdmQueue* dmQueue;
