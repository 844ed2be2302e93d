#pragma once

#include "server/JsonCodec.h"
#include "server/u_globalFunctions.h"

// A financial source that carries a project version's running costs.
class TProjectCostSrcRecord : public wire::RecordOf<TProjectCostSrcRecord> {
public:
    qint64 Id = 0;
    qint64 IDVer = 0;
    qint64 IDSrc = 0;
    Extended CostSum = 0;

    static const wire::ClassInfo& describe();
};

// The expected running cost of one year, from one cost source row.
class TProjectCostPolRecord : public wire::RecordOf<TProjectCostPolRecord> {
public:
    qint64 Id = 0;
    qint64 IDSrc = 0;
    qint32 Year = 0;
    Extended Cost = 0;

    static const wire::ClassInfo& describe();
};
