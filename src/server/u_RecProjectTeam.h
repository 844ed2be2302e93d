#pragma once

#include "server/JsonCodec.h"

#include <QString>

// A member of a project version's team: a contact of the address book or a name typed in.
class TProjectSourceRecord : public wire::RecordOf<TProjectSourceRecord> {
public:
    qint64 ID = 0;
    qint64 IDVer = 0;
    qint64 IDAuth = 0; // the contact's identity; -1 for a name typed in
    QString SourceType; // the client never sends one
    QString FullName;
    QString Phone;
    QString Gsm;
    QString Email;
    QString Name;
    QString FuncPosition;

    static const wire::ClassInfo& describe();
};
