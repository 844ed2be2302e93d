// The resolutions and identifiers tabs: who may do what, and their calls against the substitute
// server (the identifier check before a save, the import of resolutions).
#include "../app/ClientOnServer.h"
#include "../support/FakeServerChannel.h"
#include "lists/u_frmXLSReport.h"
#include "platform/DataSet.h"
#include "platform/MessageBoxes.h"
#include "projectinfo/u_frmProjectDeci.h"
#include "projectinfo/u_frmProjectOrg.h"
#include "server/u_RecProjectOrg.h"
#include "server/u_ServerClass.h"
#include "support/WindowShots.h"
#include "support/XlsxReader.h"
#include "toolkit/u_RegisterView.h"
#include "toolkit/u_dmRegister.h"

#include <QApplication>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace registers;
using namespace Qt::StringLiterals;

namespace {

// The rights handed down by the card. One ownFlag sets both the resolutions right and the
// identifiers right, since each tab is tested separately.
struct Card {
    bool editable = true;
    bool canEditProject = false;
    bool ownFlag = false; // CanEditProjectDecision, CanEditProjectOrg
    bool inTeam = false;
    qint64 state = 30;
};

// Builds the input of a rights rule for one row. A null rowState means an empty list, and own
// decides whether the row was made by the user, 7, or by someone else, 8. The default phase equals
// the card's default state, so a row belongs to the current phase unless a case says otherwise.
RightsContext context(const Card& card, const char* rowState, bool own = false, qint64 phase = 30)
{
    RightsContext c;
    c.loaded = true;
    c.hasRow = rowState != nullptr;
    c.state = rowState ? QString::fromLatin1(rowState) : QString();
    c.identity = 7;
    c.createdBy = own ? 7 : 8;
    // The row answers for its phase alone and gives an empty value for other columns.
    c.value
        = [phase](const QString& column) { return column == u"ID_STATE"_s ? QVariant(phase) : QVariant(); };
    ProjectRights r;
    r.flags[size_t(ProjectFlag::Editable)] = card.editable;
    r.flags[size_t(ProjectFlag::CanEditProject)] = card.canEditProject;
    r.flags[size_t(ProjectFlag::CanEditProjectDecision)] = card.ownFlag;
    r.flags[size_t(ProjectFlag::CanEditProjectOrg)] = card.ownFlag;
    r.flags[size_t(ProjectFlag::InProjectTeam)] = card.inTeam;
    r.state = card.state;
    c.card = r;
    return c;
}

TEST(DeciTabRights, PhaseAndOwnRows)
{
    // The row's phase is compared with the state in the card. load agrees with add in each case
    // here: whoever may add a resolution may also import them.
    struct Case {
        const char* who;
        Card card;
        const char* row;
        bool own;
        qint64 phase;
        bool add, edit, renew, load;
    };
    // Editing needs an active row from the version's current phase: a row of phase 20 under state
    // 30 can't be edited, though new ones may be added. An archived row offers renewal and no
    // editing. The member is held to their own rows as well, and state 40 does not close the tab.
    const std::vector<Case> cases = {
        { "editor, row of the current phase", { true, true, false, false, 30 }, "A", false, 30, true, true,
            false, true },
        { "editor, row of an earlier phase", { true, true, false, false, 30 }, "A", false, 20, true, false,
            false, true },
        { "editor, archived row of the phase", { true, true, false, false, 30 }, "N", false, 30, true, false,
            true, true },
        { "finished version still takes resolutions", { true, false, true, false, 40 }, "A", false, 40, true,
            true, false, true },
        { "member, own row", { true, false, false, true, 30 }, "A", true, 30, true, true, false, true },
        { "member, another's row", { true, false, false, true, 30 }, "A", false, 30, true, false, false,
            true },
        { "member, own archived row", { true, false, false, true, 30 }, "N", true, 30, true, false, true,
            true },
        { "outsider", { true, false, false, false, 30 }, "A", true, 30, false, false, false, false },
        { "not editable", { false, true, true, true, 30 }, "A", true, 30, false, false, false, false },
        { "editor, empty list", { true, true, false, false, 30 }, nullptr, false, 30, true, false, false,
            true },
    };
    const Declaration& d = projectDeci();
    // The loop takes the import as the first command, so there must be exactly one.
    ASSERT_EQ(d.commands.size(), 1u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        const RightsContext ctx = context(c.card, c.row, c.own, c.phase);
        EXPECT_EQ(d.rights(New, ctx), c.add);
        EXPECT_EQ(d.rights(Edit, ctx), c.edit);
        EXPECT_EQ(d.rights(Delete, ctx), c.edit);
        EXPECT_EQ(d.rights(Renew, ctx), c.renew);
        EXPECT_TRUE(d.rights(Export, ctx));
        // Without the interface flag, which the tab adds.
        EXPECT_EQ(d.commands.front().enabled(ctx), c.load);
    }
}

TEST(OrgTabRights, EditorsOnlyInEveryState)
{
    struct Case {
        const char* who;
        Card card;
        const char* row;
        bool add, edit, renew;
    };
    // The states 40 and 10 show that the phase plays no part for identifiers. The project's edit
    // right or the identifiers right alone is enough, while a team member gets nothing, unlike on
    // the resolutions tab. Renewal is again for archived rows.
    const std::vector<Case> cases = {
        { "editor, active", { true, true, false, false, 40 }, "A", true, true, false },
        { "identifier editor, archived", { true, false, true, false, 10 }, "N", true, false, true },
        { "team member", { true, false, false, true, 30 }, "A", false, false, false },
        { "not editable", { false, true, true, false, 30 }, "A", false, false, false },
        { "editor, empty", { true, true, false, false, 30 }, nullptr, true, false, false },
    };
    const Declaration& d = projectOrg();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        const RightsContext ctx = context(c.card, c.row);
        EXPECT_EQ(d.rights(New, ctx), c.add);
        EXPECT_EQ(d.rights(Edit, ctx), c.edit);
        EXPECT_EQ(d.rights(Delete, ctx), c.edit);
        EXPECT_EQ(d.rights(Renew, ctx), c.renew);
    }
}

