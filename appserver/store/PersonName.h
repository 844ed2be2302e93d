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

} // namespace appserver
