/*
 * Decides whether a user may act for a department by putting the condition from departmentSql into
 * a query on the department itself, so even an administrator is refused one that does not exist.
 */
#include "appserver/access/DepartmentRule.h"

#include "appserver/store/Errors.h"
#include "appserver/store/Storage.h"

using namespace Qt::StringLiterals;

namespace appserver {

bool mayActFor(QSqlDatabase& db, const UserIdentity& user, qint64 department)
{
    if (department <= 0)
        return false;
    // The department is bound first because its placeholder stands before those the rule appends.
    QVariantList binds { department };
    const QString rule = departmentSql(u"o.ID"_s, user, binds);
    return scalar(db, u"SELECT 1 FROM RO_SUBJ_OO o WHERE o.ID = ? AND %1"_s.arg(rule), binds).isValid();
}

void requireDepartment(QSqlDatabase& db, const UserIdentity& user, qint64 department)
{
    if (!mayActFor(db, user, department))
        throw ServerError(CodeRights, u"Za odvětvový odbor %1 nemůžete jednat."_s.arg(department));
}

QString departmentSql(const QString& departmentSql, const UserIdentity& user, QVariantList& binds)
{
    if (user.rights.contains(u"Role_Admin"_s))
        return u"1"_s;
    // Callers must already have bound every placeholder that precedes the condition; the
    // administrator's constant 1 needs none.
    binds << user.authId;
    return u"EXISTS (SELECT 1 FROM RO_PERSON p JOIN RO_SUBJ s ON s.ID = p.ID_SUBJ_DEPT WHERE p.ID_AUTH = ? "
           "AND s.ID_SUBJ_OO = (%1))"_s.arg(departmentSql);
}

} // namespace appserver
