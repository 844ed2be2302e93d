// The opinion catalogues and the opinions tab against the substitute server with its demo data:
// searching and picking entries, their authorized persons, the sectoral card, and an opinion
// added through the picker, issued by its authorized person and then frozen for the others.
#include "app/ClientOnServer.h"
#include "app/u_WindowCatalog.h"
#include "lists/u_dmDictionary.h"
#include "opinions/u_OpinionWindows.h"
#include "opinions/u_frmApproach.h"
#include "opinions/u_frmProjectAppr.h"
#include "platform/ColumnBuilder.h"
#include "platform/DataSet.h"
#include "platform/MessageBoxes.h"
#include "platform/ServerChannel.h"
#include "platform/widgets/DataGrid.h"
#include "support/WindowShots.h"
#include "toolkit/u_ModalRunner.h"
#include "toolkit/u_RegisterView.h"
#include "toolkit/u_Registers.h"
#include "toolkit/u_dlgRegister.h"
#include "toolkit/u_dmRegister.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <gtest/gtest.h>
#include <string_view>

using namespace registers;
using platform::MessageBoxes;

namespace {

const char* const DvorakPassword = "Kormid-Dvorak-2026";
const char* const VeselyPassword = "Kormid-Vesely-2026";

// The member order matters: cache is built from client.app, so the client must exist first and, as
// destruction runs in reverse, goes last.
struct Environment {
    ClientOnServer client { QByteArray("[accounts]\ndvorak = ") + DvorakPassword
        + "\nvesely = " + VeselyPassword + "\n" };
    std::unique_ptr<TdmDictionary> cache = std::make_unique<TdmDictionary>(*client.app);
};
// One client and one server environment serve the whole suite. What a test stores stays there for
// the later ones, so many expected counts are read from the database instead of being written
// down.
Environment* env = nullptr;

class OpinionWindows : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        env = new Environment;
        env->cache->loadOrganizationsOO();
    }
    static void TearDownTestSuite()
    {
        delete env;
        env = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(env->client.app->ServerConnected());
        MessageBoxes::reset();
    }
    // Drops the modal runner first, because it may refer to locals of the finished test. An error
    // box still recorded fails the test, so a test that expects one has to check it and reset the
    // boxes itself. The login goes back to the administrator for the next test.
    void TearDown() override
    {
        setModalRunner({});
        for (const auto& box : MessageBoxes::shown())
            if (box.kind == MessageBoxes::Kind::Error)
                ADD_FAILURE() << "error box: " << box.text.toStdString();
        logIn(AppServerProcess::AdminLogin, AppServerProcess::AdminPassword);
    }

    // Queries the database past the windows, so that an expected value does not come from the code
    // under test.
    static QVariant sql(const QString& statement) { return env->client.behindTheClient(statement); }
    // A missing row or a NULL converts to 0, which is why callers that need a row check for more
    // than 0.
    static qint64 number(const QString& statement) { return sql(statement).toLongLong(); }
    // The name goes into the statement between single quotes as it stands, so it must not contain
    // one.
    static qint64 entry(const QString& name)
    {
        return number(u"SELECT ID FROM PP_APPROACH WHERE NAME = '%1'"_s.arg(name));
    }
    static qint64 authOf(const char* login)
    {
        return number(u"SELECT ID FROM KM_AUTH WHERE LOGIN_NAME = '%1'"_s.arg(QLatin1String(login)));
    }
    static void logIn(const char* login, const char* password) { env->client.logIn(login, password); }

    // The tab on a version with the rights its card hands down: the version open, its state, and
    // whether the user edits the project.
    static std::unique_ptr<TfrmProjectAppr> openTab(qint64 project, qint64 version, qint64 state, bool editor)
    {
        auto tab = std::make_unique<TfrmProjectAppr>(*env->client.app, nullptr, project, version);
        tab->resize(1300, 700);
        tab->setProjectState(state);
        tab->setEditable(true);
        tab->setCanEditProject(editor);
        return tab;
    }

    // Moves the table's cursor and then lets the view update its actions, also when nothing was
    // found; the tests read isEnabled right after it.
    static bool locate(TRegisterView& view, const QString& column, const QVariant& value)
    {
        const bool found = view.dmData()->md()->locate(column, { value });
        view.UpdateControls();
        return found;
    }
};

