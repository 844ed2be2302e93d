#include "appserver/access/ProjectRights.h"
#include "appserver/modules/VersionRows.h"
#include "appserver/store/Catalogue.h"
#include "appserver/store/Errors.h"
#include "appserver/store/RecordFields.h"
#include "appserver/store/Storage.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

// The parties of a contract version: copies of external organizations, taken when the party is
// added. Parties the system keeps of its own (external flag "N") are listed, renewed when
// archived, but never changed or archived through the module.
void declareParties(Catalogue& c)
{
    Module party;
    party.name = u"TdsnProjectSubj"_s;
    party.table = u"PP_PROJ_SUBJ"_s;
    party.columns = { idColumn(), parentColumn(fromField(id(u"ID_VER"_s), u"IDVer"_s)),
        fromField(id(u"ID_SUBJ"_s), u"IDSubj"_s), fromField(text(u"EXTERNAL_FLAG"_s, 20), u"ExternalFlag"_s),
        fromField(text(u"SUBJ_TYPE"_s, 4), u"SubjType"_s), fromField(id(u"ID_FORM"_s), u"IDForm"_s),
        fromField(text(u"BUSSINESS_NAME"_s, 120), u"BussinessName"_s), text(u"ICO"_s, 10), text(u"DIC"_s, 16),
        text(u"PHONE"_s, 16), text(u"GSM"_s, 16), text(u"FAX"_s, 16), text(u"EMAIL"_s, 100),
        text(u"WEB"_s, 100), text(u"ADDRESS"_s, 200), stateColumn() };
    party.order = u"t.BUSSINESS_NAME COLLATE NOCASE"_s;
    party.required = { u"BUSSINESS_NAME"_s };
    party.lookupColumns = { u"ID_SUBJ"_s };
    party.scopeFields = { u"ID_VER"_s };
    // The contract overview reads the parties without disturbing the open tabs' filters.
    party.stores = { u"REPORT_CONTRACT_STORE"_s };
    auto access = [](const VersionRights& r, const WriteRequest&, bool) {
        if (!r.canEdit)
            throw noRight(u"editace smluvních stran"_s);
    };
    versionRows(party, u"Smluvní strana"_s, access, [](QSqlDatabase& db, const WriteRequest& w) {
        if (w.kind != WriteKind::Add && w.kind != WriteKind::Update)
            return;
        QSqlQuery q = run(db,
            u"SELECT COALESCE(t.EXTERNAL_FLAG, ''), EXISTS (SELECT 1 FROM RO_EXT_SUBJ o WHERE o.ID = "
            u"t.ID_SUBJ) "
            "FROM PP_PROJ_SUBJ t WHERE t.ID = ?"_s,
            { w.id });
        q.next();
        // Only parties taken from the external register are written here.
        if (q.value(0).toString() != QLatin1String("A"))
            throw badRequest(u"smluvní strana musí být převzata z registru externích organizací."_s);
        if (!q.value(1).toBool())
            throw badRequest(u"externí organizace smluvní strany neexistuje."_s);
    });
    // The system's own parties stay as the system keeps them.
    party.beforeWrite = [rights = party.beforeWrite](QSqlDatabase& db, const WriteRequest& w) {
        rights(db, w);
        // An organization archived in the register is made nobody's party anew.
        if ((w.kind == WriteKind::Add || w.kind == WriteKind::Update) && w.fields.has(u"ID_SUBJ"_s)) {
            const qint64 subject = w.fields.value(u"ID_SUBJ"_s).toLongLong();
            const bool newParty = w.kind == WriteKind::Add
                || scalar(db, u"SELECT ID_SUBJ FROM PP_PROJ_SUBJ WHERE ID = ?"_s, { w.id }).toLongLong()
                    != subject;
            if (newParty
                && scalar(db, u"SELECT 1 FROM RO_EXT_SUBJ WHERE ID = ? AND STATE <> 'A'"_s, { subject })
                       .isValid())
                throw badRequest(u"externí organizace je archivována, smluvní stranou ji učinit nelze."_s);
        }
        if (w.kind != WriteKind::Update && w.kind != WriteKind::Archive)
            return;
        if (scalar(db, u"SELECT 1 FROM PP_PROJ_SUBJ WHERE ID = ? AND COALESCE(EXTERNAL_FLAG, '') <> 'A'"_s,
                { w.id })
                .isValid())
            throw badRequest(u"smluvní stranu vedenou systémem nelze měnit ani odebrat."_s);
    };
    party.undelete = true;
    party.editsActiveOnly = true;
    c.add(party);
}

// The addenda of a contract version: archived, never renewed; a finished contract takes none.
void declareAddenda(Catalogue& c)
{
    Module addendum;
    addendum.name = u"TdsnProjectAddition"_s;
    addendum.table = u"PP_PROJ_ADDITION"_s;
    addendum.columns = { idColumn(), parentColumn(fromField(id(u"ID_VER"_s), u"IDVer"_s)),
        text(u"NAME"_s, 200), fromField(text(u"ADD_NUM"_s, 2000), u"AdditionNum"_s),
        fromField(date(u"ADD_DATE"_s), u"AdditionDate"_s), stateColumn() };
    addendum.order = u"t.ADD_DATE, t.ID"_s;
    addendum.required = { u"NAME"_s };
    addendum.scopeFields = { u"ID_VER"_s };
    addendum.editsActiveOnly = true;
    // Who edits the version writes every addendum; a member of its team adds addenda and changes
    // the ones he created.
    auto access = [](const VersionRights& r, const WriteRequest& w, bool own) {
        if (r.state == 40)
            throw badRequest(u"dodatky ukončené smlouvy nelze měnit."_s);
        if (!r.canEdit && !(r.inTeam && (w.kind == WriteKind::Add || own)))
            throw noRight(u"editace dodatku smlouvy"_s);
    };
    versionRows(addendum, u"Dodatek smlouvy"_s, access, [](QSqlDatabase&, const WriteRequest&) {});
    c.add(addendum);
}

void declareContracts(Catalogue& c)
{
    declareParties(c);
    declareAddenda(c);
}

const AreaRegistration contractsRegistration({ declareContracts, nullptr });

} // namespace

} // namespace appserver
