#include "app/ClientOnServer.h"
#include "app/u_ProjectDetailForm.h"
#include "economy/u_EcoImportActions.h"
#include "economy/u_dmQueue.h"
#include "economy/u_frmProjectEcoDocs.h"
#include "platform/ColumnBuilder.h"
#include "platform/DataSet.h"
#include "platform/MessageBoxes.h"
#include "registers/u_frmRegister.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>

using namespace Qt::StringLiterals;
using platform::MessageBoxes;

namespace {

// The economy tab as far as the import actions see it: ids, rights and its UpdateControls.
class EconomyTab : public TProjectDetailForm {
public:
    EconomyTab(qint64 project, const platform::DataSet* contracts)
        : TProjectDetailForm(nullptr, project, project)
        , actions(new TEcoImportActions(this, TEcoImportActions::currentImportedRow(contracts)))
    {
        setProjectID(u"P-TEST"_s);
    }
    void ReloadData() override { }
    void UpdateControls() override
    {
        ++updates;
        if (actions)
            actions->UpdateControls();
    }
    void grant(bool editable, bool economy, bool project)
    {
        setEditable(editable);
        setCanEditProjectEconomy(economy);
        setCanEditProject(project);
    }

    TEcoImportActions* actions = nullptr;
    int updates = 0;
};

class EcoImportActionsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { env = new ClientOnServer("importDelayMs = 60000\n"); }
    static void TearDownTestSuite()
    {
        delete env;
        env = nullptr;
    }
    void SetUp() override
    {
        MessageBoxes::reset();
        project = env->behindTheClient(u"SELECT MIN(ID_PROJ) FROM EC_SOURCE_DOC"_s).toLongLong();
    }
    void TearDown() override
    {
        registers::setModalRunner({});
        MessageBoxes::reset();
    }

    static inline ClientOnServer* env = nullptr;
    TdmQueue queue;
    platform::DataSet contracts { { platform::column(u"ID"_s, platform::ColumnType::Id),
        platform::column(u"ID_DOC"_s, platform::ColumnType::Id) } };
    qint64 project = 0;
};

struct RightsCase {
    bool editable, economy, project, enabled;
};

TEST_F(EcoImportActionsTest, ImportNeedsAnEditableTabAndBothEditRights)
{
    const RightsCase cases[] = {
        { true, true, true, true },
        { false, true, true, false },
        { true, false, true, false },
        { true, true, false, false },
        { false, false, false, false },
    };
    EconomyTab tab(project, &contracts);
    for (const RightsCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.editable << c.economy << c.project);
        tab.grant(c.editable, c.economy, c.project);
        for (const auto& kind : TEcoImportActions::kinds())
            EXPECT_EQ(tab.actions->load(kind.infix)->isEnabled(), c.enabled) << qPrintable(kind.infix);
        EXPECT_EQ(tab.actions->loadAll()->isEnabled(), c.enabled);
    }
}

TEST_F(EcoImportActionsTest, ImportOfOneKindQueuesItAndDisablesItAndTheImportOfAll)
{
    EconomyTab tab(project, &contracts);
    tab.grant(true, true, true);
    QToolBar toolbar;
    tab.actions->addTo(&toolbar, u"Bil"_s);
    EXPECT_EQ(toolbar.actions(), (QList<QAction*> { tab.actions->load(u"Bil"_s), tab.actions->loadAll() }));
    const int before = tab.updates;

    tab.actions->load(u"Bil"_s)->trigger();
    EXPECT_TRUE(MessageBoxes::shown().isEmpty());
    EXPECT_TRUE(queue.isEcoDocExecute(project, u"BIL"_s));
    EXPECT_EQ(queue.queueTable()->value(u"PROJECT_ID"_s).toString(), u"P-TEST"_s);
    EXPECT_GT(tab.updates, before);
    EXPECT_FALSE(tab.actions->load(u"Bil"_s)->isEnabled());
    EXPECT_FALSE(tab.actions->loadAll()->isEnabled());
    EXPECT_TRUE(tab.actions->load(u"Con"_s)->isEnabled());
    EXPECT_EQ(env->behindTheClient(
                  u"SELECT COUNT(*) FROM EC_IMPORT_JOB WHERE ID_PROJ = %1 AND DOC_TYPE = 'BIL' AND RESULT = 'RUN'"_s.arg(
                      project))
                  .toLongLong(),
        1);

    // Another card of the same project sees the import outstanding as well.
    EconomyTab other(project, &contracts);
    other.grant(true, true, true);
    EXPECT_FALSE(other.actions->load(u"Bil"_s)->isEnabled());

    tab.actions->load(u"Con"_s)->trigger();
    tab.actions->loadAll()->trigger();
    EXPECT_EQ(queue.queueTable()->recordCount(), 2) << "a disabled import of all kinds asks nothing";
}

