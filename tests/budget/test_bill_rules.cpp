// Which operations of the budget tab are open, case by case: each case lists the actions that
// must be enabled; every other one must be disabled.
#include "budget/u_BillRules.h"

#include <QStringList>
#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using budget::BillState;

namespace {

// An editor on the budget's current, open version with a year, offered to nobody.
BillState openVersion()
{
    // Both locks are "N", neither proposal is chosen and version equals budgetVersion, so the
    // cases start from an open state and change a few conditions at a time.
    BillState s;
    s.editable = true;
    s.canEditProjectBill = true;
    s.versionRows = 2;
    s.hasVersion = true;
    s.version = 3;
    s.budgetVersion = 3;
    s.budgetYear = 2027;
    s.lock = u"N"_s;
    s.ooLock = u"N"_s;
    s.calcYes = u"N"_s;
    s.calcOOYes = u"N"_s;
    return s;
}

// A department member's opinion row on a version the department holds.
BillState departmentHolds()
{
    // Built on openVersion(), so version 3 is still the current one and lock stays "N". The fields
    // set here carry the department's side, and several cases below break one of them to see the
    // opinion actions close.
    BillState s = openVersion();
    s.canEditProjectBill = false;
    s.calcOOYes = u"A"_s;
    s.idOOCalc = 4;
    s.ooLock = u"A"_s;
    s.hasOpinion = true;
    s.conInGroup = 1;
    s.opinionDisabled = u"N"_s;
    return s;
}

// Expected in each case below, even with no version at all or on a tab that is not editable.
const QStringList exports { u"actProjectBillExport"_s, u"actProjectSrcExport"_s };
const QStringList versionOps { u"actProjectBillNew"_s, u"actProjectBillEdit"_s };
// The order counts: the case of an item without coverage takes lower.mid(0, 9), that is
// actBillSourceAdd up to actCovNew. A name put in or moved among the first nine changes what that
// case expects.
const QStringList lower { u"actBillSourceAdd"_s, u"actBillSourceEdit"_s, u"actBillSourceDel"_s,
    u"actBIllPolNew"_s, u"actBillPolEdit"_s, u"actBillPolDel"_s, u"actBillPolYearAdd"_s,
    u"actBillPolYearDel"_s, u"actCovNew"_s, u"actCovEdit"_s, u"actCovDel"_s, u"actProjectBillSmallEdit"_s };

struct Case {
    const char* what;
    // A function and not a ready state, so a case can name openVersion or departmentHolds directly
    // or change a few fields in a lambda.
    std::function<BillState()> state;
    QStringList enabled;
};

} // namespace

