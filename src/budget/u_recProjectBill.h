#pragma once

#include "server/JsonCodec.h"
#include "server/u_globalFunctions.h"

#include <QString>

// The four levels of a project budget on their way to the server: a budget version, its
// financing source lines, a line's item of one year and an item's coverage lines. Amounts travel
// as the money text of the format settings in force.

class TProjectBillRecord : public wire::RecordOf<TProjectBillRecord> {
public:
    qint64 Id = 0;
    qint64 IdVer = 0;
    qint32 Version = 0;
    qint64 IDCapital = 0; // the capital budget proposal; 0 none
    QString CapitalYes;
    qint32 BudgetYear = 0;
    QString Lock;
    QString FinalReport;
    qint64 IDCapitalOO = 0;
    QString CapitalOOYes;
    qint64 IDSubjOO = 0;
    QString OODisable;

    static const wire::ClassInfo& describe();
};

class TProjectBillSrcRecord : public wire::RecordOf<TProjectBillSrcRecord> {
public:
    qint64 Id = 0;
    qint64 IDBudg = 0;
    qint64 IDSrc = 0; // the financial source
    qint64 IDPhase = 0;
    Extended CostRequired = 0;
    Extended CostAccepted = 0;
    Extended CostPumped = 0;
    Extended CostCarried = 0;
    qint64 IDCat = 0;

    static const wire::ClassInfo& describe();
};

class TProjectBillPolRecord : public wire::RecordOf<TProjectBillPolRecord> {
public:
    qint64 Id = 0;
    qint64 IDSrc = 0; // the source line
    Extended CostRequired = 0;
    Extended CostAccepted = 0;
    Extended CostPumped = 0;
    Extended CostCarried = 0;
    qint32 PolYear = 0;

    static const wire::ClassInfo& describe();
};

class TProjectBillCovRecord : public wire::RecordOf<TProjectBillCovRecord> {
public:
    qint64 Id = 0;
    qint64 IDPol = 0;
    QString CoverParagraph;
    QString CoverPol;
    QString CoverOrj;
    Extended CostRequired = 0;
    Extended CostAccepted = 0;
    Extended CostPumped = 0;
    Extended CostCarried = 0;
    QString CapitalYes;
    qint64 IdAction = 0; // 0 no project action

    static const wire::ClassInfo& describe();
};