// A column tied to a code list takes its text from the list by the id beside it. If the list
// cannot be found, it stays an ordinary text column that shows what is stored.
TEST(LookupColumns, AListColumnShowsTheCodeListNameOfItsIdAndStaysPlainWithoutTheList)
{
    platform::DataSet verdicts({ platform::column(u"ID"_s, platform::ColumnType::Id),
        platform::column(u"NAME"_s, platform::ColumnType::Text, 100) });
    verdicts.appendRecord({ { u"ID"_s, 1 }, { u"NAME"_s, u"Souhlas"_s } });
    verdicts.appendRecord({ { u"ID"_s, 2 }, { u"NAME"_s, u"Nesouhlas"_s } });
    // Null is the answer for a list that is not known, as for mdNoSuchList below.
    setLookupTables([&](const QString& name) { return name == u"mdVerdicts"_s ? &verdicts : nullptr; });
    const std::vector<platform::Column> columns
        = tableColumns({ platform::column(u"VERDICT_NAME"_s, platform::ColumnType::Text, 200),
                           platform::column(u"ID_VERDICT"_s, platform::ColumnType::Id),
                           platform::column(u"PHASE_NAME"_s, platform::ColumnType::Text, 200),
                           platform::column(u"ID_STATE"_s, platform::ColumnType::Id) },
            { { u"VERDICT_NAME"_s, u"ID_VERDICT"_s, u"mdVerdicts"_s },
                { u"PHASE_NAME"_s, u"ID_STATE"_s, u"mdNoSuchList"_s } });
    // Removed before the first row exists, so the columns must have got hold of their list while
    // tableColumns built them. The function also refers to a local table and must not outlive it.
    setLookupTables({});
    platform::DataSet rows(columns);
    // No VERDICT_NAME is stored: id 2 yields Nesouhlas through the list, and id 7, which is not in
    // it, yields an empty text.
    rows.appendRecord({ { u"ID_VERDICT"_s, 2 }, { u"PHASE_NAME"_s, u"Příprava"_s }, { u"ID_STATE"_s, 10 } });
    rows.appendRecord({ { u"ID_VERDICT"_s, 7 }, { u"PHASE_NAME"_s, u"Realizace"_s }, { u"ID_STATE"_s, 20 } });
    EXPECT_EQ(rows.value(0, u"VERDICT_NAME"_s).toString(), u"Nesouhlas"_s);
    EXPECT_TRUE(rows.value(1, u"VERDICT_NAME"_s).toString().isEmpty()) << "an id outside the list";
    EXPECT_EQ(rows.value(1, u"PHASE_NAME"_s).toString(), u"Realizace"_s) << "the server's text stays";
}

TEST(OpinionMenu, TheMainWindowOpensBothCataloguesForAnyOfTheirCodesTheirPersonsIncluded)
{
    // The catalogue is one shared instance, so it is emptied before and after: windows registered
    // by other tests cannot influence the result, and these do not stay behind.
    TWindowCatalog::instance().clear();
    registerOpinionWindows();
    registerRegisterWindows();
    for (const char* stem : { "Role_Approach", "Role_Approach_OO" }) {
        SCOPED_TRACE(stem);
        // string_view compares the characters; two plain pointers would be compared by address.
        const QString action
            = stem == std::string_view("Role_Approach") ? u"actApproach"_s : u"actApproachOO"_s;
        EXPECT_NE(TWindowCatalog::instance().modal(action), nullptr);
        const QStringList rights = TWindowCatalog::instance().modalRights(action);
        // Stem and suffix make up one code, such as Role_Approach_OO_Person_Edit, so a right on
        // the persons alone counts for the window too.
        for (const char* suffix : { "_New", "_Edit", "_Delete", "_Person_Edit" })
            EXPECT_TRUE(rights.contains(QLatin1String(stem) + QLatin1String(suffix))) << suffix;
    }
    TWindowCatalog::instance().clear();
}

TEST(OpinionPicker, ThePhaseAndTheTypeDecideWhatCanBePicked)
{
    // wanted is the phase asked for, with -1 for any and 0 for none; otherwise it must equal the
    // entry's phase. project and budget say which types are allowed: type 2 needs the first, type
    // 3 the second, and type 4 is refused even with both.
    struct Case {
        qint64 wanted;
        bool project, budget;
        qint64 type, phase;
        bool pickable;
    };
    const Case cases[] = {
        { -1, true, true, 1, 10, true }, // from the main window every phase
        { -1, true, true, 3, 40, true },
        { 0, true, true, 1, 10, false }, // before the card knows its state nothing
        { 10, true, false, 1, 10, true }, { 10, true, false, 1, 20, false }, // another phase
        { 10, true, false, 2, 10, true }, // a project opinion for the opinions tab
        { 10, true, false, 3, 10, false }, // a budget opinion never from the tab
        { 10, false, true, 3, 10, true }, { 10, false, true, 2, 10, false },
        { 10, true, true, 4, 10, false }, // no such type
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wanted << " type " << c.type << " phase " << c.phase);
        EXPECT_EQ(approachPickable(c.wanted, c.project, c.budget, c.type, c.phase), c.pickable);
    }
}