TEST(OrgCard, LengthBeforeTheServer)
{
    EXPECT_TRUE(identifierTooShort(u"KMD100000791"_s)); // 12
    // The length is measured without surrounding blanks. Counted with its blank this text would
    // have 13 characters and pass, although the identifier itself is one short.
    EXPECT_TRUE(identifierTooShort(u" KMD100000791"_s)); // 13 with a leading blank
    EXPECT_TRUE(identifierTooShort(u"KMD100000791 "_s));
    EXPECT_TRUE(identifierTooShort(QString()));
    EXPECT_FALSE(identifierTooShort(u"KMD1000007919"_s));
}

// testOrg answering false stops the save: nothing is written.
TEST(OrgCard, FalseCheckStopsTheSave)
{
    FakeServerChannel channel;
    channel.open({});
    // The check is answered with a plain false and no other method gets an answer, so the test can
    // tell whether the save stopped at the check.
    channel.answer(u"TdsnProjectOrg.testOrg"_s, false);
    TProjectOrgRecord record;
    record.IdProj = 5;
    record.Org = u"KMD1000007919"_s;
    EXPECT_THROW(saveProjectOrg(channel, true, true, TProjectOrgRecord::ToJSON(&record), u"DEFAULT"_s, true),
        platform::ServerError);
    // The check is the one call that reached the channel. A save call after it would show up in
    // this list.
    EXPECT_EQ(channel.methods(), QStringList { u"TdsnProjectOrg.testOrg"_s });
}

