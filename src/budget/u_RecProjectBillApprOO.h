#pragma once

#include "server/JsonCodec.h"

#include <QString>

// A sectoral department's opinion on one budget version.
class TProjectBillApprOORecord : public wire::RecordOf<TProjectBillApprOORecord> {
public:
    qint64 Id = 0;
    qint64 IdBudg = 0;
    qint64 IdAppr = 0;
    qint64 IdAuth = 0;
    QString PersonName;
    QString Approach;
    qint64 IdVerdict = 0;

    static const wire::ClassInfo& describe();
};
