#pragma once

#include "server/JsonCodec.h"

#include <QString>

// An external organization (a firm or another outside body) of the external-organization register.
class TExtOrganizationRecord : public wire::RecordOf<TExtOrganizationRecord> {
public:
    qint64 ID = 0;
    qint64 IDForm = 0;
    QString BussinessName;
    QString ICO;
    QString DIC;
    QString Phone;
    QString Gsm;
    QString Fax;
    QString Email;
    QString Web;
    QString Address;

    static const wire::ClassInfo& describe();
};
