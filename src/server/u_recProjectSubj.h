#pragma once

#include "server/JsonCodec.h"

#include <QString>

// One contracting party of a contract version: a copy of an external organization.
class TProjectSubjRecord : public wire::RecordOf<TProjectSubjRecord> {
public:
    qint64 ID = 0;
    qint64 IDVer = 0;
    qint64 IDSubj = 0;
    QString ExternalFlag;
    QString SubjType;
    qint64 IDForm = 0;
    QString BussinessName;
    QString Ico;
    QString Dic;
    QString Phone;
    QString Gsm;
    QString Fax;
    QString Email;
    QString Web;
    QString Address;
    QString State;

    static const wire::ClassInfo& describe();
};
