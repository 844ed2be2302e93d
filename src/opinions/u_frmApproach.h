#pragma once

#include "server/u_recApproach.h"
#include "server/u_recApproachOO.h"
#include "toolkit/u_frmMasterDetail.h"

namespace registers {
// The opinion catalogue and the authorized persons of its current entry.
const Declaration& approach();
const Declaration& approachPerson();
// The sectoral departments' catalogue and its persons.
const Declaration& approachOO();
const Declaration& approachOOPerson();

// Whether the picker may hand over an entry of `type` and `phase`: phase -1 takes every phase, 0
// none; type 1 serves every caller, 2 callers of project opinions, 3 of budget opinions.
bool approachPickable(qint64 wantedPhase, bool projectType, bool budgetType, qint64 type, qint64 phase);
} // namespace registers

// "Číselník stanovisek": the entries on "Stanoviska", their authorized persons on "Kontakty". As a
// picker (Dialog true) it hands over an active entry of the phase iState and the allowed types.
class TfrmApproach : public TfrmMasterDetail {
    Q_OBJECT
public:
    TfrmApproach(QWidget* Owner, qint64 iState, bool ProjectType, bool BudgetType, bool Dialog);

    const TApproachRecord* Selected() const
    {
        return static_cast<const TApproachRecord*>(TfrmMasterDetail::Selected());
    }
};

// "Číselník stanovisek odvětvových odborů"; the picker hands over any active entry. The department
// id is kept for the caller but narrows nothing.
class TfrmApproachOO : public TfrmMasterDetail {
    Q_OBJECT
public:
    TfrmApproachOO(QWidget* Owner, qint64 iIDSubj, bool Dialog);

    const TApproachOORecord* Selected() const
    {
        return static_cast<const TApproachOORecord*>(TfrmMasterDetail::Selected());
    }
    qint64 departmentId() const { return _iIDSubj; }

private:
    const qint64 _iIDSubj;
};
