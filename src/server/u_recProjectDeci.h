#pragma once

#include "platform/DateTime.h"
#include "server/JsonCodec.h"

#include <QString>

// One resolution on a project version; its phase is the server's.
class TProjectDeciRecord : public wire::RecordOf<TProjectDeciRecord> {
public:
    qint64 ID = 0;
    qint64 IDVer = 0;
    QString DecisionNumber;
    platform::DateTime DecisionDate;
    qint64 IDAgency = 0;
    qint64 IDType = 0;
    QString Generated; // "N": written by the card
    QString Body;

    static const wire::ClassInfo& describe();
};
