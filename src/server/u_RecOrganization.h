#pragma once

#include "server/JsonCodec.h"

#include <QString>

// A node of the organization tree (folder, organization, department) as its card saves it.
// Only the organization proxy writes it to JSON.
class TOrganizationRecord : public wire::RecordOf<TOrganizationRecord> {
public:
    qint64 ID = 0;
    qint64 IDForm = 0;
    qint64 IDType = 0; // 1 folder, 2 organization, 3 department
    QString BussinessName;
    QString ICO;
    QString DIC;
    QString Phone;
    QString Gsm;
    QString Fax;
    QString Email;
    QString Web;
    QString Code;
    qint64 IDIntf = 0;
    qint64 IDIntfSub = 0;
    QString IsOO;
    qint64 IDSubjOO = 0;
    qint64 IDParent = 0;
    QString BussinessNameOrg;
    QString BussinessNameOO;
    QString EcoUcsYes;
    QString EcoUcs;
    QString ExternID;

    static const wire::ClassInfo& describe();
};
