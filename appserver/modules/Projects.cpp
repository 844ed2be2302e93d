#include "appserver/Catalogue.h"
#include "appserver/PersonName.h"
#include "appserver/Values.h"

namespace appserver {

namespace {

Column kept(Column c)
{
    c.source = ColumnSource::Server;
    return c;
}

Joined personName(const char* name, const char* idColumn)
{
    return { QLatin1String(name), ColumnType::Text, 120,
             QStringLiteral("(SELECT %1 FROM RO_PERSON p WHERE p.ID = t.%2)").arg(personFullNameSql(), QLatin1String(idColumn)) };
}

Joined codeName(const char* name, const char* table, const char* idColumn)
{
    return { QLatin1String(name), ColumnType::Text, 200,
             QStringLiteral("(SELECT c.NAME FROM %1 c WHERE c.ID = t.%2)").arg(QLatin1String(table), QLatin1String(idColumn)) };
}

// A project with one of its versions: the row of the project list and of getRecordInit.
const char* const projectVersionSql =
    "SELECT p.ID, p.ID_CAT, p.PROJECT_ID, p.NAME, p.GOAL, p.DESCRIPTION, p.ID_SUBJ, p.ID_PUB, p.MS_PROJECT_ID, "
    "p.CONTRACT_NUM, p.CREATE_ID_AUTH, p.CREATE_TIME, p.CHANGE_ID_AUTH, p.CHANGE_TIME, p.STATE, p.ACTIVE_VERSION, "
    "v.ID AS ID_VER, v.VERSION, v.ID_STATE, v.ID_TYPE, v.ID_PLACE, v.PLACE, v.ID_TENAB, v.ID_RATIO, v.ID_IPR, v.ID_INTF, "
    "v.ID_OWNER, v.ID_CARRIER, v.ID_MANAGER, v.START_DATE, v.START_DATE_RUN, v.STOP_DATE, v.BILL_DATE, v.COSTS, "
    "v.ECO_UCS_YES, v.ECO_UCS, v.ID_DMS, v.STATE AS VER_STATE, v.CREATE_ID_AUTH AS VER_CREATE_ID_AUTH, "
    "v.CREATE_TIME AS VER_CREATE_TIME, v.CHANGE_ID_AUTH AS VER_CHANGE_ID_AUTH, v.CHANGE_TIME AS VER_CHANGE_TIME "
    "FROM PP_PROJ p LEFT JOIN PP_PROJ_VER v ON v.ID_PROJ = p.ID";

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
    return filterValue(ColumnType::Id, value, QStringLiteral("filtr")).toLongLong();
}

// The person of a login identity; "0" is the caller.
Condition personOf(const char* column)
{
    return [column](const QString& value, QVariantList& binds, qint64 authId) {
        binds << (value == QLatin1String("0") ? authId : number(value));
        return QStringLiteral("t.%1 IN (SELECT p.ID FROM RO_PERSON p WHERE p.ID_AUTH = ?)").arg(QLatin1String(column));
    };
}

// The person in a role works in one of the listed organisation nodes (ids joined by ",").
Condition roleIn(const char* column)
{
    return [column](const QString& value, QVariantList& binds, qint64) {
        QStringList marks;
        for (const QString& id : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            binds << number(id);
            marks << QStringLiteral("?");
        }
        if (marks.isEmpty())
            return QStringLiteral("0");
        return QStringLiteral("t.%1 IN (SELECT p.ID FROM RO_PERSON p WHERE p.ID_SUBJ_DEPT IN (%2))")
            .arg(QLatin1String(column), marks.join(QLatin1Char(',')));
    };
}

Condition constant(const char* sql)
{
    return [sql](const QString&, QVariantList&, qint64) { return QLatin1String(sql); };
}

Condition bound(const char* sql, ColumnType type)
{
    return [sql, type](const QString& value, QVariantList& binds, qint64) {
        binds << filterValue(type, value, QStringLiteral("filtr"));
        return QLatin1String(sql);
    };
}

// The conditions of the project and contract filters that are not plain columns.
std::vector<FilterRule> projectFilters()
{
    std::vector<FilterRule> rules = {
        rule("ACTIVE", constant("1")), // every row is a project's active version already
        rule("ID_SUBJ_YES_AND", constant("1")), rule("SRC_AND", constant("1")),
        rule("ID_OWNER", personOf("ID_OWNER")), rule("ID_CARRIER", personOf("ID_CARRIER")),
        rule("ID_MANAGER", personOf("ID_MANAGER")),
        rule("CREATE_ID_AUTH", [](const QString& value, QVariantList& binds, qint64 authId) {
            binds << (value == QLatin1String("0") ? authId : number(value));
            return QStringLiteral("t.CREATE_ID_AUTH = ?");
        }),
        rule("IN_PROJECT_TEAM", [](const QString& value, QVariantList& binds, qint64 authId) {
            const qint64 auth = value == QLatin1String("0") ? authId : number(value);
            binds << auth << auth << auth;
            return QStringLiteral("t.ID_OWNER IN (SELECT p.ID FROM RO_PERSON p WHERE p.ID_AUTH = ?) OR t.ID_CARRIER IN "
                                  "(SELECT p.ID FROM RO_PERSON p WHERE p.ID_AUTH = ?) OR t.ID_MANAGER IN "
                                  "(SELECT p.ID FROM RO_PERSON p WHERE p.ID_AUTH = ?)");
        }),
        rule("ID_SUBJ_OWNER_YES", roleIn("ID_OWNER"), true), rule("ID_SUBJ_CARRIER_YES", roleIn("ID_CARRIER"), true),
        rule("ID_SUBJ_MANAGER_YES", roleIn("ID_MANAGER"), true),
        rule("COSTS_MIN", bound("t.COSTS >= ?", ColumnType::Money)), rule("COSTS_MAX", bound("t.COSTS <= ?", ColumnType::Money)),
    };
    // Links the server keeps no data for yet (plan actions, sources, request phases, contracting
    // parties): asking for one finds nothing.
    for (const char* none : { "ID_PLAN", "ID_DOMAIN", "ID_GOAL", "ID_ACTION", "ID_PHASE", "SRC_TYPE", "SRC_TYPE_IN", "ID_DON",
                              "ID_DON_IN", "ID_SRC", "ID_SRC_IN", "ID_PP_PROJ_VER_SUBJ" })
        rules.push_back(rule(none, constant("0")));
    return rules;
}

} // namespace

