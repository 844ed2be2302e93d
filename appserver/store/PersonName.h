#pragma once

#include <QString>

using namespace Qt::StringLiterals;

namespace appserver {

// SQL of a person's full name ("Ing. Jan Novák, Ph.D.") over the person alias p.
inline QString personFullNameSql()
{
    return u"TRIM(TRIM(COALESCE(p.DEGREE_BEFORE,'') || ' ' || COALESCE(p.NAME,'') || ' ' || "
           "COALESCE(p.SURNAME,'')) || CASE WHEN COALESCE(p.DEGREE_AFTER,'') <> '' "
           "THEN ', ' || p.DEGREE_AFTER ELSE '' END)"_s;
}

// The full name of the person whose login identity is the given SQL expression.
inline QString personNameOfAuth(const QString& authExpr)
{
    return u"(SELECT %1 FROM RO_PERSON p WHERE p.ID_AUTH = %2)"_s.arg(personFullNameSql(), authExpr);
}

// The nearest node of the type at or above a node of the organization tree: its column.
inline QString nodeAbove(const QString& node, int type, const QString& column)
{
    return u"(WITH RECURSIVE up(ID, DEPTH) AS (SELECT %1, 0 UNION ALL SELECT s.ID_PARENT, up.DEPTH + 1 "
           "FROM RO_SUBJ s JOIN up ON s.ID = up.ID WHERE up.DEPTH < 50) SELECT o.%3 FROM up "
           "JOIN RO_SUBJ o ON o.ID = up.ID WHERE o.ID_TYPE = %2 ORDER BY up.DEPTH LIMIT 1)"_s.arg(node)
               .arg(type)
               .arg(column);
}

// The name of a person's organization (the person under the alias): the organization above the
// person's department; without a department of the tree the free-text firm stands in.
inline QString personOrganizationSql(const QString& alias)
{
    return u"COALESCE(%1, %2.ORGANIZATION)"_s.arg(
        nodeAbove(alias + u".ID_SUBJ_DEPT"_s, 2, u"BUSSINESS_NAME"_s), alias);
}

} // namespace appserver
