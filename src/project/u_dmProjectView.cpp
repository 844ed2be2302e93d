/*
 * Loads one project version into a single-row detail table and sends the writes on it to the
 * server. A load reads the record, then looks up the state's name in the cached code list and
 * stores it in an extra column. The writes each build a fresh record holding only the keys they
 * need, send it as JSON and return the position from the answer. Load failures end here, while
 * write failures go on to the caller.
 */
#include "project/u_dmProjectView.h"

#include "app/u_dmApp.h"
#include "app/u_dmAppSession.h"
#include "lists/u_dmDictionary.h"
#include "platform/ColumnBuilder.h"
#include "platform/DataSet.h"
#include "project/u_ProjectTables.h"
#include "server/u_RecProject.h"
#include "server/u_ServerClass.h"
#include "server/u_globalRecord.h"
#include "toolkit/u_RegisterErrors.h"

using namespace Qt::StringLiterals;

namespace {

std::vector<platform::Column> initColumns()
{
    std::vector<platform::Column> columns = projectInitColumns();
    // STATE_NAME is added locally and filled by loadData after the read, from the row's ID_STATE.
    columns.push_back(platform::column(u"STATE_NAME"_s, platform::ColumnType::Text));
    return columns;
}

qint64 positionOf(const std::unique_ptr<TResultRecord>& answer)
{
    // An empty answer is raised as an error, so a caller never takes a missing result for a
    // position.
    if (!answer)
        throw registers::ERegisterNoAnswer("the server answered the write with no result");
    return answer->Position;
}

} // namespace

QString projectStateName(qint64 state)
{
    try {
        if (dmDictionary) {
            const QVariant name = dmDictionary->mdProjectStates->lookup(u"ID"_s, { state }, u"NAME"_s);
            if (name.isValid() && !name.isNull())
                return name.toString();
        }
    } catch (...) {
        // A lookup that fails shows no name.
        logCaught(nullptr, u"projectStateName"_s);
    }
    // Reached in three cases: there is no dictionary, the lookup gives no usable name, or it threw
    // and was logged. A caller therefore needs no handling of its own.
    return u" "_s;
}

TdmProjectView::TdmProjectView(TdmAppSession& app, QObject* owner, qint64 ID, qint64 IDVer)
    : QObject(owner)
    , mdProjectInit(new platform::DataSet(initColumns(), this))
    , m_app(app)
    , m_iID(ID)
    , m_iIDVer(IDVer)
{
    setObjectName(u"dmProjectView"_s);
    mdProjectInit->setObjectName(u"mdProjectInit"_s);
}

void TdmProjectView::initModule()
{
    registers::guarded(m_app, this, u"initModule"_s, [&] {
        TConnectionBracket bracket(m_app);
        loadData();
    });
}

void TdmProjectView::loadData()
{
    mdProjectInit->disableControls();
    registers::guarded(
        m_app, this, u"loadData"_s,
        [&] {
            TConnectionBracket bracket(m_app);
            if (dmDictionary) {
                dmDictionary->loadOrganizations();
                dmDictionary->loadProjectPlaces();
                dmDictionary->loadProjectTenab();
                dmDictionary->loadProjectRatio();
            }
            fillFrom(*mdProjectInit, TdsnProjectClient(bracket.channel()).getRecordInit(m_iID, m_iIDVer));
            // An answer without a record leaves no row to edit, so the state's name is filled in
            // only when there is one.
            if (!mdProjectInit->isEmpty()) {
                mdProjectInit->edit();
                mdProjectInit->setValue(
                    u"STATE_NAME"_s, projectStateName(mdProjectInit->value(u"ID_STATE"_s).toLongLong()));
                mdProjectInit->post();
            }
        },
        [this] { mdProjectInit->clear(); });
    // Stands after the guarded call, not inside it, so that the controls disabled at the top come
    // back after a failure too.
    mdProjectInit->first();
    mdProjectInit->enableControls();
}

qint64 TdmProjectView::delProject(qint64 ID)
{
    return archive(ID, false);
}

qint64 TdmProjectView::undelProject(qint64 ID)
{
    return archive(ID, true);
}

// Both directions send a record with nothing but Id set; renew alone chooses between undelRecord
// and delRecord. There is no guard here, so an exception reaches the caller.
qint64 TdmProjectView::archive(qint64 ID, bool renew)
{
    TConnectionBracket bracket(m_app);
    TProjectRecordInit record;
    record.Id = ID;
    TdsnProjectClient proxy(bracket.channel());
    const wire::Json json = TProjectRecordInit::ToJSON(&record);
    return positionOf(
        renew ? proxy.undelRecord(json, u"DEFAULT"_s, true) : proxy.delRecord(json, u"DEFAULT"_s, true));
}

qint64 TdmProjectView::changeState(qint64 State, qint64 IDVer)
{
    TConnectionBracket bracket(m_app);
    // Only the version and the new state are set; the other fields keep the defaults of a fresh
    // record.
    TProjectRecordInit record;
    record.IdVersion = IDVer;
    record.IdState = State;
    return positionOf(TdsnProjectClient(bracket.channel())
                          .changeState(TProjectRecordInit::ToJSON(&record), u"DEFAULT"_s, true));
}
