// The strategic plan window and the measures tab against the substitute server and its demo plan:
// walking down to an action and picking it into a new measure of a version, the cached plan tree
// after the window closed, and pictures of the pages, a card and the tab to look at.
#include "app/ClientOnServer.h"
#include "platform/DataSet.h"
#include "platform/widgets/DataGrid.h"
#include "strategy/u_frmProjectPlan.h"
#include "strategy/u_frmStrategicPlan.h"
#include "support/WindowShots.h"
#include "toolkit/u_dlgRegister.h"
#include "toolkit/u_dmRegister.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

using namespace registers;
using platform::MessageBoxes;

namespace {

ClientWithCache* env = nullptr;

class StrategicPlanOnServer : public TestOnServer<> {
protected:
    static void SetUpTestSuite() { env = new ClientWithCache; }
    static void TearDownTestSuite()
    {
        delete env;
        env = nullptr;
    }
    void SetUp() override { startClean(*env->client.app); }

    static QVariant sql(const QString& statement) { return env->client.behindTheClient(statement); }

    // An active action whose goal, domain and plan are active too.
    struct Chain {
        qint64 plan, domain, goal, action;
        QString planName, domainName, goalName, actionName;
    };
    static Chain activeChain()
    {
        Chain c {};
        c.action
            = sql(u"SELECT MIN(a.ID) FROM SP_ACTION a JOIN SP_GOAL g ON g.ID = a.ID_GOAL JOIN SP_DOMAIN d "
                  "ON d.ID = g.ID_DOMAIN JOIN SP_PLAIN p ON p.ID = d.ID_PLAIN WHERE a.STATE = 'A' AND "
                  "g.STATE = 'A' AND d.STATE = 'A' AND p.STATE = 'A'"_s)
                  .toLongLong();
        c.goal = sql(u"SELECT ID_GOAL FROM SP_ACTION WHERE ID = %1"_s.arg(c.action)).toLongLong();
        c.domain = sql(u"SELECT ID_DOMAIN FROM SP_GOAL WHERE ID = %1"_s.arg(c.goal)).toLongLong();
        c.plan = sql(u"SELECT ID_PLAIN FROM SP_DOMAIN WHERE ID = %1"_s.arg(c.domain)).toLongLong();
        c.actionName = sql(u"SELECT NAME FROM SP_ACTION WHERE ID = %1"_s.arg(c.action)).toString();
        c.goalName = sql(u"SELECT NAME FROM SP_GOAL WHERE ID = %1"_s.arg(c.goal)).toString();
        c.domainName = sql(u"SELECT NAME FROM SP_DOMAIN WHERE ID = %1"_s.arg(c.domain)).toString();
        c.planName = sql(u"SELECT NAME FROM SP_PLAIN WHERE ID = %1"_s.arg(c.plan)).toString();
        return c;
    }

    // Walks the window down to the chain's action by double clicks on the chain's rows; in a
    // picker the last one picks it.
    static void walk(TfrmStrategicPlan& window, const Chain& c)
    {
        const qint64 ids[] = { c.plan, c.domain, c.goal, c.action };
        for (size_t level = 0; level < 4; ++level) {
            EXPECT_EQ(window.pageControl()->currentIndex(), int(level));
            platform::DataSet& rows = *window.view(level)->dmData()->md();
            ASSERT_TRUE(rows.locate(u"ID"_s, { ids[level] })) << "level " << level << " lists " << ids[level];
            emit window.view(level)->grid()->rowDoubleClicked(rows.recNo() - 1);
        }
    }

    static void shoot(QWidget& w, const QString& name) { shootWindow(w, name); }
};

} // namespace

// Down the four levels to an action, picked with the names of its goal, domain and plan.
TEST_F(StrategicPlanOnServer, APickerWalksDownToAnActionAndNamesItsParents)
{
    const Chain c = activeChain();
    ASSERT_GT(c.action, 0);
    TfrmStrategicPlan window(*env->client.app, nullptr, true);
    walk(window, c);
    ASSERT_NE(window.Selected(), nullptr);
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(window.Selected()->ID, c.action);
    EXPECT_EQ(window.Selected()->Name, c.actionName);
    EXPECT_EQ(window.Selected()->NameGoal, c.goalName);
    EXPECT_EQ(window.Selected()->NameDomain, c.domainName);
    EXPECT_EQ(window.Selected()->NamePlan, c.planName);
    EXPECT_TRUE(MessageBoxes::shown().isEmpty());
}