TEST_F(OpinionWindows, TheCatalogueSearchesAndListsTheAuthorizedPersonsOfItsEntry)
{
    // After the parent come the wanted phase, here -1 for any, the two flags that allow project
    // and budget opinions, and whether the window is a picker.
    TfrmApproach window(nullptr, -1, true, true, false);
    window.resize(1300, 700);
    TRegisterView& entries = *window.masterView();
    EXPECT_EQ(entries.dmData()->md()->recordCount(), number(u"SELECT COUNT(*) FROM PP_APPROACH"_s));
    EXPECT_FALSE(entries.action(Select)->isVisible()) << "not a picker from the menu";
    shootWindow(window, u"frmApproach"_s);

    // Budget opinions only.
    auto* const type = window.findChild<QComboBox*>(u"cbbID_TYPE"_s);
    ASSERT_NE(type, nullptr);
    // 3 is the type of the budget opinions; the combo keeps ids as its data, so the item is found
    // by id and not by position.
    type->setCurrentIndex(type->findData(qlonglong(3)));
    entries.action(Search)->trigger();
    ASSERT_EQ(entries.dmData()->md()->recordCount(), 1);
    EXPECT_EQ(
        entries.dmData()->md()->value(u"NAME"_s).toString(), u"Stanovisko ekonomického odboru k rozpočtu"_s);
    // This one action has to drop the filter and bring back the full list, without another Search.
    window.findChild<QAction*>(u"actFiltrReset"_s)->trigger();
    EXPECT_EQ(entries.dmData()->md()->recordCount(), number(u"SELECT COUNT(*) FROM PP_APPROACH"_s));

    ASSERT_TRUE(locate(entries, u"NAME"_s, u"Stanovisko odboru životního prostředí"_s));
    // The persons are loaded when their page is shown, not when the entry is chosen; the steps
    // after the sorting rely on the same rule.
    window.pageControl()->setCurrentIndex(1);
    TRegisterView& persons = *window.detailView();
    // One reference serves the whole test, because the view refills the same table for another
    // entry instead of replacing it.
    platform::DataSet& shown = *persons.dmData()->md();
    ASSERT_EQ(shown.recordCount(), 2);
    QStringList names;
    for (int row = 0; row < shown.recordCount(); ++row)
        names << shown.value(row, u"FULL_NAME"_s).toString();
    shootWindow(window, u"frmApproach-persons"_s);

    // A title click orders the list it is clicked on: twice on the name turns it round.
    persons.grid()->titleClicked(u"FULL_NAME"_s);
    persons.grid()->titleClicked(u"FULL_NAME"_s);
    ASSERT_EQ(shown.recordCount(), 2);
    QStringList descending = names;
    std::sort(descending.begin(), descending.end(),
        [](const QString& a, const QString& b) { return QString::localeAwareCompare(a, b) > 0; });
    EXPECT_EQ(shown.value(0, u"FULL_NAME"_s).toString(), descending.front());
    EXPECT_EQ(shown.value(1, u"FULL_NAME"_s).toString(), descending.back());

    // Another entry empties the persons until their page is shown again.
    window.pageControl()->setCurrentIndex(0);
    ASSERT_TRUE(locate(entries, u"NAME"_s, u"Stanovisko odboru dopravy"_s));
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_FALSE(persons.command(u"actPersonAdd"_s)->isEnabled());
    window.pageControl()->setCurrentIndex(1);
    EXPECT_EQ(shown.recordCount(), 1);
}

