/*
 * Lays a project and a version out as one flat object without nested records, so both sets of
 * values are read and written through a single describe(). A member added here stays out of that
 * description until it gets its own field() entry in the .cpp file.
 */
#pragma once

#include "platform/DateTime.h"
#include "server/JsonCodec.h"

#include <QString>

// One project together with one of its versions, as the project register writes it.
class TProjectRecordInit : public wire::RecordOf<TProjectRecordInit> {
public:
    // Zeroed explicitly because a plain integer would otherwise start with an indeterminate value;
    // the QString members start empty by themselves.
    qint64 Id = 0;
    qint64 IdCat = 0;
    qint64 IdSubj = 0;
    // Text, unlike the other ids of this record, which are qint64.
    QString MsProjectId;
    QString Name;
    QString Goal;
    QString Description;
    qint64 ActiveVersion = 0;
    QString ContractNum;
    qint64 IdVersion = 0;
    qint64 Version = 0;
    qint64 IdOwner = 0;
    qint64 IdState = 0;
    qint64 IdManager = 0;
    qint64 IdCarrier = 0;
    qint64 IdPlace = 0;
    QString Place;
    qint64 IdTenab = 0;
    qint64 IdRatio = 0;
    qint64 IdType = 0;
    qint64 IdPub = 0;
    QString State;
    QString StateVer;
    qint64 IdIntf = 0;
    QString ActionDescription;
    QString PlaceName;
    QString StateDescription;
    QString BudgetDescription;
    QString OwnerName;
    QString OwnerPhone;
    QString OwnerEmail;
    QString OwnerBussinessNameDept;
    QString OwnerBussinessNameOrg;
    QString ManagerName;
    QString ManagerPhone;
    QString ManagerEmail;
    QString ManagerBussinessNameDept;
    QString ManagerBussinessNameOrg;
    QString CarrierName;
    QString CarrierPhone;
    QString CarrierEmail;
    QString CarrierBussinessNameDept;
    QString CarrierBussinessNameOrg;
    platform::DateTime StartDatePrepare;
    platform::DateTime StartDateRun;
    platform::DateTime StopDate;
    platform::DateTime BillDate;
    QString EcoUcsYes;
    QString EcoUcs;

    static const wire::ClassInfo& describe();
};
