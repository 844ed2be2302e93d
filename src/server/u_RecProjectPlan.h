#pragma once

#include "server/JsonCodec.h"

#include <QString>

// A measure: one action of the strategic plan that a project version contributes to. The client
// sends only the id, the action, the version, the description and the development plan item (0
// for none); the names come back in the lists.
class TProjectPlanRecord : public wire::RecordOf<TProjectPlanRecord> {
public:
    qint64 Id = 0;
    qint64 IdAction = 0;
    QString NameAction;
    qint64 IdVer = 0;
    qint64 IdPlan = 0;
    QString NamePlan;
    qint64 IdDomain = 0;
    QString NameDomain;
    qint64 IdGoal = 0;
    QString NameGoal;
    QString Description;
    qint64 IDIpr = 0;

    static const wire::ClassInfo& describe();
};