TEST_F(OpinionWindows, APersonIsAddedFromTheContactsOnceAndOnlyToAnActiveEntry)
{
    TfrmApproach window(nullptr, -1, true, true, false);
    TRegisterView& entries = *window.masterView();
    TRegisterView& persons = *window.detailView();
    // This entry is active and starts with one person, which gives the counts 1, 2 and again 1
    // below.
    const qint64 major = entry(u"Stanovisko majetkového odboru"_s);
    ASSERT_TRUE(locate(entries, u"ID"_s, major));
    window.pageControl()->setCurrentIndex(1);
    ASSERT_EQ(persons.dmData()->md()->recordCount(), 1);

    int pickers = 0;
    // Takes the place of running the dialog: the window under test hands its dialog over and goes
    // on with the result returned here. A dialog of another type makes the reference cast throw.
    setModalRunner([&](QDialog& given) {
        auto& contacts = dynamic_cast<TfrmRegister&>(given);
        ++pickers;
        contacts.findChild<QLineEdit*>(u"edtFULLTEXT"_s)->setText(u"Černá"_s);
        contacts.view()->action(Search)->trigger();
        // Select closes the contacts with a result, and passing that on tells the window that
        // somebody was picked.
        contacts.view()->action(Select)->trigger();
        return given.result();
    });
    QAction* const add = persons.command(u"actPersonAdd"_s);
    ASSERT_TRUE(add->isEnabled());
    add->trigger();
    EXPECT_EQ(pickers, 1);
    EXPECT_EQ(
        number(
            u"SELECT COUNT(*) FROM PP_APPROACH_PERSON WHERE ID_APPR = %1 AND ID_AUTH = %2"_s.arg(major).arg(
                authOf("cerna"))),
        1);
    EXPECT_EQ(persons.dmData()->md()->recordCount(), 2);
    // The cursor has to be on the added person, not back on the first row.
    EXPECT_EQ(persons.dmData()->md()->value(u"ID_AUTH"_s).toLongLong(), authOf("cerna"));

    // The same person again is refused with the server's reason; nothing is added.
    add->trigger();
    // The runner is still installed, so the same contact was picked a second time and the refusal
    // came after the picker.
    ASSERT_EQ(MessageBoxes::shown().size(), 1u);
    EXPECT_EQ(MessageBoxes::shown().front().kind, MessageBoxes::Kind::Error);
    // Needed because TearDown turns a remaining error box into a failure.
    MessageBoxes::reset();
    EXPECT_EQ(persons.dmData()->md()->recordCount(), 2);

    // Removing asks first.
    MessageBoxes::setNextAnswer(MessageBoxes::Yes);
    // Uses the queued Yes; a question is not an error box, so it may stay recorded until TearDown.
    persons.action(Delete)->trigger();
    EXPECT_EQ(persons.dmData()->md()->recordCount(), 1);
    EXPECT_EQ(number(u"SELECT COUNT(*) FROM PP_APPROACH_PERSON WHERE ID_APPR = %1"_s.arg(major)), 1);

    // An archived entry keeps its persons as they are.
    window.pageControl()->setCurrentIndex(0);
    ASSERT_TRUE(locate(entries, u"NAME"_s, u"Stanovisko hygienické stanice"_s));
    EXPECT_FALSE(entries.action(Edit)->isEnabled());
    EXPECT_FALSE(entries.action(Delete)->isEnabled());
    EXPECT_TRUE(entries.action(Renew)->isEnabled());
    window.pageControl()->setCurrentIndex(1);
    EXPECT_FALSE(persons.command(u"actPersonAdd"_s)->isEnabled());
    EXPECT_FALSE(persons.action(Delete)->isEnabled());
}

TEST_F(OpinionWindows, ThePickerOffersOnlyActiveEntriesOfThePhaseAndTheAllowedTypes)
{
    // Phase 10 with project opinions allowed and budget ones not, opened as a picker.
    TfrmApproach picker(nullptr, 10, true, false, true);
    TRegisterView& entries = *picker.masterView();
    QAction* const select = entries.action(Select);
    ASSERT_TRUE(select->isVisible());
    struct Case {
        const char16_t* name;
        bool pickable;
    };
    for (const Case& c : { Case { u"Stanovisko odboru dopravy", true }, // type 1, phase 10
             Case { u"Stanovisko odboru životního prostředí", true }, // type 2
             Case { u"Stanovisko ekonomického odboru k rozpočtu", false }, // type 3
             Case { u"Stanovisko hygienické stanice", false }, // archived
             Case { u"Stanovisko majetkového odboru", false } }) { // phase 30
        SCOPED_TRACE(QString::fromUtf16(c.name).toStdString());
        // Entries that cannot be picked are found too: the picker still lists them and just
        // disables Select.
        ASSERT_TRUE(locate(entries, u"NAME"_s, QString::fromUtf16(c.name)));
        EXPECT_EQ(select->isEnabled(), c.pickable);
    }
    // The loop ended on an entry that cannot be picked, and a disabled action ignores trigger, so
    // the cursor goes back to a pickable one first.
    ASSERT_TRUE(locate(entries, u"NAME"_s, u"Stanovisko odboru dopravy"_s));
    select->trigger();
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    ASSERT_NE(picker.Selected(), nullptr);
    EXPECT_EQ(picker.Selected()->ID, entry(u"Stanovisko odboru dopravy"_s));
    EXPECT_EQ(picker.Selected()->Name, u"Stanovisko odboru dopravy"_s);
    EXPECT_EQ(picker.Selected()->Required, u"A"_s);
    EXPECT_EQ(picker.Selected()->IDType, 0) << "the pick carries no type";
}

