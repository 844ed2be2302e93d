#pragma once

#include "server/JsonCodec.h"

#include <QString>

// A kind of opinion of the opinion catalogue: its type decides who may pick it, its phase (a
// version state) where it belongs.
class TApproachRecord : public wire::RecordOf<TApproachRecord> {
public:
    qint64 ID = 0;
    QString Name;
    QString Description;
    QString Required; // "A" a mandatory opinion
    qint64 IDType = 0;
    QString Generated; // "A" attached to versions by the server
    qint64 IDState = 0;
    qint64 IdOO = 0; // never set by the client

    static const wire::ClassInfo& describe();
};

// A contact authorized to issue the opinions of one catalogue entry.
class TApproachPersonRecord : public wire::RecordOf<TApproachPersonRecord> {
public:
    qint64 ID = 0;
    qint64 IDAppr = 0;
    qint64 IDAuth = 0;

    static const wire::ClassInfo& describe();
};