// Projects and contracts (PP_PROJ) with their versions (PP_PROJ_VER); the project list reads
// each project with its active version.
void declareProjects(Catalogue& c)
{
    Module project;
    project.name = QStringLiteral("PP_PROJ");
    project.table = QStringLiteral("PP_PROJ");
    project.methods = false;
    project.columns = { idColumn(), integer(QStringLiteral("ID_CAT")), text(QStringLiteral("PROJECT_ID"), 64),
                        text(QStringLiteral("NAME"), 2000), text(QStringLiteral("GOAL"), 4000), text(QStringLiteral("DESCRIPTION"), 4000),
                        id(QStringLiteral("ID_SUBJ")), id(QStringLiteral("ID_PUB")), text(QStringLiteral("MS_PROJECT_ID"), 100),
                        text(QStringLiteral("CONTRACT_NUM"), 100), kept(id(QStringLiteral("ACTIVE_VERSION"))), stateColumn() };
    const auto audit = auditColumns();
    project.columns.insert(project.columns.end(), audit.begin(), audit.end());
    c.add(project);

    Module version;
    version.name = QStringLiteral("PP_PROJ_VER");
    version.table = QStringLiteral("PP_PROJ_VER");
    version.methods = false;
    version.columns = { idColumn(), id(QStringLiteral("ID_PROJ")), integer(QStringLiteral("VERSION")), id(QStringLiteral("ID_STATE")),
                        id(QStringLiteral("ID_TYPE")), id(QStringLiteral("ID_PLACE")), text(QStringLiteral("PLACE"), 200),
                        id(QStringLiteral("ID_TENAB")), id(QStringLiteral("ID_RATIO")), id(QStringLiteral("ID_IPR")),
                        id(QStringLiteral("ID_INTF")), id(QStringLiteral("ID_OWNER")), id(QStringLiteral("ID_CARRIER")),
                        id(QStringLiteral("ID_MANAGER")), date(QStringLiteral("START_DATE")), date(QStringLiteral("START_DATE_RUN")),
                        date(QStringLiteral("STOP_DATE")), date(QStringLiteral("BILL_DATE")), money(QStringLiteral("COSTS")),
                        flag(QStringLiteral("ECO_UCS_YES")), text(QStringLiteral("ECO_UCS"), 50), id(QStringLiteral("ID_DMS")),
                        stateColumn() };
    version.columns.insert(version.columns.end(), audit.begin(), audit.end());
    c.add(version);

    Module all;
    all.name = QStringLiteral("PP_PROJ_ALL_VER");
    all.table = QStringLiteral("PP_PROJ_ALL_VER");
    all.methods = false;
    all.viewSql = QLatin1String(projectVersionSql);

    Module list;
    list.name = QStringLiteral("TdsnProject");
    list.table = QStringLiteral("PP_PROJ_LIST");
    list.viewSql = QStringLiteral("SELECT * FROM PP_PROJ_ALL_VER WHERE ID_VER = ACTIVE_VERSION OR ID_VER IS NULL");
    list.columns = { idColumn(), integer(QStringLiteral("ID_CAT")), text(QStringLiteral("PROJECT_ID"), 64), text(QStringLiteral("NAME"), 2000),
                     text(QStringLiteral("GOAL"), 4000), text(QStringLiteral("DESCRIPTION"), 4000), id(QStringLiteral("ID_SUBJ")),
                     id(QStringLiteral("ID_PUB")), text(QStringLiteral("MS_PROJECT_ID"), 100), text(QStringLiteral("CONTRACT_NUM"), 100),
                     id(QStringLiteral("CREATE_ID_AUTH")), date(QStringLiteral("CREATE_TIME")), id(QStringLiteral("CHANGE_ID_AUTH")),
                     date(QStringLiteral("CHANGE_TIME")), flag(QStringLiteral("STATE")), id(QStringLiteral("ACTIVE_VERSION")),
                     id(QStringLiteral("ID_VER")), integer(QStringLiteral("VERSION")), id(QStringLiteral("ID_STATE")),
                     id(QStringLiteral("ID_TYPE")), id(QStringLiteral("ID_PLACE")), text(QStringLiteral("PLACE"), 200),
                     id(QStringLiteral("ID_TENAB")), id(QStringLiteral("ID_RATIO")), id(QStringLiteral("ID_IPR")), id(QStringLiteral("ID_INTF")),
                     id(QStringLiteral("ID_OWNER")), id(QStringLiteral("ID_CARRIER")), id(QStringLiteral("ID_MANAGER")),
                     date(QStringLiteral("START_DATE")), date(QStringLiteral("START_DATE_RUN")), date(QStringLiteral("STOP_DATE")),
                     date(QStringLiteral("BILL_DATE")), money(QStringLiteral("COSTS")), flag(QStringLiteral("ECO_UCS_YES")),
                     text(QStringLiteral("ECO_UCS"), 50), id(QStringLiteral("ID_DMS")), flag(QStringLiteral("VER_STATE")),
                     id(QStringLiteral("VER_CREATE_ID_AUTH")), date(QStringLiteral("VER_CREATE_TIME")),
                     id(QStringLiteral("VER_CHANGE_ID_AUTH")), date(QStringLiteral("VER_CHANGE_TIME")) };
    list.joined = { { QStringLiteral("CREATE_PERSON_NAME"), ColumnType::Text, 120, personNameOfAuth(QStringLiteral("t.CREATE_ID_AUTH")) },
                    { QStringLiteral("CHANGE_PERSON_NAME"), ColumnType::Text, 120, personNameOfAuth(QStringLiteral("t.CHANGE_ID_AUTH")) },
                    personName("FULL_NAME_OWNER", "ID_OWNER"), personName("FULL_NAME_CARRIER", "ID_CARRIER"),
                    personName("FULL_NAME_MANAGER", "ID_MANAGER"), codeName("STATE_NAME", "PP_PROJ_STATE", "ID_STATE"),
                    codeName("TYPE_NAME", "PP_PROJ_TYPE", "ID_TYPE"), codeName("PLACE_NAME", "PP_PROJ_PLACE", "ID_PLACE"),
                    { QStringLiteral("BUSSINESS_NAME"), ColumnType::Text, 200,
                      QStringLiteral("(SELECT o.BUSSINESS_NAME FROM RO_SUBJ o WHERE o.ID = t.ID_SUBJ)") },
                    { QStringLiteral("VERSION_COUNT"), ColumnType::Integer, 0,
                      QStringLiteral("(SELECT COUNT(*) FROM PP_PROJ_VER v WHERE v.ID_PROJ = t.ID)") } };
    list.filters = projectFilters();
    list.order = QStringLiteral("t.ID DESC");
    list.writable = false;
    list.ownsTable = true;
    c.add(all);
    c.add(list);
}

} // namespace appserver
