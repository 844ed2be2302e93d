#include "appserver/modules/ProjectFilters.h"

#include "appserver/access/ProjectRights.h"
#include "appserver/modules/BudgetRules.h"
#include "appserver/store/Errors.h"
#include "appserver/store/Values.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <optional>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

using Condition = std::function<QString(const QString&, QVariantList&, qint64)>;

FilterRule rule(const char* name, Condition condition, const char* joinedBy = "")
{
    FilterRule r;
    r.name = QLatin1String(name);
    r.condition = std::move(condition);
    r.joinedBy = QLatin1String(joinedBy);
    return r;
}

// A whole number of the value; a filter value that is none is refused.
qint64 filterNumber(const QString& value)
{
    return filterValue(ColumnType::Id, value, u"filtr"_s).toLongLong();
}

} // namespace

// The organisation nodes under the listed ones (ids joined by ","), the listed ones included.
QString organisationSubtree(const QString& list, QVariantList& binds)
{
    const QStringList ids = list.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (ids.isEmpty())
        return u"SELECT NULL WHERE 0"_s;
    // One bound array, however many ids: each bound on its own cost the list's length squared.
    binds << jsonValueList(ColumnType::Id, ids, u"filtr"_s);
    return u"WITH RECURSIVE sub(ID) AS (SELECT s.ID FROM RO_SUBJ s WHERE s.ID IN (SELECT value FROM "
           "json_each(?)) UNION SELECT s.ID FROM RO_SUBJ s JOIN sub ON s.ID_PARENT = sub.ID) SELECT ID FROM sub"_s;
}

namespace {

// The person of a login identity; "0" is the caller.
qint64 authOf(const QString& value, qint64 authId)
{
    return value == QLatin1String("0") ? authId : filterNumber(value);
}

QString authPersonCondition(const char* column)
{
    return u"t.%1 IN (SELECT p.ID FROM RO_PERSON p WHERE p.ID_AUTH = ?)"_s.arg(QLatin1String(column));
}

Condition personOf(const char* column)
{
    return [column](const QString& value, QVariantList& binds, qint64 authId) {
        binds << authOf(value, authId);
        return authPersonCondition(column);
    };
}

// The person in a role works in one of the listed organisation nodes or below them.
Condition roleIn(const char* column)
{
    return [column](const QString& value, QVariantList& binds, qint64) {
        return u"t.%1 IN (SELECT p.ID FROM RO_PERSON p WHERE p.ID_SUBJ_DEPT IN (%2))"_s.arg(
            QLatin1String(column), organisationSubtree(value, binds));
    };
}

Condition constant(const char* sql)
{
    return [sql](const QString&, QVariantList&, qint64) { return QLatin1String(sql); };
}

Condition bound(const char* sql, ColumnType type)
{
    return [sql, type](const QString& value, QVariantList& binds, qint64) {
        binds << filterValue(type, value, u"filtr"_s);
        return QLatin1String(sql);
    };
}

// The source tree's roots send E and I; the section lists the source's own flag A or N.
QString sourceKind(const QString& value)
{
    const QString v = value.trimmed().toUpper();
    if (v == QLatin1String("E") || v == QLatin1String("A"))
        return u"A"_s;
    if (v == QLatin1String("I") || v == QLatin1String("N"))
        return u"N"_s;
    throw badRequest(u"Filtr: neznámý druh zdroje %1."_s.arg(value.left(20)));
}

// The column of a budget source line s or of its financial source f that a filter field compares,
// and the field's value as the column holds it; none for another field.
struct LineField {
    QString column;
    QVariant (*value)(const QString&);
};

std::optional<LineField> lineField(const QString& field)
{
    const auto number = [](const QString& v) { return QVariant(filterNumber(v)); };
    const QString f = field.toUpper();
    if (f == QLatin1String("SRC_TYPE") || f == QLatin1String("SRC_TYPE_IN"))
        return LineField { u"f.EXTERNAL_SRC"_s, [](const QString& v) { return QVariant(sourceKind(v)); } };
    if (f == QLatin1String("ID_DON") || f == QLatin1String("ID_DON_IN"))
        return LineField { u"f.ID_DON"_s, number };
    if (f == QLatin1String("ID_SRC") || f == QLatin1String("ID_SRC_IN"))
        return LineField { u"s.ID_SRC"_s, number };
    if (f == QLatin1String("ID_PHASE"))
        return LineField { u"s.ID_PHASE"_s, number };
    return std::nullopt;
}

// One condition on a budget source line s and its financial source f; empty for another field.
QString lineCondition(const QString& field, const QString& value, QVariantList& binds)
{
    const std::optional<LineField> line = lineField(field);
    if (!line)
        return {};
    binds << line->value(value);
    return line->column + u" = ?"_s;
}

// The active source lines s of the version's budget, with their financial sources f, that meet
// the condition.
QString versionLines(const QString& condition)
{
    return u"FROM PP_BILL b JOIN PP_BILL_SRC s ON s.ID_BUDG = b.ID JOIN FS_SRC f ON f.ID = s.ID_SRC WHERE "
           "b.ID_VER = t.ID_VER AND %1 AND s.STATE = 'A' AND %2"_s.arg(currentBudget(u"b"_s), condition);
}

// The version has an active budget with a source line that meets the condition.
Condition budgetLine(const char* field)
{
    return [field](const QString& value, QVariantList& binds, qint64) {
        return u"EXISTS (SELECT 1 %1)"_s.arg(versionLines(lineCondition(QLatin1String(field), value, binds)));
    };
}

// The version has an active budget with source lines of any of the listed kinds, donors or sources,
// or, with `all`, of every one of them.
FilterRule budgetLinesOfList(const char* field)
{
    FilterRule r;
    r.name = QLatin1String(field);
    r.joinedBy = u"SRC_AND"_s;
    r.listCondition = [field](const QStringList& items, bool all, QVariantList& binds) {
        const LineField line = *lineField(QLatin1String(field));
        // The values as the column holds them, each once: "every one" counts them.
        QVariantList values;
        QSet<QString> seen;
        for (const QString& item : items) {
            const QVariant v = line.value(item);
            if (!seen.contains(v.toString())) {
                seen.insert(v.toString());
                values << v;
            }
        }
        binds << QString::fromUtf8(
            QJsonDocument(QJsonArray::fromVariantList(values)).toJson(QJsonDocument::Compact));
        const QString lines = versionLines(u"%1 IN (SELECT value FROM json_each(?))"_s.arg(line.column));
        return all ? u"(SELECT COUNT(DISTINCT %1) %2) = %3"_s.arg(line.column, lines).arg(values.size())
                   : u"EXISTS (SELECT 1 %1)"_s.arg(lines);
    };
    return r;
}

// The version serves a strategic plan action under the chosen node.
Condition planNode(const char* joins, const char* column)
{
    return [joins, column](const QString& value, QVariantList& binds, qint64) {
        binds << filterNumber(value);
        return u"EXISTS (SELECT 1 FROM PP_PROJ_PLAN l JOIN SP_ACTION a ON a.ID = l.ID_ACTION%1 "
               "WHERE l.ID_VER = t.ID_VER AND %2 = ?)"_s.arg(QLatin1String(joins), QLatin1String(column));
    };
}

} // namespace

