#pragma once

#include "server/JsonCodec.h"

#include <QString>
#include <memory>
#include <vector>

// One right granted to a contact; travels only inside a TRightList.
class TRightField : public wire::RecordOf<TRightField> {
public:
    qint64 ID = 0;
    qint64 IDRight = 0;
    QString Name;

    static const wire::ClassInfo& describe();
};

// The rights the contact rights dialog grants to one contact.
class TRightList : public wire::RecordOf<TRightList> {
public:
    std::vector<std::unique_ptr<TRightField>> Rights;

    void AddRight(std::unique_ptr<TRightField> right) { Rights.push_back(std::move(right)); }

    static const wire::ClassInfo& describe();
};

// A contact person as the contact card saves it. Only the contact proxy writes it to JSON.
class TContactRecord : public wire::RecordOf<TContactRecord> {
public:
    qint64 ID = 0;
    QString Name;
    QString SurName;
    QString DegreeBefore;
    QString DegreeAfter;
    QString Phone;
    QString Gsm;
    QString Fax;
    QString Email;
    QString FuncPosition;
    QString FullName;
    QString Identify;
    qint64 Identity = 0;
    qint64 IDSubj = 0; // the department; 0 or less for none
    QString LoginName;
    qint64 IDProfile = 0;
    QString Disable;
    QString Locked;
    QString Organization; // free text when there is no department
    QString OrganizationUnit;

    static const wire::ClassInfo& describe();
};
