#include "economy/u_dmQueue.h"

#include "platform/ColumnBuilder.h"
#include "platform/DataSet.h"

#include <QTimer>

using namespace Qt::StringLiterals;

using platform::column;
using platform::ColumnType;

TdmQueue* dmQueue = nullptr;

namespace {

// One row per outstanding import, identified by ID_PROJ and DOC_TYPE.
std::vector<platform::Column> queueColumns()
{
    return { column(u"ID_PROJ"_s, ColumnType::Float), column(u"DOC_TYPE"_s, ColumnType::Text, 8),
        column(u"STATUS"_s, ColumnType::Integer), column(u"PROJECT_ID"_s, ColumnType::Text, 20),
        column(u"REQ_STATUS"_s, ColumnType::Integer) };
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
