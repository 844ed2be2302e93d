#include "economy/u_dmQueue.h"

#include "app/u_dmApp.h"
#include "platform/ColumnBuilder.h"
#include "platform/DataSet.h"
#include "platform/HttpServerChannel.h"
#include "server/u_ServerClass.h"

#include <QMetaObject>
#include <QTimer>
#include <map>

using namespace Qt::StringLiterals;

using platform::column;
using platform::ColumnType;

TdmQueue* dmQueue = nullptr;

const QStringList TdmQueue::AllKinds = { u"ASS"_s, u"BIL"_s, u"BUD"_s, u"CON"_s, u"DAB"_s, u"DIN"_s, u"DOU"_s,
    u"ORD"_s, u"TDI"_s, u"TDO"_s, u"TRD"_s };

namespace {

constexpr int QueuedShowMs = 10000;
constexpr int FinishedShowMs = 20000;

// One row per outstanding import, identified by ID_PROJ and DOC_TYPE. The project id is kept
// as a whole 64-bit number, so ids beyond a double's precision still match.
std::vector<platform::Column> queueColumns()
{
    return { column(u"ID_PROJ"_s, ColumnType::Id), column(u"DOC_TYPE"_s, ColumnType::Text, 8),
        column(u"STATUS"_s, ColumnType::Integer), column(u"PROJECT_ID"_s, ColumnType::Text, 20),
        column(u"REQ_STATUS"_s, ColumnType::Integer) };
}

// A check that gets no answer gives up sooner than a window's call: the program waits for it
// when it ends.
std::unique_ptr<platform::ServerChannel> httpChannel()
{
    platform::ChannelSettings settings;
    settings.timeout = std::chrono::seconds(10);
    return std::make_unique<platform::HttpServerChannel>(settings);
}

} // namespace

TdmQueue::TdmQueue(QObject* owner, ChannelFactory factory)
    : QObject(owner)
    , m_factory(factory ? std::move(factory) : ChannelFactory(httpChannel))
    , mdQueue(new platform::DataSet(queueColumns(), this))
    , tmrCheckQueue(new QTimer(this))
{
    setObjectName(u"dmQueue"_s);
    mdQueue->setObjectName(u"mdQueue"_s);
    tmrCheckQueue->setObjectName(u"tmrCheckQueue"_s);
    tmrCheckQueue->setInterval(CheckIntervalMs);
    tmrCheckQueue->setSingleShot(true);
    connect(tmrCheckQueue, &QTimer::timeout, this, &TdmQueue::tmrCheckQueueTimer);
    dmQueue = this;
}

TdmQueue::~TdmQueue()
{
    tmrCheckQueue->stop();
    // A check under way ends within its connection's timeout; its answer is not applied.
    joinWorker();
    if (dmQueue == this)
        dmQueue = nullptr;
}

void TdmQueue::joinWorker()
{
    if (m_worker.joinable())
        m_worker.join();
}

void TdmQueue::setCheckInterval(int ms)
{
    tmrCheckQueue->setInterval(ms);
}

QString TdmQueue::kindKey(const QString& DocType)
{
    // Whole keys, so that every one of them can be found in the language file.
    static const std::map<QString, QString> keys { { u"CON"_s, u"frmProjectEconomy\\Doc_CON"_s },
        { u"ORD"_s, u"frmProjectEconomy\\Doc_ORD"_s }, { u"BIL"_s, u"frmProjectEconomy\\Doc_BIL"_s },
        { u"TDI"_s, u"frmProjectEconomy\\Doc_TDI"_s }, { u"TDO"_s, u"frmProjectEconomy\\Doc_TDO"_s },
        { u"DIN"_s, u"frmProjectEconomy\\Doc_DIN"_s }, { u"DOU"_s, u"frmProjectEconomy\\Doc_DOU"_s },
        { u"TRD"_s, u"frmProjectEconomy\\Doc_TRD"_s }, { u"BUD"_s, u"frmProjectEconomy\\Doc_BUD"_s },
        { u"ASS"_s, u"frmProjectEconomy\\Doc_ASS"_s }, { u"DAB"_s, u"frmProjectEconomy\\Doc_DAB"_s },
        { u"ALL"_s, u"frmProjectEconomy\\Doc_ALL"_s } };
    const auto key = keys.find(DocType);
    return key == keys.end() ? QString() : key->second;
}

