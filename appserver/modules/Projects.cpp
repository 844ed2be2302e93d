#include "appserver/modules/BudgetRules.h"
#include "appserver/modules/ProjectFilters.h"
#include "appserver/store/Catalogue.h"
#include "appserver/store/PersonName.h"
#include "appserver/store/Schema.h"

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

Joined personName(const char* name, const char* idColumn)
{
    return { QLatin1String(name), ColumnType::Text, 120,
        u"(SELECT %1 FROM RO_PERSON p WHERE p.ID = t.%2)"_s.arg(
            personFullNameSql(), QLatin1String(idColumn)) };
}

// The name of the person whose login identity the column holds (an author, an editor).
Joined authorName(const char* name, const char* authColumn)
{
    return { QLatin1String(name), ColumnType::Text, 120,
        personNameOfAuth(u"t."_s + QLatin1String(authColumn)) };
}

Joined personUnit(const char* name, const char* idColumn, bool organization)
{
    // The unit a person works in, or, for the organisation, the organisation above a department;
    // people of outside firms carry their names as text.
    const QString unit = organization
        ? u"CASE WHEN d.ID_TYPE = 3 THEN (SELECT o.BUSSINESS_NAME FROM RO_SUBJ o WHERE o.ID = d.ID_PARENT) "
          "ELSE d.BUSSINESS_NAME END"_s
        : u"d.BUSSINESS_NAME"_s;
    return { QLatin1String(name), ColumnType::Text, 200,
        u"(SELECT COALESCE(%1, %2) FROM RO_PERSON p LEFT JOIN RO_SUBJ d ON d.ID = p.ID_SUBJ_DEPT "
        "WHERE p.ID = t.%3)"_s.arg(
            unit, organization ? u"p.ORGANIZATION"_s : u"p.ORGANIZATION_UNIT"_s, QLatin1String(idColumn)) };
}

// The year and the number of a project's textual id ("P2024-117": 2024 and 117), as its card shows.
std::vector<Joined> projectIdParts()
{
    return { { u"PROJECT_YEAR"_s, ColumnType::Integer, 0, u"CAST(SUBSTR(t.PROJECT_ID, 2, 4) AS INTEGER)"_s },
        { u"PROJECT_NUM"_s, ColumnType::Integer, 0,
            u"CAST(SUBSTR(t.PROJECT_ID, INSTR(t.PROJECT_ID, '-') + 1) AS INTEGER)"_s } };
}

// SQL over the active budget's source lines s (and their sources f) of the row's version.
QString budgetLines(const char* select, const char* where, const char* tail = "")
{
    return u"(SELECT %1 FROM PP_BILL b JOIN PP_BILL_SRC s ON s.ID_BUDG = b.ID JOIN FS_SRC f ON f.ID = "
           u"s.ID_SRC "
           "WHERE b.ID_VER = t.ID_VER AND %4 AND s.STATE = 'A' AND %2%3)"_s.arg(
               QLatin1String(select), QLatin1String(where), QLatin1String(tail), currentBudget(u"b"_s));
}

Joined counted(const char* name, QString sql)
{
    return { QLatin1String(name), ColumnType::Integer, 0, std::move(sql) };
}

