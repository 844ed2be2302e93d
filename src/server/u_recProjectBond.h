#pragma once

#include "platform/DateTime.h"
#include "server/JsonCodec.h"

#include <QString>

// One obligation of a contract version: its content, two terms (a date, a text or both), its
// state and whether a notification goes out.
class TProjectBondRecord : public wire::RecordOf<TProjectBondRecord> {
public:
    qint64 ID = 0;
    qint64 IDVer = 0;
    QString Name;
    QString Description;
    platform::DateTime DateFulfillment;
    platform::DateTime DateDuration;
    QString TextFulfilment;
    QString TextDuration;
    QString Notification; // "A" or "N"
    platform::DateTime NotificationDate;
    qint64 IdState = 0;

    static const wire::ClassInfo& describe();
};

// One link of an obligation to a project task ("TASK") or a schedule step ("TSH").
class TProjectBondTaskRecord : public wire::RecordOf<TProjectBondTaskRecord> {
public:
    qint64 Id = 0;
    qint64 IdBond = 0;
    QString TaskType;
    qint64 IdTask = 0;

    static const wire::ClassInfo& describe();
};

// One obliged subject: a contracting party of the version bound by the obligation.
class TProjectBondSubjRecord : public wire::RecordOf<TProjectBondSubjRecord> {
public:
    qint64 Id = 0;
    qint64 IdBond = 0;
    qint64 IdProjectSubj = 0;

    static const wire::ClassInfo& describe();
};
