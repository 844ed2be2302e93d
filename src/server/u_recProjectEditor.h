#pragma once

#include "server/JsonCodec.h"

#include <QString>

// One editor of a project version.
class TProjectEditorRecord : public wire::RecordOf<TProjectEditorRecord> {
public:
    qint64 ID = 0;
    qint64 IDVer = 0;
    qint64 IDAuth = 0;
    QString FullName;

    static const wire::ClassInfo& describe();
};
