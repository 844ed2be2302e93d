// The schedule tab's link to the external project server against the substitute server with the
// interface on, logged in as novak, who holds the link's role.
#include "TimeSheetTabs.h"
#include "app/ClientOnServer.h"
#include "planning/u_dlgProjectTimeSheet.h"
#include "planning/u_dmProjectTimeSheet.h"
#include "planning/u_frmProjectTimeSheet.h"
#include "platform/DataSet.h"
#include "platform/MessageBoxes.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DateEdit.h"
#include "support/WindowShots.h"
#include "toolkit/ModalAnswers.h"

#include <QAction>
#include <QDate>
#include <QRadioButton>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::DataSet;
using platform::DateTime;
using platform::MessageBoxes;

namespace {

// Both the enabled() helper and the expected sets use just these five names, so the tab's other
// actions, such as actMainEdit, play no part in the comparisons.
const QStringList linkActions = { u"actMSProjectList"_s, u"actMSProjectAttach"_s, u"actUpdateFromServer"_s,
    u"actUpdateToServer"_s, u"actClearGUID"_s };
// The three names are used as lookup keys into MSP_PROJECT.NAME and the list's NAME field, so they
// must match the server's rows to the letter. The tests expect the stored link to point at school;
// park and cycle serve as other projects.
const QString school = u"Rekonstrukce ZŠ Komenského – stavba"_s;
const QString park = u"Revitalizace parku Na Výsluní"_s;
const QString cycle = u"Cyklostezka podél řeky – II. etapa"_s;

// A missing value becomes an invalid QDate, so callers can tell "no date" from a real one with
// isValid().
QDate linkDateOf(const QVariant& v)
{
    return v.isValid() && !v.isNull() ? v.value<DateTime>().date() : QDate();
}

// A client on a server of its own; `extra` goes into the server's settings.
template <const char* extra> class LinkSuite : public TestOnServer<> {
public:
    // Being a static of a template, the client exists once for each settings string: the two
    // suites below never share a server, while the tests of one suite do.
    inline static std::unique_ptr<ClientOnServer> client;

protected:
    static void SetUpTestSuite()
    {
        // Created once before the suite's first test, so changes a test makes to the link have to
        // be thought of with the other tests in mind.
        client = std::make_unique<ClientOnServer>(QByteArray(extra), "novak", "Kormid-Novak-2026");
    }
    static void TearDownTestSuite() { client.reset(); }
    void SetUp() override { startClean(*client->app); }

    // Runs SQL directly on the server, past the client. An open tab does not learn of such a
    // change by itself, which is why EnablingTable calls ReloadData after deleting the link.
    static QVariant db(const QString& sql) { return client->behindTheClient(sql); }

    // The version field holds PP_PROJ_VER.ID, the row's key, and not the number in the VERSION
    // column that ACTIVE_VERSION refers to.
    struct Version {
        qint64 project = 0;
        qint64 version = 0;
    };
    static Version linked()
    {
        // There is no filter or order here, so the result is definite only while MSP_VER_LINK
        // holds a single row. Tests that add or remove links must restore that state before they
        // end.
        const qint64 v = db(u"SELECT ID_VER FROM MSP_VER_LINK"_s).toLongLong();
        return { db(u"SELECT ID_PROJ FROM PP_PROJ_VER WHERE ID = %1"_s.arg(v)).toLongLong(), v };
    }
    // An open version novak founded, not linked, with preparation a month before realisation.
    static Version unlinked()
    {
        // NOT EXISTS leaves out the linked version, and ORDER BY with LIMIT 1 makes repeated calls
        // pick the same row as long as the data is unchanged. With no match the id would be 0.
        const qint64 v
            = db(u"SELECT v.ID FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = v.ID_PROJ WHERE "
                 "p.ACTIVE_VERSION = v.VERSION AND p.STATE = 'A' AND v.STATE = 'A' AND v.ID_STATE < 40 "
                 "AND v.START_DATE_RUN IS NOT NULL AND v.STOP_DATE IS NOT NULL AND NOT EXISTS (SELECT 1 "
                 "FROM MSP_VER_LINK l WHERE l.ID_VER = v.ID) ORDER BY v.ID LIMIT 1"_s)
                  .toLongLong();
        const qint64 project = db(u"SELECT ID_PROJ FROM PP_PROJ_VER WHERE ID = %1"_s.arg(v)).toLongLong();
        // The query above does not look at the founder; novak is written in afterwards, so
        // whichever version was found meets that condition.
        db(u"UPDATE PP_PROJ SET CREATE_ID_AUTH = (SELECT ID FROM KM_AUTH WHERE LOGIN_NAME = 'novak') WHERE ID = %1"_s
                .arg(project));
        // The fixed dates keep the two start choices apart: realisation on 2027-02-01 is item 0
        // and preparation on 2027-01-04 is item 1 in the attach test. They must be stored before
        // the tab is opened.
        db(u"UPDATE PP_PROJ_VER SET START_DATE = '2027-01-04T00:00:00.000', START_DATE_RUN = "
           "'2027-02-01T00:00:00.000', STOP_DATE = '2027-12-31T00:00:00.000' WHERE ID = %1"_s.arg(v));
        return { project, v };
    }
    static QString guidOf(const QString& name)
    {
        return db(u"SELECT PROJ_GUID FROM MSP_PROJECT WHERE NAME = '%1'"_s.arg(name)).toString();
    }
    static QString storedLink(qint64 version)
    {
        // The inner SELECT inside COALESCE yields one row even when the version has no link,
        // giving '' that compares equal to QString().
        return db(
            u"SELECT COALESCE((SELECT PROJ_GUID FROM MSP_VER_LINK WHERE ID_VER = %1), '')"_s.arg(version))
            .toString();
    }

    static std::unique_ptr<TfrmProjectTimeSheet> tabOf(const Version& v)
    {
        return openTimeSheetTab(*client->app, v.project, v.version);
    }
    static QSet<QString> enabled(const TfrmProjectTimeSheet& tab) { return enabledActions(tab, linkActions); }
    static void selectListRow(TfrmProjectTimeSheet& tab, const QString& name)
    {
        // A failed ASSERT leaves only this helper, not the calling test. UpdateControls follows
        // because moving the list's cursor can change whether attaching is offered.
        ASSERT_TRUE(tab.dmData()->mdMSProjectList()->locate(u"NAME"_s, { name }));
        tab.UpdateControls();
    }
    // Answers the start-date dialog with the item; checks its look on the way.
    static void chooseStart(int index)
    {
        // The handler has to be in place before the action is triggered, as the dialog runs inside
        // trigger(). It captures by value because it is called after chooseStart has returned,
        // when index no longer exists.
        answerModal<TdlgProjectTImeSheetDate>([=](TdlgProjectTImeSheetDate& dialog) {
            EXPECT_EQ(dialog.windowTitle(), u"Datum začátku projektu"_s);
            EXPECT_EQ(dialog.itemIndex(), 0);
            dialog.setItemIndex(index);
            return QDialog::Accepted;
        });
    }
    static QStringList errors()
    {
        // Reads the log without emptying it, so errors add up over a test until
        // MessageBoxes::clearShown() is called.
        QStringList out;
        for (const auto& box : MessageBoxes::shown())
            if (box.kind == MessageBoxes::Kind::Error)
                out << box.text.trimmed();
        return out;
    }
};

// A string literal cannot be a template argument itself, hence the named array.
constexpr char interfaceOn[] = "msProjectInterface = true\n";
using TimeSheetLink = LinkSuite<interfaceOn>;

// Attach with each start choice: row 1 starts on the chosen key date; then unlink.
TEST_F(TimeSheetLink, AttachWithEachStartChoiceThenUnlink)
{
    const Version v = unlinked();
    auto tab = tabOf(v);
    TdmProjectTimeSheet& dm = *tab->dmData();
    EXPECT_EQ(enabled(*tab), (QSet<QString> { u"actMSProjectList"_s, u"actUpdateToServer"_s }));
    tab->action(u"actMSProjectList"_s)->trigger();
    ASSERT_EQ(dm.mdMSProjectList()->recordCount(), 3);
    const struct {
        int item;
        // The same version goes through both cases, so the second pass also shows that a version
        // can be attached again after unlinking.
        QDate start;
    } cases[] = { { 0, QDate(2027, 2, 1) }, { 1, QDate(2027, 1, 4) } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        selectListRow(*tab, park);
        ASSERT_TRUE(tab->action(u"actMSProjectAttach"_s)->isEnabled());
        // Both answers are prepared before the trigger: the question comes first, then the
        // start-date dialog, all within one call.
        MessageBoxes::setNextAnswer(MessageBoxes::Yes);
        chooseStart(c.item);
        tab->action(u"actMSProjectAttach"_s)->trigger();
        EXPECT_TRUE(errors().isEmpty()) << errors().join(u'\n').toStdString();
        EXPECT_EQ(storedLink(v.version), guidOf(park));
        EXPECT_EQ(dm.getProjectGUID(), guidOf(park));
        // More than 8 rows shows that the project's tasks arrived, not just row 1.
        ASSERT_GT(dm.mdSteps()->recordCount(), 8);
        // value() counts rows from 0, so index 0 is row 1. The row after it, the external
        // project's own "Projekt", starts on the same chosen day.
        EXPECT_EQ(linkDateOf(dm.mdSteps()->value(0, u"START_DATE"_s)), c.start);
        EXPECT_EQ(linkDateOf(dm.mdSteps()->value(1, u"START_DATE"_s)), c.start);
        EXPECT_EQ(dm.mdSteps()->value(1, u"NAME"_s).toString(), u"Projekt"_s);
        // Attaching leaves nothing to save; a set flag would also take read, write and unlink
        // away, as the "unsaved edits" case shows.
        EXPECT_FALSE(dm.bProjectTimeSheetChanged);
        // Linked: read, write and unlink; no second attach.
        EXPECT_EQ(enabled(*tab),
            (QSet<QString> { u"actMSProjectList"_s, u"actUpdateFromServer"_s, u"actUpdateToServer"_s,
                u"actClearGUID"_s }));

        // Unlinking asks; No keeps the link.
        MessageBoxes::setNextAnswer(MessageBoxes::No);
        tab->action(u"actClearGUID"_s)->trigger();
        EXPECT_EQ(storedLink(v.version), guidOf(park));
        MessageBoxes::setNextAnswer(MessageBoxes::Yes);
        tab->action(u"actClearGUID"_s)->trigger();
        EXPECT_EQ(storedLink(v.version), QString());
        EXPECT_EQ(dm.getProjectGUID(), QString());
        // Unlinking removes only the connection; the rows read from the project stay with their
        // dates.
        EXPECT_EQ(linkDateOf(dm.mdSteps()->value(0, u"START_DATE"_s)), c.start);
    }
    // Declining the question or the dialog attaches nothing.
    MessageBoxes::setNextAnswer(MessageBoxes::No);
    // The first trigger stops at the question, the second passes it and stops at the dialog. One
    // check at the end covers both, since either attach would have left a stored link.
    tab->action(u"actMSProjectAttach"_s)->trigger();
    registers::setModalRunner([](QDialog&) { return int(QDialog::Rejected); });
    MessageBoxes::setNextAnswer(MessageBoxes::Yes);
    tab->action(u"actMSProjectAttach"_s)->trigger();
    EXPECT_EQ(storedLink(v.version), QString());
}

// Read and write go to the version's own link whatever row the list shows; writing asks first.
TEST_F(TimeSheetLink, ReadAndWriteUseTheStoredLink)
{
    const Version v = linked();
    auto tab = tabOf(v);
    TdmProjectTimeSheet& dm = *tab->dmData();
    ASSERT_EQ(dm.getProjectGUID(), guidOf(school));
    tab->action(u"actMSProjectList"_s)->trigger();
    // The list is deliberately put on a project other than the linked one, so an action that
    // followed the list's row would hit cycle and be noticed.
    selectListRow(*tab, cycle);
    const QString taskCount
        = u"SELECT COUNT(*) FROM MSP_TASK t JOIN MSP_PROJECT p ON p.ID = t.ID_PROJECT WHERE "
          "p.NAME = '%1'"_s;
    const qint64 cycleTasks = db(taskCount.arg(cycle)).toLongLong();
    // The rename is a marker set behind the client: the tab still holds the old name, so a write
    // to the server makes the marker vanish. A count of 1 after No proves the write did not
    // happen.
    db(u"UPDATE MSP_TASK SET NAME = 'Přejmenováno' WHERE NAME = 'Kolaudace'"_s);

    // No: nothing is written.
    MessageBoxes::setNextAnswer(MessageBoxes::No);
    tab->action(u"actUpdateToServer"_s)->trigger();
    EXPECT_EQ(db(u"SELECT COUNT(*) FROM MSP_TASK WHERE NAME = 'Přejmenováno'"_s).toLongLong(), 1);

    MessageBoxes::setNextAnswer(MessageBoxes::Yes);
    tab->action(u"actUpdateToServer"_s)->trigger();
    EXPECT_TRUE(errors().isEmpty()) << errors().join(u'\n').toStdString();
    EXPECT_EQ(db(u"SELECT COUNT(*) FROM MSP_TASK WHERE NAME = 'Přejmenováno'"_s).toLongLong(), 0);
    // The tab has one row more than the project has tasks: 10 rows would give 9 tasks.
    EXPECT_EQ(db(taskCount.arg(school)).toLongLong(), dm.mdSteps()->recordCount() - 1);
    EXPECT_EQ(db(taskCount.arg(cycle)).toLongLong(), cycleTasks);

    // Read from its realisation start, the list still on another project.
    const QDate run = linkDateOf(dm.mdSummary()->value(0, u"START_DATE_RUN"_s));
    // The project was written from these same rows just before, so reading it back must give the
    // same count.
    const int rows = dm.mdSteps()->recordCount();
    // Item 0 is the realisation start, so row 1 must land on START_DATE_RUN.
    chooseStart(0);
    tab->action(u"actUpdateFromServer"_s)->trigger();
    EXPECT_TRUE(errors().isEmpty()) << errors().join(u'\n').toStdString();
    EXPECT_EQ(dm.mdSteps()->recordCount(), rows);
    EXPECT_EQ(linkDateOf(dm.mdSteps()->value(0, u"START_DATE"_s)), run);
    EXPECT_EQ(storedLink(v.version), guidOf(school));
}

// The link actions by the tab's state: the interface and the role hold here.
TEST_F(TimeSheetLink, EnablingTable)
{
    const Version v = linked();
    auto tab = tabOf(v);
    TdmProjectTimeSheet& dm = *tab->dmData();
    tab->action(u"actMSProjectList"_s)->trigger();
    // Attaching is absent because the version already has a link.
    const QSet<QString> linkedOn
        = { u"actMSProjectList"_s, u"actUpdateFromServer"_s, u"actUpdateToServer"_s, u"actClearGUID"_s };
    // Each case states all the inputs, so no result depends on what the previous case left behind.
    struct Case {
        const char* what;
        bool editable;
        qint64 state;
        bool editProject, editTimeSheet, changed, emptyList, rowOne;
        QSet<QString> expected;
    };
    // Either right is enough for the full set, as the first two cases show. State 40 withdraws
    // everything but the list even with both rights, and so does a tab that is not editable.
    const Case cases[] = {
        { "linked", true, 20, true, false, false, false, false, linkedOn },
        { "schedule right alone", true, 20, false, true, false, false, false, linkedOn },
        { "row 1 current", true, 20, true, false, false, false, true, linkedOn },
        { "no list loaded", true, 20, true, false, false, true, false, linkedOn },
        { "unsaved edits", true, 20, true, false, true, false, false, { u"actMSProjectList"_s } },
        { "no rights", true, 20, false, false, false, false, false, { u"actMSProjectList"_s } },
        { "not editable", false, 20, true, true, false, false, false, { u"actMSProjectList"_s } },
        { "finished", true, 40, true, true, false, false, false, { u"actMSProjectList"_s } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tab->setEditable(c.editable);
        tab->setProjectState(c.state);
        tab->setCanEditProject(c.editProject);
        tab->setCanEditProjectTimeSheet(c.editTimeSheet);
        dm.bProjectTimeSheetChanged = c.changed;
        // The "no list loaded" case empties the list; the next case finds it empty and loads it
        // again through the action.
        if (c.emptyList)
            dm.mdMSProjectList()->clear();
        else if (dm.mdMSProjectList()->isEmpty())
            tab->action(u"actMSProjectList"_s)->trigger();
        // setRecNo counts from 1, unlike value(), so 1 is the summary row and 3 an ordinary one.
        dm.mdSteps()->setRecNo(c.rowOne ? 1 : 3);
        tab->UpdateControls();
        EXPECT_EQ(enabled(*tab), c.expected);
    }
    dm.bProjectTimeSheetChanged = false;

    // Without the role nothing of the link is offered.
    const QStringList rights = client->app->rightCodes();
    QStringList without = rights;
    without.removeAll(u"Role_Project_TimeSheet_Msp"_s);
    // The login belongs to the client shared by the suite, so the full rights are put back below,
    // before later tests run.
    client->app->setTestLogin(without);
    // The last case left the state at 40. Favourable values are set again so that only the missing
    // role can explain the empty set.
    tab->setEditable(true);
    tab->setProjectState(20);
    tab->setCanEditProject(true);
    tab->UpdateControls();
    EXPECT_EQ(enabled(*tab), QSet<QString>());
    client->app->setTestLogin(rights);

    // Unlinked with a list row: attach and write, no read or unlink; the contract look hides the page.
    db(u"DELETE FROM MSP_VER_LINK WHERE ID_VER = %1"_s.arg(v.version));
    // The link was deleted behind the client, so the tab must reload before its actions can
    // reflect that.
    tab->ReloadData();
    EXPECT_EQ(enabled(*tab),
        (QSet<QString> { u"actMSProjectList"_s, u"actMSProjectAttach"_s, u"actUpdateToServer"_s }));
    tab->LookAsContract();
    EXPECT_FALSE(tab->pageControl()->isTabVisible(tab->pageControl()->indexOf(tab->msProjectPage())));
    // Puts the link back, because linked() in the suite's other tests relies on this row.
    db(u"INSERT INTO MSP_VER_LINK (ID_VER, PROJ_GUID) VALUES (%1, '%2')"_s.arg(v.version).arg(
        guidOf(school)));
}

TEST_F(TimeSheetLink, Screenshots)
{
    SKIP_WITHOUT_SHOT_FOLDER();
    auto tab = tabOf(linked());
    tab->show();
    tab->action(u"actMSProjectList"_s)->trigger();
    tab->pageControl()->setCurrentWidget(tab->msProjectPage());
    EXPECT_TRUE(saveShot(*tab, u"tsh_msproject"_s));
    tab->pageControl()->setCurrentIndex(0);
    tab->dmData()->mdSteps()->setRecNo(2);
    EXPECT_TRUE(saveShot(*tab, u"tsh_linked"_s));
    // Every dialog is saved under its own object name and then rejected, so taking the picture
    // does not read the project in.
    registers::setModalRunner([&](QDialog& window) {
        window.adjustSize();
        EXPECT_TRUE(saveShot(window, u"tsh_"_s + window.objectName()));
        return int(QDialog::Rejected);
    });
    tab->action(u"actUpdateFromServer"_s)->trigger();
    tab->hide();
}

// The external server not answering: its message in the error box, nothing changed.
constexpr char unavailable[] = "msProjectInterface = true\nmsProjectUnavailable = true\n";
using TimeSheetLinkUnavailable = LinkSuite<unavailable>;

TEST_F(TimeSheetLinkUnavailable, ShowsTheServersMessage)
{
    const Version v = linked();
    auto tab = tabOf(v);
    TdmProjectTimeSheet& dm = *tab->dmData();
    const QString message = u"MS Project Server je nedostupný, zkuste to později."_s;
    tab->action(u"actMSProjectList"_s)->trigger();
    // The failed listing gives exactly one error box, and the list stays empty instead of being
    // partly filled.
    EXPECT_EQ(errors(), QStringList { message });
    EXPECT_TRUE(dm.mdMSProjectList()->isEmpty());

    // The name is kept to show that a failed read does not replace the rows already in the tab.
    const QString steps = dm.mdSteps()->value(1, u"NAME"_s).toString();
    // Drops the listing's error so that the three messages expected below belong to read, write
    // and unlink alone.
    MessageBoxes::clearShown();
    chooseStart(1);
    tab->action(u"actUpdateFromServer"_s)->trigger();
    MessageBoxes::setNextAnswer(MessageBoxes::Yes);
    tab->action(u"actUpdateToServer"_s)->trigger();
    MessageBoxes::setNextAnswer(MessageBoxes::Yes);
    tab->action(u"actClearGUID"_s)->trigger();
    // Unlinking reports the error as well, and the link then survives both in the table and in the
    // tab's data.
    EXPECT_EQ(errors(), (QStringList { message, message, message }));
    EXPECT_EQ(storedLink(v.version), guidOf(school));
    EXPECT_EQ(dm.getProjectGUID(), guidOf(school));
    EXPECT_EQ(dm.mdSteps()->value(1, u"NAME"_s).toString(), steps);
}

// The key dates' edit moves row 1 without changing the schedule: nothing to save, the link's
// write still offered, no question on closing; and the server holds row 1 at the new dates.
TEST_F(TimeSheetLink, KeyDatesLeaveTheScheduleUnchangedAndRowOneStored)
{
    const Version v = unlinked();
    auto tab = tabOf(v);
    DataSet& steps = *tab->dmData()->mdSteps();
    ASSERT_GT(steps.recordCount(), 1);
    QDate first, last;
    // Finds the earliest start and the latest stop over all rows, row 1 included. Rows without a
    // date are passed over, and the first valid date is taken as it is.
    for (int r = 0; r < steps.recordCount(); ++r) {
        const QDate start = linkDateOf(steps.value(r, u"START_DATE"_s));
        const QDate stop = linkDateOf(steps.value(r, u"STOP_DATE"_s));
        if (start.isValid() && (!first.isValid() || start < first))
            first = start;
        if (stop.isValid() && (!last.isValid() || stop > last))
            last = stop;
    }
    ASSERT_TRUE(first.isValid() && last.isValid());
    // The new dates lie outside the whole schedule, so they surely differ from row 1's old ones. A
    // span of 2027-02-01 to 2027-12-31 would give 2027-01-01 and 2028-02-14.
    const QDate run = first.addDays(-31);
    const QDate stop = last.addDays(45);
    steps.setRecNo(1);
    tab->UpdateControls();
    ASSERT_TRUE(tab->action(u"actMainEdit"_s)->isEnabled());
    ASSERT_TRUE(tab->action(u"actUpdateToServer"_s)->isEnabled());
    answerModal<TdlgProjectTimeSheetMain>([&](TdlgProjectTimeSheetMain& card) {
        // With no preparation date, row 1 has to start on the realisation date.
        card.edtSTART_DATE_PREP->setDate({});
        card.edtSTART_DATE_RUN->setDate(run);
        card.edtSTOP_DATE->setDate(stop);
        return QDialog::Accepted;
    });
    tab->action(u"actMainEdit"_s)->trigger();
    registers::setModalRunner({});

    EXPECT_EQ(linkDateOf(steps.value(0, u"START_DATE"_s)), run);
    EXPECT_EQ(linkDateOf(steps.value(0, u"STOP_DATE"_s)), stop);
    EXPECT_FALSE(tab->dmData()->bProjectTimeSheetChanged);
    EXPECT_FALSE(tab->action(u"actTimeSheetSave"_s)->isEnabled());
    // Unsaved edits would withdraw this action, so its being offered confirms that moving row 1
    // does not count as an edit.
    EXPECT_TRUE(tab->action(u"actUpdateToServer"_s)->isEnabled());
    // The store: the key dates and row 1 alike.
    const auto stored
        = [](const QString& sql) { return QDate::fromString(db(sql).toString(), u"yyyy-MM-dd"_s); };
    // The dates are stored as text with a time, so the first ten characters are compared:
    // '2027-02-01T00:00:00.000' gives 2027-02-01.
    EXPECT_EQ(
        stored(u"SELECT substr(START_DATE_RUN, 1, 10) FROM PP_PROJ_VER WHERE ID = %1"_s.arg(v.version)), run);
    EXPECT_EQ(
        stored(u"SELECT substr(STOP_DATE, 1, 10) FROM PP_PROJ_VER WHERE ID = %1"_s.arg(v.version)), stop);
    EXPECT_EQ(
        stored(
            u"SELECT substr(START_DATE, 1, 10) FROM PP_PROJ_TSH WHERE ID_VER = %1 AND STEP_NUMBER = 1"_s.arg(
                v.version)),
        run);
    EXPECT_EQ(
        stored(
            u"SELECT substr(STOP_DATE, 1, 10) FROM PP_PROJ_TSH WHERE ID_VER = %1 AND STEP_NUMBER = 1"_s.arg(
                v.version)),
        stop);
    // The duration counts both the first and the last day, hence the added 1: from the 1st to the
    // 3rd daysTo gives 2 and the duration is 3.
    EXPECT_EQ(
        db(u"SELECT STEP_DURATION FROM PP_PROJ_TSH WHERE ID_VER = %1 AND STEP_NUMBER = 1"_s.arg(v.version))
            .toLongLong(),
        run.daysTo(stop) + 1);
    // Closing the tab asks nothing.
    MessageBoxes::clearShown();
    // Destroying the tab stands for closing it; the log was emptied just before, so a question
    // found afterwards comes from the closing.
    tab.reset();
    for (const auto& box : MessageBoxes::shown())
        EXPECT_NE(box.kind, MessageBoxes::Kind::QuestionYesNo) << box.text.toStdString();
}

} // namespace
