/*
 * Holds one project action as plain public members; numeric ids start at 0, and describe supplies
 * the mapping to JSON.
 */
#pragma once

#include "platform/DateTime.h"
#include "server/JsonCodec.h"

#include <QString>

// One investment action of a project version.
class TProjectActionRecord : public wire::RecordOf<TProjectActionRecord> {
public:
    qint64 ID = 0;
    qint64 IDVer = 0;
    QString Name;
    platform::DateTime StartDate;
    platform::DateTime StopDate;
    qint64 IdSubj = 0;
    qint64 IdPlace = 0;
    QString State;

    static const wire::ClassInfo& describe();
};