TEST(DeciImport, NullOrNegativeAnswerIsNothingImported)
{
    FakeServerChannel channel;
    channel.open({});
    // An empty JSON value is a null answer from the server, which must count as nothing imported
    // and not cause an error.
    channel.answer(u"TdsnProjectDeci.importDecisions"_s, nlohmann::ordered_json());
    EXPECT_FALSE(importDecisions(channel, 3, u"P-1"_s));
    // Wraps a position the way the server sends a result record. The ID stays 0, so the position
    // alone makes the difference between the answers below.
    const auto result = [](qint64 position) {
        return nlohmann::ordered_json { { "type", "u_globalRecord.TResultRecord" }, { "id", 1 },
            { "fields", { { "ID", 0 }, { "Position", position } } } };
    };
    channel.answer(u"TdsnProjectDeci.importDecisions"_s, result(-1));
    EXPECT_FALSE(importDecisions(channel, 3, u"P-1"_s));
    // Zero already counts as success; the border lies between -1 and 0.
    channel.answer(u"TdsnProjectDeci.importDecisions"_s, result(0));
    EXPECT_TRUE(importDecisions(channel, 3, u"P-1"_s));
}

// Runs the tests below against the substitute server with a single client for the whole suite.
// Each test begins with startClean, so what one test saves or imports should not be counted on in
// another. The helpers number and text query the database directly, past the client, to compare
// its results with what is really stored.
class DeciOrgOnServer : public TestOnServer<> {
protected:
    static void SetUpTestSuite()
    {
        // The first setting switches on the interface without which the import command on the
        // resolutions tab stays disabled.
        client = new ClientOnServer("sslInterface = true\neconomyInterface = true");
    }
    static void TearDownTestSuite()
    {
        delete client;
        // The pointer is static and outlives the tests, so it is cleared once the client is gone.
        client = nullptr;
    }
    void SetUp() override { startClean(*client->app); }
    static qint64 number(const QString& sql) { return client->behindTheClient(sql).toLongLong(); }
    static QString text(const QString& sql) { return client->behindTheClient(sql).toString(); }
    static inline ClientOnServer* client = nullptr;
};

TEST_F(DeciOrgOnServer, IdentifiersOfTwelveAndThirteenKnownUnknownAndHeld)
{
    const qint64 project = number(u"SELECT MIN(ID) FROM PP_PROJ WHERE STATE = 'A'"_s);
    // An active identifier from the register that no project holds yet. It is the one case that
    // may be saved, and cut to twelve characters it also serves as the one that is too short.
    const QString free
        = text(u"SELECT ORG FROM ECO_ORG_REG WHERE STATE = 'A' AND ORG NOT IN (SELECT ORG FROM "
               "PP_PROJ_ORG) ORDER BY ID LIMIT 1"_s);
    // Taken from a different project, so the refusal is about the identifier being held elsewhere.
    const QString held = text(u"SELECT ORG FROM PP_PROJ_ORG WHERE ID_PROJ <> %1 LIMIT 1"_s.arg(project));
    struct Case {
        QString org;
        bool saved;
    };
    // Four ways through the check: a real identifier cut by one character, one of full length that
    // is made up, one held by another project, and a free one.
    const Case cases[]
        = { { free.left(12), false }, { u"ZZZ9999999999"_s, false }, { held, false }, { free, true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.org.toStdString());
        // Counted anew for each case, because the number of rows shows whether anything was
        // written: one more after a save, the same after a refusal.
        const qint64 before = number(u"SELECT COUNT(*) FROM PP_PROJ_ORG"_s);
        TProjectOrgRecord record;
        record.IdProj = project;
        record.Org = c.org;
        TConnectionBracket bracket(*client->app);
        if (c.saved) {
            const auto answer = saveProjectOrg(
                bracket.channel(), true, true, TProjectOrgRecord::ToJSON(&record), u"DEFAULT"_s, true);
            // The next line reads the answer's ID, so an empty answer has to end the test here.
            ASSERT_TRUE(answer);
            EXPECT_GT(answer->ID, 0);
            EXPECT_EQ(number(u"SELECT COUNT(*) FROM PP_PROJ_ORG"_s), before + 1);
        } else {
            EXPECT_THROW(saveProjectOrg(bracket.channel(), true, true, TProjectOrgRecord::ToJSON(&record),
                             u"DEFAULT"_s, true),
                platform::ServerError);
            EXPECT_EQ(number(u"SELECT COUNT(*) FROM PP_PROJ_ORG"_s), before);
        }
    }
}