TEST_F(OpinionWindows, TheEntryCardFixesTypeAndPhaseOnceSaved)
{
    TfrmApproach window(nullptr, -1, true, true, false);
    TRegisterView& entries = *window.masterView();
    int cards = 0;
    setModalRunner([&](QDialog& given) {
        auto& card = dynamic_cast<TdlgRegister&>(given);
        auto* const type = qobject_cast<QComboBox*>(card.control(u"ID_TYPE"_s));
        auto* const phase = qobject_cast<QComboBox*>(card.control(u"ID_STATE"_s));
        auto* const name = qobject_cast<QLineEdit*>(card.control(u"NAME"_s));
        // The same runner serves both cards: the first call is the new entry, the second the saved
        // one opened by Edit.
        if (cards++ == 0) {
            EXPECT_TRUE(type->isEnabled());
            EXPECT_TRUE(phase->isEnabled());
            type->setCurrentIndex(type->findData(qlonglong(2)));
            phase->setCurrentIndex(phase->findData(qlonglong(20)));
            name->setText(u"Stanovisko odboru kultury"_s);
            EXPECT_TRUE(card.btnOk()->isEnabled());
            shootWindow(card, u"dlgApproach"_s);
        } else {
            EXPECT_EQ(name->text(), u"Stanovisko odboru kultury"_s);
            EXPECT_EQ(type->currentData().toLongLong(), 2);
            EXPECT_FALSE(type->isEnabled());
            EXPECT_FALSE(phase->isEnabled());
        }
        // Accepted is returned directly, as if OK had been pressed, and the window then saves the
        // card.
        return int(QDialog::Accepted);
    });
    entries.action(New)->trigger();
    // trigger returns after the runner and the save are done, so the new row can be read at once.
    const qint64 added = entry(u"Stanovisko odboru kultury"_s);
    ASSERT_GT(added, 0);
    EXPECT_EQ(number(u"SELECT ID_STATE FROM PP_APPROACH WHERE ID = %1"_s.arg(added)), 20);
    EXPECT_EQ(entries.dmData()->currentId(), added);
    entries.action(Edit)->trigger();
    // Shows that the second card did open; otherwise its checks would have been passed over
    // silently.
    EXPECT_EQ(cards, 2);
}

TEST_F(OpinionWindows, TheSectoralCardIsReadyToSaveOnceTheDepartmentIsPicked)
{
    TfrmApproachOO window(nullptr, 0, false);
    window.resize(1300, 700);
    TRegisterView& entries = *window.masterView();
    EXPECT_EQ(entries.dmData()->md()->recordCount(), number(u"SELECT COUNT(*) FROM PP_APPROACH_OO"_s));
    shootWindow(window, u"frmApproachOO"_s);
    // Takes the lowest active department. With none, MIN gives NULL, which number turns into 0,
    // and the next check stops the test.
    const qint64 department = number(u"SELECT MIN(ID) FROM RO_SUBJ_OO WHERE STATE = 'A'"_s);
    ASSERT_GT(department, 0);
    int cards = 0;
    setModalRunner([&](QDialog& given) {
        auto& card = dynamic_cast<TdlgRegister&>(given);
        auto* const chosen = qobject_cast<QComboBox*>(card.control(u"ID_SUBJ_OO"_s));
        auto* const name = qobject_cast<QLineEdit*>(card.control(u"NAME"_s));
        if (cards++ == 0) {
            EXPECT_EQ(card.windowTitle(), u"Karta stanoviska odvětvového odboru"_s);
            // The name is set first and the button checked before the department is picked, to
            // show that the name alone is not enough.
            name->setText(u"Vyjádření k záboru veřejného prostranství"_s);
            EXPECT_FALSE(card.btnOk()->isEnabled()) << "no department yet";
            // Picking the department alone, without leaving the combo, makes the card ready.
            chosen->setCurrentIndex(chosen->findData(department));
            EXPECT_TRUE(card.btnOk()->isEnabled());
            shootWindow(card, u"dlgApproachOO"_s);
        } else {
            EXPECT_EQ(chosen->currentData().toLongLong(), department);
            EXPECT_FALSE(chosen->isEnabled()) << "the department is set once";
        }
        return int(QDialog::Accepted);
    });
    entries.action(New)->trigger();
    const qint64 added
        = number(u"SELECT ID FROM PP_APPROACH_OO WHERE NAME = 'Vyjádření k záboru veřejného prostranství'"_s);
    ASSERT_GT(added, 0);
    EXPECT_EQ(number(u"SELECT ID_SUBJ_OO FROM PP_APPROACH_OO WHERE ID = %1"_s.arg(added)), department);
    entries.action(Edit)->trigger();
    EXPECT_EQ(cards, 2);
}

