/*
 * Describes the address book to the catalogue: the organization tree, its sectoral departments,
 * contact persons, outside firms and the read-only employee list. Each is a Module that ties a
 * table to its columns, computed columns, sort order and rights, and the general code works from
 * that description. Rules that span several rows sit in hooks: beforeWrite compares a request with
 * the row still stored, afterWrite inspects the row as written, and both refuse by throwing
 * badRequest. Contacts refer to nodes of the tree and to login identities in KM_AUTH. One static
 * object at the end registers the declarations together with a separate getRecord for employees.
 */
#include "appserver/store/Catalogue.h"
#include "appserver/store/ListQuery.h"
#include "appserver/store/PersonName.h"
#include "appserver/store/RecordFields.h"
#include "appserver/store/Records.h"
#include "appserver/store/Storage.h"
#include "appserver/store/Values.h"
#include "appserver/wire/Methods.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

// Builds a computed column that reads one KM_AUTH field through the contact's ID_AUTH; a contact
// without an identity gets NULL. The name becomes part of the SQL text, so it must be a real
// column name and never user input. The outer query has to call the contact table t.
Joined authColumn(const QString& name, ColumnType type, int size)
{
    return { name, type, size, u"(SELECT a.%1 FROM KM_AUTH a WHERE a.ID = t.ID_AUTH)"_s.arg(name) };
}

// Contacts of a node of the organization tree and of every node below it.
FilterRule contactsUnder()
{
    FilterRule r;
    r.name = u"ID_SUBJ"_s;
    r.condition = [](const QString& value, QVariantList& binds, qint64) {
        // Fills the single ? of the condition below, so the two must stay in step.
        binds << filterValue(ColumnType::Id, value, u"ID_SUBJ"_s);
        // Starts with the chosen node and adds children level by level. UNION drops ids already
        // found, so the search ends even if the parent links form a loop.
        return u"t.ID_SUBJ_DEPT IN (WITH RECURSIVE below(ID) AS (SELECT ? UNION SELECT s.ID FROM RO_SUBJ s "
               "JOIN below ON s.ID_PARENT = below.ID) SELECT ID FROM below)"_s;
    };
    return r;
}

