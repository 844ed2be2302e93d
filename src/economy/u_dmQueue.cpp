#include "economy/u_dmQueue.h"

#include <QTimer>

TdmQueue* dmQueue = nullptr;

TdmQueue::TdmQueue(QObject* owner)
    : QObject(owner)
    , tmrCheck(new QTimer(this))
{
    setObjectName(QStringLiteral("dmQueue"));
    tmrCheck->setObjectName(QStringLiteral("tmrCheck"));
    tmrCheck->setInterval(CheckIntervalMs);
    dmQueue = this;
}

TdmQueue::~TdmQueue()
{
    tmrCheck->stop();
    if (dmQueue == this)
        dmQueue = nullptr;
}
