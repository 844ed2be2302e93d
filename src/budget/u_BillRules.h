#pragma once

#include <QString>
#include <map>

// Which operations of the budget tab are open, from the card's rights and the current rows.
namespace budget {

struct BillState {
    // The card's rights.
    bool editable = false;
    bool canEditProject = false;
    bool canEditProjectBill = false;
    // The versions page and its current row.
    int versionRows = 0;
    bool hasVersion = false;
    qint64 version = 0; // VERSION
    qint64 budgetVersion = 0; // BUDGET_VERSION
    qint64 budgetYear = 0; // BUDG_YEAR
    QString lock; // BUDG_LOCK
    QString ooLock; // BUDG_OO_LOCK
    QString calcYes; // CALC_YES
    qint64 idCalc = 0; // ID_CALC
    QString calcOOYes; // CALC_OO_YES
    qint64 idOOCalc = 0; // ID_OO_CALC
    // The lower lists.
    bool hasSource = false;
    bool hasItem = false;
    bool hasCover = false;
    bool hasOpinion = false;
    qint64 conInGroup = 0; // the opinion's CON_IN_GROUP
    QString opinionDisabled; // the opinion's OO_DISABLE
    qint64 opinionAuthor = 0; // the opinion's ID_AUTH
    // The table view.
    bool tableEditing = false;
    int tableRows = 0;
};

// By action name (actProjectBillNew, ...): enabled or not. The exports are always open.
std::map<QString, bool> billActions(const BillState& s);

} // namespace budget