TEST_F(DeciOrgOnServer, ImportTwiceAndForAnotherProjectsNumber)
{
    // Looks for the active version of an active project whose number occurs in the resolutions
    // register, so that there is something to import.
    const qint64 version = number(
        u"SELECT v.ID FROM PP_PROJ p JOIN PP_PROJ_VER v ON v.ID_PROJ = p.ID AND v.VERSION = p.ACTIVE_VERSION "
        "WHERE p.STATE = 'A' AND v.STATE = 'A' AND p.PROJECT_ID IN (SELECT PROJECT_ID FROM SSL_DECISION) "
        "ORDER BY "
        "p.ID LIMIT 1"_s);
    ASSERT_GT(version, 0);
    const QString own = text(
        u"SELECT p.PROJECT_ID FROM PP_PROJ p JOIN PP_PROJ_VER v ON v.ID_PROJ = p.ID WHERE v.ID = %1"_s.arg(
            version));
    // A number that exists in the register but belongs to a different project, so the refusal
    // below can't be put down to an unknown number.
    const QString other
        = text(u"SELECT PROJECT_ID FROM SSL_DECISION WHERE PROJECT_ID <> '%1' LIMIT 1"_s.arg(own));
    const qint64 registered = number(u"SELECT COUNT(*) FROM SSL_DECISION WHERE PROJECT_ID = '%1'"_s.arg(own));
    // Counts the version's resolutions that are linked to the register through ID_SSL, leaving out
    // those entered by hand. It queries the database on each call, so it shows the state after
    // each step.
    const auto imported = [&] {
        return number(u"SELECT COUNT(*) FROM PP_PROJ_DECI WHERE ID_VER = %1 AND ID_SSL > 0"_s.arg(version));
    };
    {
        TConnectionBracket bracket(*client->app);
        EXPECT_THROW(importDecisions(bracket.channel(), version, other), platform::ServerError);
        // The version may hold imported rows from the start, so the count can't be expected to be
        // 0. It just must not exceed what the register has under the project's own number.
        EXPECT_LT(imported(), registered + 1);
        EXPECT_TRUE(importDecisions(bracket.channel(), version, own));
        EXPECT_EQ(imported(), registered);
        // The second time finds nothing new and writes nothing.
        EXPECT_TRUE(importDecisions(bracket.channel(), version, own));
        // An import that did not recognise its earlier rows would add them again and bring the
        // count above the number in the register.
        EXPECT_EQ(imported(), registered);
    }
}

} // namespace

