#pragma once

#include "appserver/store/Catalogue.h"
#include "appserver/wire/Sessions.h"

#include <QSqlDatabase>

namespace appserver {

class MethodTable;

// What a write of a budget needs to know of the version it touches.
struct BudgetState {
    qint64 id = 0;
    qint64 versionId = 0; // the project version (ID_VER)
    int version = 0;
    int current = 0; // the highest version of the project version's budget
    int year = 0;
    QString calcYes, lock, departmentYes, departmentLock, disabled;
    qint64 proposal = 0, departmentProposal = 0;
};

// The budget version; throws when it does not exist.
BudgetState budgetState(QSqlDatabase& db, qint64 budget);
// The budget a source line, an item or a coverage line belongs to; 0 when the row is missing.
qint64 budgetOfSource(QSqlDatabase& db, qint64 sourceLine);
qint64 budgetOfItem(QSqlDatabase& db, qint64 item);
qint64 budgetOfCoverage(QSqlDatabase& db, qint64 coverageLine);

// The project side may change the budget's lines: the project's edit right, the budget's current
// version, neither lock set. Throws otherwise.
void requireBudgetOpen(QSqlDatabase& db, const UserIdentity& user, qint64 budget);

// A capital budget proposal (PP_CALC, PP_OO_CALC) still takes changes: its closing day has not
// passed by the server's clock.
void requireProposalOpen(QSqlDatabase& db, const QString& table, qint64 proposal);
// A project action a coverage line names (0: none) belongs to the budget's project version.
void requireActionOf(QSqlDatabase& db, qint64 budget, qint64 action);
// The sectoral department holds the budget (offered to its proposal, locked for it, not yet
// locked into the capital budget, its current version) and the user belongs to the group of the
// opinion (or, with opinion 0, of any opinion on it). Throws otherwise.
void requireDepartmentHolds(QSqlDatabase& db, const UserIdentity& user, qint64 budget, qint64 opinion);

// The amounts of an item follow its coverage lines, those of a source line its items.
void sumItem(QSqlDatabase& db, qint64 item);
void sumSource(QSqlDatabase& db, qint64 sourceLine);

// Deletes rows with everything below them.
void deleteCoverage(QSqlDatabase& db, qint64 coverageLine);
void deleteItem(QSqlDatabase& db, qint64 item);
void deleteSource(QSqlDatabase& db, qint64 sourceLine);

// The first budget version of a new project version: empty, without a year, which its card
// gives it. The budget tab makes later versions from it.
void addFirstBudget(QSqlDatabase& db, qint64 projectVersion, const UserIdentity& user);

// SQL: the budget row under the alias is the current version of its project version's budget.
QString currentBudget(const QString& alias);

void addBudgetMethods(MethodTable& t);
void addBudgetTableMethods(MethodTable& t);

} // namespace appserver
