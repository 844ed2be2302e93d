#pragma once

#include "platform/DateTime.h"
#include "server/JsonCodec.h"
#include "server/u_globalFunctions.h"

#include <QString>

// One item of a project's accounting document, one class per kind. The cards send them with
// addRecord and updRecord; delete and renew send one with only its Id set.

// Reading no value gives an empty record of the kind, never a missing one.
template <class T> class TProjectEcoRecord : public wire::RecordOf<T> {
public:
    static std::unique_ptr<T> FromJSON(const wire::Json& value)
    {
        return value.is_null() ? std::make_unique<T>() : wire::fromJson<T>(value);
    }
};

class TProjectEcoConRecord : public TProjectEcoRecord<TProjectEcoConRecord> {
public:
    qint64 Id = 0;
    qint64 IdProj = 0;
    QString Org;
    QString AgendNumber;
    QString OrgNumber;
    QString Description;
    platform::DateTime ContractDate;
    QString Ico;
    QString ContractorName;
    qint32 DocYear = 0;
    QString PolPar;
    QString PolPol;
    QString PolOrj;
    QString PolUz;
    Extended CostCover = 0;
    Extended Cost = 0;
    QString State;

    static const wire::ClassInfo& describe();
};

class TProjectEcoOrdRecord : public TProjectEcoRecord<TProjectEcoOrdRecord> {
public:
    qint64 Id = 0;
    qint64 IdProj = 0;
    QString Org;
    QString AgendNumber;
    QString OrgNumber;
    QString Description;
    platform::DateTime MakeDate;
    platform::DateTime SupplyDate;
    QString Ico;
    QString ContractorName;
    qint32 DocYear = 0;
    QString PolPar;
    QString PolPol;
    QString PolOrj;
    QString PolUz;
    Extended CostCover = 0;
    Extended Cost = 0;
    QString State;

    static const wire::ClassInfo& describe();
};

// Invoices; income and expense vouchers carry MakeDate where an invoice has DeliverDate.
class TProjectEcoBilRecord : public TProjectEcoRecord<TProjectEcoBilRecord> {
public:
    qint64 Id = 0;
    qint64 IdProj = 0;
    QString Org;
    QString AgendNumber;
    QString DocType;
    QString Description;
    platform::DateTime DeliverDate;
    platform::DateTime DueDate;
    QString Ico;
    QString ContractorName;
    QString BankNumber;
    QString BankCode;
    qint32 DocYear = 0;
    QString PolPar;
    QString PolPol;
    QString PolOrj;
    QString PolUz;
    Extended CostCover = 0;
    Extended Cost = 0;
    QString State;

    static const wire::ClassInfo& describe();
};

// The fields of an income or expense voucher; the two kinds differ in their class name only.
class TProjectEcoVoucherFields {
public:
    qint64 Id = 0;
    qint64 IdProj = 0;
    QString Org;
    QString AgendNumber;
    QString DocType;
    QString Description;
    platform::DateTime MakeDate;
    platform::DateTime DueDate;
    QString Ico;
    QString ContractorName;
    QString BankNumber;
    QString BankCode;
    qint32 DocYear = 0;
    QString PolPar;
    QString PolPol;
    QString PolOrj;
    QString PolUz;
    Extended CostCover = 0;
    Extended Cost = 0;
    QString State;
};

class TProjectEcoDinRecord : public TProjectEcoRecord<TProjectEcoDinRecord>, public TProjectEcoVoucherFields {
public:
    static const wire::ClassInfo& describe();
};

class TProjectEcoDouRecord : public TProjectEcoRecord<TProjectEcoDouRecord>, public TProjectEcoVoucherFields {
public:
    static const wire::ClassInfo& describe();
};

// The fields of an income or expense transfer voucher.
class TProjectEcoTransferFields {
public:
    qint64 Id = 0;
    qint64 IdProj = 0;
    QString Org;
    QString AgendNumber;
    QString DocType;
    QString Description;
    platform::DateTime MakeDate;
    platform::DateTime DueDate;
    QString BankNumberIn;
    QString BankNumberOut;
    QString BankCodeIn;
    QString BankCodeOut;
    qint32 DocYear = 0;
    QString PolPar;
    QString PolPol;
    QString PolOrj;
    QString PolUz;
    Extended CostCover = 0;
    Extended Cost = 0;
    QString State;
};

class TProjectEcoTdiRecord : public TProjectEcoRecord<TProjectEcoTdiRecord>, public TProjectEcoTransferFields {
public:
    static const wire::ClassInfo& describe();
};

class TProjectEcoTdoRecord : public TProjectEcoRecord<TProjectEcoTdoRecord>, public TProjectEcoTransferFields {
public:
    static const wire::ClassInfo& describe();
};

class TProjectEcoDabRecord : public TProjectEcoRecord<TProjectEcoDabRecord> {
public:
    qint64 Id = 0;
    qint64 IdProj = 0;
    QString Org;
    QString Description;
    QString DocNumber;
    QString BankNumber;
    QString BankCode;
    qint32 DocYear = 0;
    QString PolPar;
    QString PolPol;
    QString PolOrj;
    QString PolUz;
    Extended CostIn = 0;
    Extended CostOut = 0;
    Extended Cost = 0;
    QString State;
    platform::DateTime DueDate;

    static const wire::ClassInfo& describe();
};

// The date of a re-booking document travels as year, month and day.
class TProjectEcoTrdRecord : public TProjectEcoRecord<TProjectEcoTrdRecord> {
public:
    qint64 Id = 0;
    qint64 IdProj = 0;
    QString Org;
    QString AgentNumber; // the wire key of AGEND_NUMBER
    QString DocNumber;
    QString DocType;
    QString DocState;
    QString Description;
    qint32 DocYear = 0;
    qint32 DocMonth = 0;
    qint32 DocDay = 0;
    QString PolPar;
    QString PolPol;
    QString PolOrj;
    QString PolUz;
    Extended CostIn = 0;
    Extended CostOut = 0;
    Extended Cost = 0;
    QString State;

    static const wire::ClassInfo& describe();
};

class TProjectEcoBudRecord : public TProjectEcoRecord<TProjectEcoBudRecord> {
public:
    qint64 Id = 0;
    qint64 IdProj = 0;
    QString Org;
    QString Description;
    qint32 DocYear = 0;
    QString PolPar;
    QString PolPol;
    QString PolOrj;
    QString PolUz;
    Extended CostRevised = 0;
    Extended CostReserverd = 0; // the wire key of COST_RESERV
    Extended CostPumped = 0;
    Extended CostBalanced = 0;
    QString State;

    static const wire::ClassInfo& describe();
};

class TProjectEcoAssRecord : public TProjectEcoRecord<TProjectEcoAssRecord> {
public:
    qint64 Id = 0;
    qint64 IdProj = 0;
    QString Org;
    QString InvNumber;
    QString SerialNumber;
    QString AssetType;
    QString Name;
    QString TechName;
    platform::DateTime ObtainDate;
    platform::DateTime InsertionDate;
    Extended CostAccount = 0;
    Extended CostUnit = 0;
    QString PolOrj;
    QString PolBuild;
    QString DocNumber;
    Extended Cost = 0;
    QString Invoiced;
    QString Description;
    QString MovementCode;
    QString MovementName;
    platform::DateTime RecordDate;
    QString AccountDate; // typed text, not converted
    QString AssetClass;
    QString State;

    static const wire::ClassInfo& describe();
};