// An opinion of the version's phase added through the picker by the project's editor, issued by
// its authorized person, and then neither removable nor issuable by the editor.
TEST_F(OpinionWindows, AnOpinionIsAddedIssuedByItsAuthorizedPersonAndFrozenForOthers)
{
    const qint64 transport = entry(u"Stanovisko odboru dopravy"_s);
    // Looks for the active version of a project in phase 10 that does not have this opinion yet,
    // so that the picker can add it. The two ids come back as one text, 12:34 for project 12 and
    // version 34, since the helper returns a single value.
    const QVariant found
        = sql(u"SELECT v.ID_PROJ || ':' || v.ID FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = v.ID_PROJ AND "
              "p.ACTIVE_VERSION = v.VERSION WHERE v.ID_STATE = 10 AND p.ID_CAT = 1 AND NOT EXISTS (SELECT 1 "
              "FROM PP_PROJ_APPR x WHERE x.ID_VER = v.ID AND x.ID_APPR = %1) ORDER BY v.ID LIMIT 1"_s.arg(
                  transport));
    ASSERT_TRUE(found.isValid()) << "a version in preparation without the transport opinion";
    const qint64 project = found.toString().section(u':', 0, 0).toLongLong();
    const qint64 version = found.toString().section(u':', 1, 1).toLongLong();

    // Adding depends on the right to edit the project, which the last argument gives.
    auto tab = openTab(project, version, 10, true);
    TRegisterView& list = *tab->view();
    const int before = list.dmData()->md()->recordCount();
    QAction* const add = list.command(u"actApprAdd"_s);
    ASSERT_TRUE(add->isEnabled());
    setModalRunner([&](QDialog& given) {
        auto& picker = dynamic_cast<TfrmApproach&>(given);
        EXPECT_TRUE(picker.masterView()->action(Select)->isVisible());
        EXPECT_TRUE(locate(*picker.masterView(), u"ID"_s, transport));
        picker.masterView()->action(Select)->trigger();
        return given.result();
    });
    add->trigger();
    // The id of the new row runs through the rest of the test, which finds the same opinion with
    // it under two other logins.
    const qint64 row = number(
        u"SELECT ID FROM PP_PROJ_APPR WHERE ID_VER = %1 AND ID_APPR = %2"_s.arg(version).arg(transport));
    ASSERT_GT(row, 0);
    EXPECT_EQ(list.dmData()->md()->recordCount(), before + 1);
    EXPECT_EQ(list.dmData()->currentId(), row) << "the list moves to the added opinion";
    EXPECT_EQ(list.dmData()->md()->value(u"APPR_NAME"_s).toString(), u"Stanovisko odboru dopravy"_s);
    EXPECT_TRUE(list.action(Delete)->isEnabled()) << "not issued yet";
    EXPECT_FALSE(list.action(Edit)->isEnabled()) << "the editor is no authorized person";
    // The tab is closed before the login changes, so that the next one is opened and loaded as the
    // other user.
    tab.reset();

    // The authorized person issues it; the server names him as the issuer.
    logIn("dvorak", DvorakPassword);
    // Opened without the right to edit the project: issuing has to follow from being the opinion's
    // authorized person.
    tab = openTab(project, version, 10, false);
    TRegisterView& his = *tab->view();
    ASSERT_TRUE(locate(his, u"ID"_s, row));
    QAction* const issue = his.action(Edit);
    EXPECT_EQ(issue->text(), u"Vydat stanovisko"_s);
    ASSERT_TRUE(issue->isEnabled());
    const qint64 verdict = number(u"SELECT MIN(ID) FROM PP_APPR_VERDICT WHERE STATE = 'A'"_s);
    setModalRunner([&](QDialog& given) {
        auto& card = dynamic_cast<TdlgRegister&>(given);
        EXPECT_EQ(card.windowTitle(), u"Karta stanoviska k projektu"_s);
        auto* const verdicts = qobject_cast<QComboBox*>(card.control(u"ID_VERDICT"_s));
        EXPECT_FALSE(card.btnOk()->isEnabled()) << "no verdict stored yet";
        verdicts->setCurrentIndex(verdicts->findData(verdict));
        EXPECT_TRUE(card.btnOk()->isEnabled());
        auto* const text = qobject_cast<QPlainTextEdit*>(card.control(u"APPROACH"_s));
        if (text)
            text->setPlainText(u"Bez připomínek k dopravnímu řešení."_s);
        shootWindow(card, u"dlgProjectAppr"_s);
        return int(QDialog::Accepted);
    });
    // The issue goes out as {Id, Approach, IdVerdict}, every other field 0 or empty.
    nlohmann::ordered_json sent;
    // Listens to the calls to the server and keeps the first parameter of updRecord. get_if gives
    // null for a parameter that is not JSON, and sent then stays as it was.
    platform::observeCalls([&sent](const QString& method, const std::vector<platform::MethodValue>& params,
                               const platform::MethodValue&) {
        if (method == u"TdsnProjectAppr.updRecord"_s && !params.empty())
            if (const auto* json = std::get_if<nlohmann::ordered_json>(&params.front()))
                sent = *json;
    });
    issue->trigger();
    // Taken off at once, because the observer writes into a local variable.
    platform::observeCalls({});
    // sent is still null if no updRecord was seen, and this check then ends the test before the
    // fields are read.
    ASSERT_TRUE(sent.contains("fields")) << sent.dump();
    const nlohmann::ordered_json expected
        = { { "Id", row }, { "IdVer", 0 }, { "IdAppr", 0 }, { "RequiredAppr", "" }, { "IdAuth", 0 },
              { "PersonName", "" }, { "Approach", "Bez připomínek k dopravnímu řešení." },
              { "IdVerdict", verdict }, { "Generated", "" } };
    // Just the fields named in expected are compared; one that is missing from the call reads as
    // null and fails.
    for (const auto& [name, value] : expected.items())
        EXPECT_EQ(sent["fields"][name], value) << name;
    // IdAuth went out as 0, so the id stored here was put in by the server.
    EXPECT_EQ(number(u"SELECT ID_AUTH FROM PP_PROJ_APPR WHERE ID = %1"_s.arg(row)), authOf("dvorak"));
    EXPECT_EQ(number(u"SELECT ID_VERDICT FROM PP_PROJ_APPR WHERE ID = %1"_s.arg(row)), verdict);
    ASSERT_EQ(his.dmData()->currentId(), row);
    EXPECT_FALSE(his.dmData()->md()->value(u"PERSON_NAME"_s).toString().isEmpty());
    EXPECT_FALSE(his.dmData()->md()->value(u"VERDICT_NAME"_s).toString().isEmpty());

    // A double click shows who may issue it; another row hides them again.
    EXPECT_FALSE(tab->personsGrid()->isVisibleTo(tab.get()));
    // recNo counts from 1 and the grid's rows from 0, hence the minus one.
    emit his.grid()->rowDoubleClicked(his.dmData()->md()->recNo() - 1);
    // isVisibleTo tells whether the grid would be seen if the tab were; openTab does not show the
    // tab itself.
    EXPECT_TRUE(tab->personsGrid()->isVisibleTo(tab.get()));
    ASSERT_EQ(tab->mdApprPerson()->recordCount(), 1);
    EXPECT_EQ(tab->mdApprPerson()->value(u"ID_AUTH"_s).toLongLong(), authOf("dvorak"));
    shootWindow(*tab, u"frmProjectAppr"_s);
    // Two moves, since first alone changes nothing if the opinion already stands in the first row;
    // with two or more rows, one of them leaves it.
    his.dmData()->md()->first();
    his.dmData()->md()->next();
    EXPECT_FALSE(tab->personsGrid()->isVisibleTo(tab.get()));
    EXPECT_TRUE(tab->mdApprPerson()->isEmpty());
    tab.reset();

    // For the project's editor the issued opinion is frozen.
    logIn("vesely", VeselyPassword);
    tab = openTab(project, version, 10, true);
    TRegisterView& editors = *tab->view();
    ASSERT_TRUE(locate(editors, u"ID"_s, row));
    EXPECT_FALSE(editors.action(Edit)->isEnabled()) << "issued only by an authorized person";
    EXPECT_FALSE(editors.action(Delete)->isEnabled()) << "an issued opinion stays";
    EXPECT_FALSE(editors.action(Renew)->isEnabled());
    EXPECT_TRUE(editors.action(Export)->isEnabled());

    // The export reads the version's whole list, with its own columns and titles in its order.
    const platform::DataSet& all = *editors.dmData()->getAllRecords();
    EXPECT_EQ(
        all.recordCount(), number(u"SELECT COUNT(*) FROM PP_PROJ_APPR WHERE ID_VER = %1"_s.arg(version)));
    QStringList titles;
    // Hidden columns are left out. Titles such as Stav may repeat, because different columns carry
    // the same label.
    for (const platform::Column& c : all.columns())
        if (c.visible)
            titles << c.displayLabel();
    EXPECT_EQ(titles,
        QStringList(
            { u"PS"_s, u"Stanovisko vydal"_s, u"Stanovisko"_s, u"Založil"_s, u"Datum a čas"_s, u"Změnil"_s,
                u"Datum a čas"_s, u"GS"_s, u"Stav"_s, u"Název stanoviska"_s, u"Rozhodnutí"_s, u"Stav"_s }));
    const int issued = all.findRow(u"ID"_s, { row });
    ASSERT_GE(issued, 0);
    EXPECT_EQ(all.value(issued, u"APPROACH"_s).toString(), u"Bez připomínek k dopravnímu řešení."_s);
    EXPECT_EQ(all.value(issued, u"VERDICT_NAME"_s).toString(),
        sql(u"SELECT NAME FROM PP_APPR_VERDICT WHERE ID = %1"_s.arg(verdict)).toString());
}

