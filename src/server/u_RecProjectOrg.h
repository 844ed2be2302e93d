#pragma once

#include "server/JsonCodec.h"

#include <QString>

// One identifier under which a project is known in the economy system.
class TProjectOrgRecord : public wire::RecordOf<TProjectOrgRecord> {
public:
    qint64 Id = 0;
    qint64 IdProj = 0;
    QString Org;

    static const wire::ClassInfo& describe();
};
