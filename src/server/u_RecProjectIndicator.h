#pragma once

#include "platform/DateTime.h"
#include "server/JsonCodec.h"

#include <QString>

// One monitoring indicator of a project version; its values are texts, kept as typed.
class TProjectIndicatorRecord : public wire::RecordOf<TProjectIndicatorRecord> {
public:
    qint64 ID = 0;
    qint64 IDVer = 0;
    QString Name;
    QString Code;
    QString ValueRquired;
    QString ValueFilled;
    platform::DateTime DeadLine;

    static const wire::ClassInfo& describe();
};
