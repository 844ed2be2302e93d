#include "appserver/access/ProjectRights.h"
#include "appserver/store/Catalogue.h"
#include "appserver/store/ListQuery.h"
#include "appserver/store/Storage.h"
#include "appserver/wire/Methods.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

const QString costSourceTable = u"PP_COST_SRC"_s;
const QString itemTable = u"PP_COST_POL"_s;

// The largest year a cost item may name; the dialog's bound as well.
constexpr int lastYear = 3000;

void append(std::vector<Joined>& to, const std::vector<Joined>& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

Joined shown(const char* name, ColumnType type, int size, const QString& sql)
{
    return { QLatin1String(name), type, size, sql };
}

// The version a cost row belongs to, and that version's state.
struct VersionOf {
    qint64 version = 0;
    int state = 0;
};

VersionOf versionOf(QSqlDatabase& db, const QString& versionSql, qint64 id)
{
    QSqlQuery q
        = run(db, u"SELECT v.ID, v.ID_STATE FROM PP_PROJ_VER v WHERE v.ID = (%1)"_s.arg(versionSql), { id });
    if (!q.next())
        throw notFound(u"verze projektu provozních nákladů neexistuje."_s);
    return { q.value(0).toLongLong(), q.value(1).toInt() };
}

// Who may change a version's operating costs and when: the project edit right on the version
// open to changes; a finished project (state 40) takes no change, and an item goes only while
// the project is in preparation (state 10).
void requireCostChange(QSqlDatabase& db, const UserIdentity& user, const QString& versionSql, qint64 id,
    WriteKind kind, bool item)
{
    const VersionOf v = versionOf(db, versionSql, id);
    requireProjectEdit(db, user, v.version);
    if (v.state == 40)
        throw badRequest(u"provozní náklady ukončeného projektu nelze měnit."_s);
    if (item && kind == WriteKind::Archive && v.state != 10)
        throw badRequest(u"položku provozních nákladů lze smazat jen u projektu v přípravě."_s);
}

// A cost module: its rows stamped and archived, written under the version's project edit right
// and state rules, before a change and after an add or update, with `rules` of its own after
// the row is written.
Module costModule(const QString& name, const QString& table, std::vector<Column> columns,
    const QString& versionOfRow, bool item, std::function<void(QSqlDatabase&, const WriteRequest&)> rules)
{
    Module m;
    m.name = name;
    m.table = table;
    m.columns = { idColumn() };
    m.columns.insert(m.columns.end(), columns.begin(), columns.end());
    m.columns.push_back(stateColumn());
    const auto audit = auditColumns();
    m.columns.insert(m.columns.end(), audit.begin(), audit.end());
    m.joined = auditNames();
    m.editsActiveOnly = true;
    m.undelete = false;
    m.rightsByRow = true;
    m.beforeWrite = [versionOfRow, item](QSqlDatabase& db, const WriteRequest& w) {
        if (w.kind != WriteKind::Add)
            requireCostChange(db, w.user, versionOfRow, w.id, w.kind, item);
    };
    m.afterWrite = [versionOfRow, item, rules = std::move(rules)](QSqlDatabase& db, const WriteRequest& w) {
        rules(db, w);
        if (w.kind == WriteKind::Add || w.kind == WriteKind::Update)
            requireCostChange(db, w.user, versionOfRow, w.id, w.kind, item);
    };
    return m;
}

// The financial source columns a cost row shows, through `sourceId` (an SQL id of FS_SRC).
std::vector<Joined> sourceColumns(const QString& sourceId)
{
    const QString of = u"(SELECT %2 FROM FS_SRC f WHERE f.ID = %1)"_s.arg(sourceId);
    return { shown("ID_DON", ColumnType::Id, 0, of.arg(u"f.ID_DON"_s)),
        shown("EXTERNAL_SRC", ColumnType::Flag, 1, of.arg(u"f.EXTERNAL_SRC"_s)) };
}

void declareOperatingCosts(Catalogue& c)
{
    // A financial source carrying a version's running costs.
    const QString sourceVersion = u"SELECT s.ID_VER FROM PP_COST_SRC s WHERE s.ID = ?"_s;
    Module sources = costModule(u"TdsnProjectCostSrc"_s, costSourceTable,
        { parentColumn(id(u"ID_VER"_s)), id(u"ID_SRC"_s), money(u"COST_SUM"_s) }, sourceVersion, false,
        [](QSqlDatabase& db, const WriteRequest& w) {
            if (w.kind == WriteKind::Archive) {
                // The items go with their source, so no sum counts them any more.
                run(db, u"UPDATE PP_COST_POL SET STATE = 'N' WHERE ID_SRC = ?"_s, { w.id });
                return;
            }
            if (!scalar(db,
                    u"SELECT 1 FROM PP_COST_SRC s JOIN FS_SRC f ON f.ID = s.ID_SRC WHERE s.ID = ? AND f.ID_DON > 0"_s,
                    { w.id })
                     .isValid())
                throw badRequest(u"finanční zdroj provozních nákladů neexistuje."_s);
        });
    append(sources.joined, sourceColumns(u"t.ID_SRC"_s));
    append(sources.joined,
        { shown("DONATOR_NAME", ColumnType::Text, 200,
              u"(SELECT d.NAME FROM FS_SRC f JOIN FS_DON d ON d.ID = f.ID_DON WHERE f.ID = t.ID_SRC)"_s),
            shown("SOURCE_NAME", ColumnType::Text, 200,
                u"(SELECT f.NAME FROM FS_SRC f WHERE f.ID = t.ID_SRC)"_s),
            shown("EXTERNAL_NAME", ColumnType::Text, 200,
                u"(SELECT CASE f.EXTERNAL_SRC WHEN 'A' THEN 'Externí' WHEN 'N' THEN 'Interní' END FROM "
                u"FS_SRC f "
                "WHERE f.ID = t.ID_SRC)"_s) });
    sources.order = u"t.ID"_s;
    sources.auditVersion = u"t.ID_VER"_s;
    sources.auditName = u"Zdroj provozních nákladů"_s;
    c.add(sources);

    // The expected running cost of one year, from one cost source.
    const QString itemVersion
        = u"SELECT s.ID_VER FROM PP_COST_POL i JOIN PP_COST_SRC s ON s.ID = i.ID_SRC WHERE i.ID = ?"_s;
    // A year of a source once: the pivot's cell of that source and year is one item.
    Module items = costModule(u"TdsnProjectCostPol"_s, itemTable,
        { parentColumn(id(u"ID_SRC"_s)), fromField(integer(u"COST_YEAR"_s), u"Year"_s), money(u"COST"_s) },
        itemVersion, true, [](QSqlDatabase& db, const WriteRequest& w) {
            if (w.kind == WriteKind::Archive)
                return;
            QSqlQuery q = run(db,
                u"SELECT i.COST_YEAR, s.STATE, EXISTS (SELECT 1 FROM PP_COST_POL o WHERE o.ID <> i.ID AND "
                "o.ID_SRC = i.ID_SRC AND o.COST_YEAR = i.COST_YEAR AND o.STATE = 'A') FROM PP_COST_POL i "
                "JOIN PP_COST_SRC s ON s.ID = i.ID_SRC WHERE i.ID = ?"_s,
                { w.id });
            if (!q.next() || q.value(1).toString() != QLatin1String("A"))
                throw badRequest(u"zdroj provozních nákladů neexistuje."_s);
            const int year = q.value(0).toInt();
            if (year <= 0 || year > lastYear)
                throw badRequest(u"rok provozních nákladů musí ležet mezi 1 a %1."_s.arg(lastYear));
            if (q.value(2).toInt() == 1)
                throw badRequest(u"provozní náklady roku %1 už zdroj má."_s.arg(year));
        });
    const QString ownSource = u"(SELECT s.%1 FROM PP_COST_SRC s WHERE s.ID = t.ID_SRC)"_s;
    append(items.joined,
        { shown("ID_VER", ColumnType::Id, 0, ownSource.arg(u"ID_VER"_s)),
            shown("SRC_ID_SRC", ColumnType::Id, 0, ownSource.arg(u"ID_SRC"_s)) });
    append(items.joined, sourceColumns(ownSource.arg(u"ID_SRC"_s)));
    items.order = u"t.COST_YEAR"_s;
    items.auditVersion = ownSource.arg(u"ID_VER"_s);
    items.auditName = u"Provozní náklady roku"_s;
    c.add(items);
}

// Both lists are read whole for one version; archived rows are gone for the client.
void addOperatingCostMethods(MethodTable& t)
{
    for (const QString& name : { u"TdsnProjectCostSrc"_s, u"TdsnProjectCostPol"_s }) {
        t.add(name, u"getResult"_s, { { "IDVer", ParamType::Int64 } },
            [name](CallContext& ctx, const Params& p) {
                return wholeList(ctx, name,
                    { { u"ID_VER"_s, FilterOp::Equal, QString::number(p.int64("IDVer")) },
                        { u"STATE"_s, FilterOp::Equal, u"A"_s } });
            });
    }
}

const AreaRegistration operatingCostsRegistration({ declareOperatingCosts, addOperatingCostMethods });

} // namespace

} // namespace appserver