// The list's computed columns besides names of people and code lists.
std::vector<Joined> listedColumns()
{
    std::vector<Joined> out = {
        authorName("VER_CREATE_PERSON_NAME", "VER_CREATE_ID_AUTH"),
        authorName("VER_CHANGE_PERSON_NAME", "VER_CHANGE_ID_AUTH"),
        codeName("PUB_NAME", "PP_PROJ_PUB", "ID_PUB"),
        codeName("TENAB_NAME", "PP_PROJ_TENAB", "ID_TENAB"),
        codeName("RATIO_NAME", "PP_PROJ_RATIO", "ID_RATIO"),
        counted("EXTERNAL_SOURCE_COUNT", budgetLines("COUNT(DISTINCT s.ID_SRC)", "f.EXTERNAL_SRC = 'A'")),
        counted("INTERNAL_SOURCE_COUNT", budgetLines("COUNT(DISTINCT s.ID_SRC)", "f.EXTERNAL_SRC = 'N'")),
        { u"EXTERNAL_SOURCE_NAME"_s, ColumnType::Text, 200,
            budgetLines("f.NAME", "f.EXTERNAL_SRC = 'A'", " ORDER BY s.ID LIMIT 1") },
        { u"EXTERNAL_SOURCE_PHASE"_s, ColumnType::Text, 200,
            budgetLines("(SELECT h.NAME FROM PP_BILL_PHA h WHERE h.ID = s.ID_PHASE)", "f.EXTERNAL_SRC = 'A'",
                " ORDER BY s.ID LIMIT 1") },
        counted("NUM_ACTIONS",
            u"(SELECT COUNT(*) FROM PP_PROJ_ACTION a WHERE a.ID_VER = t.ID_VER AND a.STATE = 'A')"_s),
        { u"AUDIT_PERSON_NAME"_s, ColumnType::Text, 120,
            u"(SELECT %1 FROM PP_PROJ_AUDIT a JOIN RO_PERSON p ON p.ID_AUTH = a.CREATE_ID_AUTH "
            "WHERE a.ID_PROJ = t.ID ORDER BY a.ID DESC LIMIT 1)"_s.arg(personFullNameSql()) },
        { u"AUDIT_TIME"_s, ColumnType::Date, 0,
            u"(SELECT a.CREATE_TIME FROM PP_PROJ_AUDIT a WHERE a.ID_PROJ = t.ID ORDER BY a.ID DESC LIMIT 1)"_s },
        { u"AUDIT_DESCRIPTION"_s, ColumnType::Text, 2000,
            u"(SELECT a.DESCRIPTION FROM PP_PROJ_AUDIT a WHERE a.ID_PROJ = t.ID ORDER BY a.ID DESC LIMIT 1)"_s },
    };
    for (const char* role : { "OWNER", "CARRIER", "MANAGER" }) {
        const QByteArray id = QByteArray("ID_") + role;
        out.push_back(personUnit(
            QByteArray("BUSSINESS_NAME_ORG_" + QByteArray(role)).constData(), id.constData(), true));
        out.push_back(personUnit(
            QByteArray("BUSSINESS_NAME_DEPT_" + QByteArray(role)).constData(), id.constData(), false));
    }
    // Opinions and resolutions are not kept yet: none is required, none recorded.
    for (const char* none : { "REQUIRED_APPR", "BUDG_REQUIRED_APPR", "DECISION_A_YES", "DECISION_B_YES",
             "DECISION_A_NO", "DECISION_B_NO" })
        out.push_back(counted(none, u"(SELECT 0)"_s)); // a bare 0 would order by column 0
    return out;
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
        memo(u"GOAL"_s, 4000), memo(u"DESCRIPTION"_s, 4000), id(u"ID_SUBJ"_s), id(u"ID_PUB"_s),
        text(u"MS_PROJECT_ID"_s, 100), text(u"CONTRACT_NUM"_s, 100) };
    project.columns.insert(project.columns.end(), audit.begin(), audit.end());
    project.columns.insert(project.columns.end(), { stateColumn(), serverKept(id(u"ACTIVE_VERSION"_s)) });
    project.collationKeys = { u"NAME"_s };
    // What the project card shows of the project and of its version besides their columns.
    project.joined = auditNames();
    project.joined.insert(project.joined.end(),
        { codeName("PUB_NAME", "PP_PROJ_PUB", "ID_PUB"),
            { u"BUSSINESS_NAME_ORG"_s, ColumnType::Text, 200,
                u"(SELECT o.BUSSINESS_NAME FROM RO_SUBJ o WHERE o.ID = t.ID_SUBJ)"_s },
            { u"ID_INTF"_s, ColumnType::Id, 0,
                u"(SELECT v.ID_INTF FROM PP_PROJ_VER v WHERE v.ID_PROJ = t.ID AND v.VERSION = "
                "t.ACTIVE_VERSION)"_s } });
    for (const Joined& j : projectIdParts())
        project.joined.push_back(j);
    c.add(project);

    Module version;
    version.name = u"PP_PROJ_VER"_s;
    version.table = u"PP_PROJ_VER"_s;
    version.methods = false;
    version.columns = { idColumn(), id(u"ID_PROJ"_s), integer(u"VERSION"_s), id(u"ID_STATE"_s),
        id(u"ID_TYPE"_s), id(u"ID_PLACE"_s), text(u"PLACE"_s, 200), id(u"ID_TENAB"_s), id(u"ID_RATIO"_s),
        id(u"ID_IPR"_s), id(u"ID_INTF"_s), id(u"ID_OWNER"_s), id(u"ID_CARRIER"_s), id(u"ID_MANAGER"_s),
        fromField(date(u"START_DATE"_s), u"StartDatePrepare"_s), date(u"START_DATE_RUN"_s),
        date(u"STOP_DATE"_s), date(u"BILL_DATE"_s), money(u"COSTS"_s), flag(u"ECO_UCS_YES"_s),
        text(u"ECO_UCS"_s, 50), serverKept(id(u"ID_DMS"_s)), stateColumn() };
    version.columns.insert(version.columns.end(),
        { memo(u"ACTION_DESCRIPTION"_s, 2000), memo(u"STATE_DESCRIPTION"_s, 2000),
            fromField(memo(u"BUDG_DESCRIPTION"_s, 2000), u"BudgetDescription"_s) });
    version.columns.insert(version.columns.end(), audit.begin(), audit.end());
    version.joined = auditNames();
    version.joined.insert(version.joined.end(),
        { // The preparation start under the name the clients read it by; the list's START_DATE stays.
            { u"START_DATE_PREP"_s, ColumnType::Date, 0, u"t.START_DATE"_s },
            // The link of its schedule to an external project, empty while it has none.
            { u"VER_GUID"_s, ColumnType::Text, 64,
                u"COALESCE((SELECT l.PROJ_GUID FROM MSP_VER_LINK l WHERE l.ID_VER = t.ID), '')"_s },
            { u"BUDGET_VERSION"_s, ColumnType::Integer, 0,
                u"(SELECT MAX(b.VERSION) FROM PP_BILL b WHERE b.ID_VER = t.ID AND b.STATE = 'A')"_s },
            codeName("PLACE_NAME", "PP_PROJ_PLACE", "ID_PLACE"),
            codeName("TENAB_NAME", "PP_PROJ_TENAB", "ID_TENAB"),
            codeName("RATIO_NAME", "PP_PROJ_RATIO", "ID_RATIO"),
            codeName("TYPE_NAME", "PP_PROJ_TYPE", "ID_TYPE"),
            { u"PROJ_CHANGE_ID_AUTH"_s, ColumnType::Id, 0,
                u"(SELECT p.CHANGE_ID_AUTH FROM PP_PROJ p WHERE p.ID = t.ID_PROJ)"_s },
            { u"PROJ_CHANGE_PERSON_NAME"_s, ColumnType::Text, 120,
                personNameOfAuth(u"(SELECT p.CHANGE_ID_AUTH FROM PP_PROJ p WHERE p.ID = t.ID_PROJ)"_s) },
            { u"PROJ_CHANGE_TIME"_s, ColumnType::Date, 0,
                u"(SELECT p.CHANGE_TIME FROM PP_PROJ p WHERE p.ID = t.ID_PROJ)"_s } });
    c.add(version);

    Module all;
    all.name = u"PP_PROJ_ALL_VER"_s;
    all.table = u"PP_PROJ_ALL_VER"_s;
    all.methods = false;

    Module list;
    list.name = u"TdsnProject"_s;
    list.table = u"PP_PROJ_LIST"_s;
    // The contract list, the budget report (one filter per budget section), the cost report.
    list.stores = { u"CAT_CONTRACT"_s, u"PROJECT_BUDG"_s, u"PROJECT_BUDG_#"_s, u"PROJECT_COST"_s };
    // ACTIVE_VERSION holds the number of the project's active version, not the version row's id.
    list.viewSql = u"SELECT * FROM PP_PROJ_ALL_VER WHERE VERSION = ACTIVE_VERSION OR ID_VER IS NULL"_s;
    QStringList selected;
    for (const ListedColumn& l : projectVersionColumns(project, version)) {
        selected << (l.from.mid(2) == l.column.name ? l.from : l.from + u" AS "_s + l.column.name);
        list.columns.push_back(l.column);
    }
    // The list sorts and searches by name through the project's keys.
    list.collationKeys = project.collationKeys;
    for (const QString& keyed : list.collationKeys)
        selected << u"p."_s + sortKeyColumn(keyed) << u"p."_s + foldedColumn(keyed);
    all.viewSql = u"SELECT %1 FROM PP_PROJ p LEFT JOIN PP_PROJ_VER v ON v.ID_PROJ = p.ID"_s.arg(
        selected.join(u", "_s));
    list.joined = { authorName("CREATE_PERSON_NAME", "CREATE_ID_AUTH"),
        authorName("CHANGE_PERSON_NAME", "CHANGE_ID_AUTH"), personName("FULL_NAME_OWNER", "ID_OWNER"),
        personName("FULL_NAME_CARRIER", "ID_CARRIER"), personName("FULL_NAME_MANAGER", "ID_MANAGER"),
        codeName("STATE_NAME", "PP_PROJ_STATE", "ID_STATE"), codeName("TYPE_NAME", "PP_PROJ_TYPE", "ID_TYPE"),
        codeName("PLACE_NAME", "PP_PROJ_PLACE", "ID_PLACE"),
        { u"BUSSINESS_NAME"_s, ColumnType::Text, 200,
            u"(SELECT o.BUSSINESS_NAME FROM RO_SUBJ o WHERE o.ID = t.ID_SUBJ)"_s },
        { u"VERSION_COUNT"_s, ColumnType::Integer, 0,
            u"(SELECT COUNT(*) FROM PP_PROJ_VER v WHERE v.ID_PROJ = t.ID)"_s } };
    const auto more = listedColumns();
    list.joined.insert(list.joined.end(), more.begin(), more.end());
    list.filters = projectFilters();
    // A list row is the project's: a write of a project or of any of its versions can change it.
    list.rowsOfWrites = { { u"PP_PROJ"_s, QString() },
        { u"PP_PROJ_VER"_s,
            u"SELECT w.ID, w.ID_PROJ FROM PP_PROJ_VER w WHERE w.ID IN (SELECT value FROM json_each(?))"_s } };
    list.order = u"t.ID DESC"_s;
    list.writable = false;
    list.ownsTable = true;
    c.add(all);
    c.add(list);

    // One project version as the project dialog and the detail tab read it: the list's row with
    // the people's contacts and the names the two show.
    Module init = list;
    init.name = u"PP_PROJ_INIT"_s;
    init.methods = false;
    init.ownsTable = false;
    init.filters.clear();
    for (const Joined& j : projectIdParts())
        init.joined.push_back(j);
    // The investor's organization: the one at or above the investing unit.
    init.joined.push_back({ u"ID_SUBJ_ORG"_s, ColumnType::Id, 0, nodeAbove(u"t.ID_SUBJ"_s, 2, u"ID"_s) });
    init.joined.push_back({ u"BUSSINESS_NAME_ORG"_s, ColumnType::Text, 200,
        nodeAbove(u"t.ID_SUBJ"_s, 2, u"BUSSINESS_NAME"_s) });
    for (const char* role : { "OWNER", "CARRIER", "MANAGER" }) {
        // The version's contact in the role: the person himself.
        init.joined.push_back(
            { u"ID_VER_CON_"_s + QLatin1String(role), ColumnType::Id, 0, u"t.ID_"_s + QLatin1String(role) });
        for (const char* contact : { "PHONE", "GSM", "EMAIL" })
            init.joined.push_back(
                { QLatin1String(contact) + u"_"_s + QLatin1String(role), ColumnType::Text, 100,
                    u"(SELECT p.%1 FROM RO_PERSON p WHERE p.ID = t.ID_%2)"_s.arg(
                        QLatin1String(contact), QLatin1String(role)) });
    }
    init.joined.insert(init.joined.end(),
        { codeName("NAME_PLACE", "PP_PROJ_PLACE", "ID_PLACE"),
            codeName("NAME_TENAB", "PP_PROJ_TENAB", "ID_TENAB"),
            codeName("NAME_RATIO", "PP_PROJ_RATIO", "ID_RATIO"),
            codeName("NAME_TYPE", "PP_PROJ_TYPE", "ID_TYPE"), codeName("NAME_PUB", "PP_PROJ_PUB", "ID_PUB"),
            codeName("NAME_STATE", "PP_PROJ_STATE", "ID_STATE"),
            { u"START_DATE_PREP"_s, ColumnType::Date, 0, u"t.START_DATE"_s },
            { u"DEMINI_COUNT"_s, ColumnType::Integer, 0,
                u"(SELECT COUNT(*) FROM PP_PROJ_DEMINI d WHERE d.ID_PROJ = t.ID AND d.STATE = 'A')"_s } });
    c.add(init);
}

const AreaRegistration projectsRegistration({ declareProjects, nullptr });

} // namespace

} // namespace appserver