TEST_F(EcoImportActionsTest, ImportOfAllKindsQueuesEveryKind)
{
    EconomyTab tab(project, &contracts);
    tab.grant(true, true, true);
    tab.actions->loadAll()->trigger();
    EXPECT_EQ(queue.queueTable()->recordCount(), 11);
    for (const auto& kind : TEcoImportActions::kinds())
        EXPECT_FALSE(tab.actions->load(kind.infix)->isEnabled()) << qPrintable(kind.infix);
    EXPECT_FALSE(tab.actions->loadAll()->isEnabled());
}

TEST_F(EcoImportActionsTest, RefusedImportQueuesNothing)
{
    // A project that does not exist: the server refuses the request.
    EconomyTab tab(987654321, &contracts);
    tab.grant(true, true, true);
    tab.actions->load(u"Ord"_s)->trigger();
    ASSERT_EQ(MessageBoxes::shown().size(), 1);
    EXPECT_EQ(MessageBoxes::shown()[0].kind, MessageBoxes::Kind::Error);
    EXPECT_TRUE(queue.queueTable()->isEmpty());
    EXPECT_TRUE(tab.actions->load(u"Ord"_s)->isEnabled());
}

TEST_F(EcoImportActionsTest, LastImportShowsTheServersTimeOrNothing)
{
    EconomyTab known(project, &contracts);
    EconomyTab never(987654321, &contracts);
    TConnectionBracket bracket(*env->app);
    known.actions->showLastImport(bracket.channel(), u"Con"_s);
    never.actions->showLastImport(bracket.channel(), u"Con"_s);
    // The demo's imports took place on 5 January 2026 at 6:00, shown in the server's short date
    // and long time.
    EXPECT_EQ(known.actions->lastUpdate(u"Con"_s)->text(), u"05.01.26 6:00:00"_s);
    EXPECT_TRUE(never.actions->lastUpdate(u"Con"_s)->text().isEmpty());
    EXPECT_TRUE(known.actions->lastUpdate(u"Con"_s)->isReadOnly());
}

TEST_F(EcoImportActionsTest, DocumentsNeedACurrentImportedContract)
{
    const qint64 imported
        = env->behindTheClient(u"SELECT c.ID FROM PP_PROJ_ECO_CON c JOIN EC_CON_DOC d ON d.SOURCE_KEY = "
                               "CAST(c.ID_DOC AS TEXT) WHERE d.DELETED_FLAG = 'N' LIMIT 1"_s)
              .toLongLong();
    EconomyTab tab(project, &contracts);
    EXPECT_FALSE(tab.actions->showDocs()->isEnabled()) << "empty contracts list";
    contracts.appendRecord({ { u"ID"_s, 77 }, { u"ID_DOC"_s, 0 } });
    tab.UpdateControls();
    EXPECT_FALSE(tab.actions->showDocs()->isEnabled()) << "a contract entered by hand";
    contracts.appendRecord({ { u"ID"_s, imported }, { u"ID_DOC"_s, 500001 } });
    tab.UpdateControls();
    EXPECT_TRUE(tab.actions->showDocs()->isEnabled());

    qint64 listed = -1;
    registers::setModalRunner([&](QDialog& window) {
        if (auto* docs = qobject_cast<TfrmProjectEcoDocs*>(&window))
            listed = docs->documents()->recordCount();
        return int(QDialog::Rejected);
    });
    tab.actions->showDocs()->trigger();
    EXPECT_GT(listed, 0);
    QToolBar toolbar;
    tab.actions->addTo(&toolbar, u"Con"_s);
    EXPECT_TRUE(toolbar.actions().contains(tab.actions->showDocs()));
    QMenu popup;
    tab.actions->addTo(&popup, u"Con"_s);
    EXPECT_FALSE(popup.actions().contains(tab.actions->showDocs()));
}

} // namespace