// Declares the tree of nodes and the list of sectoral departments its ID_SUBJ_OO points into. Node
// types, as the checks below use them, are 1 for a folder, 2 for an organization and 3 for a
// department; a parent that is NULL, 0 or less marks a root.
void declareOrganizations(Catalogue& c)
{
    Module org;
    org.name = u"TdsnOrganization"_s;
    org.table = u"RO_SUBJ"_s;
    org.columns = { idColumn(), id(u"ID_FORM"_s), fixedOnceSet(integer(u"ID_TYPE"_s)),
        text(u"BUSSINESS_NAME"_s, 200), text(u"ICO"_s, 20), text(u"DIC"_s, 20), text(u"PHONE"_s, 50),
        text(u"GSM"_s, 50), text(u"FAX"_s, 50), text(u"EMAIL"_s, 100), text(u"WEB"_s, 200),
        text(u"CODE"_s, 20), id(u"ID_INTF"_s),
        // The card never fills the sub-interface: what it sends would wipe the stored one.
        serverKept(id(u"ID_INTF_SUB"_s)), flag(u"IS_OO"_s), id(u"ID_SUBJ_OO"_s), id(u"ID_PARENT"_s),
        flag(u"ECO_UCS_YES"_s), text(u"ECO_UCS"_s, 50), text(u"EXTERN_ID"_s, 50), stateColumn() };
    const auto audit = auditColumns();
    org.columns.insert(org.columns.end(), audit.begin(), audit.end());
    org.joined = auditNames();
    // %1 takes the code table and %2 the column of the node that refers to it. The interface and
    // the sub-interface both read RO_SUBJ_INTF, through different columns.
    const QString codeName = u"(SELECT c.NAME FROM %1 c WHERE c.ID = t.%2)"_s;
    // TREE_LEVEL climbs from the node to its root and counts one step more for the root's empty
    // parent, hence the minus 1. A root yields depths 0 and 1, so level 0; its child yields 0, 1
    // and 2, so level 1. The limit of 50 ends the climb should the links form a loop.
    org.joined.insert(org.joined.end(),
        { { u"BUSSINESS_NAME_OO"_s, ColumnType::Text, 200,
              u"(SELECT o.BUSSINESS_NAME FROM RO_SUBJ_OO o WHERE o.ID = t.ID_SUBJ_OO)"_s },
            { u"INTF_NAME"_s, ColumnType::Text, 200, codeName.arg(u"RO_SUBJ_INTF"_s, u"ID_INTF"_s) },
            { u"INTF_NAME_SUB"_s, ColumnType::Text, 200, codeName.arg(u"RO_SUBJ_INTF"_s, u"ID_INTF_SUB"_s) },
            { u"TREE_LEVEL"_s, ColumnType::Integer, 0,
                u"(WITH RECURSIVE up(ID, DEPTH) AS (SELECT t.ID, 0 UNION ALL SELECT s.ID_PARENT, up.DEPTH + "
                u"1 "
                "FROM RO_SUBJ s JOIN up ON s.ID = up.ID WHERE up.DEPTH < 50) SELECT MAX(DEPTH) - 1 FROM up)"_s },
            // Other nodes name this department's sectoral department as theirs.
            { u"USED_AS_OO"_s, ColumnType::Flag, 1,
                u"CASE WHEN t.ID_SUBJ_OO > 0 AND EXISTS (SELECT 1 FROM RO_SUBJ o WHERE o.ID <> t.ID "
                "AND o.ID_SUBJ_OO = t.ID_SUBJ_OO) THEN 'A' ELSE 'N' END"_s },
            // The server keeps no sectoral opinions yet.
            { u"USED_IN_APPR"_s, ColumnType::Flag, 1, u"'N'"_s } });
    org.order = u"t.ID_PARENT, t.BUSSINESS_NAME"_s;
    // Every user of the registers keeps the tree too.
    org.rightNew = { u"Role_Organization_New"_s, u"Role_I_Am_User"_s };
    org.rightEdit = { u"Role_Organization_Edit"_s, u"Role_I_Am_User"_s };
    org.rightDelete = { u"Role_Organization_Delete"_s, u"Role_I_Am_User"_s };
    org.editsActiveOnly = true;
    // The roots are the server's: a node stays a root or under a node. A root is never archived.
    org.beforeWrite = [](QSqlDatabase& db, const WriteRequest& w) {
        if (w.kind != WriteKind::Update || !w.fields.has(u"ID_PARENT"_s))
            return;
        // Has to be read before the write, while the old parent is still stored.
        const bool root
            = scalar(db, u"SELECT COALESCE(ID_PARENT, 0) FROM RO_SUBJ WHERE ID = ?"_s, { w.id }).toLongLong()
            <= 0;
        // Refuses a change in either direction. A stored parent of 0 with 12 sent would put a root
        // under a node, and 12 stored with 0 sent would make a new root; moving from 7 to 12
        // passes.
        if (root != (w.fields.number(u"ID_PARENT"_s, 0) <= 0))
            throw badRequest(u"kořen stromu zůstává kořenem a jiný uzel nelze udělat kořenem."_s);
    };
    // Folders and organizations sit under a folder, departments under an organization or a
    // department; an archived node takes no new one, and no node sits under itself.
    org.afterWrite = [](QSqlDatabase& db, const WriteRequest& w) {
        // The left join keeps the node's row even when the parent is not found, so a NULL in
        // column 2 means there is no such parent. A node named as its own parent is excluded from
        // the join and looks the same. Columns 3 and 4 are the parent's type and state.
        QSqlQuery q = run(db,
            u"SELECT s.ID_TYPE, COALESCE(s.ID_PARENT, 0), p.ID, p.ID_TYPE, p.STATE FROM RO_SUBJ s "
            "LEFT JOIN RO_SUBJ p ON p.ID = s.ID_PARENT AND p.ID <> s.ID WHERE s.ID = ?"_s,
            { w.id });
        q.next();
        const int type = q.value(0).toInt();
        const qint64 parent = q.value(1).toLongLong();
        // Archiving checks only for a root, and renewing checks nothing; the rules on type and
        // place below are for the other kinds of write.
        if (w.kind == WriteKind::Archive) {
            if (parent <= 0)
                throw badRequest(u"kořen stromu nelze archivovat."_s);
            return;
        }
        if (w.kind == WriteKind::Renew)
            return;
        if (type < 1 || type > 3)
            throw badRequest(u"typ subjektu musí být složka, organizace nebo útvar."_s);
        // Together with beforeWrite this keeps clients from creating roots: an add needs a parent
        // that exists, and an update cannot turn a node into a root.
        if (w.kind == WriteKind::Add && (parent <= 0 || q.value(2).isNull()))
            throw badRequest(u"nový subjekt patří pod existující uzel."_s);
        // Adds without a parent were refused above, so what leaves here is an update of a root,
        // which has no place to check.
        if (parent <= 0)
            return;
        // Catches updates that name a missing parent, and also those that name the node itself,
        // because of the join condition.
        if (q.value(2).isNull())
            throw badRequest(u"nadřízený subjekt %1 neexistuje."_s.arg(parent));
        const int parentType = q.value(3).toInt();
        // The condition is chosen by the node's type. A department (3) directly under a folder (1)
        // fails, as 1 is neither 2 nor 3; an organization (2) under a folder passes.
        if (type == 3 ? parentType != 2 && parentType != 3 : parentType != 1)
            throw badRequest(type == 3 ? u"útvar patří pod organizaci nebo jiný útvar."_s
                                       : u"složka i organizace patří pod složku."_s);
        // Asked of adds only, so a node already under an archived parent can still be edited.
        if (w.kind == WriteKind::Add && q.value(4).toString() != QLatin1String("A"))
            throw badRequest(u"pod archivovaný subjekt nelze přidávat."_s);
        // Climbs from the new parent and looks for the node itself. If node 5 is moved under 9,
        // whose ancestors are 7 and then 5, the climb gives 9, 7, 5 and the move is refused. By
        // then the loop is already in the table, and UNION ALL with a growing depth would follow
        // it endlessly, so the depth limit is what ends the query.
        if (scalar(db,
                u"WITH RECURSIVE up(ID, DEPTH) AS (SELECT ID_PARENT, 1 FROM RO_SUBJ WHERE ID = ? UNION ALL "
                "SELECT s.ID_PARENT, up.DEPTH + 1 FROM RO_SUBJ s JOIN up ON s.ID = up.ID WHERE up.DEPTH < "
                "1000) "
                "SELECT 1 FROM up WHERE ID = ?"_s,
                { w.id, w.id })
                .isValid())
            throw badRequest(u"subjekt nelze umístit pod sebe sama."_s);
    };
    org.required = { u"BUSSINESS_NAME"_s };
    // The name of the organization above a department, which the picker fills.
    org.otherFields = { u"BussinessNameOrg"_s };
    c.add(org);

    // The sectoral departments have no audit columns, and so no audit names are joined. ID_ORG
    // leads back to a node of the tree, whose name is shown beside the entry.
    Module oo;
    oo.name = u"TdsnOrganizationOO"_s;
    oo.table = u"RO_SUBJ_OO"_s;
    oo.columns = { idColumn(), text(u"BUSSINESS_NAME"_s, 200), stateColumn(), id(u"ID_ORG"_s),
        text(u"NAME"_s, 500) };
    oo.joined = { { u"BUSSINESS_NAME_ORG"_s, ColumnType::Text, 200,
        u"(SELECT o.BUSSINESS_NAME FROM RO_SUBJ o WHERE o.ID = t.ID_ORG)"_s } };
    oo.order = u"t.BUSSINESS_NAME"_s;
    // One right covers adding, editing and deleting: whoever may edit organizations keeps this
    // list too.
    oo.rightNew = oo.rightEdit = oo.rightDelete = { u"Role_Organization_Edit"_s };
    c.add(oo);
}

