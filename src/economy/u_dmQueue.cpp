#include "economy/u_dmQueue.h"

#include "platform/DataSet.h"

#include <QTimer>

using namespace Qt::StringLiterals;

using platform::ColumnType;

TdmQueue* dmQueue = nullptr;

namespace {

platform::Column column(const char* name, ColumnType type, int size = 0)
{
    platform::Column c;
    c.name = QString::fromLatin1(name);
    c.type = type;
    c.size = size;
    return c;
}

// One row per outstanding import, identified by ID_PROJ and DOC_TYPE.
std::vector<platform::Column> queueColumns()
{
    return { column("ID_PROJ", ColumnType::Float), column("DOC_TYPE", ColumnType::Text, 8),
        column("STATUS", ColumnType::Integer), column("PROJECT_ID", ColumnType::Text, 20),
        column("REQ_STATUS", ColumnType::Integer) };
}

} // namespace

TdmQueue::TdmQueue(QObject* owner)
    : QObject(owner)
    , mdQueue(new platform::DataSet(queueColumns(), this))
    , tmrCheckQueue(new QTimer(this))
{
    setObjectName(u"dmQueue"_s);
    mdQueue->setObjectName(u"mdQueue"_s);
    tmrCheckQueue->setObjectName(u"tmrCheckQueue"_s);
    tmrCheckQueue->setInterval(CheckIntervalMs);
    dmQueue = this;
}

TdmQueue::~TdmQueue()
{
    tmrCheckQueue->stop();
    if (dmQueue == this)
        dmQueue = nullptr;
}
