// The strategic plan window on a scripted channel: its enabling of the seventeen actions by the
// rights and the states of the four levels, the chain of its lists, its cards' ids and loads;
// the rights of the project's measures tab.
#include "app/SessionFakes.h"
#include "app/u_WindowCatalog.h"
#include "platform/DataSet.h"
#include "platform/MessageBoxes.h"
#include "platform/widgets/DataGrid.h"
#include "server/u_globalRecord.h"
#include "strategy/u_StrategyWindows.h"
#include "strategy/u_frmProjectPlan.h"
#include "strategy/u_frmStrategicPlan.h"
#include "toolkit/u_ModalRunner.h"
#include "toolkit/u_dlgRegister.h"
#include "toolkit/u_dmRegister.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <array>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>

using namespace Qt::StringLiterals;
using namespace registers;
using platform::MessageBoxes;

namespace {

const char* const Modules[]
    = { "TdsnStrategicPlan", "TdsnStrategicPlanDomain", "TdsnStrategicPlanGoal", "TdsnStrategicPlanAction" };

// Every level lists an active row and an archived one; the ids tell the levels apart.
platform::ResultTable levelRows(qint64 first)
{
    using platform::FieldSubType;
    using platform::FieldType;
    platform::ResultTable t;
    t.columns
        = { { u"ID"_s, FieldType::Int64 }, { u"NAME"_s, FieldType::WideString, FieldSubType::None, 200 },
              { u"STATE"_s, FieldType::WideString, FieldSubType::None, 1 } };
    t.rows = { { qlonglong(first), u"Aktivní %1"_s.arg(first), u"A"_s },
        { qlonglong(first + 1), u"Archivní %1"_s.arg(first + 1), u"N"_s } };
    return t;
}

class StrategicPlanWindow : public testing::Test {
protected:
    void SetUp() override
    {
        MessageBoxes::reset();
        for (size_t level = 0; level < 4; ++level) {
            const QString module = QLatin1String(Modules[level]);
            for (const char* method : { ".setFiltr", ".setOrder" })
                session.channel->answer(module + QLatin1String(method), platform::NoValue {});
            session.channel->answer(module + u".getRecordCount"_s, qint64(2));
            session.channel->answer(module + u".getResultLimit"_s, levelRows(firstIds[level]));
        }
    }
    void TearDown() override { setModalRunner({}); }

    // Shows every level for the chosen rows (1 active, 2 archived), top down: a move above empties
    // the levels below, which load again as their pages show.
    static void choose(TfrmStrategicPlan& window, const std::array<int, 4>& rows)
    {
        for (size_t level = 0; level < 4; ++level) {
            window.pageControl()->setCurrentIndex(int(level));
            window.view(level)->dmData()->md()->setRecNo(rows[level]);
        }
        window.UpdateControls();
    }
    static std::set<std::string> enabledActions(const TfrmStrategicPlan& window)
    {
        std::set<std::string> on;
        for (size_t level = 0; level < window.levelCount(); ++level)
            for (const Action a : { New, Edit, Delete, Renew, Select })
                if (QAction* act = window.view(level)->action(a); act && act->isEnabled())
                    on.insert(act->objectName().toStdString());
        return on;
    }
    QStringList filtersOf(const char* module) const
    {
        QStringList sent;
        for (const auto& call : session.channel->calls())
            if (call.method == QLatin1String(module) + u".setFiltr"_s)
                sent << QString::fromStdString(std::get<nlohmann::ordered_json>(call.params.at(0)).dump());
        return sent;
    }

    TestSession session;
    std::array<qint64, 4> firstIds { 10, 20, 30, 40 };
};

std::set<std::string> all(std::initializer_list<const char*> names)
{
    return { names.begin(), names.end() };
}

} // namespace

