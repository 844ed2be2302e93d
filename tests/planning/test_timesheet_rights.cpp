// The schedule tab opened from the project card by the demo users: the owner and an editor may
// change the schedule, a team member and an outsider may not, and the server refuses their save.
#include "app/ClientOnServer.h"
#include "planning/u_PlanningWindows.h"
#include "planning/u_dmProjectTimeSheet.h"
#include "planning/u_frmProjectTimeSheet.h"
#include "platform/DataSet.h"
#include "platform/MessageBoxes.h"
#include "project/u_Project.h"
#include "project/u_frmProjectList.h"

#include <QAction>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::MessageBoxes;

namespace {

// Used both in the accounts text given to the test server and for the login, so the two match. The
// owner's login has its own password and does not use this one.
constexpr const char* password = "Kormid-Demo-2026";

struct Case {
    const char* login;
    // Expected enabled state of the edit actions and expected result of the save, so one flag
    // states the rule for both the tab and the server.
    bool edits;
};

// Each case starts its own server and client inside the test body, so the rights rows written for
// one login cannot reach another case.
class TimeSheetRights : public testing::TestWithParam<Case> { };

// Novak owns the version's project, Svobodova edits it, Cerna is in its team, Dvorak is none.
void arrange(ClientOnServer& client, qint64 project, qint64 version)
{
    // Looks an account up by login name. A login with no row gives 0, because an empty value
    // converts to 0.
    const auto id = [&](const char* login) {
        return client
            .behindTheClient(u"SELECT ID FROM KM_AUTH WHERE LOGIN_NAME = '%1'"_s.arg(QLatin1String(login)))
            .toLongLong();
    };
    const qint64 novak = id("novak"), svobodova = id("svobodova"), cerna = id("cerna"), dvorak = id("dvorak");
    // Ids for the IN lists of the deletes below. The owner is left out, since his right comes from
    // CREATE_ID_AUTH and not from an editor or team row.
    const QString others = u"%1, %2, %3"_s.arg(svobodova).arg(cerna).arg(dvorak);
    client.behindTheClient(u"UPDATE PP_PROJ SET CREATE_ID_AUTH = %1 WHERE ID = %2"_s.arg(novak).arg(project));
    client.behindTheClient(
        u"UPDATE PP_PROJ_VER SET CREATE_ID_AUTH = %1 WHERE ID = %2"_s.arg(novak).arg(version));
    // The deletes come before the inserts, so editor rights left in the demo data cannot lift a
    // team member or an outsider above the role under test.
    client.behindTheClient(
        u"DELETE FROM PP_PROJ_EDITOR WHERE ID_VER = %1 AND ID_AUTH IN (%2)"_s.arg(version).arg(others));
    // Rows a schedule assignment names stay, or the schedule could not be saved.
    client.behindTheClient(u"DELETE FROM PP_PROJ_TEAM WHERE ID_VER = %1 AND ID_AUTH IN (%2) AND NOT EXISTS "
                           "(SELECT 1 FROM PP_PROJ_TSH_SRC r WHERE r.ID_MEM = PP_PROJ_TEAM.ID)"_s.arg(version)
                               .arg(others));
    client.behindTheClient(
        u"INSERT INTO PP_PROJ_EDITOR (ID_VER, ID_AUTH, STATE) VALUES (%1, %2, 'A')"_s.arg(version).arg(
            svobodova));
    client.behindTheClient(
        u"INSERT INTO PP_PROJ_TEAM (ID_VER, ID_AUTH, FULL_NAME, FUNC_POSITION, STATE) VALUES (%1, %2, "
        "'Bc. Lucie Černá', 'Referentka', 'A')"_s.arg(version)
            .arg(cerna));
}

// The order matters: log in, find a version, write the roles, then open the card, so that the tab
// is built when the roles are already stored.
TEST_P(TimeSheetRights, ByTheCardsRights)
{
    const Case c = GetParam();
    // Novak has his account on every test server.
    const bool novak = QByteArrayView(c.login) == "novak";
    const char* const secret = novak ? "Kormid-Novak-2026" : password;
    // For the other logins this is an [accounts] heading and one "login = password" line; for the
    // owner it stays empty.
    const QByteArray accounts
        = novak ? QByteArray() : QByteArray("[accounts]\n") + c.login + " = " + password + "\n";
    ClientOnServer client(accounts, c.login, secret);
    ASSERT_TRUE(client.app->ServerConnected());
    TdmDictionary cache(*client.app);
    // Both ids come back as one text such as "12,34", because the helper returns a single value.
    // With no matching version the split gives one empty part, and the size check below stops the
    // test.
    const QStringList ids
        = client
              .behindTheClient(
                  u"SELECT v.ID_PROJ || ',' || v.ID FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = "
                  "v.ID_PROJ WHERE p.ACTIVE_VERSION = v.VERSION AND p.STATE = 'A' AND v.STATE = 'A' "
                  "AND v.ID_STATE IN (10, 20, 30) AND v.START_DATE_RUN IS NOT NULL AND "
                  "EXISTS (SELECT 1 FROM PP_PROJ_TSH s WHERE s.ID_VER = v.ID AND s.STEP_LEVEL = 3) "
                  "ORDER BY v.ID LIMIT 1"_s)
              .toString()
              .split(u',');
    ASSERT_EQ(ids.size(), 2);
    const qint64 project = ids[0].toLongLong(), version = ids[1].toLongLong();
    arrange(client, project, version);
    MessageBoxes::reset();

    registerProjectWindows();
    registerPlanningWindows();
    TfrmProjectList card(*client.app, nullptr, project, version);
    ASSERT_NE(card.action(u"actProjectTimeSheet"_s), nullptr);
    card.action(u"actProjectTimeSheet"_s)->trigger();
    auto* tab = qobject_cast<TfrmProjectTimeSheet*>(card.tab(u"TfrmProjectTimeSheet"_s));
    ASSERT_NE(tab, nullptr);
    TdmProjectTimeSheet& dm = *tab->dmData();
    ASSERT_TRUE(dm.loaded());
    // Row 3 must exist because it becomes the current row. On row 1 even an editor may not edit
    // the step or add a resource, so it could not tell the logins apart.
    ASSERT_GE(dm.mdSteps()->recordCount(), 3);
    dm.mdSteps()->setRecNo(3);
    tab->UpdateControls();
    EXPECT_EQ(tab->action(u"actStepEdit"_s)->isEnabled(), c.edits);
    EXPECT_EQ(tab->action(u"actMainEdit"_s)->isEnabled(), c.edits);
    EXPECT_EQ(tab->action(u"actSourceAdd"_s)->isEnabled(), c.edits);
    EXPECT_EQ(tab->action(u"actStepNewSub"_s)->isEnabled(), c.edits);
    // Set by hand, so that the state of the save action depends on the rights alone and no real
    // edit is needed.
    dm.bProjectTimeSheetChanged = true;
    tab->UpdateControls();
    EXPECT_EQ(tab->action(u"actTimeSheetSave"_s)->isEnabled(), c.edits);

    // What the tab greys out the server refuses on its own.
    MessageBoxes::clearShown();
    // Called on the data module directly, past the disabled action, so that a login without rights
    // reaches the server's own check.
    const bool saved = dm.saveChanges(u"test"_s);
    EXPECT_EQ(saved, c.edits);
    if (!c.edits) {
        ASSERT_FALSE(MessageBoxes::shown().isEmpty());
        EXPECT_TRUE(MessageBoxes::shown().last().text.contains(u"Nemáte oprávnění"_s))
            << MessageBoxes::shown().last().text.toStdString();
    } else {
        // A login that may edit must see no box at all; the text of each one shown goes into the
        // failure.
        for (const auto& box : MessageBoxes::shown())
            ADD_FAILURE() << box.text.toStdString();
    }
    // A tab hidden with this flag set asks about unsaved edits, so it is cleared before the card
    // closes.
    dm.bProjectTimeSheetChanged = false;
}

// The login becomes the last part of the test name, as in ByTheCardsRights/cerna. Such names must
// be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(DemoUsers, TimeSheetRights,
    testing::Values(Case { "novak", true }, Case { "svobodova", true }, Case { "cerna", false },
        Case { "dvorak", false }),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.login); });

} // namespace
