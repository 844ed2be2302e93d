#include "appserver/Catalogue.h"
#include "appserver/PersonName.h"
#include "appserver/Values.h"

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

Joined personName(const char* name, const char* idColumn)
{
    return { QLatin1String(name), ColumnType::Text, 120,
        u"(SELECT %1 FROM RO_PERSON p WHERE p.ID = t.%2)"_s.arg(
            personFullNameSql(), QLatin1String(idColumn)) };
}

Joined codeName(const char* name, const char* table, const char* idColumn)
{
    return { QLatin1String(name), ColumnType::Text, 200,
        u"(SELECT c.NAME FROM %1 c WHERE c.ID = t.%2)"_s.arg(QLatin1String(table), QLatin1String(idColumn)) };
}

using Condition = std::function<QString(const QString&, QVariantList&, qint64)>;

FilterRule rule(const char* name, Condition condition, bool role = false)
{
    FilterRule r;
    r.name = QLatin1String(name);
    r.condition = std::move(condition);
    r.roleCondition = role;
    return r;
}

// A whole number of the value; a filter value that is none is refused.
qint64 number(const QString& value)
{
    return filterValue(ColumnType::Id, value, u"filtr"_s).toLongLong();
}

// The person of a login identity; "0" is the caller.
Condition personOf(const char* column)
{
    return [column](const QString& value, QVariantList& binds, qint64 authId) {
        binds << (value == QLatin1String("0") ? authId : number(value));
        return u"t.%1 IN (SELECT p.ID FROM RO_PERSON p WHERE p.ID_AUTH = ?)"_s.arg(QLatin1String(column));
    };
}

