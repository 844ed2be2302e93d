#pragma once

#include "budget/u_frmCapital.h"
#include "budget/u_recCapitalOO.h"

// The sectoral departments' capital budget proposals: those of one department at a time, chosen
// among the departments the user may act for.
class TfrmCapitalOO : public TfrmCapital {
    Q_OBJECT
public:
    TfrmCapitalOO(QWidget* Owner, bool Dialog);

    const TCapitalOORecord* Selected() const
    {
        return static_cast<const TCapitalOORecord*>(TfrmMasterDetail::Selected());
    }
};