TEST(BillRules, EachCaseEnablesExactlyItsActions)
{
    const std::vector<Case> cases {
        { "no budget versions",
            [] {
                BillState s = openVersion();
                s.versionRows = 0;
                s.hasVersion = false;
                return s;
            },
            exports },
        // History is read-only; a new version may still be copied from it.
        { "an older version is history",
            [] {
                // departmentHolds() alone would open two opinion actions and the project right
                // would open editing; version 2 against a budgetVersion of 3 closes both.
                BillState s = departmentHolds();
                s.canEditProjectBill = true;
                s.version = 2;
                return s;
            },
            exports + QStringList { u"actProjectBillNew"_s } },
        { "open version without lines", openVersion,
            exports + versionOps + QStringList { u"actBillSourceAdd"_s, u"actProjectBillSmallEdit"_s } },
        { "a line without items",
            [] {
                BillState s = openVersion();
                s.hasSource = true;
                return s;
            },
            exports + versionOps
                + QStringList { u"actBillSourceAdd"_s, u"actBillSourceEdit"_s, u"actBillSourceDel"_s,
                    u"actBIllPolNew"_s, u"actProjectBillSmallEdit"_s } },
        { "an item without coverage",
            [] {
                BillState s = openVersion();
                s.hasSource = s.hasItem = true;
                return s;
            },
            exports + versionOps + lower.mid(0, 9) + QStringList { u"actProjectBillSmallEdit"_s } },
        { "everything under an open version",
            [] {
                BillState s = openVersion();
                s.hasSource = s.hasItem = s.hasCover = true;
                return s;
            },
            exports + versionOps + lower },
        { "a project editor may edit too",
            [] {
                BillState s = openVersion();
                s.canEditProjectBill = false;
                s.canEditProject = true;
                return s;
            },
            exports + versionOps + QStringList { u"actBillSourceAdd"_s, u"actProjectBillSmallEdit"_s } },
        { "a tab that is not editable",
            [] {
                BillState s = openVersion();
                s.editable = false;
                s.hasSource = s.hasItem = s.hasCover = true;
                return s;
            },
            exports },
        { "a version without a year",
            [] {
                // hasSource is set to show that a missing year closes the line's actions too,
                // along with copying to a new version; only editing the version stays open beside
                // the exports.
                BillState s = openVersion();
                s.budgetYear = 0;
                s.hasSource = true;
                return s;
            },
            exports + QStringList { u"actProjectBillEdit"_s } },
        { "offered to the city's proposal: lockable",
            [] {
                // Compared with the plain open version, only actProjectBillLock is added, by
                // calcYes "A" together with an idCalc.
                BillState s = openVersion();
                s.calcYes = u"A"_s;
                s.idCalc = 8;
                return s;
            },
            exports + versionOps
                + QStringList { u"actProjectBillLock"_s, u"actBillSourceAdd"_s,
                    u"actProjectBillSmallEdit"_s } },
        { "locked, still lockable for the department's proposal",
            [] {
                // All rows exist, yet the lock closes the whole of lower. The lock action stays
                // open through the department's side, calcOOYes "A" with idOOCalc 4.
                BillState s = openVersion();
                s.lock = u"A"_s;
                s.calcOOYes = u"A"_s;
                s.idOOCalc = 4;
                s.hasSource = s.hasItem = s.hasCover = true;
                return s;
            },
            exports + versionOps + QStringList { u"actProjectBillLock"_s } },
        { "locked and the department's proposal not chosen",
            [] {
                // Here idOOCalc is left unset: calcOOYes by itself does not open the lock action.
                BillState s = openVersion();
                s.lock = u"A"_s;
                s.calcOOYes = u"A"_s;
                return s;
            },
            exports + versionOps },
        { "a department member without project rights", departmentHolds,
            exports + QStringList { u"actApprSet"_s, u"actApprOONo"_s } },
        { "the department's opinion given",
            [] {
                // An opinionAuthor is what adds actApprLock to the two opinion actions of the case
                // before.
                BillState s = departmentHolds();
                s.opinionAuthor = 12;
                return s;
            },
            exports + QStringList { u"actApprSet"_s, u"actApprOONo"_s, u"actApprLock"_s } },
        { "the department disallowed",
            [] {
                // opinionDisabled "A" swaps actApprOONo for actApprOOYes and keeps actApprLock
                // closed although opinionAuthor is set.
                BillState s = departmentHolds();
                s.opinionDisabled = u"A"_s;
                s.opinionAuthor = 12;
                return s;
            },
            exports + QStringList { u"actApprSet"_s, u"actApprOOYes"_s } },
        { "not a member of the opinion's group",
            [] {
                BillState s = departmentHolds();
                s.conInGroup = 0;
                return s;
            },
            exports },
        { "the department's opinion while the project side locked",
            [] {
                // The project side's lock closes the opinion actions although the department's own
                // conditions still hold.
                BillState s = departmentHolds();
                s.lock = u"A"_s;
                return s;
            },
            exports },
        { "the table view edits an empty table",
            [] {
                // tableEditing replaces actProjectBillSmallEdit with save, cancel and add, while
                // the version's own actions and actBillSourceAdd stay open.
                BillState s = openVersion();
                s.tableEditing = true;
                return s;
            },
            exports + versionOps
                + QStringList { u"actBillSourceAdd"_s, u"actProjectBillSmallSave"_s,
                    u"actProjectBillSmallCancel"_s, u"actProjectBillSmallAdd"_s } },
        { "the table view edits rows",
            [] {
                // With tableRows 3 the delete, add-after and copy actions join those of the empty
                // table, since they need a row to work on.
                BillState s = openVersion();
                s.tableEditing = true;
                s.tableRows = 3;
                return s;
            },
            exports + versionOps
                + QStringList { u"actBillSourceAdd"_s, u"actProjectBillSmallSave"_s,
                    u"actProjectBillSmallCancel"_s, u"actProjectBillSmallAdd"_s, u"actProjectBillSmallDel"_s,
                    u"actProjectBillSmallAddAfter"_s, u"actProjectBillSmallCopy"_s } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto actions = budget::billActions(c.state());
        // Checked apart because the next loop walks the returned actions only: an expected name
        // that billActions does not return would go unnoticed there.
        for (const QString& name : c.enabled)
            EXPECT_TRUE(actions.count(name)) << name.toStdString() << " is no action";
        // Compares both ways: an action that is on but not listed fails, and so does one that is
        // listed but off.
        for (const auto& [name, on] : actions)
            EXPECT_EQ(on, c.enabled.contains(name)) << name.toStdString();
    }
}