// The contact persons; their login names, profiles and flags live with the login identity.
void declareContacts(Catalogue& c)
{
    Module person;
    person.name = u"TdsnContact"_s;
    person.table = u"RO_PERSON"_s;
    // ID_AUTH is set by afterWrite below with an update of its own, so it is marked as kept by the
    // server. It and ID_SUBJ_DEPT go by other field names, Identity and IDSubj.
    person.columns = { idColumn(), text(u"NAME"_s, 100), text(u"SURNAME"_s, 100),
        text(u"DEGREE_BEFORE"_s, 50), text(u"DEGREE_AFTER"_s, 50), text(u"PHONE"_s, 50), text(u"GSM"_s, 50),
        text(u"FAX"_s, 50), text(u"EMAIL"_s, 100), text(u"FUNC_POSITION"_s, 200), text(u"IDENTIFY"_s, 50),
        serverKept(fromField(id(u"ID_AUTH"_s), u"Identity"_s)), fromField(id(u"ID_SUBJ_DEPT"_s), u"IDSubj"_s),
        text(u"ORGANIZATION"_s, 200), text(u"ORGANIZATION_UNIT"_s, 200), stateColumn() };
    const auto audit = auditColumns();
    person.columns.insert(person.columns.end(), audit.begin(), audit.end());
    // Gives NULL when the contact has no department or the node is missing, which is what lets the
    // COALESCE below fall back to the free text.
    const QString department = u"(SELECT o.BUSSINESS_NAME FROM RO_SUBJ o WHERE o.ID = t.ID_SUBJ_DEPT)"_s;
    person.joined = { { u"FULL_NAME"_s, ColumnType::Text, 300,
                          u"(SELECT %1 FROM RO_PERSON p WHERE p.ID = t.ID)"_s.arg(personFullNameSql()) },
        { u"DEPARTMENT_NAME"_s, ColumnType::Text, 200, department },
        // Without a department of the tree the free-text firm stands in for both names.
        { u"BUSSINESS_NAME_DEPT"_s, ColumnType::Text, 200,
            u"COALESCE(%1, t.ORGANIZATION_UNIT)"_s.arg(department) },
        { u"ID_SUBJ_ORG"_s, ColumnType::Id, 0, nodeAbove(u"t.ID_SUBJ_DEPT"_s, 2, u"ID"_s) },
        { u"BUSSINESS_NAME_ORG"_s, ColumnType::Text, 200, personOrganizationSql(u"t"_s) },
        authColumn(u"LOGIN_NAME"_s, ColumnType::Text, 25), authColumn(u"ID_PROFILE"_s, ColumnType::Id, 0),
        authColumn(u"DISABLE"_s, ColumnType::Flag, 1), authColumn(u"LOCKED"_s, ColumnType::Flag, 1) };
    const auto names = auditNames();
    person.joined.insert(person.joined.end(), names.begin(), names.end());
    person.filters = { contactsUnder() };
    person.order = u"t.SURNAME COLLATE NOCASE, t.NAME COLLATE NOCASE"_s;
    person.rightNew = { u"Role_Contact_New"_s };
    person.rightEdit = { u"Role_Contact_Edit"_s };
    person.rightDelete = { u"Role_Contact_Delete"_s };
    // The contacts window needs a contact right; every picker of persons sits in an open register.
    person.rightsRead
        = person.rightNew + person.rightEdit + person.rightDelete + QStringList { u"Role_I_Am_Contact"_s };
    person.editsActiveOnly = true;
    // The card picks the department from the tree: an organization or a department that exists.
    // Every contact has a login identity from the start; a login name and profile come later.
    person.afterWrite = [](QSqlDatabase& db, const WriteRequest& w) {
        // Finds a row only in the bad case: a department is set, but no node above type 1 has that
        // id, so it is missing or a folder. A contact with NULL or 0 passes and may rely on its
        // free-text firm. The check stands before the test for an add, so it covers every kind of
        // write that reaches this hook.
        if (scalar(db,
                u"SELECT 1 FROM RO_PERSON p WHERE p.ID = ? AND p.ID_SUBJ_DEPT > 0 AND NOT EXISTS "
                "(SELECT 1 FROM RO_SUBJ o WHERE o.ID = p.ID_SUBJ_DEPT AND o.ID_TYPE > 1)"_s,
                { w.id })
                .isValid())
            throw badRequest(u"kontakt patří k organizaci nebo odboru ze stromu organizací."_s);
        if (w.kind != WriteKind::Add)
            return;
        // The identity starts disabled and unlocked. It must be inserted first, because its new id
        // is what links the contact to it.
        const qint64 auth = run(db, u"INSERT INTO KM_AUTH (DISABLE, LOCKED) VALUES ('A', 'N')"_s)
                                .lastInsertId()
                                .toLongLong();
        // From here on the login columns built by authColumn find a row for this contact.
        run(db, u"UPDATE RO_PERSON SET ID_AUTH = ? WHERE ID = ?"_s, { auth, w.id });
    };
    person.required = { u"SURNAME"_s };
    c.add(person);
}