// The enabling table: each action needs its level's right (or the administrator's) and every level
// above active; edit and delete an active row of its own, renew an archived one; select needs no
// right, only the four levels active. Neither the page shown nor the picker mode changes it.
TEST_F(StrategicPlanWindow, ActionsFollowTheRightsAndTheStatesOfEveryLevel)
{
    const std::array<int, 4> active { 1, 1, 1, 1 };
    struct Case {
        const char* what;
        QStringList rights;
        std::array<int, 4> rows;
        std::set<std::string> enabled;
    };
    const std::set<std::string> adminActive = all({ "actPlanNew", "actPlanEdit", "actPlanDel", "actDomainNew",
        "actDomainEdit", "actDomainDel", "actGoalNew", "actGoalEdit", "actGoalDel", "actActionNew",
        "actActionEdit", "actActionDel", "actSelect" });
    const Case cases[] = {
        { "administrator, all active", { u"Role_Admin"_s }, active, adminActive },
        { "no right: only the pick", {}, active, all({ "actSelect" }) },
        { "plan new", { u"Role_Strategic_Plan_New"_s }, active, all({ "actPlanNew", "actSelect" }) },
        { "plan edit", { u"Role_Strategic_Plan_Edit"_s }, active, all({ "actPlanEdit", "actSelect" }) },
        { "plan delete", { u"Role_Strategic_Plan_Delete"_s }, active, all({ "actPlanDel", "actSelect" }) },
        { "domain new", { u"Role_Strategic_Plan_Domain_New"_s }, active,
            all({ "actDomainNew", "actSelect" }) },
        { "domain edit", { u"Role_Strategic_Plan_Domain_Edit"_s }, active,
            all({ "actDomainEdit", "actSelect" }) },
        { "domain delete", { u"Role_Strategic_Plan_Domain_Delete"_s }, active,
            all({ "actDomainDel", "actSelect" }) },
        { "goal new", { u"Role_Strategic_Plan_Goal_New"_s }, active, all({ "actGoalNew", "actSelect" }) },
        { "goal edit", { u"Role_Strategic_Plan_Goal_Edit"_s }, active, all({ "actGoalEdit", "actSelect" }) },
        { "goal delete", { u"Role_Strategic_Plan_Goal_Delete"_s }, active,
            all({ "actGoalDel", "actSelect" }) },
        { "action new", { u"Role_Strategic_Plan_Action_New"_s }, active,
            all({ "actActionNew", "actSelect" }) },
        { "action edit", { u"Role_Strategic_Plan_Action_Edit"_s }, active,
            all({ "actActionEdit", "actSelect" }) },
        { "action delete", { u"Role_Strategic_Plan_Action_Delete"_s }, active,
            all({ "actActionDel", "actSelect" }) },
        // An archived plan: only a new plan and its renewal; nothing below, not even the pick.
        { "archived plan", { u"Role_Admin"_s }, { 2, 1, 1, 1 }, all({ "actPlanNew", "actPlanRenew" }) },
        { "archived domain", { u"Role_Admin"_s }, { 1, 2, 1, 1 },
            all({ "actPlanNew", "actPlanEdit", "actPlanDel", "actDomainNew", "actDomainRenew" }) },
        { "archived goal", { u"Role_Admin"_s }, { 1, 1, 2, 1 },
            all({ "actPlanNew", "actPlanEdit", "actPlanDel", "actDomainNew", "actDomainEdit", "actDomainDel",
                "actGoalNew", "actGoalRenew" }) },
        { "archived action", { u"Role_Admin"_s }, { 1, 1, 1, 2 },
            all({ "actPlanNew", "actPlanEdit", "actPlanDel", "actDomainNew", "actDomainEdit", "actDomainDel",
                "actGoalNew", "actGoalEdit", "actGoalDel", "actActionNew", "actActionRenew" }) },
        { "archived action, its delete right only", { u"Role_Strategic_Plan_Action_Delete"_s },
            { 1, 1, 1, 2 }, all({ "actActionRenew" }) },
    };
    for (const bool picker : { false, true })
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (picker ? " (picker)" : ""));
            session.setTestLogin(c.rights);
            TfrmStrategicPlan window(session, nullptr, picker);
            choose(window, c.rows);
            // A hidden action is a disabled one: the pick counts only where it shows.
            std::set<std::string> expected = c.enabled;
            if (!picker)
                expected.erase("actSelect");
            EXPECT_EQ(enabledActions(window), expected);
            // The page shown changes nothing.
            window.pageControl()->setCurrentIndex(0);
            window.view(0)->UpdateControls();
            EXPECT_EQ(enabledActions(window), expected);
            EXPECT_EQ(window.view(3)->action(Select)->isVisible(), picker);
        }
}