TEST_F(OpinionWindows, InAFinishedVersionOnlyIssuingIsLeft)
{
    // Three ids in one text: the project, the version and an active opinion recorded in phase 40.
    const QVariant found
        = sql(u"SELECT v.ID_PROJ || ':' || v.ID || ':' || x.ID FROM PP_PROJ_APPR x JOIN PP_PROJ_VER "
              "v ON v.ID = x.ID_VER WHERE x.ID_STATE = 40 AND x.STATE = 'A' ORDER BY x.ID LIMIT 1"_s);
    ASSERT_TRUE(found.isValid()) << "the demo holds an opinion of a finished phase";
    const QStringList ids = found.toString().split(u':');
    // Given the right to edit the project, so that adding is not blocked for want of that right
    // but by the phase.
    const auto tab = openTab(ids[0].toLongLong(), ids[1].toLongLong(), 40, true);
    TRegisterView& list = *tab->view();
    ASSERT_TRUE(locate(list, u"ID"_s, ids[2].toLongLong()));
    EXPECT_FALSE(list.command(u"actApprAdd"_s)->isEnabled());
    EXPECT_FALSE(list.action(Delete)->isEnabled());
    EXPECT_FALSE(list.action(Renew)->isEnabled());
    // The administrator is no authorized person of any demo kind.
    EXPECT_EQ(list.action(Edit)->isEnabled(), list.dmData()->md()->value(u"CON_IN_GROUP"_s).toLongLong() > 0);
}

