#include "appserver/Catalogue.h"
#include "appserver/PersonName.h"
#include "appserver/Storage.h"

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

Joined authColumn(const QString& name, ColumnType type, int size)
{
    return { name, type, size, u"(SELECT a.%1 FROM KM_AUTH a WHERE a.ID = t.ID_AUTH)"_s.arg(name) };
}

// The organization tree, the sectoral departments and the contact persons.
void declareAddressBook(Catalogue& c)
{
    Module org;
    org.name = u"TdsnOrganization"_s;
    org.table = u"RO_SUBJ"_s;
    org.columns = { idColumn(), id(u"ID_FORM"_s), integer(u"ID_TYPE"_s), text(u"BUSSINESS_NAME"_s, 200),
        text(u"ICO"_s, 20), text(u"DIC"_s, 20), text(u"PHONE"_s, 50), text(u"GSM"_s, 50), text(u"FAX"_s, 50),
        text(u"EMAIL"_s, 100), text(u"WEB"_s, 200), text(u"CODE"_s, 20), id(u"ID_INTF"_s),
        id(u"ID_INTF_SUB"_s), flag(u"IS_OO"_s), id(u"ID_SUBJ_OO"_s), id(u"ID_PARENT"_s),
        flag(u"ECO_UCS_YES"_s), text(u"ECO_UCS"_s, 50), text(u"EXTERN_ID"_s, 50), stateColumn() };
    org.order = u"t.ID_PARENT, t.BUSSINESS_NAME"_s;
    org.rightNew = u"Role_Organization_New"_s;
    org.rightEdit = u"Role_Organization_Edit"_s;
    org.rightDelete = u"Role_Organization_Delete"_s;
    c.add(org);

    Module oo;
    oo.name = u"TdsnOrganizationOO"_s;
    oo.table = u"RO_SUBJ_OO"_s;
    oo.columns = { idColumn(), text(u"BUSSINESS_NAME"_s, 200), stateColumn(), id(u"ID_ORG"_s),
        text(u"NAME"_s, 500) };
    oo.joined = { { u"BUSSINESS_NAME_ORG"_s, ColumnType::Text, 200,
        u"(SELECT o.BUSSINESS_NAME FROM RO_SUBJ o WHERE o.ID = t.ID_ORG)"_s } };
    oo.order = u"t.BUSSINESS_NAME"_s;
    oo.rightNew = oo.rightEdit = oo.rightDelete = u"Role_Organization_Edit"_s;
    c.add(oo);

    Module person;
    person.name = u"TdsnContact"_s;
    person.table = u"RO_PERSON"_s;
    person.columns = { idColumn(), text(u"NAME"_s, 100), text(u"SURNAME"_s, 100),
        text(u"DEGREE_BEFORE"_s, 50), text(u"DEGREE_AFTER"_s, 50), text(u"PHONE"_s, 50), text(u"GSM"_s, 50),
        text(u"FAX"_s, 50), text(u"EMAIL"_s, 100), text(u"FUNC_POSITION"_s, 200), text(u"IDENTIFY"_s, 50),
        serverKept(id(u"ID_AUTH"_s)), fromField(id(u"ID_SUBJ_DEPT"_s), u"IDSubj"_s),
        text(u"ORGANIZATION"_s, 200), text(u"ORGANIZATION_UNIT"_s, 200), stateColumn() };
    person.joined = { { u"FULL_NAME"_s, ColumnType::Text, 300,
                          u"(SELECT %1 FROM RO_PERSON p WHERE p.ID = t.ID)"_s.arg(personFullNameSql()) },
        { u"DEPARTMENT_NAME"_s, ColumnType::Text, 200,
            u"(SELECT o.BUSSINESS_NAME FROM RO_SUBJ o WHERE o.ID = t.ID_SUBJ_DEPT)"_s },
        authColumn(u"LOGIN_NAME"_s, ColumnType::Text, 25), authColumn(u"ID_PROFILE"_s, ColumnType::Id, 0),
        authColumn(u"DISABLE"_s, ColumnType::Flag, 1), authColumn(u"LOCKED"_s, ColumnType::Flag, 1) };
    person.filters = { { u"ID_SUBJ"_s, u"t.ID_SUBJ_DEPT"_s, ColumnType::Id, {}, false } };
    person.order = u"t.SURNAME COLLATE NOCASE, t.NAME COLLATE NOCASE"_s;
    person.rightNew = u"Role_Contact_New"_s;
    person.rightEdit = u"Role_Contact_Edit"_s;
    person.rightDelete = u"Role_Contact_Delete"_s;
    // Every contact has a login identity from the start; a login name and profile come later.
    person.afterWrite = [](QSqlDatabase& db, qint64 id, bool added) {
        if (!added)
            return;
        const qint64 auth = run(db, u"INSERT INTO KM_AUTH (DISABLE, LOCKED) VALUES ('A', 'N')"_s)
                                .lastInsertId()
                                .toLongLong();
        run(db, u"UPDATE RO_PERSON SET ID_AUTH = ? WHERE ID = ?"_s, { auth, id });
    };
    c.add(person);
}

const AreaRegistration registration({ declareAddressBook, nullptr });

} // namespace

} // namespace appserver