// A level below an empty or a moved parent asks for the children of "-1" or of the new row;
// a double click walks down the levels and, on an action in a picker, picks it with the names of
// its plan, domain and goal.
TEST_F(StrategicPlanWindow, ADoubleClickWalksDownAndPicksTheActionWithItsParentsNames)
{
    session.setTestLogin({});
    TfrmStrategicPlan window(session, nullptr, true);
    EXPECT_TRUE(filtersOf("TdsnStrategicPlan").isEmpty()) << "the plans are never filtered";
    EXPECT_TRUE(filtersOf("TdsnStrategicPlanDomain").isEmpty()) << "a level loads with its page";

    // The goals' page shown first: the domains were never read, so no domain is current.
    window.pageControl()->setCurrentIndex(2);
    ASSERT_FALSE(filtersOf("TdsnStrategicPlanGoal").isEmpty());
    EXPECT_TRUE(filtersOf("TdsnStrategicPlanGoal").last().contains(u"\"-1\""_s));
    window.pageControl()->setCurrentIndex(0);

    for (size_t level = 0; level < 3; ++level) {
        emit window.view(level)->grid()->rowDoubleClicked(0);
        EXPECT_EQ(window.pageControl()->currentIndex(), int(level) + 1);
    }
    const QString goalFilter = filtersOf("TdsnStrategicPlanGoal").last();
    EXPECT_TRUE(goalFilter.contains(u"\"ID_DOMAIN\""_s) && goalFilter.contains(u"\"20\""_s))
        << qPrintable(goalFilter);
    EXPECT_TRUE(filtersOf("TdsnStrategicPlanAction").last().contains(u"\"30\""_s));

    emit window.view(3)->grid()->rowDoubleClicked(0);
    ASSERT_NE(window.Selected(), nullptr);
    EXPECT_EQ(window.result(), QDialog::Accepted);
    const TStrategicPlanActionRecord& picked = *window.Selected();
    EXPECT_EQ(picked.ID, 40);
    EXPECT_EQ(picked.Name, u"Aktivní 40"_s);
    EXPECT_EQ(picked.NameGoal, u"Aktivní 30"_s);
    EXPECT_EQ(picked.NameDomain, u"Aktivní 20"_s);
    EXPECT_EQ(picked.NamePlan, u"Aktivní 10"_s);
    EXPECT_EQ(picked.IDGoal, 0);
    EXPECT_TRUE(picked.Description.isEmpty());
    EXPECT_EQ(session.channel->openCount(), session.channel->closeCount());
}

