#pragma once

#include "platform/DateTime.h"
#include "server/JsonCodec.h"

#include <QString>

// One step of a version's schedule as the save sends it; the four dates travel in the date text
// form.
class TTimeSheetStepField : public wire::RecordOf<TTimeSheetStepField> {
public:
    qint64 ID = 0; // -1 for a step made in the client
    qint64 IDVer = 0;
    QString GUID; // the step's key within one save
    qint32 StepNumber = 0; // 1-based row number
    QString Name;
    QString StepType; // "MAIN" for row 1, else "STEP"
    qint32 StepCode = 0; // 1 when the step has sub-steps
    platform::DateTime StartDate;
    platform::DateTime StopDate;
    qint32 Duration = 0; // calendar days
    QString State;
    qint32 Level = 0;
    QString Notification; // "A" or "N"
    platform::DateTime NotificationDate;
    qint64 IDNotification = 0; // the server's; the client leaves it 0
    bool HasChild = false; // the client leaves it false
    platform::DateTime FinishDate;
    qint64 IDPhase = 0;

    static const wire::ClassInfo& describe();
};

// A team member assigned to a step with a share in per cent.
class TTimeSheetSourceRelationField : public wire::RecordOf<TTimeSheetSourceRelationField> {
public:
    qint64 ID = 0;
    qint64 IDVer = 0;
    qint64 IDSource = 0; // the team member row
    qint64 IDStep = 0; // the stored step; 0 for a step made in the client
    double Snip = 0;
    QString State;
    QString GUID;
    QString GUIDSource;
    QString GUIDStep; // the step's key within the save

    static const wire::ClassInfo& describe();
};

// A dependency: a step and one of its predecessors.
class TTimeSheetStepRelationField : public wire::RecordOf<TTimeSheetStepRelationField> {
public:
    qint64 ID = 0;
    qint64 IDVer = 0;
    qint64 IDParentStep = 0; // the predecessor's stored id
    qint64 IDChildStep = 0; // the dependent step's stored id
    QString State;
    QString GUID;
    QString GUIDParent;
    QString GUIDChild;

    static const wire::ClassInfo& describe();
};