TEST_F(OpinionWindows, ADoubleClickOnAnEmptyListOpensThePickerOnlyWhenAddingIsAllowed)
{
    // Asks for the data as it is now, so a version given an opinion by an earlier test is passed
    // over.
    const QVariant found
        = sql(u"SELECT v.ID_PROJ || ':' || v.ID FROM PP_PROJ_VER v WHERE NOT EXISTS (SELECT 1 FROM "
              "PP_PROJ_APPR x WHERE x.ID_VER = v.ID) ORDER BY v.ID LIMIT 1"_s);
    ASSERT_TRUE(found.isValid()) << "the demo holds a version without opinions";
    const QStringList ids = found.toString().split(u':');
    // Phase 10 is passed in whatever the version's own phase is, since the query does not look at
    // it.
    const auto tab = openTab(ids[0].toLongLong(), ids[1].toLongLong(), 10, false);
    TRegisterView& list = *tab->view();
    ASSERT_TRUE(list.dmData()->md()->isEmpty());
    int pickers = 0;
    setModalRunner([&](QDialog& given) {
        EXPECT_NE(dynamic_cast<TfrmApproach*>(&given), nullptr);
        ++pickers;
        // Rejected stands for a cancelled picker, after which the list must still be empty.
        return int(QDialog::Rejected);
    });
    // The order matters, as the count is carried over: 0 after the first pass, 1 after the second.
    for (const bool editor : { false, true }) {
        SCOPED_TRACE(editor ? "the project's editor" : "without a right on the project");
        tab->setCanEditProject(editor);
        // -1 is the row of a double click that hits no record.
        emit list.grid()->rowDoubleClicked(-1);
        EXPECT_EQ(pickers, editor ? 1 : 0);
        EXPECT_FALSE(tab->personsGrid()->isVisibleTo(tab.get()));
    }
    EXPECT_TRUE(list.dmData()->md()->isEmpty()) << "a cancelled picker adds nothing";
}

} // namespace
