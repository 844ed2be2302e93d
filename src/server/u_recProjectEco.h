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

// The members the kinds share; each class lists its fields, in their wire order, in describe().
class TProjectEcoFields {
public:
    qint64 Id = 0;
    qint64 IdProj = 0;
    QString Org;
    QString Description;
    QString PolOrj;
    QString State; // the server's; the cards leave it empty
};

// Every kind but the assets: the accounting year and the budget classification.
class TProjectEcoBudgetFields : public TProjectEcoFields {
public:
    qint32 DocYear = 0;
    QString PolPar;
    QString PolPol;
    QString PolUz;
};

// A numbered document with a covered part of its amount.
class TProjectEcoDocumentFields : public TProjectEcoBudgetFields {
public:
    QString AgendNumber;
    Extended CostCover = 0;
    Extended Cost = 0;
};

// A document with a contracting party.
class TProjectEcoPartyFields : public TProjectEcoDocumentFields {
public:
    QString Ico;
    QString ContractorName;
};

class TProjectEcoConRecord : public TProjectEcoRecord<TProjectEcoConRecord>, public TProjectEcoPartyFields {
public:
    QString OrgNumber;
    platform::DateTime ContractDate;

    static const wire::ClassInfo& describe();
};

class TProjectEcoOrdRecord : public TProjectEcoRecord<TProjectEcoOrdRecord>, public TProjectEcoPartyFields {
public:
    QString OrgNumber;
    platform::DateTime MakeDate;
    platform::DateTime SupplyDate;

    static const wire::ClassInfo& describe();
};

// An invoice, an income voucher or an expense voucher; an invoice has DeliverDate for MakeDate.
class TProjectEcoPaymentFields : public TProjectEcoPartyFields {
public:
    QString DocType;
    platform::DateTime DueDate;
    QString BankNumber;
    QString BankCode;
};

class TProjectEcoBilRecord : public TProjectEcoRecord<TProjectEcoBilRecord>, public TProjectEcoPaymentFields {
public:
    platform::DateTime DeliverDate;

    static const wire::ClassInfo& describe();
};

class TProjectEcoVoucherFields : public TProjectEcoPaymentFields {
public:
    platform::DateTime MakeDate;
};

class TProjectEcoDinRecord : public TProjectEcoRecord<TProjectEcoDinRecord>, public TProjectEcoVoucherFields {
public:
    static const wire::ClassInfo& describe();
};

class TProjectEcoDouRecord : public TProjectEcoRecord<TProjectEcoDouRecord>, public TProjectEcoVoucherFields {
public:
    static const wire::ClassInfo& describe();
};

// An income or expense transfer voucher.
class TProjectEcoTransferFields : public TProjectEcoDocumentFields {
public:
    QString DocType;
    platform::DateTime MakeDate;
    platform::DateTime DueDate;
    QString BankNumberIn;
    QString BankNumberOut;
    QString BankCodeIn;
    QString BankCodeOut;
};

class TProjectEcoTdiRecord : public TProjectEcoRecord<TProjectEcoTdiRecord>,
                             public TProjectEcoTransferFields {
public:
    static const wire::ClassInfo& describe();
};

class TProjectEcoTdoRecord : public TProjectEcoRecord<TProjectEcoTdoRecord>,
                             public TProjectEcoTransferFields {
public:
    static const wire::ClassInfo& describe();
};

// Debit and credit sides of a booking.
class TProjectEcoBookingFields : public TProjectEcoBudgetFields {
public:
    QString DocNumber;
    Extended CostIn = 0;
    Extended CostOut = 0;
    Extended Cost = 0;
};

class TProjectEcoDabRecord : public TProjectEcoRecord<TProjectEcoDabRecord>, public TProjectEcoBookingFields {
public:
    QString BankNumber;
    QString BankCode;
    platform::DateTime DueDate;

    static const wire::ClassInfo& describe();
};

// The date of a re-booking document travels as year, month and day.
class TProjectEcoTrdRecord : public TProjectEcoRecord<TProjectEcoTrdRecord>, public TProjectEcoBookingFields {
public:
    QString AgentNumber; // the wire key of AGEND_NUMBER
    QString DocType;
    QString DocState;
    qint32 DocMonth = 0;
    qint32 DocDay = 0;

    static const wire::ClassInfo& describe();
};

class TProjectEcoBudRecord : public TProjectEcoRecord<TProjectEcoBudRecord>, public TProjectEcoBudgetFields {
public:
    Extended CostRevised = 0;
    Extended CostReserverd = 0; // the wire key of COST_RESERV
    Extended CostPumped = 0;
    Extended CostBalanced = 0;

    static const wire::ClassInfo& describe();
};

class TProjectEcoAssRecord : public TProjectEcoRecord<TProjectEcoAssRecord>, public TProjectEcoFields {
public:
    QString InvNumber;
    QString SerialNumber;
    QString AssetType;
    QString Name;
    QString TechName;
    platform::DateTime ObtainDate;
    platform::DateTime InsertionDate;
    Extended CostAccount = 0;
    Extended CostUnit = 0;
    QString PolBuild;
    QString DocNumber;
    Extended Cost = 0;
    QString Invoiced;
    QString MovementCode;
    QString MovementName;
    platform::DateTime RecordDate;
    QString AccountDate; // typed text, not converted
    QString AssetClass;

    static const wire::ClassInfo& describe();
};