QString TdmQueue::kindName(const QString& DocType)
{
    const QString key = kindKey(DocType);
    // A kind the program does not know is named by its code.
    return key.isEmpty() ? DocType : appText(key);
}

void TdmQueue::Start()
{
    m_params = dmApp ? dmApp->connectionParams() : platform::ConnectionParams();
    ++m_generation;
    bFirst = true;
    hideNotice();
    m_schedule = true;
    checkQueue(false);
}

void TdmQueue::Stop()
{
    m_schedule = false;
    tmrCheckQueue->stop();
    hideNotice();
    // The next user must not hear of this user's imports.
    ++m_generation;
    const QMutexLocker lock(&csSynchro);
    mdQueue->clear();
}

void TdmQueue::tmrCheckQueueTimer()
{
    checkQueue(true);
}

void TdmQueue::restartTimer()
{
    tmrCheckQueue->stop();
    if (m_schedule && !m_checking)
        tmrCheckQueue->start();
}

void TdmQueue::checkQueue(bool Notify)
{
    if (m_checking)
        return;
    tmrCheckQueue->stop();
    {
        const QMutexLocker lock(&csSynchro);
        if (!bFirst && mdQueue->isEmpty()) {
            finishCheck();
            return;
        }
        bFirst = false;
        // Rows queued while the server is asked keep STATUS 1 and so are never taken for finished.
        for (int row = 1; row <= mdQueue->recordCount(); ++row) {
            mdQueue->setRecNo(row);
            mdQueue->edit();
            mdQueue->setValue(u"STATUS"_s, 0);
            mdQueue->post();
        }
    }
    askServer(Notify);
}

void TdmQueue::askServer(bool Notify)
{
    m_checking = true;
    joinWorker();
    const quint64 generation = m_generation;
    m_worker = std::thread([this, generation, Notify, params = m_params, factory = m_factory] {
        Answer answer;
        try {
            const std::unique_ptr<platform::ServerChannel> channel = factory();
            channel->open(params);
            try {
                TdsnQueueClient proxy(*channel);
                answer.tasks = proxy.getUserEcoTasks();
            } catch (...) {
                channel->close();
                throw;
            }
            channel->close();
        } catch (...) {
            // The server could not be asked: the rows stay for the next tick. The log is written
            // on the user-interface thread.
            answer.tasks.reset();
            answer.failure = std::current_exception();
        }
        QMetaObject::invokeMethod(
            this, [this, generation, Notify, answer] { applyAnswer(generation, Notify, answer); },
            Qt::QueuedConnection);
    });
}

