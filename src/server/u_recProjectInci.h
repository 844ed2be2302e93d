#pragma once

#include "platform/DateTime.h"
#include "server/JsonCodec.h"

#include <QString>

// One incident of a project version.
class TProjectInciRecord : public wire::RecordOf<TProjectInciRecord> {
public:
    qint64 ID = 0;
    qint64 IDVer = 0;
    QString Name;
    QString Action; // the solution
    QString Description;
    platform::DateTime IncidentDate;
    platform::DateTime SolveDate; // zero while not solved
    qint64 IDCoge = 0; // the severity

    static const wire::ClassInfo& describe();
};