// Firms and other outside bodies, the parties of contracts.
void declareExternalOrganizations(Catalogue& c)
{
    Module ext;
    ext.name = u"TdsnExtOrganization"_s;
    ext.table = u"RO_EXT_SUBJ"_s;
    ext.columns = { idColumn(), id(u"ID_FORM"_s), text(u"BUSSINESS_NAME"_s, 200), text(u"ICO"_s, 10),
        text(u"DIC"_s, 16), text(u"PHONE"_s, 16), text(u"GSM"_s, 16), text(u"FAX"_s, 16),
        text(u"EMAIL"_s, 100), text(u"WEB"_s, 100), text(u"ADDRESS"_s, 200), stateColumn() };
    const auto audit = auditColumns();
    ext.columns.insert(ext.columns.end(), audit.begin(), audit.end());
    ext.order = u"t.BUSSINESS_NAME COLLATE NOCASE"_s;
    ext.rightNew = ext.rightEdit = ext.rightDelete = { u"Role_I_Am_Contact"_s };
    ext.editsActiveOnly = true;
    // Reading is open to more users than writing: those who view contracts or administer projects
    // can look up firms but not change them.
    ext.rightsRead = { u"Role_I_Am_Contact"_s, u"Role_Contract_View"_s, u"Role_Project_Admin"_s };
    ext.required = { u"BUSSINESS_NAME"_s };
    c.add(ext);
}

