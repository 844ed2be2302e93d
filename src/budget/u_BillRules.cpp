/*
 * Derives the enabled state of the budget tab's actions from a snapshot of rights and current
 * rows, without keeping any state. The conditions are built up from short flags, and the map at
 * the end combines them, so changing one flag changes each action that uses it.
 */
#include "budget/u_BillRules.h"

using namespace Qt::StringLiterals;

namespace budget {

std::map<QString, bool> billActions(const BillState& s)
{
    const bool R = s.editable && (s.canEditProject || s.canEditProjectBill);
    const bool V = s.hasVersion;
    // The current version has to be the budget's own version; on another one most editing is
    // closed, but a new bill can still be possible, as it does not ask for A.
    const bool A = V && s.version == s.budgetVersion;
    const bool Y = V && s.budgetYear > 0;
    // Both locks must read exactly "N"; an unset lock closes editing too.
    const bool open = R && V && A && Y && s.lock == u"N"_s && s.ooLock == u"N"_s;
    const bool S = s.hasSource;
    // The flags are nested: an item counts only under a source and a cover only under an item.
    const bool I = S && s.hasItem;
    const bool C = I && s.hasCover;
    // Needs ooLock "A" where open needs "N", so the opinion actions and the source actions are not
    // enabled together. The two project rights in R play no part here.
    const bool OO = s.editable && V && A && Y && s.calcOOYes == u"A"_s && s.lock == u"N"_s
        && s.ooLock == u"A"_s && s.hasOpinion && s.conInGroup > 0;
    const bool E = s.tableEditing;
    // Either lock can be next: the plain one when only its own calculation is required, or the OO
    // one, and in both cases the calculation must already have an ID.
    const bool lockable = (s.lock == u"N"_s && s.calcYes == u"A"_s && s.idCalc > 0 && s.calcOOYes == u"N"_s)
        || (s.ooLock == u"N"_s && s.calcOOYes == u"A"_s && s.idOOCalc > 0);
    return {
        { u"actProjectBillNew"_s, R && s.versionRows > 0 && Y },
        { u"actProjectBillEdit"_s, R && V && A },
        { u"actProjectBillLock"_s, R && V && A && Y && lockable },
        { u"actProjectBillExport"_s, true },
        { u"actProjectSrcExport"_s, true },
        { u"actBillSourceAdd"_s, open },
        { u"actBillSourceEdit"_s, open && S },
        { u"actBillSourceDel"_s, open && S },
        { u"actBIllPolNew"_s, open && S },
        { u"actBillPolEdit"_s, open && I },
        { u"actBillPolDel"_s, open && I },
        { u"actBillPolYearAdd"_s, open && I },
        { u"actBillPolYearDel"_s, open && I },
        { u"actCovNew"_s, open && I },
        { u"actCovEdit"_s, open && C },
        { u"actCovDel"_s, open && C },
        { u"actApprSet"_s, OO },
        { u"actApprOOYes"_s, OO && s.opinionDisabled == u"A"_s },
        { u"actApprOONo"_s, OO && s.opinionDisabled == u"N"_s },
        { u"actApprLock"_s, OO && s.opinionDisabled == u"N"_s && s.opinionAuthor > 0 },
        { u"actProjectBillSmallEdit"_s, open && !E },
        { u"actProjectBillSmallSave"_s, E },
        { u"actProjectBillSmallCancel"_s, E },
        { u"actProjectBillSmallAdd"_s, E },
        { u"actProjectBillSmallDel"_s, E && s.tableRows > 0 },
        { u"actProjectBillSmallAddAfter"_s, E && s.tableRows > 0 },
        { u"actProjectBillSmallCopy"_s, E && s.tableRows > 0 },
    };
}

} // namespace budget
