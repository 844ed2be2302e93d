#pragma once

#include "platform/ConnectionParams.h"
#include "platform/ResultTable.h"
#include "platform/ServerChannel.h"

#include <QObject>
#include <QRecursiveMutex>
#include <QStringList>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class QTimer;

namespace platform {
class DataSet;
}

// The watch list of the user's outstanding economy imports. Its creation only prepares it:
// no server call, no running timer; Start and Stop come from the main window.
//
// A check asks the server on a thread of its own over a connection of its own, so an unreachable
// server never holds up the windows; its answer is applied on the thread that owns the queue.
// At most one check runs at a time.
class TdmQueue : public QObject {
    Q_OBJECT

public:
    static constexpr int CheckIntervalMs = 60000;
    // The REQ_STATUS with which the server lists an import once after it failed.
    static constexpr int FailedStatus = 2;
    // The kind codes of an import of all kinds, in the order they are queued.
    static const QStringList AllKinds;

    using ChannelFactory = std::function<std::unique_ptr<platform::ServerChannel>()>;

    // Without a factory the queue talks HTTP like the shared connection.
    explicit TdmQueue(QObject* owner = nullptr, ChannelFactory factory = {});
    ~TdmQueue() override;

    // After login: copies the shared connection's parameters and checks at once, silently.
    void Start();
    // At logout: the queue forgets every entry and the answer of a check still under way.
    void Stop();

    void newTask(qint64 IDProj, const QString& DocType, const QString& ProjectID);
    void newTaskAll(qint64 IDProj, const QString& ProjectID);
    bool isEcoDocExecute(qint64 IDProj, const QString& DocType);
    bool isEcoExecute(qint64 IDProj);

    bool Schedule() const { return m_schedule; }
    bool checking() const { return m_checking; }
    platform::DataSet* queueTable() const { return mdQueue; }
    QTimer* checkTimer() const { return tmrCheckQueue; }
    void setCheckInterval(int ms);

    // The user's name of a kind ("CON", or "ALL" for every kind), and the language key it is read
    // from (empty for a kind the program does not know).
    static QString kindName(const QString& DocType);
    static QString kindKey(const QString& DocType);

signals:
    // The notice window shows these messages, the first one selected, for showMs.
    void noticesShown(const QStringList& messages, int showMs);
    void noticesHidden();
    // After every check, also a failed one and one that asked nothing: the main window
    // re-evaluates its actions and those of the open project cards.
    void checked();

private:
    struct Answer {
        std::optional<platform::ResultTable> tasks; // empty when the server could not be asked
        std::exception_ptr failure;
    };

    void checkQueue(bool Notify);
    void askServer(bool Notify);
    void applyAnswer(quint64 generation, bool Notify, const Answer& answer);
    void finishCheck();
    void tmrCheckQueueTimer();
    void appendTask(
        qint64 IDProj, const QString& DocType, const QString& ProjectID, int ReqStatus, int Status);
    void showNotice(const QStringList& messages, int showMs);
    void hideNotice();
    void restartTimer();
    void joinWorker();

    // Guards the queue table; the thread that holds it may enter it again.
    QRecursiveMutex csSynchro;
    bool m_schedule = false;
    bool bFirst = false;
    bool m_checking = false;
    // Counts Start and Stop: the answer of a check begun before either is dropped.
    quint64 m_generation = 0;
    ChannelFactory m_factory;
    platform::ConnectionParams m_params;
    std::thread m_worker;
    platform::DataSet* const mdQueue;
    QTimer* const tmrCheckQueue;
};

extern TdmQueue* dmQueue;
