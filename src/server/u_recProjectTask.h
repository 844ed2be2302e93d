#pragma once

#include "platform/DateTime.h"
#include "server/JsonCodec.h"

#include <QString>

// One task of a project version; a repeating one (IdType 2) recurs every Period units of
// PeriodType (1 days, 2 months, 3 years).
class TProjectTaskRecord : public wire::RecordOf<TProjectTaskRecord> {
public:
    qint64 ID = 0;
    qint64 IDVer = 0;
    qint64 IDBond = 0; // the obligation the task is made for; 0 from the tasks tab
    QString Name;
    QString Description;
    qint64 IDSolver = 0; // the solver's login identity
    QString SolverName;
    platform::DateTime SubmissionDate;
    platform::DateTime SolutionDate;
    platform::DateTime SolvedDate; // the server's
    qint64 IDSolveState = 0;
    QString Notification; // "A" or "N"
    platform::DateTime NotificationDate;
    qint64 IdType = 0;
    qint32 Period = 0;
    qint32 PeriodType = 0;

    static const wire::ClassInfo& describe();
};
