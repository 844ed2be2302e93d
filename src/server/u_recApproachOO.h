#pragma once

#include "server/JsonCodec.h"

#include <QString>

// A kind of opinion that a sectoral department issues.
class TApproachOORecord : public wire::RecordOf<TApproachOORecord> {
public:
    qint64 ID = 0;
    QString Name;
    QString Description;
    qint64 IdSubjOO = 0; // the department

    static const wire::ClassInfo& describe();
};

// A contact authorized to issue the opinions of one sectoral entry.
class TApproachOOPersonRecord : public wire::RecordOf<TApproachOOPersonRecord> {
public:
    qint64 ID = 0;
    qint64 IDAppr = 0;
    qint64 IDAuth = 0;

    static const wire::ClassInfo& describe();
};