// Ids above 32 bits reach the card's load and the archive whole; a failed load is shown and keeps
// "Uložit" disabled.
TEST_F(StrategicPlanWindow, CardsUseWholeIdsAndShowAFailedLoad)
{
    constexpr qint64 Big = 5'000'000'040LL;
    firstIds[3] = Big;
    SetUp();
    session.setTestLogin({ u"Role_Admin"_s });
    TfrmStrategicPlan window(session, nullptr, false);
    choose(window, { 1, 1, 1, 1 });
    ASSERT_EQ(window.view(3)->dmData()->currentId(), Big);

    platform::ResultTable card;
    card.columns = { { u"ID"_s, platform::FieldType::Int64 },
        { u"NAME"_s, platform::FieldType::WideString, platform::FieldSubType::None, 200 },
        { u"ID_GOAL"_s, platform::FieldType::Int64 } };
    card.rows = { { qlonglong(Big), u"Opatření"_s, qlonglong(30) } };
    std::vector<qint64> loaded;
    session.channel->on(
        u"TdsnStrategicPlanAction.getRecord"_s, [&](const std::vector<platform::MethodValue>& p) {
            loaded.push_back(std::get<qint64>(p.at(0)));
            return platform::MethodValue(card);
        });
    bool okEnabled = false;
    setModalRunner([&](QDialog& d) {
        okEnabled = dynamic_cast<TdlgRegister&>(d).btnOk()->isEnabled();
        return int(QDialog::Rejected);
    });
    window.view(3)->action(Edit)->trigger();
    EXPECT_EQ(loaded, std::vector<qint64> { Big });
    EXPECT_TRUE(okEnabled);

    TResultRecord answer;
    answer.Position = 1;
    std::string archived;
    session.channel->on(
        u"TdsnStrategicPlanAction.delRecord"_s, [&](const std::vector<platform::MethodValue>& p) {
            archived = std::get<nlohmann::ordered_json>(p.at(0)).dump();
            return TResultRecord::ToJSON(&answer);
        });
    MessageBoxes::setNextAnswer(MessageBoxes::Yes);
    window.view(3)->action(Delete)->trigger();
    EXPECT_NE(archived.find("5000000040"), std::string::npos) << archived;

    session.channel->fail(u"TdsnStrategicPlanAction.getRecord"_s, 1, u"Chyba: opatření nenalezeno"_s);
    MessageBoxes::clearShown();
    window.view(3)->action(Edit)->trigger();
    EXPECT_FALSE(okEnabled);
    ASSERT_FALSE(MessageBoxes::shown().isEmpty()) << "the failed load is shown";
    EXPECT_TRUE(MessageBoxes::shown().front().text.contains(u"opatření nenalezeno"_s, Qt::CaseInsensitive))
        << qPrintable(MessageBoxes::shown().front().text);
}

// A plan's years: both at least 1, the last not before the first.
TEST_F(StrategicPlanWindow, APlanCardTakesOnlyYearsInOrder)
{
    session.setTestLogin({ u"Role_Admin"_s });
    TdlgRegister dialog(strategicPlan(), session, nullptr);
    auto* const name = dialog.findChild<QLineEdit*>(u"edtNAME"_s);
    auto* const from = dialog.findChild<QLineEdit*>(u"edtYEAR_FROM"_s);
    auto* const to = dialog.findChild<QLineEdit*>(u"edtYEAR_TO"_s);
    ASSERT_TRUE(name && from && to);
    struct Case {
        const char *name, *from, *to;
        bool saves;
    };
    for (const Case& c : { Case { "Plán 2020", "2020", "2019", false },
             Case { "Plán 2019", "2019", "2019", true }, Case { "Plán", "2019", "2030", true },
             Case { "Plán", "0", "2030", false }, Case { "Plán", "", "2030", false },
             Case { "Plán", "2019", "", false }, Case { "   ", "2019", "2030", false } }) {
        SCOPED_TRACE(std::string(c.name) + " " + c.from + "-" + c.to);
        name->setText(QString::fromUtf8(c.name));
        from->setText(QLatin1String(c.from));
        to->setText(QLatin1String(c.to));
        EXPECT_EQ(dialog.btnOk()->isEnabled(), c.saves);
    }
}

