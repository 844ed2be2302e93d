#pragma once

#include "server/JsonCodec.h"

#include <QString>

// A donor of financial sources as the donor card saves it.
class TFinancialDonatorRecord : public wire::RecordOf<TFinancialDonatorRecord> {
public:
    qint64 ID = 0;
    QString Name;
    QString Description;

    static const wire::ClassInfo& describe();
};