void TdmQueue::applyAnswer(quint64 generation, bool Notify, const Answer& answer)
{
    m_checking = false;
    joinWorker();
    if (generation != m_generation) {
        // Logged out (or in again) meanwhile: a check of the new session may be due.
        if (m_schedule && bFirst)
            checkQueue(false);
        return;
    }
    if (answer.failure) {
        try {
            std::rethrow_exception(answer.failure);
        } catch (...) {
            logCaught(this, u"askServer"_s);
        }
    }
    if (!answer.tasks) {
        hideNotice();
        finishCheck();
        return;
    }
    QStringList messages;
    {
        const QMutexLocker lock(&csSynchro);
        const platform::ResultTable& tasks = *answer.tasks;
        const int cProj = tasks.columnIndex(u"ID_PROJ"_s);
        const int cType = tasks.columnIndex(u"DOC_TYPE"_s);
        const int cNumber = tasks.columnIndex(u"PROJECT_ID"_s);
        const int cStatus = tasks.columnIndex(u"REQ_STATUS"_s);
        if (cProj < 0 || cType < 0) {
            hideNotice();
            finishCheck();
            return;
        }
        QStringList failed;
        for (int r = 0; r < tasks.rowCount(); ++r) {
            const qint64 project = tasks.value(r, cProj).toLongLong();
            const QString type = tasks.value(r, cType).toString();
            const int status = cStatus < 0 ? 0 : tasks.value(r, cStatus).toInt();
            const int row = mdQueue->findRow(u"ID_PROJ;DOC_TYPE"_s, { project, type });
            if (status == FailedStatus) {
                // An import we did not queue is no news to this user.
                if (row >= 0) {
                    mdQueue->setRecNo(row + 1);
                    failed << appText(u"frmProjectEconomy\\Task_Failed"_s)
                                  .arg(kindName(type), mdQueue->value(u"PROJECT_ID"_s).toString());
                    mdQueue->deleteRow();
                }
                continue;
            }
            if (row >= 0) {
                mdQueue->setRecNo(row + 1);
                mdQueue->edit();
                mdQueue->setValue(u"STATUS"_s, 1);
                mdQueue->post();
            } else {
                appendTask(
                    project, type, cNumber < 0 ? QString() : tasks.value(r, cNumber).toString(), status, 1);
            }
        }
        // Finished in the order they were queued; removed back to front to keep the numbers valid.
        QList<int> finished;
        for (int row = 1; row <= mdQueue->recordCount(); ++row) {
            mdQueue->setRecNo(row);
            if (mdQueue->value(u"STATUS"_s).toInt() != 0)
                continue;
            finished << row;
            messages << appText(u"frmProjectEconomy\\Task_Finished"_s)
                            .arg(kindName(mdQueue->value(u"DOC_TYPE"_s).toString()),
                                mdQueue->value(u"PROJECT_ID"_s).toString());
        }
        for (auto row = finished.crbegin(); row != finished.crend(); ++row) {
            mdQueue->setRecNo(*row);
            mdQueue->deleteRow();
        }
        messages << failed;
    }
    // A new notice replaces the one shown; without news the old one goes.
    if (Notify) {
        if (messages.isEmpty())
            hideNotice();
        else
            showNotice(messages, FinishedShowMs);
    }
    finishCheck();
}

void TdmQueue::finishCheck()
{
    m_checking = false;
    restartTimer();
    emit checked();
}

void TdmQueue::appendTask(
    qint64 IDProj, const QString& DocType, const QString& ProjectID, int ReqStatus, int Status)
{
    mdQueue->appendRecord({ { u"ID_PROJ"_s, IDProj }, { u"DOC_TYPE"_s, DocType }, { u"STATUS"_s, Status },
        { u"PROJECT_ID"_s, ProjectID }, { u"REQ_STATUS"_s, ReqStatus } });
}

void TdmQueue::newTask(qint64 IDProj, const QString& DocType, const QString& ProjectID)
{
    {
        const QMutexLocker lock(&csSynchro);
        if (mdQueue->findRow(u"ID_PROJ;DOC_TYPE"_s, { IDProj, DocType }) >= 0)
            return;
        appendTask(IDProj, DocType, ProjectID, 0, 1);
    }
    showNotice({ appText(u"frmProjectEconomy\\Queued"_s).arg(kindName(DocType), ProjectID) }, QueuedShowMs);
    restartTimer();
}

void TdmQueue::newTaskAll(qint64 IDProj, const QString& ProjectID)
{
    {
        const QMutexLocker lock(&csSynchro);
        // Only the kinds not queued yet: an import of one kind may be waiting already.
        for (const QString& kind : AllKinds) {
            if (mdQueue->findRow(u"ID_PROJ;DOC_TYPE"_s, { IDProj, kind }) < 0)
                appendTask(IDProj, kind, ProjectID, 0, 1);
        }
    }
    showNotice({ appText(u"frmProjectEconomy\\Queued"_s).arg(kindName(u"ALL"_s), ProjectID) }, QueuedShowMs);
    restartTimer();
}

bool TdmQueue::isEcoDocExecute(qint64 IDProj, const QString& DocType)
{
    const QMutexLocker lock(&csSynchro);
    return mdQueue->findRow(u"ID_PROJ;DOC_TYPE"_s, { IDProj, DocType }) >= 0;
}

bool TdmQueue::isEcoExecute(qint64 IDProj)
{
    const QMutexLocker lock(&csSynchro);
    return mdQueue->findRow(u"ID_PROJ"_s, { IDProj }) >= 0;
}

void TdmQueue::showNotice(const QStringList& messages, int showMs)
{
    hideNotice();
    emit noticesShown(messages, showMs);
}

void TdmQueue::hideNotice()
{
    emit noticesHidden();
}
