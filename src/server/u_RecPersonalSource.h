#pragma once

#include "server/JsonCodec.h"

#include <QString>

// An employee of the personnel database, as the employee picker hands it to the contact card.
class TPersonalSourceRecord : public wire::RecordOf<TPersonalSourceRecord> {
public:
    qint64 OsCis = 0; // personnel number
    QString Name;
    QString SurName;
    QString DegreeBefore;
    QString DegreeAfter;
    QString Phone;
    QString Gsm;
    QString Fax;
    QString Email;
    QString FuncPlace;

    static const wire::ClassInfo& describe();
};