std::vector<FilterRule> projectFilters()
{
    std::vector<FilterRule> rules = {
        rule("ACTIVE", constant("1")), // every row is a project's active version already
        rule("ID_SUBJ_YES_AND", constant("1")),
        rule("SRC_AND", constant("1")),
        rule("ID_SUBJ",
            [](const QString& value, QVariantList& binds, qint64) {
                return u"t.ID_SUBJ IN (%1)"_s.arg(organisationSubtree(value, binds));
            }),
        rule("ID_OWNER", personOf("ID_OWNER")),
        rule("ID_CARRIER", personOf("ID_CARRIER")),
        rule("ID_MANAGER", personOf("ID_MANAGER")),
        rule("CREATE_ID_AUTH",
            [](const QString& value, QVariantList& binds, qint64 authId) {
                binds << authOf(value, authId);
                return u"t.CREATE_ID_AUTH = ?"_s;
            }),
        rule("IN_PROJECT_TEAM",
            [](const QString& value, QVariantList& binds, qint64 authId) {
                // An active member of the version's team, whatever role he holds.
                binds << authOf(value, authId);
                return inTeamSql(u"t.ID_VER"_s);
            }),
        rule("ID_SUBJ_OWNER_YES", roleIn("ID_OWNER"), "ID_SUBJ_YES_AND"),
        rule("ID_SUBJ_CARRIER_YES", roleIn("ID_CARRIER"), "ID_SUBJ_YES_AND"),
        rule("ID_SUBJ_MANAGER_YES", roleIn("ID_MANAGER"), "ID_SUBJ_YES_AND"),
        rule("COSTS_MIN", bound("t.COSTS >= ?", ColumnType::Money)),
        rule("COSTS_MAX", bound("t.COSTS <= ?", ColumnType::Money)),
        rule("ID_ACTION", planNode("", "a.ID")),
        rule("ID_GOAL", planNode("", "a.ID_GOAL")),
        rule("ID_DOMAIN", planNode(" JOIN SP_GOAL g ON g.ID = a.ID_GOAL", "g.ID_DOMAIN")),
        rule("ID_PLAN",
            planNode(
                " JOIN SP_GOAL g ON g.ID = a.ID_GOAL JOIN SP_DOMAIN d ON d.ID = g.ID_DOMAIN", "d.ID_PLAIN")),
        rule("ID_PP_PROJ_VER_SUBJ",
            [](const QString& value, QVariantList& binds, qint64) {
                binds << filterValue(ColumnType::Id, value, u"filtr"_s).toLongLong();
                return u"EXISTS (SELECT 1 FROM PP_PROJ_SUBJ s WHERE s.ID_VER = t.ID_VER AND s.ID_SUBJ = ? "
                       "AND s.STATE = 'A')"_s;
            }),
    };
    for (const char* field : { "SRC_TYPE", "ID_DON", "ID_SRC", "ID_PHASE" })
        rules.push_back(rule(field, budgetLine(field)));
    for (const char* field : { "SRC_TYPE_IN", "ID_DON_IN", "ID_SRC_IN" })
        rules.push_back(budgetLinesOfList(field));
    return rules;
}

QString sectionLines(const std::vector<FilterCondition>& filter, QVariantList& binds)
{
    QStringList parts;
    for (const FilterCondition& c : filter) {
        const QString cond = lineCondition(c.field, c.value, binds);
        if (!cond.isEmpty())
            parts << cond;
    }
    return parts.isEmpty() ? u"1"_s : parts.join(u" AND "_s);
}

} // namespace appserver