namespace {

// The tabs on a card with demo data: their lists, their rights, the import on the toolbar.
TEST_F(DeciOrgOnServer, TabsShowTheDemoRows)
{
    // The version needs at least one registered resolution that it has not imported yet, or the
    // import below would add nothing. Its project also needs at least one identifier, so that the
    // second tab has rows to show.
    const qint64 version = number(
        u"SELECT v.ID FROM PP_PROJ p JOIN PP_PROJ_VER v ON v.ID_PROJ = p.ID AND v.VERSION = p.ACTIVE_VERSION "
        "WHERE p.STATE = 'A' AND v.STATE = 'A' AND EXISTS (SELECT 1 FROM SSL_DECISION s WHERE s.PROJECT_ID = "
        "p.PROJECT_ID AND NOT EXISTS (SELECT 1 FROM PP_PROJ_DECI d WHERE d.ID_SSL = s.ID AND d.ID_VER = "
        "v.ID)) "
        "AND EXISTS (SELECT 1 FROM PP_PROJ_ORG o WHERE o.ID_PROJ = p.ID) ORDER BY p.ID LIMIT 1"_s);
    ASSERT_GT(version, 0);
    const qint64 project = number(u"SELECT ID_PROJ FROM PP_PROJ_VER WHERE ID = %1"_s.arg(version));
    const qint64 state = number(u"SELECT ID_STATE FROM PP_PROJ_VER WHERE ID = %1"_s.arg(version));
    // Queries afresh at each call, so the same function gives the count before and after the
    // import.
    const auto resolutions
        = [&] { return number(u"SELECT COUNT(*) FROM PP_PROJ_DECI WHERE ID_VER = %1"_s.arg(version)); };

    TfrmProjectDeci deci(*client->app, nullptr, project, version);
    deci.resize(1100, 560);
    deci.setProjectID(text(u"SELECT PROJECT_ID FROM PP_PROJ WHERE ID = %1"_s.arg(project)));
    deci.setProjectState(state);
    EXPECT_EQ(deci.view()->dmData()->md()->recordCount(), resolutions());
    QAction* const load = deci.view()->command(u"actDeciLoad"_s);
    ASSERT_TRUE(load);
    // No rights have been handed to the tab yet, so the import has to start out disabled.
    EXPECT_FALSE(load->isEnabled());
    // The card passes its rights through setters, and the toolbar has to react at once, without
    // the list being opened again.
    deci.setEditable(true);
    deci.setCanEditProject(true);
    EXPECT_EQ(load->isEnabled(), client->app->SSLEnabled());
    // Triggering a disabled action does nothing, so the import below would be skipped without this
    // check.
    ASSERT_TRUE(load->isEnabled());
    const qint64 before = resolutions();
    // The import is finished when trigger returns, which is why the rows can be counted on the
    // next line.
    load->trigger();
    EXPECT_GT(resolutions(), before);
    // The list holds at most 25 records after its refresh, so a version with more resolutions
    // shows 25 while a smaller one shows them all.
    EXPECT_EQ(deci.view()->dmData()->md()->recordCount(), std::min<qint64>(resolutions(), 25));

    TfrmProjectOrg org(*client->app, nullptr, project, version);
    org.resize(1000, 420);
    org.setEditable(true);
    org.setCanEditProject(true);
    // Identifiers belong to the project and not to a version, so they are counted by the project's
    // ID although the tab is opened for a version.
    EXPECT_EQ(org.view()->dmData()->md()->recordCount(),
        number(u"SELECT COUNT(*) FROM PP_PROJ_ORG WHERE ID_PROJ = %1"_s.arg(project)));
    EXPECT_TRUE(org.view()->action(registers::New)->isEnabled());

    if (!shotFolder().isEmpty()) {
        deci.show();
        saveShot(deci, u"deci-tab"_s);
        org.show();
        saveShot(org, u"org-tab"_s);
        // The cards, as a new record opens them.
        const auto grabCard = [](QAction* open, const QString& name) {
            // Set before the trigger, because the card opens as a modal window and trigger does
            // not return until it closes. The timer fires inside the card's own event loop, saves
            // the picture and closes the card, which lets the test go on.
            QTimer::singleShot(200, [name] {
                if (QWidget* card = QApplication::activeModalWidget()) {
                    saveShot(*card, name);
                    card->close();
                }
            });
            open->trigger();
        };
        // A disabled action would open no card, and the waiting timer could then catch the
        // identifiers card and save it under the wrong name.
        if (deci.view()->action(registers::New)->isEnabled())
            grabCard(deci.view()->action(registers::New), u"deci-card"_s);
        grabCard(org.view()->action(registers::New), u"org-card"_s);
    }
}

// The export of a version's resolutions carries each one's text under "Obsah", beside the number
// and the titles of the export table.
TEST_F(DeciOrgOnServer, TheExportCarriesTheResolutionsText)
{
    // Takes the version with the most resolutions that have a text, and the lowest ID among
    // equals, so that the choice is the same on each run.
    const qint64 version
        = number(u"SELECT ID_VER FROM PP_PROJ_DECI WHERE TRIM(COALESCE(DECI_BODY, '')) <> '' "
                 "GROUP BY ID_VER ORDER BY COUNT(*) DESC, ID_VER LIMIT 1"_s);
    ASSERT_GT(version, 0);
    const qint64 project = number(u"SELECT ID_PROJ FROM PP_PROJ_VER WHERE ID = %1"_s.arg(version));
    QMap<QString, QString> bodies; // number -> text, as the server keeps them
    // The pairs come back as one string. Control characters separate them because a resolution's
    // text may well contain commas or line breaks. COALESCE keeps a resolution without a text in
    // the result, since joining with NULL would give NULL and GROUP_CONCAT would leave it out.
    for (const QString& pair : text(u"SELECT GROUP_CONCAT(DECI_NUM || char(31) || COALESCE(DECI_BODY, ''), "
                                    "char(30)) FROM PP_PROJ_DECI WHERE ID_VER = %1"_s.arg(version))
                                   .split(QChar(30))) {
        const QStringList parts = pair.split(QChar(31));
        ASSERT_EQ(parts.size(), 2);
        bodies[parts[0]] = parts[1];
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(u"usneseni.xlsx"_s);
    TfrmXLSReport::Desktop desktop;
    // The export asks the desktop for a file name and opens the finished file. Here the name is
    // given at once and opening does nothing, so no window waits for a person.
    desktop.chooseSaveFile = [&](const QString&, bool) { return path; };
    desktop.openFile = [](const QString&) {};
    TfrmXLSReport::setDesktop(desktop);
    TfrmProjectDeci deci(*client->app, nullptr, project, version);
    // The answer has to be set before the export is triggered, since its question appears while
    // trigger is running.
    platform::MessageBoxes::setNextAnswer(platform::MessageBoxes::Save);
    deci.view()->action(registers::Export)->trigger();
    // The desktop is shared by the whole program, so the real one is put back before the first
    // check that could end the test.
    TfrmXLSReport::setDesktop(TfrmXLSReport::systemDesktop());
    ASSERT_TRUE(QFile::exists(path));

    const XlsxReader x(path);
    QMap<QString, QString> headers; // title -> column letters
    QString headerRow;
    // The title row is not assumed to be at a fixed place. It is found by the caption of the
    // number column, and what is kept is the part of the cell name from the first digit, such as 4
    // from B4.
    for (auto it = x.cells().begin(); it != x.cells().end(); ++it)
        if (it.value().value == u"Číslo usnesení"_s)
            headerRow = it.key().mid(it.key().indexOf(QRegularExpression(u"[0-9]"_s)));
    ASSERT_FALSE(headerRow.isEmpty()) << "no title row";
    // The length test keeps one-letter columns of exactly this row. With title row 4, B4 passes,
    // while B14 also ends in 4 but is one character too long. Columns from AA on are left out as
    // well.
    for (auto it = x.cells().begin(); it != x.cells().end(); ++it)
        if (it.key().endsWith(headerRow) && it.key().size() == headerRow.size() + 1)
            headers[it.value().value] = it.key().left(1);
    for (const char* title :
        { "Číslo usnesení", "Datum usnesení", "Obsah", "Rozhodl", "Typ", "Stav projektu" })
        EXPECT_TRUE(headers.contains(QString::fromUtf8(title))) << title;
    // Reading a missing title with [] would insert an empty column name, and the loop below would
    // then ask for cells without a letter.
    ASSERT_TRUE(headers.contains(u"Obsah"_s));
    QMap<QString, QString> exported;
    for (int row = headerRow.toInt() + 1; row <= x.lastRow(); ++row) {
        const QString number = x.text(headers[u"Číslo usnesení"_s] + QString::number(row));
        // Rows below the titles without a number are not resolutions and are passed over.
        if (!number.isEmpty())
            exported[number] = x.text(headers[u"Obsah"_s] + QString::number(row));
    }
    // Compares whole maps, so a resolution missing from the workbook, an extra one and a changed
    // text each fail the test.
    EXPECT_EQ(exported, bodies);
}

} // namespace