// The measures tab: writes on an editable version for the project's editors or the holders of the
// measures' own right; edit and delete an active row, renew an archived one; export always.
TEST(ProjectMeasuresTab, WritesFollowTheCardsRightsAndTheRowsState)
{
    struct Case {
        const char* what;
        bool editable, canEditProject, canEditPlan;
        const char* state; // nullptr: no row
        bool add, edit, del, renew;
    };
    for (const Case& c : {
             Case { "editor, active row", true, true, false, "A", true, true, true, false },
             Case { "measures' right, archived row", true, false, true, "N", true, false, false, true },
             Case { "measures' right, no row", true, false, true, nullptr, true, false, false, false },
             Case { "no right", true, false, false, "A", false, false, false, false },
             Case { "version not editable", false, true, true, "A", false, false, false, false },
         }) {
        SCOPED_TRACE(c.what);
        RightsContext context;
        context.loaded = true;
        context.hasRow = c.state != nullptr;
        context.state = c.state ? QLatin1String(c.state) : QString();
        context.hasRights = [](const QString&) { return true; };
        ProjectRights card;
        card.flags[size_t(ProjectFlag::Editable)] = c.editable;
        card.flags[size_t(ProjectFlag::CanEditProject)] = c.canEditProject;
        card.flags[size_t(ProjectFlag::CanEditProjectPlan)] = c.canEditPlan;
        context.card = card;
        const RightsRule& rule = projectPlan().rights;
        EXPECT_EQ(rule(New, context), c.add);
        EXPECT_EQ(rule(Edit, context), c.edit);
        EXPECT_EQ(rule(Delete, context), c.del);
        EXPECT_EQ(rule(Renew, context), c.renew);
        EXPECT_TRUE(rule(Export, context));
    }
    EXPECT_EQ(projectPlan().exportName, u"SeznamOpatreni"_s);
}

// The main window's "&Strategický plán" opens the window for any of the plan's rights; the card
// offers the measures tab.
TEST(StrategicPlanMenu, TheMenuOpensTheWindowAndTheCardHasTheMeasuresTab)
{
    registerStrategyWindows();
    const TWindowCatalog& catalog = TWindowCatalog::instance();
    EXPECT_NE(catalog.modal(u"actStrategicPlain"_s), nullptr);
    const QStringList rights = catalog.modalRights(u"actStrategicPlain"_s);
    for (const char* code : { "Role_Strategic_Plan_New", "Role_Strategic_Plan_Domain_Edit",
             "Role_Strategic_Plan_Goal_Delete", "Role_Strategic_Plan_Action_New", "Role_Admin" })
        EXPECT_TRUE(rights.contains(QLatin1String(code))) << code;
    EXPECT_EQ(catalog.projectTabs.count(u"TfrmProjectPlan"_s), 1u);
}

// Each level asks its own delete and renew question; "Ne" leaves the list as it was.
TEST_F(StrategicPlanWindow, EachLevelAsksItsOwnDeleteAndRenewQuestion)
{
    session.setTestLogin({ u"Role_Admin"_s });
    const char* const words[] = { "Plain", "Domain", "Goal", "Action" };
    for (size_t level = 0; level < 4; ++level) {
        SCOPED_TRACE(words[level]);
        TfrmStrategicPlan window(session, nullptr, false);
        choose(window, { 1, 1, 1, 1 });
        window.pageControl()->setCurrentIndex(int(level));
        TRegisterView& view = *window.view(level);
        session.channel->clearCalls();
        MessageBoxes::clearShown();
        MessageBoxes::setNextAnswer(MessageBoxes::No);
        view.action(Delete)->trigger();
        view.dmData()->md()->setRecNo(2);
        view.UpdateControls();
        MessageBoxes::setNextAnswer(MessageBoxes::No);
        view.action(Renew)->trigger();
        const auto shown = MessageBoxes::shown();
        ASSERT_EQ(shown.size(), 2);
        EXPECT_EQ(shown[0].text, u"<frmStrategicPlan\\Delete_%1>"_s.arg(QLatin1String(words[level])));
        EXPECT_EQ(shown[1].text, u"<frmStrategicPlan\\UnDelete_%1>"_s.arg(QLatin1String(words[level])));
        for (const auto& call : session.channel->calls())
            EXPECT_FALSE(call.method.endsWith(u"delRecord"_s) || call.method.endsWith(u"undelRecord"_s));
    }
}
