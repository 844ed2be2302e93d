#pragma once

#include "platform/DateTime.h"
#include "server/JsonCodec.h"
#include "server/u_globalFunctions.h"

#include <QString>

// One grant of de minimis aid to a project (not to one of its versions).
class TProjectDeminiRecord : public wire::RecordOf<TProjectDeminiRecord> {
public:
    qint64 Id = 0;
    qint64 IdProj = 0;
    platform::DateTime GrantDate;
    Extended GrantCZK = 0;
    Extended GrantEU = 0;
    Extended GrantExch = 0;
    QString State; // kept by the server; sent empty

    static const wire::ClassInfo& describe();
};
