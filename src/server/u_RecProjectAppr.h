#pragma once

#include "server/JsonCodec.h"

#include <QString>

// One opinion of a project version: a catalogue entry attached for a phase, issued by one of its
// authorized persons. The client sends only the add {IdVer, IdAppr}, the issue {Id, Approach,
// IdVerdict} and the archive and renew {Id}; the server fills the rest.
class TProjectApprRecord : public wire::RecordOf<TProjectApprRecord> {
public:
    qint64 Id = 0;
    qint64 IdVer = 0;
    qint64 IdAppr = 0;
    QString RequiredAppr;
    qint64 IdAuth = 0;
    QString PersonName;
    QString Approach;
    qint64 IdVerdict = 0;
    QString Generated;

    static const wire::ClassInfo& describe();
};
