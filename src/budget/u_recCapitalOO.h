#pragma once

#include "platform/DateTime.h"
#include "server/JsonCodec.h"

#include <QString>

// A sectoral department's capital budget proposal; its members keep their own spelling ("Id").
class TCapitalOORecord : public wire::RecordOf<TCapitalOORecord> {
public:
    qint64 Id = 0;
    qint64 IdSubjOO = 0; // the department
    QString Name;
    qint32 BudgetYear = 0;
    QString Description;
    platform::DateTime DeadLineDate;
    QString Notification;
    platform::DateTime NotificationDate;
    qint64 IdNotification = 0; // the server's

    static const wire::ClassInfo& describe();
};
