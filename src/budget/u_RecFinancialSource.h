#pragma once

#include "server/JsonCodec.h"

#include <QString>

// A financial source of a donor: its summation group and whether it comes from outside ("A").
class TFinancialSourceRecord : public wire::RecordOf<TFinancialSourceRecord> {
public:
    qint64 ID = 0;
    qint64 IDDonator = 0;
    qint64 IDGroup = 0;
    QString Name;
    QString Description;
    QString ExternalSource;

    static const wire::ClassInfo& describe();
};
