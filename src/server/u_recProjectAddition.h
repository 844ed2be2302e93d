/*
 * Holds one contract addendum as public members, its number kept as text, with describe supplying
 * the JSON mapping.
 */
#pragma once

#include "platform/DateTime.h"
#include "server/JsonCodec.h"

#include <QString>

// One addendum of a contract version.
class TProjectAdditionRecord : public wire::RecordOf<TProjectAdditionRecord> {
public:
    qint64 ID = 0;
    qint64 IDVer = 0;
    QString Name;
    QString AdditionNum;
    platform::DateTime AdditionDate;
    QString State;

    static const wire::ClassInfo& describe();
};