// A new measure of a version: saved only once an action is picked, with no development plan item;
// afterwards its action cannot change, only the item and the description.
TEST_F(StrategicPlanOnServer, ANewMeasureTakesThePickedActionWhichThenStays)
{
    const Chain c = activeChain();
    const qint64 version = sql(
        u"SELECT MIN(v.ID) FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = v.ID_PROJ WHERE p.ACTIVE_VERSION = "
        "v.VERSION AND p.STATE = 'A' AND v.STATE = 'A' AND v.ID_STATE < 40"_s)
                               .toLongLong();
    const qint64 project = sql(u"SELECT ID_PROJ FROM PP_PROJ_VER WHERE ID = %1"_s.arg(version)).toLongLong();
    ASSERT_GT(version, 0);
    const qint64 before
        = sql(u"SELECT COUNT(*) FROM PP_PROJ_PLAN WHERE ID_VER = %1"_s.arg(version)).toLongLong();

    TfrmProjectPlan tab(*env->client.app, nullptr, project, version, false);
    tab.setEditable(true);
    tab.setCanEditProjectPlan(true);
    QAction* const add = tab.view()->action(New);
    ASSERT_TRUE(add->isEnabled());

    // The card lists the active items of its own copy; the cache keeps every row for all others.
    const platform::DataSet& cached = *env->cache->mdProjectIPR;
    env->cache->loadProjectIPR();
    const int cachedRows = cached.recordCount();
    int rowsWhileOpen = -1;
    bool savedBeforePick = true, savedAfterPick = false;
    QString shownAction, shownPlan, ipr;
    setModalRunner([&](QDialog& d) {
        if (auto* picker = dynamic_cast<TfrmStrategicPlan*>(&d)) {
            walk(*picker, c);
            return picker->result();
        }
        auto& card = dynamic_cast<TdlgRegister&>(d);
        savedBeforePick = card.btnOk()->isEnabled();
        rowsWhileOpen = cached.recordCount();
        card.findChild<QToolButton*>(u"btnNAME_ACTIONPick"_s)->click();
        savedAfterPick = card.btnOk()->isEnabled();
        shownAction = card.findChild<QLineEdit*>(u"edtNAME_ACTION"_s)->text();
        shownPlan = card.findChild<QLineEdit*>(u"edtNAME_PLAIN"_s)->text();
        ipr = card.findChild<QComboBox*>(u"cbbID_IPR"_s)->currentText();
        card.findChild<QPlainTextEdit*>(u"memDESCRIPTION"_s)->setPlainText(u"Přispívá k opatření"_s);
        shoot(card, u"measure-card"_s);
        return int(QDialog::Accepted);
    });
    add->trigger();
    EXPECT_FALSE(savedBeforePick) << "no action picked yet";
    EXPECT_TRUE(savedAfterPick);
    EXPECT_EQ(shownAction, c.actionName);
    EXPECT_EQ(shownPlan, c.planName);
    EXPECT_EQ(ipr, u"neuvedeno"_s);
    EXPECT_EQ(rowsWhileOpen, cachedRows);
    EXPECT_TRUE(MessageBoxes::shown().isEmpty()) << qPrintable(MessageBoxes::shown().value(0).text);
    ASSERT_EQ(
        sql(u"SELECT COUNT(*) FROM PP_PROJ_PLAN WHERE ID_VER = %1"_s.arg(version)).toLongLong(), before + 1);
    const qint64 measure
        = sql(u"SELECT MAX(ID) FROM PP_PROJ_PLAN WHERE ID_VER = %1"_s.arg(version)).toLongLong();
    EXPECT_EQ(sql(u"SELECT ID_ACTION FROM PP_PROJ_PLAN WHERE ID = %1"_s.arg(measure)).toLongLong(), c.action);
    EXPECT_EQ(
        sql(u"SELECT COALESCE(ID_IPR, 0) FROM PP_PROJ_PLAN WHERE ID = %1"_s.arg(measure)).toLongLong(), 0);
    // The list shows the new measure with its names, and no IPR name for none.
    const platform::DataSet& rows = *tab.view()->dmData()->md();
    ASSERT_EQ(rows.value(u"ID"_s).toLongLong(), measure);
    EXPECT_EQ(rows.value(u"NAME_ACTION"_s).toString(), c.actionName);
    EXPECT_EQ(rows.value(u"NAME_DOMAIN"_s).toString(), c.domainName);
    EXPECT_TRUE(rows.value(u"IPR_NAME"_s).toString().isEmpty());

    // On the stored measure the action is fixed; its item and description change.
    const QString iprName
        = sql(u"SELECT NAME FROM PP_PROJ_IPR WHERE STATE = 'A' ORDER BY ID LIMIT 1"_s).toString();
    bool actionEnabled = true;
    setModalRunner([&](QDialog& d) {
        auto& card = dynamic_cast<TdlgRegister&>(d);
        actionEnabled = card.control(u"NAME_ACTION"_s)->isEnabled();
        auto* const combo = card.findChild<QComboBox*>(u"cbbID_IPR"_s);
        combo->setCurrentIndex(combo->findText(iprName));
        return int(QDialog::Accepted);
    });
    tab.view()->action(Edit)->trigger();
    EXPECT_FALSE(actionEnabled);
    EXPECT_TRUE(MessageBoxes::shown().isEmpty()) << qPrintable(MessageBoxes::shown().value(0).text);
    EXPECT_EQ(sql(u"SELECT ID_ACTION FROM PP_PROJ_PLAN WHERE ID = %1"_s.arg(measure)).toLongLong(), c.action);
    EXPECT_GT(sql(u"SELECT ID_IPR FROM PP_PROJ_PLAN WHERE ID = %1"_s.arg(measure)).toLongLong(), 0);
    EXPECT_EQ(tab.view()->dmData()->md()->value(u"IPR_NAME"_s).toString(), iprName);
    // The export takes the whole list of the version with its names.
    platform::DataSet& all = *tab.view()->dmData()->getAllRecords();
    EXPECT_EQ(all.recordCount(), int(before + 1));
    ASSERT_TRUE(all.locate(u"ID"_s, { measure }));
    EXPECT_EQ(all.value(u"IPR_NAME"_s).toString(), iprName);
    EXPECT_EQ(all.value(u"NAME_PLAIN"_s).toString(), c.planName);
    tab.resize(1200, 420);
    shoot(tab, u"measures-tab"_s);
}

