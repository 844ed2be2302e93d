/*
 * Fills four in-memory tables for one project and one of its versions, together with the signed-in
 * user's rows for that version. The constructor fixes the columns and the two keys; loadData sends
 * the team and editor filters, refreshes the code lists and then reads the tables through one
 * channel. Controls bound to the tables stay disabled for the whole load and come back at the
 * first row. initModule only adds an outer connection bracket and guard around that load.
 */
#include "project/u_dmProjectList.h"

#include "app/u_dmAppSession.h"
#include "lists/u_dmDictionary.h"
#include "platform/DataSet.h"
#include "project/u_ProjectTables.h"
#include "server/u_Filtr.h"
#include "server/u_ServerClass.h"
#include "toolkit/u_RegisterErrors.h"

using namespace Qt::StringLiterals;

namespace {

platform::DataSet* listTable(QObject* owner, const char* name, const QString& spec)
{
    auto* const t = new platform::DataSet(projectTableColumns(spec), owner);
    t->setObjectName(QLatin1String(name));
    return t;
}

// Moves each table to its first row and lets its controls show again, whatever happened.
class TablesShown {
public:
    // Pairs each disableControls with the enableControls in the destructor, so leaving the scope
    // by return or by exception cannot leave a table with its controls switched off.
    explicit TablesShown(std::initializer_list<platform::DataSet*> tables)
        : m_tables(tables)
    {
        for (platform::DataSet* t : m_tables)
            t->disableControls();
    }
    ~TablesShown()
    {
        for (platform::DataSet* t : m_tables) {
            t->first();
            t->enableControls();
        }
    }

private:
    std::vector<platform::DataSet*> m_tables;
};

} // namespace

TdmProjectList::TdmProjectList(TdmAppSession& app, QObject* owner, qint64 ID, qint64 IDVer)
    : QObject(owner)
    , mdProject(listTable(this, "mdProject",
          u"ID ID_SUBJ PROJECT_ID:T NAME:T ACTIVE_VERSION:I CREATE_ID_AUTH CREATE_PERSON_NAME:T "
          u"CREATE_TIME:D "
          "CHANGE_ID_AUTH CHANGE_PERSON_NAME:T CHANGE_TIME:D PROJECT_YEAR:I PROJECT_NUM:I GOAL:T "
          "DESCRIPTION:T ID_PUB STATE:T PUB_NAME:T BUSSINESS_NAME_ORG:T ID_CAT:I ID_INTF"_s))
    , mdVersion(listTable(this, "mdVersion",
          u"ID ID_PROJ VERSION:I CREATE_ID_AUTH CREATE_PERSON_NAME:T CREATE_TIME:D CHANGE_ID_AUTH "
          "CHANGE_PERSON_NAME:T CHANGE_TIME:D ID_OWNER ID_STATE:I ID_MANAGER ID_CARRIER ID_PLACE PLACE:T "
          "ID_TENAB ID_RATIO ACTION_DESCRIPTION:T ID_TYPE VER_GUID:T BUDGET_VERSION:I ID_DMS STATE:T "
          "STATE_DESCRIPTION:T BUDG_DESCRIPTION:T PROJ_CHANGE_ID_AUTH PROJ_CHANGE_PERSON_NAME:T "
          "PROJ_CHANGE_TIME:D PLACE_NAME:T TENAB_NAME:T RATIO_NAME:T TYPE_NAME:T"_s))
    , mdTeam(listTable(this, "mdTeam", u"ID FULL_NAME:T FUNC_POSITION:T"_s))
    // The state too: a removed editor's archived row must not count.
    , mdEditor(listTable(this, "mdEditor", u"ID_AUTH STATE:T"_s))
    , m_app(app)
    , m_iID(ID)
    , m_iIDVer(IDVer)
{
    setObjectName(u"dmProjectList"_s);
}

void TdmProjectList::initModule()
{
    // loadData guards its own work, so this outer guard is there for a failure to open the outer
    // bracket.
    registers::guarded(m_app, this, u"initModule"_s, [&] {
        TConnectionBracket bracket(m_app);
        loadData();
    });
}

void TdmProjectList::loadData()
{
    // Declared ahead of the guarded call so that it is destroyed last: first() then runs on the
    // final contents, including tables the failure handler has just emptied.
    const TablesShown shown { mdProject, mdVersion, mdTeam, mdEditor };
    TFiltrList filter;
    // One filter serves both the team and the editors: for version 7 and identity 42 it asks for
    // ID_VER = 7 and ID_AUTH = 42.
    filter.AddField(TFiltrField::Condition(u"ID_VER"_s, TOperator::opEqual, QString::number(m_iIDVer)));
    filter.AddField(
        TFiltrField::Condition(u"ID_AUTH"_s, TOperator::opEqual, QString::number(m_app.Identity())));
    registers::guarded(
        m_app, this, u"initModule"_s,
        [&] {
            TConnectionBracket bracket(m_app);
            // The filter has to be sent before getResult below, which asks for the rows under the
            // same key, PROJECT_TEAM; the editors work the same way with PROJECT_EDITOR.
            TdsnProjectTeamClient(bracket.channel()).setFiltr(TFiltrList::ToJSON(&filter), u"PROJECT_TEAM"_s);
            TdsnProjectEditorClient(bracket.channel())
                .setFiltr(TFiltrList::ToJSON(&filter), u"PROJECT_EDITOR"_s);
            if (dmDictionary) {
                dmDictionary->loadOrganizations();
                dmDictionary->loadProjectPlaces();
                dmDictionary->loadProjectTenab();
                dmDictionary->loadProjectRatio();
            }
            // All four are emptied before the first read, so a read that fails halfway leaves no
            // team or editor rows of an earlier load behind.
            for (platform::DataSet* t : { mdProject, mdVersion, mdTeam, mdEditor })
                t->clear();
            TdsnProjectClient project(bracket.channel());
            fillFrom(*mdProject, project.getRecordMain(m_iID));
            fillFrom(*mdVersion, project.getRecordVer(m_iIDVer));
            fillFrom(*mdTeam, TdsnProjectTeamClient(bracket.channel()).getResult(u"PROJECT_TEAM"_s));
            fillFrom(*mdEditor, TdsnProjectEditorClient(bracket.channel()).getResult(u"PROJECT_EDITOR"_s));
        },
        [this] {
            mdProject->clear();
            mdVersion->clear();
        });
}
