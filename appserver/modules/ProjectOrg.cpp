#include "appserver/access/ProjectRights.h"
#include "appserver/store/Catalogue.h"
#include "appserver/store/Errors.h"
#include "appserver/store/RecordFields.h"
#include "appserver/store/Records.h"
#include "appserver/store/ServerConfig.h"
#include "appserver/store/Storage.h"
#include "appserver/wire/Methods.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

// The identifiers a project is known by in the economy system, and that system's register of
// identifiers (simulated: ECO_ORG_REG), which every write checks while its interface is on.

namespace appserver {

namespace {

const QString orgModule = u"TdsnProjectOrg"_s;
constexpr int identifierLength = 13;

// Exactly 13 characters, none of them blank or a control character at either end; while the
// economy interface is on, one the register knows and no other project holds.
void checkIdentifier(
    QSqlDatabase& db, const ServerConfig& config, qint64 project, qint64 row, const QString& org)
{
    if (org.size() != identifierLength || org.trimmed() != org
        || std::any_of(
            org.begin(), org.end(), [](QChar ch) { return ch.category() == QChar::Other_Control; }))
        throw badRequest(
            u"identifikátor musí mít přesně %1 znaků bez mezer na začátku a konci."_s.arg(identifierLength));
    if (scalar(db, u"SELECT 1 FROM PP_PROJ_ORG WHERE ORG = ? AND STATE = 'A' AND ID_PROJ = ? AND ID <> ?"_s,
            { org, project, row })
            .isValid())
        throw badRequest(u"projekt už má identifikátor %1."_s.arg(org));
    if (!config.economyInterface)
        return;
    if (config.identifiersUnavailable)
        throw ServerError(
            CodeGeneral, u"Ekonomický systém: Registr identifikátorů je nedostupný, zkuste to později."_s);
    if (!scalar(db, u"SELECT 1 FROM ECO_ORG_REG WHERE ORG = ? AND STATE = 'A'"_s, { org }).isValid())
        throw ServerError(CodeBadRequest,
            u"Ekonomický systém: Identifikátor %1 v ekonomickém systému neexistuje."_s.arg(org));
    if (scalar(db, u"SELECT 1 FROM PP_PROJ_ORG WHERE ORG = ? AND STATE = 'A' AND ID_PROJ <> ?"_s,
            { org, project })
            .isValid())
        throw ServerError(
            CodeBadRequest, u"Ekonomický systém: Identifikátor %1 je přiřazen jinému projektu."_s.arg(org));
}

// The identifiers belong to the project: changed by its editors on its active version, in any
// state of it.
void requireOrgChange(QSqlDatabase& db, const UserIdentity& user, qint64 project)
{
    requireProjectEdit(db, user, activeVersionOf(db, project));
}

qint64 projectOfRow(QSqlDatabase& db, qint64 id)
{
    const QVariant v = scalar(db, u"SELECT ID_PROJ FROM PP_PROJ_ORG WHERE ID = ?"_s, { id });
    if (!v.isValid())
        throw notFound(u"identifikátor %1 neexistuje."_s.arg(id));
    return v.toLongLong();
}

void declareProjectOrg(Catalogue& c)
{
    Module m;
    m.name = orgModule;
    m.table = u"PP_PROJ_ORG"_s;
    m.columns
        = { idColumn(), parentColumn(fixedOnceSet(id(u"ID_PROJ"_s))), text(u"ORG"_s, 20), stateColumn() };
    const auto audit = auditColumns();
    m.columns.insert(m.columns.end(), audit.begin(), audit.end());
    m.joined = auditNames();
    m.order = u"t.ORG"_s;
    m.scopeFields = { u"ID_PROJ"_s };
    m.required = { u"ORG"_s };
    m.lookupColumns = { u"ORG"_s };
    m.rightsByRow = true;
    m.editsActiveOnly = true;
    m.beforeWrite = [](QSqlDatabase& db, const WriteRequest& w) {
        if (w.kind != WriteKind::Add)
            requireOrgChange(db, w.user, projectOfRow(db, w.id));
    };
    m.afterWrite = [](QSqlDatabase& db, const WriteRequest& w) {
        if (w.kind == WriteKind::Add)
            requireOrgChange(db, w.user, projectOfRow(db, w.id));
    };
    // Every identifier written or renewed is checked, with the register while the interface is on.
    m.settingsRule = [](QSqlDatabase& db, WriteKind kind, qint64 id, const ServerConfig& config) {
        if (kind == WriteKind::Archive)
            return;
        QSqlQuery q = run(db, u"SELECT ID_PROJ, ORG FROM PP_PROJ_ORG WHERE ID = ?"_s, { id });
        q.next();
        checkIdentifier(db, config, q.value(0).toLongLong(), id, q.value(1).toString());
    };
    c.add(m);

    c.add(keptTable(u"ECO_ORG_REG"_s, { text(u"ORG"_s, 13), text(u"NAME"_s, 200), flag(u"STATE"_s) }));
}

// The check the identifier card asks before it writes: true, or a server error saying why not.
Answer testOrg(CallContext& ctx, const Params& p)
{
    const qint64 project = p.int64("iIdProj");
    const QString org = p.text("sOrg");
    return answer(ctx.storage.read([&](QSqlDatabase& db) {
        requireOrgChange(db, ctx.user, project);
        checkIdentifier(db, ctx.config, project, 0, org);
        return true;
    }));
}

void addOrgMethods(MethodTable& t)
{
    t.add(orgModule, u"testOrg"_s, { { "iIdProj", ParamType::Int64 }, { "sOrg", ParamType::Text } }, testOrg);
}

const AreaRegistration projectOrgRegistration({ declareProjectOrg, addOrgMethods });

} // namespace

} // namespace appserver