// A plan added in the window reaches the cached plan tree once the window closes.
TEST_F(StrategicPlanOnServer, ClosingTheWindowRefreshesTheCachedPlanTree)
{
    env->cache->loadStrategicPlan();
    const QString name = u"Plán rozvoje 2031–2040"_s;
    {
        TfrmStrategicPlan window(*env->client.app, nullptr, false);
        setModalRunner([&](QDialog& d) {
            auto& card = dynamic_cast<TdlgRegister&>(d);
            card.findChild<QLineEdit*>(u"edtNAME"_s)->setText(name);
            card.findChild<QLineEdit*>(u"edtYEAR_FROM"_s)->setText(u"2031"_s);
            card.findChild<QLineEdit*>(u"edtYEAR_TO"_s)->setText(u"2040"_s);
            return int(QDialog::Accepted);
        });
        window.view(0)->action(New)->trigger();
        EXPECT_TRUE(MessageBoxes::shown().isEmpty()) << qPrintable(MessageBoxes::shown().value(0).text);
        EXPECT_EQ(window.view(0)->dmData()->md()->value(u"NAME"_s).toString(), name);
        EXPECT_FALSE(env->cache->mdStrategicPlanTree->locate(u"NAME"_s, { name }));
    }
    EXPECT_TRUE(env->cache->mdStrategicPlanTree->locate(u"NAME"_s, { name }));
}

// Pictures of the four pages with the demo plan, a card and the tab (files go to KORMID_SHOT_DIR).
TEST_F(StrategicPlanOnServer, Screenshots)
{
    SKIP_WITHOUT_SHOT_FOLDER();
    const Chain c = activeChain();
    TfrmStrategicPlan window(*env->client.app, nullptr, true);
    const char* const names[] = { "plan", "domain", "goal", "action" };
    const qint64 ids[] = { c.plan, c.domain, c.goal, c.action };
    for (size_t level = 0; level < 4; ++level) {
        window.pageControl()->setCurrentIndex(int(level));
        window.view(level)->dmData()->md()->locate(u"ID"_s, { ids[level] });
        shoot(window, u"strategic-plan-"_s + QLatin1String(names[level]));
    }
    setModalRunner([&](QDialog& d) {
        shoot(d, u"strategic-plan-card"_s);
        return int(QDialog::Rejected);
    });
    window.view(0)->action(Edit)->trigger();
}
