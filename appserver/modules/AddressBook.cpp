#include "appserver/Catalogue.h"
#include "appserver/PersonName.h"
#include "appserver/Storage.h"

namespace appserver {

namespace {

Column fromField(Column c, const QString& field)
{
    c.field = field;
    return c;
}

Column serverKept(Column c)
{
    c.source = ColumnSource::Server;
    return c;
}

Joined authColumn(const QString& name, ColumnType type, int size)
{
    return { name, type, size, QStringLiteral("(SELECT a.%1 FROM KM_AUTH a WHERE a.ID = t.ID_AUTH)").arg(name) };
}

} // namespace

// The organization tree, the sectoral departments and the contact persons.
void declareAddressBook(Catalogue& c)
{
    Module org;
    org.name = QStringLiteral("TdsnOrganization");
    org.table = QStringLiteral("RO_SUBJ");
    org.columns = { idColumn(), id(QStringLiteral("ID_FORM")), integer(QStringLiteral("ID_TYPE")),
                    text(QStringLiteral("BUSSINESS_NAME"), 200), text(QStringLiteral("ICO"), 20),
                    text(QStringLiteral("DIC"), 20), text(QStringLiteral("PHONE"), 50), text(QStringLiteral("GSM"), 50),
                    text(QStringLiteral("FAX"), 50), text(QStringLiteral("EMAIL"), 100), text(QStringLiteral("WEB"), 200),
                    text(QStringLiteral("CODE"), 20), id(QStringLiteral("ID_INTF")), id(QStringLiteral("ID_INTF_SUB")),
                    flag(QStringLiteral("IS_OO")), id(QStringLiteral("ID_SUBJ_OO")), id(QStringLiteral("ID_PARENT")),
                    flag(QStringLiteral("ECO_UCS_YES")), text(QStringLiteral("ECO_UCS"), 50),
                    text(QStringLiteral("EXTERN_ID"), 50), stateColumn() };
    org.order = QStringLiteral("t.ID_PARENT, t.BUSSINESS_NAME");
    org.rightNew = QStringLiteral("Role_Organization_New");
    org.rightEdit = QStringLiteral("Role_Organization_Edit");
    org.rightDelete = QStringLiteral("Role_Organization_Delete");
    c.add(org);

    Module oo;
    oo.name = QStringLiteral("TdsnOrganizationOO");
    oo.table = QStringLiteral("RO_SUBJ_OO");
    oo.columns = { idColumn(), text(QStringLiteral("BUSSINESS_NAME"), 200), stateColumn(), id(QStringLiteral("ID_ORG")),
                   text(QStringLiteral("NAME"), 500) };
    oo.joined = { { QStringLiteral("BUSSINESS_NAME_ORG"), ColumnType::Text, 200,
                    QStringLiteral("(SELECT o.BUSSINESS_NAME FROM RO_SUBJ o WHERE o.ID = t.ID_ORG)") } };
    oo.order = QStringLiteral("t.BUSSINESS_NAME");
    oo.rightNew = oo.rightEdit = oo.rightDelete = QStringLiteral("Role_Organization_Edit");
    c.add(oo);

    Module person;
    person.name = QStringLiteral("TdsnContact");
    person.table = QStringLiteral("RO_PERSON");
    person.columns = { idColumn(), text(QStringLiteral("NAME"), 100), text(QStringLiteral("SURNAME"), 100),
                       text(QStringLiteral("DEGREE_BEFORE"), 50), text(QStringLiteral("DEGREE_AFTER"), 50),
                       text(QStringLiteral("PHONE"), 50), text(QStringLiteral("GSM"), 50), text(QStringLiteral("FAX"), 50),
                       text(QStringLiteral("EMAIL"), 100), text(QStringLiteral("FUNC_POSITION"), 200),
                       text(QStringLiteral("IDENTIFY"), 50), serverKept(id(QStringLiteral("ID_AUTH"))),
                       fromField(id(QStringLiteral("ID_SUBJ_DEPT")), QStringLiteral("IDSubj")),
                       text(QStringLiteral("ORGANIZATION"), 200), text(QStringLiteral("ORGANIZATION_UNIT"), 200),
                       stateColumn() };
    person.joined = { { QStringLiteral("FULL_NAME"), ColumnType::Text, 300,
                        QStringLiteral("(SELECT %1 FROM RO_PERSON p WHERE p.ID = t.ID)").arg(personFullNameSql()) },
                      { QStringLiteral("DEPARTMENT_NAME"), ColumnType::Text, 200,
                        QStringLiteral("(SELECT o.BUSSINESS_NAME FROM RO_SUBJ o WHERE o.ID = t.ID_SUBJ_DEPT)") },
                      authColumn(QStringLiteral("LOGIN_NAME"), ColumnType::Text, 25),
                      authColumn(QStringLiteral("ID_PROFILE"), ColumnType::Id, 0),
                      authColumn(QStringLiteral("DISABLE"), ColumnType::Flag, 1),
                      authColumn(QStringLiteral("LOCKED"), ColumnType::Flag, 1) };
    person.filters = { { QStringLiteral("ID_SUBJ"), QStringLiteral("t.ID_SUBJ_DEPT"), ColumnType::Id, {}, false } };
    person.order = QStringLiteral("t.SURNAME COLLATE NOCASE, t.NAME COLLATE NOCASE");
    person.rightNew = QStringLiteral("Role_Contact_New");
    person.rightEdit = QStringLiteral("Role_Contact_Edit");
    person.rightDelete = QStringLiteral("Role_Contact_Delete");
    // Every contact has a login identity from the start; a login name and profile come later.
    person.afterWrite = [](QSqlDatabase& db, qint64 id, bool added) {
        if (!added)
            return;
        const qint64 auth = run(db, QStringLiteral("INSERT INTO KM_AUTH (DISABLE, LOCKED) VALUES ('A', 'N')")).lastInsertId().toLongLong();
        run(db, QStringLiteral("UPDATE RO_PERSON SET ID_AUTH = ? WHERE ID = ?"), { auth, id });
    };
    c.add(person);
}

} // namespace appserver
