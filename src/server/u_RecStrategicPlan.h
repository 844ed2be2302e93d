#pragma once

#include "server/JsonCodec.h"

#include <QString>

// The four levels of the city's strategic plan: plans, their domains, goals and actions.
class TStrategicPlanRecord : public wire::RecordOf<TStrategicPlanRecord> {
public:
    qint64 ID = 0;
    QString Name;
    qint32 YearFrom = 0;
    qint32 YearTo = 0;
    QString Description;

    static const wire::ClassInfo& describe();
};

class TStrategicPlanDomainRecord : public wire::RecordOf<TStrategicPlanDomainRecord> {
public:
    qint64 ID = 0;
    qint64 IDPlan = 0;
    QString Name;
    QString Description;

    static const wire::ClassInfo& describe();
};

class TStrategicPlanGoalRecord : public wire::RecordOf<TStrategicPlanGoalRecord> {
public:
    qint64 ID = 0;
    qint64 IDDomain = 0;
    QString Name;
    QString Description;

    static const wire::ClassInfo& describe();
};

// The three names above the action are filled only by the action picker; a saved action sends
// them empty.
class TStrategicPlanActionRecord : public wire::RecordOf<TStrategicPlanActionRecord> {
public:
    qint64 ID = 0;
    qint64 IDGoal = 0;
    QString Name;
    QString Description;
    QString NamePlan;
    QString NameGoal;
    QString NameDomain;

    static const wire::ClassInfo& describe();
};
