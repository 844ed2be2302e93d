#pragma once

#include "server/JsonCodec.h"
#include "server/u_globalFunctions.h"

#include <QString>

// A month of a team member's work report.
class TProjectTeamSheetRecord : public wire::RecordOf<TProjectTeamSheetRecord> {
public:
    qint64 ID = 0;
    qint64 IDSource = 0; // the member's id
    qint32 SheetYear = 0;
    qint32 SheetMonth = 0;

    static const wire::ClassInfo& describe();
};

// One day item of a month: the hours worked and what was done.
class TProjectTeamSheetPolRecord : public wire::RecordOf<TProjectTeamSheetPolRecord> {
public:
    qint64 ID = 0;
    qint64 IDSheet = 0;
    qint32 SheetDay = 0;
    Extended SheetHour = 0;
    QString Description;

    static const wire::ClassInfo& describe();
};
