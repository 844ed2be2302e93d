#pragma once

#include "platform/DateTime.h"
#include "server/JsonCodec.h"

#include <QString>

// A capital budget proposal: the call for one budget year with its closing date. The two dates
// travel in the date text form.
class TCapitalRecord : public wire::RecordOf<TCapitalRecord> {
public:
    qint64 ID = 0;
    QString Name;
    qint32 BudgetYear = 0;
    QString Description;
    platform::DateTime DeadLineDate;
    QString Notification; // "A" send a notification
    platform::DateTime NotificationDate;
    qint64 IDNotification = 0; // the server's

    static const wire::ClassInfo& describe();
};
