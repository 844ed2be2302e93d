#pragma once

#include "budget/u_recCapital.h"
#include "toolkit/u_frmMasterDetail.h"

// The capital budget proposals: the proposals on the first page, the budgets attached to the
// current one on the second, where they are unlocked or taken out. As a picker (Dialog true) it
// picks a proposal.
class TfrmCapital : public TfrmMasterDetail {
    Q_OBJECT
public:
    TfrmCapital(QWidget* Owner, bool Dialog);

    const TCapitalRecord* Selected() const
    {
        return static_cast<const TCapitalRecord*>(TfrmMasterDetail::Selected());
    }

protected:
    TfrmCapital(const registers::Declaration& proposals, const registers::Declaration& projects,
        QWidget* Owner, bool Dialog);
};