// Shared by the declaration and the lookup in addAddressBookMethods, which must use the same name.
const char* const personalSource = "TdsnPersonalSource";

// The personnel database: the city's employees, read only, for the contact card's picker.
void declarePersonalSource(Catalogue& c)
{
    Module staff;
    staff.name = QLatin1String(personalSource);
    staff.table = u"PS_EMPLOYEE"_s;
    staff.columns
        = { idColumn(), id(u"OS_CIS"_s), text(u"PRIJM"_s, 50), text(u"JMENO"_s, 50), text(u"TEL_UTVAR"_s, 65),
              text(u"FAX"_s, 50), text(u"MOBIL"_s, 50), text(u"TELEFON"_s, 50), text(u"TELEFON2"_s, 50),
              text(u"TITUL"_s, 50), text(u"TITULZA"_s, 50), text(u"AL"_s, 100), text(u"FMISTO"_s, 200) };
    staff.order = u"t.PRIJM COLLATE NOCASE, t.JMENO COLLATE NOCASE"_s;
    // Nothing is written through this module, so it declares no state or audit columns and no
    // rights to add, edit or delete.
    staff.writable = false;
    // Only the contact card picks from it.
    staff.rightsRead = { u"Role_Contact_New"_s, u"Role_Contact_Edit"_s };
    c.add(staff);
}

void declareAddressBook(Catalogue& c)
{
    declareOrganizations(c);
    declareContacts(c);
    declareExternalOrganizations(c);
    declarePersonalSource(c);
}

// The employee list is keyed by the personnel number rather than by its row id.
void addAddressBookMethods(MethodTable& t)
{
    // The declarations must have run before this, since the result is used without a test for
    // null. The method keeps the pointer, so the module has to stay at the same address for as
    // long as the method can be called.
    const Module* staff = Catalogue::instance().find(QLatin1String(personalSource));
    t.add(staff->name, u"getRecord"_s, { { "OsCis", ParamType::Int64 } },
        [staff](CallContext& ctx, const Params& p) {
            // Comes before the read, so a caller without a right learns nothing about which
            // numbers exist.
            ctx.requireAny(staff->rightsRead);
            const qint64 number = p.int64("OsCis");
            return writtenAnswer(ctx.storage.read([&](QSqlDatabase& db) {
                // Translates the personnel number into the row id that ListQuery::record works
                // with. An unknown number goes on as id 0, so the answer for it is left to that
                // function. Both queries use the same connection within one read.
                const QVariant id = scalar(db, u"SELECT ID FROM PS_EMPLOYEE WHERE OS_CIS = ?"_s, { number });
                return ListQuery::record(db, *staff, id.isValid() ? id.toLongLong() : 0, ctx.user);
            }));
        });
}

// Both functions are local to this file, so this object is what makes them reachable; it is built
// during static initialization, before main begins.
const AreaRegistration addressBookRegistration({ declareAddressBook, addAddressBookMethods });

} // namespace

} // namespace appserver
