#pragma once

#include "budget/u_RecFinancialSource.h"
#include "registers/u_frmMasterDetail.h"

// The financial sources register: donors on the first page, the current donor's sources on the
// second. As a chooser (Dialog true) it picks a source; "I" or "E" lists only the donors that
// have internal or external sources.
class TfrmFinancial : public TfrmMasterDetail {
    Q_OBJECT
public:
    TfrmFinancial(QWidget* Owner, bool Dialog, const QString& DonatorFilter);

    const TFinancialSourceRecord* Selected() const
    {
        return static_cast<const TFinancialSourceRecord*>(TfrmMasterDetail::Selected());
    }
};
