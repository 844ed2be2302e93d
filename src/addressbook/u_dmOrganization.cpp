/*
 * Holds the detail of one subject of the organization tree and sends the archive, renew and
 * parent-name requests to the server. Each of these requests opens its own connection bracket and
 * builds a client on the bracket's channel. LoadOrganization refills the shared detail dataset,
 * while archive and renew leave it untouched and return just an id, so the form reloads the detail
 * itself. Failures are caught in initModule alone; from the other requests they reach the caller.
 */
#include "addressbook/u_dmOrganization.h"

#include "app/u_dmAppSession.h"
#include "lists/u_dmDictionary.h"
#include "platform/ColumnBuilder.h"
#include "server/u_RecOrganization.h"
#include "server/u_ServerClass.h"
#include "server/u_globalRecord.h"
#include "toolkit/u_RegisterErrors.h"

using namespace Qt::StringLiterals;

using platform::column;
using platform::ColumnType;

// The form finds these columns by name: showDetail leaves a field blank when its name is not in
// this list. The type and form names are absent because the form looks them up from ID_TYPE and
// ID_FORM.
std::vector<platform::Column> TdmOrganization::detailColumns()
{
    return { column(u"ID"_s, ColumnType::Id), column(u"STATE"_s, ColumnType::Text, 1),
        column(u"ID_TYPE"_s, ColumnType::Id), column(u"ID_FORM"_s, ColumnType::Id),
        column(u"BUSSINESS_NAME"_s, ColumnType::Text, 200), column(u"ICO"_s, ColumnType::Text, 10),
        column(u"DIC"_s, ColumnType::Text, 16), column(u"PHONE"_s, ColumnType::Text, 16),
        column(u"GSM"_s, ColumnType::Text, 16), column(u"FAX"_s, ColumnType::Text, 16),
        column(u"EMAIL"_s, ColumnType::Text, 100), column(u"WEB"_s, ColumnType::Text, 100),
        column(u"ID_PARENT"_s, ColumnType::Id), column(u"TREE_LEVEL"_s, ColumnType::Integer),
        column(u"CREATE_ID_AUTH"_s, ColumnType::Id), column(u"CREATE_PERSON_NAME"_s, ColumnType::Text, 120),
        column(u"CREATE_TIME"_s, ColumnType::DateTime), column(u"CHANGE_ID_AUTH"_s, ColumnType::Id),
        column(u"CHANGE_PERSON_NAME"_s, ColumnType::Text, 120),
        column(u"CHANGE_TIME"_s, ColumnType::DateTime), column(u"CODE"_s, ColumnType::Text, 6),
        column(u"ID_SUBJ_OO"_s, ColumnType::Id), column(u"IS_OO"_s, ColumnType::Text, 1),
        column(u"BUSSINESS_NAME_OO"_s, ColumnType::Text, 200), column(u"USED_AS_OO"_s, ColumnType::Text, 1),
        column(u"USED_IN_APPR"_s, ColumnType::Text, 1), column(u"ECO_UCS_YES"_s, ColumnType::Text, 1),
        column(u"ECO_UCS"_s, ColumnType::Text, 20), column(u"ID_INTF"_s, ColumnType::Id),
        column(u"INTF_NAME"_s, ColumnType::Text, 200), column(u"ID_INTF_SUB"_s, ColumnType::Id),
        column(u"INTF_NAME_SUB"_s, ColumnType::Text, 200), column(u"EXTERN_ID"_s, ColumnType::Text, 20) };
}

TdmOrganization::TdmOrganization(TdmAppSession& app, QObject* owner)
    : QObject(owner)
    , m_app(app)
    , m_mdOrganization(new platform::DataSet(detailColumns(), this))
{
    setObjectName(u"dmOrganization"_s);
    m_mdOrganization->setObjectName(u"mdOrganization"_s);
}

void TdmOrganization::initModule()
{
    registers::guarded(m_app, this, u"initModule"_s, [&] {
        TConnectionBracket bracket(m_app);
        if (dmDictionary) {
            dmDictionary->loadOrganizationForms();
            dmDictionary->loadOrganizations();
        }
    });
}

void TdmOrganization::LoadOrganization(qint64 ID)
{
    // Emptied before the request, so a getRecord that raises leaves no detail of the previous
    // subject behind.
    m_mdOrganization->clear();
    TConnectionBracket bracket(m_app);
    TdsnOrganizationClient proxy(bracket.channel());
    m_mdOrganization->appendFrom(proxy.getRecord(ID));
    m_mdOrganization->first();
}

// Shared by delOrg and undelOrg; renew picks the server call. The record carries nothing but the
// ID: undelOrg(7) sends 7 through undelRecord and returns the ID of the answer.
qint64 TdmOrganization::write(bool renew, qint64 ID)
{
    TConnectionBracket bracket(m_app);
    TdsnOrganizationClient proxy(bracket.channel());
    TOrganizationRecord record;
    record.ID = ID;
    const auto answer = renew ? proxy.undelRecord(&record, u"DEFAULT"_s, false)
                              : proxy.delRecord(&record, u"DEFAULT"_s, false);
    // A missing answer becomes an exception here, since the return below dereferences it.
    if (!answer)
        throw registers::ERegisterNoAnswer("the server answered the archive of a subject without its result");
    return answer->ID;
}

qint64 TdmOrganization::delOrg(qint64 ID)
{
    return write(false, ID);
}

qint64 TdmOrganization::undelOrg(qint64 ID)
{
    return write(true, ID);
}

QString TdmOrganization::getParentOrgName(qint64 ID)
{
    TConnectionBracket bracket(m_app);
    TdsnOrganizationClient proxy(bracket.channel());
    platform::DataSet answer;
    const platform::ResultTable table = proxy.getParentTypeRecord(ID, 2);
    // The local dataset starts without columns, so it takes them from the answer before the rows.
    answer.setColumnsFrom(table);
    answer.appendFrom(table);
    return answer.isEmpty() ? QString() : answer.value(0, u"BUSSINESS_NAME"_s).toString();
}