// The person in a role works in one of the listed organisation nodes (ids joined by ",").
Condition roleIn(const char* column)
{
    return [column](const QString& value, QVariantList& binds, qint64) {
        QStringList marks;
        for (const QString& id : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            binds << number(id);
            marks << u"?"_s;
        }
        if (marks.isEmpty())
            return u"0"_s;
        return u"t.%1 IN (SELECT p.ID FROM RO_PERSON p WHERE p.ID_SUBJ_DEPT IN (%2))"_s.arg(
            QLatin1String(column), marks.join(QLatin1Char(',')));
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

// The conditions of the project and contract filters that are not plain columns.
std::vector<FilterRule> projectFilters()
{
    std::vector<FilterRule> rules = {
        rule("ACTIVE", constant("1")), // every row is a project's active version already
        rule("ID_SUBJ_YES_AND", constant("1")),
        rule("SRC_AND", constant("1")),
        rule("ID_OWNER", personOf("ID_OWNER")),
        rule("ID_CARRIER", personOf("ID_CARRIER")),
        rule("ID_MANAGER", personOf("ID_MANAGER")),
        rule("CREATE_ID_AUTH",
            [](const QString& value, QVariantList& binds, qint64 authId) {
                binds << (value == QLatin1String("0") ? authId : number(value));
                return u"t.CREATE_ID_AUTH = ?"_s;
            }),
        rule("IN_PROJECT_TEAM",
            [](const QString& value, QVariantList& binds, qint64 authId) {
                const qint64 auth = value == QLatin1String("0") ? authId : number(value);
                binds << auth << auth << auth;
                return u"t.ID_OWNER IN (SELECT p.ID FROM RO_PERSON p WHERE p.ID_AUTH = ?) OR t.ID_CARRIER IN "
                       "(SELECT p.ID FROM RO_PERSON p WHERE p.ID_AUTH = ?) OR t.ID_MANAGER IN "
                       "(SELECT p.ID FROM RO_PERSON p WHERE p.ID_AUTH = ?)"_s;
            }),
        rule("ID_SUBJ_OWNER_YES", roleIn("ID_OWNER"), true),
        rule("ID_SUBJ_CARRIER_YES", roleIn("ID_CARRIER"), true),
        rule("ID_SUBJ_MANAGER_YES", roleIn("ID_MANAGER"), true),
        rule("COSTS_MIN", bound("t.COSTS >= ?", ColumnType::Money)),
        rule("COSTS_MAX", bound("t.COSTS <= ?", ColumnType::Money)),
    };
    // Links the server keeps no data for yet (plan actions, sources, request phases, contracting
    // parties): asking for one finds nothing.
    for (const char* none : { "ID_PLAN", "ID_DOMAIN", "ID_GOAL", "ID_ACTION", "ID_PHASE", "SRC_TYPE",
             "SRC_TYPE_IN", "ID_DON", "ID_DON_IN", "ID_SRC", "ID_SRC_IN", "ID_PP_PROJ_VER_SUBJ" })
        rules.push_back(rule(none, constant("0")));
    return rules;
}

// A project's list row: the project's columns, then its version's, those whose names the project
// uses already prefixed by VER_ (the version's own ID as ID_VER); the project key is the join.
struct ListedColumn {
    QString from; // p.X or v.X
    Column column;
};

std::vector<ListedColumn> projectVersionColumns(const Module& project, const Module& version)
{
    std::vector<ListedColumn> out;
    for (const Column& c : project.columns)
        out.push_back({ u"p."_s + c.name, { c.name, c.type, c.size, ColumnSource::Record, {} } });
    for (const Column& c : version.columns) {
        if (c.name == QLatin1String("ID_PROJ"))
            continue;
        const QString name = c.name == QLatin1String("ID") ? u"ID_VER"_s
            : project.hasColumn(c.name)                    ? u"VER_"_s + c.name
                                                           : c.name;
        out.push_back({ u"v."_s + c.name, { name, c.type, c.size, ColumnSource::Record, {} } });
    }
    return out;
}

// Projects and contracts (PP_PROJ) with their versions (PP_PROJ_VER); the project list reads
// each project with its active version.
void declareProjects(Catalogue& c)
{
    const auto audit = auditColumns();
    Module project;
    project.name = u"PP_PROJ"_s;
    project.table = u"PP_PROJ"_s;
    project.methods = false;
    project.columns = { idColumn(), integer(u"ID_CAT"_s), text(u"PROJECT_ID"_s, 64), text(u"NAME"_s, 2000),
        text(u"GOAL"_s, 4000), text(u"DESCRIPTION"_s, 4000), id(u"ID_SUBJ"_s), id(u"ID_PUB"_s),
        text(u"MS_PROJECT_ID"_s, 100), text(u"CONTRACT_NUM"_s, 100) };
    project.columns.insert(project.columns.end(), audit.begin(), audit.end());
    project.columns.insert(project.columns.end(), { stateColumn(), serverKept(id(u"ACTIVE_VERSION"_s)) });
    c.add(project);

    Module version;
    version.name = u"PP_PROJ_VER"_s;
    version.table = u"PP_PROJ_VER"_s;
    version.methods = false;
    version.columns = { idColumn(), id(u"ID_PROJ"_s), integer(u"VERSION"_s), id(u"ID_STATE"_s),
        id(u"ID_TYPE"_s), id(u"ID_PLACE"_s), text(u"PLACE"_s, 200), id(u"ID_TENAB"_s), id(u"ID_RATIO"_s),
        id(u"ID_IPR"_s), id(u"ID_INTF"_s), id(u"ID_OWNER"_s), id(u"ID_CARRIER"_s), id(u"ID_MANAGER"_s),
        date(u"START_DATE"_s), date(u"START_DATE_RUN"_s), date(u"STOP_DATE"_s), date(u"BILL_DATE"_s),
        money(u"COSTS"_s), flag(u"ECO_UCS_YES"_s), text(u"ECO_UCS"_s, 50), id(u"ID_DMS"_s), stateColumn() };
    version.columns.insert(version.columns.end(), audit.begin(), audit.end());
    c.add(version);

    Module all;
    all.name = u"PP_PROJ_ALL_VER"_s;
    all.table = u"PP_PROJ_ALL_VER"_s;
    all.methods = false;

    Module list;
    list.name = u"TdsnProject"_s;
    list.table = u"PP_PROJ_LIST"_s;
    // ACTIVE_VERSION holds the number of the project's active version, not the version row's id.
    list.viewSql = u"SELECT * FROM PP_PROJ_ALL_VER WHERE VERSION = ACTIVE_VERSION OR ID_VER IS NULL"_s;
    QStringList selected;
    for (const ListedColumn& l : projectVersionColumns(project, version)) {
        selected << (l.from.mid(2) == l.column.name ? l.from : l.from + u" AS "_s + l.column.name);
        list.columns.push_back(l.column);
    }
    all.viewSql = u"SELECT %1 FROM PP_PROJ p LEFT JOIN PP_PROJ_VER v ON v.ID_PROJ = p.ID"_s.arg(
        selected.join(u", "_s));
    list.joined = { { u"CREATE_PERSON_NAME"_s, ColumnType::Text, 120,
                        personNameOfAuth(u"t.CREATE_ID_AUTH"_s) },
        { u"CHANGE_PERSON_NAME"_s, ColumnType::Text, 120, personNameOfAuth(u"t.CHANGE_ID_AUTH"_s) },
        personName("FULL_NAME_OWNER", "ID_OWNER"), personName("FULL_NAME_CARRIER", "ID_CARRIER"),
        personName("FULL_NAME_MANAGER", "ID_MANAGER"), codeName("STATE_NAME", "PP_PROJ_STATE", "ID_STATE"),
        codeName("TYPE_NAME", "PP_PROJ_TYPE", "ID_TYPE"), codeName("PLACE_NAME", "PP_PROJ_PLACE", "ID_PLACE"),
        { u"BUSSINESS_NAME"_s, ColumnType::Text, 200,
            u"(SELECT o.BUSSINESS_NAME FROM RO_SUBJ o WHERE o.ID = t.ID_SUBJ)"_s },
        { u"VERSION_COUNT"_s, ColumnType::Integer, 0,
            u"(SELECT COUNT(*) FROM PP_PROJ_VER v WHERE v.ID_PROJ = t.ID)"_s } };
    list.filters = projectFilters();
    list.order = u"t.ID DESC"_s;
    list.writable = false;
    list.ownsTable = true;
    c.add(all);
    c.add(list);
}

const AreaRegistration registration({ declareProjects, nullptr });

} // namespace

} // namespace appserver
