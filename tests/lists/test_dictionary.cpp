/*
 * Tests the client's cache of code lists, mostly against a server and its database: a test changes
 * rows with sql(), logs in, builds the cache with createCache() and reads its tables. Building the
 * cache runs the basic load at once, so whatever that load should meet must be in place before the
 * call, while the other lists wait for their own loaders. A cached loader goes by the server's
 * change time of its tables, which setChangeTime() steers. The progress dialog tests need just a
 * window, and the last test puts a fake channel in place of the server and compares the calls
 * sent.
 */
#include "DictionaryFixture.h"
#include "app/SessionFakes.h"
#include "app/u_WindowCatalog.h"
#include "lists/u_DictionaryWindows.h"
#include "platform/HttpServerChannel.h"
#include "server/u_RecContact.h"
#include "server/u_ServerClass.h"
#include "server/u_globalRecord.h"
#include "support/WindowShots.h"
#include "toolkit/u_RegisterDecl.h"

#include <QApplication>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

using namespace Qt::StringLiterals;
using platform::MessageBoxes;

namespace {

// The 21 tables the basic load reads from the server, in the order of the reads. The source types
// are not among them, because the cache fills those two rows without the server.
const QStringList basicTables = { u"mdProjectStates"_s, u"mdProjectTypes"_s, u"mdOrganizationType"_s,
    u"mdProjectPub"_s, u"mdOrganizationIntf"_s, u"mdApprVerdict"_s, u"mdApprOOVerdict"_s,
    u"mdProjectTimeSheetPha"_s, u"mdProjectTaskSolve"_s, u"mdFinancialSourceGroup"_s, u"mdProjectPlaces"_s,
    u"mdApproachType"_s, u"mdApproachVerdict"_s, u"mdProjectBillCat"_s, u"mdProjectBillPhase"_s,
    u"mdProjectDeciAgency"_s, u"mdProjectDeciType"_s, u"mdProjectInciCoge"_s, u"mdProjectTaskType"_s,
    u"mdProjectPeriodType"_s, u"mdBondState"_s };

// The calls a complete load makes on its progress: one start, a step per basic list and one
// finish, 23 entries for 21 lists. The upper bound in the start text is written out, so a new
// basic list needs both that text and BasicListCount changed.
QStringList progressOfFullLoad()
{
    QStringList calls { u"start Načítání dat 1..21"_s };
    for (int i = 0; i < TdmDictionary::BasicListCount; ++i)
        calls << u"step"_s;
    return calls << u"finish"_s;
}

// Goes by recordCount(), which leaves out rows hidden by a filter that is on, so the same call
// before and after setFiltered() shows what the filter hides.
QStringList column(const platform::DataSet& table, const QString& name)
{
    QStringList values;
    for (int row = 0; row < table.recordCount(); ++row)
        values << table.value(row, name).toString();
    return values;
}

} // namespace

TEST_F(DictionaryFixture, BasicLoadFillsTheTwentyOneListsBehindItsProgress)
{
    login();
    RecordedProgress progress;
    createCache(&progress);

    // Compared as a whole sequence, so a missing step, a second start or a step after finish fails
    // here.
    EXPECT_EQ(progress.calls, progressOfFullLoad());
    EXPECT_TRUE(MessageBoxes::shown().isEmpty());
    for (const QString& name : basicTables) {
        SCOPED_TRACE(name.toStdString());
        // An ASSERT, since the next line reads through the pointer and an unknown name would give
        // null.
        ASSERT_NE(cache->table(name), nullptr);
        EXPECT_GT(cache->table(name)->recordCount(), 0);
    }
    // The cache enters itself in the global pointer while it lives.
    EXPECT_EQ(dmDictionary, cache.get());
    // ProjectPlaces belongs to the basic load and also has a change time of its own, so it counts
    // as loaded already. Organization is not a basic list and stays unloaded until
    // loadOrganizations() is called.
    EXPECT_TRUE(cache->loaded(TdmDictionary::ProjectPlaces));
    EXPECT_FALSE(cache->loaded(TdmDictionary::Organization));
    // The three columns describe two rows: I, N, Interní and E, A, Externí. Their order is part of
    // the expectation.
    EXPECT_EQ(column(*cache->mdSourceType, u"ID"_s), QStringList({ u"I"_s, u"E"_s }));
    EXPECT_EQ(column(*cache->mdSourceType, u"ID_YES"_s), QStringList({ u"N"_s, u"A"_s }));
    EXPECT_EQ(column(*cache->mdSourceType, u"NAME"_s), QStringList({ u"Interní"_s, u"Externí"_s }));
    // The data sources carry the names the window layouts bind to.
    for (const QString& source :
        { u"dsFInancialSourceGroup"_s, u"dsFInancialDonator"_s, u"dsApprocahVerdict"_s }) {
        ASSERT_NE(cache->dataSource(source), nullptr) << source.toStdString();
        EXPECT_EQ(cache->dataSource(source)->objectName(), source);
    }
    EXPECT_EQ(cache->dataSource(u"dsProjectStates"_s)->dataSet(), cache->mdProjectStates);
    EXPECT_EQ(cache->dataSource(u"dsProjectStates"_s)->rowCount(), cache->mdProjectStates->recordCount());

    // Destroying the cache must clear the global pointer too, or later code would reach a freed
    // object through it.
    cache.reset();
    EXPECT_EQ(dmDictionary, nullptr);
}

TEST_F(DictionaryFixture, AUserWhoIsNoContactGetsNoProjectStatesButEveryStep)
{
    // The right is taken away before login(), so the session starts without it. The ASSERT below
    // stops the test if the user still has it, as the rest would then prove nothing.
    sql(u"DELETE FROM KM_AUTH_RIGHT WHERE ID_AUTH = (SELECT ID FROM KM_AUTH WHERE LOGIN_NAME = 'novak') "
        "AND ID_RIGHT = (SELECT ID FROM KM_RIGHT WHERE CODE = 'Role_I_Am_Contact')"_s);
    login("novak", "Kormid-Novak-2026");
    ASSERT_FALSE(app->hasRights(u"Role_I_Am_Contact"_s));
    RecordedProgress progress;
    createCache(&progress);

    // The list that is not read still takes its step. Otherwise the bar would stop at 20 of 21.
    EXPECT_EQ(progress.calls, progressOfFullLoad());
    EXPECT_TRUE(cache->mdProjectStates->isEmpty());
    // The next list in the order is filled as usual, so the missing right empties the project
    // states and does not end the load.
    EXPECT_GT(cache->mdProjectTypes->recordCount(), 0);
}

// Each cached loader against its server table: a row added behind the server's back shows
// only once the server's change time of the table is later than the one of the last read.
// The times lie long before today, so a client that asked its own clock would read too often
// or too rarely.
TEST_F(DictionaryFixture, CachedListsReloadOnlyWhenTheServerChangeTimeIsLater)
{
    // One cached loader with the flag, the client table and the server tables that belong to it.
    // The insert adds exactly one row, which is why the last check of the loop expects rows + 1.
    struct Case {
        QString loader;
        TdmDictionary::CachedList list;
        QString table;
        QStringList serverTables; // the row goes into the first
        QString insert;
    };
    const Case cases[] = {
        { u"loadProjectPlaces"_s, TdmDictionary::ProjectPlaces, u"mdProjectPlaces"_s, { u"PP_PROJ_PLACE"_s },
            u"INSERT INTO PP_PROJ_PLACE (NAME, STATE) VALUES ('Nové místo', 'A')"_s },
        { u"loadProjectTenab"_s, TdmDictionary::ProjectTenab, u"mdProjectTenab"_s, { u"PP_PROJ_TENAB"_s },
            u"INSERT INTO PP_PROJ_TENAB (NAME, STATE) VALUES ('Nová udržitelnost', 'A')"_s },
        { u"loadProjectRatio"_s, TdmDictionary::ProjectRatio, u"mdProjectRatio"_s, { u"PP_PROJ_RATIO"_s },
            u"INSERT INTO PP_PROJ_RATIO (NAME, STATE) VALUES ('Nový podíl', 'A')"_s },
        { u"loadProjectIPR"_s, TdmDictionary::ProjectIPR, u"mdProjectIPR"_s, { u"PP_PROJ_IPR"_s },
            u"INSERT INTO PP_PROJ_IPR (NAME, STATE) VALUES ('Nový IPR', 'A')"_s },
        { u"loadOrganizationForms"_s, TdmDictionary::OrganizationForms, u"mdOrganizationForm"_s,
            { u"RO_SUBJ_FORM"_s }, u"INSERT INTO RO_SUBJ_FORM (NAME, STATE) VALUES ('Nová forma', 'A')"_s },
        { u"loadOrganizationsOO"_s, TdmDictionary::OrganizationOO, u"mdOrganizationOO"_s, { u"RO_SUBJ_OO"_s },
            u"INSERT INTO RO_SUBJ_OO (BUSSINESS_NAME, STATE) VALUES ('Nový útvar', 'A')"_s },
        { u"loadOrganizations"_s, TdmDictionary::Organization, u"mdOrganization"_s, { u"RO_SUBJ"_s },
            u"INSERT INTO RO_SUBJ (BUSSINESS_NAME, STATE, ID_TYPE, ID_PARENT) VALUES ('Nová', 'A', 2, 1)"_s },
        { u"loadFinancialDonatorAndSource"_s, TdmDictionary::FinancialDonatorAndSource,
            u"mdFinancialSource"_s, { u"FS_SRC"_s, u"FS_DON"_s },
            u"INSERT INTO FS_SRC (NAME, STATE, ID_DON, EXTERNAL_SRC) VALUES ('Nový zdroj', 'A', 1, 'A')"_s },
    };
    login();
    createCache();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loader.toStdString());
        // The reference is held across the reloads below: a loader refills the same table object
        // and does not put a new one in its place.
        const platform::DataSet& table = *cache->table(c.table);
        for (const QString& serverTable : c.serverTables)
            setChangeTime(serverTable, u"2001-01-01 10:00:00.000"_s);
        // Makes the cache forget what it has read, so the next load takes over the change time
        // just set. Without it, ProjectPlaces, already read by createCache(), could keep the time
        // of that first read.
        cache->ResetBuffer();
        ASSERT_TRUE(cache->load(c.loader));
        const int rows = table.recordCount();
        // An empty list would let the "not read again" checks pass without showing anything.
        ASSERT_GT(rows, 0);
        EXPECT_TRUE(cache->loaded(c.list));
        // The load time is the server's change time from above, not the moment of the read.
        EXPECT_EQ(cache->loadTime(c.list), platform::DateTime::fromParts(2001, 1, 1, 10).value());

        // Direct SQL leaves the change time as it was, so the new row is in the database while the
        // client has no sign of it.
        sql(c.insert);
        cache->load(c.loader);
        EXPECT_EQ(table.recordCount(), rows) << "read again without a change";
        // An equal time must not cause a read: the comparison is strictly "later than".
        setChangeTime(c.serverTables.front(), u"2001-01-01 10:00:00.000"_s);
        cache->load(c.loader);
        EXPECT_EQ(table.recordCount(), rows) << "read again on an equal change time";

        // One millisecond is enough, so the fraction of the second has to survive the way from the
        // database to the comparison.
        setChangeTime(c.serverTables.front(), u"2001-01-01 10:00:00.001"_s);
        cache->load(c.loader);
        EXPECT_EQ(table.recordCount(), rows + 1);
        // For the financial sources two server tables count. FS_DON stays at 10:00:00.000 while
        // FS_SRC moves to 10:00:00.001, and .001 is expected, so the later of the two is the time
        // that is kept.
        EXPECT_EQ(cache->loadTime(c.list), platform::DateTime::fromParts(2001, 1, 1, 10, 0, 0, 1).value());
    }
    EXPECT_TRUE(MessageBoxes::shown().isEmpty());
}

namespace {

// A second user at another computer: the administrator who edits the contacts.
class OtherSession : public TdmAppSession {
public:
    // Gets a channel of its own, so its connection and login are separate from those of the app
    // under test.
    explicit OtherSession(const TdmApp& app)
        : TdmAppSession(std::make_unique<platform::HttpServerChannel>())
        , m_app(app)
    {
        // No pause at the disconnect, so the test does not have to wait for it.
        setDisconnectPause(std::chrono::milliseconds(0));
    }
    QString getMess(const QString& path) const override { return m_app.getMess(path); }
    // An error logged by this session fails the running test but does not stop it, as ADD_FAILURE
    // is not fatal. Information entries are dropped below.
    void AddToLogError(TLogSource, const QString&, const QString& message, const QString&) override
    {
        ADD_FAILURE() << message.toStdString();
    }
    void AddToLogInformation(TLogSource, const QString&, const QString&, const QString&) override { }
    QVariant configItem(const QString& key) const override { return m_app.configItem(key); }

private:
    // Borrowed for the message texts and the configuration, so the app has to outlive this
    // session.
    const TdmApp& m_app;
};

// Returns the ids in table order, so a comparison with a one-element list also proves that no
// further department is shown.
QList<qint64> ids(const platform::DataSet& table)
{
    QList<qint64> out;
    for (int r = 0; r < table.recordCount(); ++r)
        out << table.value(r, u"ID"_s).toLongLong();
    return out;
}

} // namespace

// The departments a user may act for are those of the department his contact belongs to: when the
// administrator moves him to a department of another sectoral department, his next look at the list
// shows the new one, without a logout, because the server's own write marks what it changed.
TEST_F(DictionaryFixture, AUserMovedToAnotherDepartmentSeesItsDepartmentWithoutLoggingOut)
{
    // The ids are looked up by login name, so the test does not depend on the numbers the database
    // gave to its sample rows.
    const qint64 auth = scalar(u"SELECT ID FROM KM_AUTH WHERE LOGIN_NAME = 'novak'"_s).toLongLong();
    const qint64 person = scalar(u"SELECT ID FROM RO_PERSON WHERE ID_AUTH = ?"_s, { auth }).toLongLong();
    const qint64 oldOO
        = scalar(u"SELECT s.ID_SUBJ_OO FROM RO_PERSON p JOIN RO_SUBJ s ON s.ID = p.ID_SUBJ_DEPT "
                 "WHERE p.ID = ?"_s,
            { person })
              .toLongLong();
    ASSERT_GT(oldOO, 0) << "novak belongs to a sectoral department";
    // Takes an active department whose sectoral department is active as well and differs from the
    // old one. The ordering by ID keeps the choice the same from run to run.
    const qint64 newDept
        = scalar(u"SELECT s.ID FROM RO_SUBJ s JOIN RO_SUBJ_OO o ON o.ID = s.ID_SUBJ_OO "
                 "WHERE s.ID_SUBJ_OO <> ? AND s.STATE = 'A' AND o.STATE = 'A' ORDER BY s.ID"_s,
            { oldOO })
              .toLongLong();
    const qint64 newOO = scalar(u"SELECT ID_SUBJ_OO FROM RO_SUBJ WHERE ID = ?"_s, { newDept }).toLongLong();
    // Stops the test when the sample data has no such second department. A zero here would
    // otherwise be sent as the new assignment.
    ASSERT_GT(newOO, 0);

    login("novak", "Kormid-Novak-2026");
    createCache();
    // This first read matters: the list is now cached with the old department, so the second read
    // has to notice the change by itself.
    cache->loadOrganizationsOOAuth();
    EXPECT_EQ(ids(*cache->mdOrganizationOOAuth), QList<qint64> { oldOO });

    {
        // The inner scope ends the administrator's session before the user looks again. The user's
        // own session stays logged in throughout.
        OtherSession admin(*app);
        admin.Connect(QLatin1String(AppServerProcess::Profile), QLatin1String(AppServerProcess::AdminLogin),
            QLatin1String(AppServerProcess::AdminPassword), TdmAppSession::PrivateServer);
        ASSERT_TRUE(admin.ServerConnected());
        TContactRecord record;
        record.ID = person;
        // The current names are sent along, so both stay the same whatever else the update writes.
        // What is meant to change is IDSubj.
        record.Name = scalar(u"SELECT NAME FROM RO_PERSON WHERE ID = ?"_s, { person }).toString();
        record.SurName = scalar(u"SELECT SURNAME FROM RO_PERSON WHERE ID = ?"_s, { person }).toString();
        record.IDSubj = newDept;
        // Declared after admin and therefore destroyed before it, so the bracket does not outlive
        // the session whose channel it hands out.
        TConnectionBracket bracket(admin);
        // An EXPECT and not an ASSERT: after a failed update the code still goes on to stop().
        EXPECT_TRUE(TdsnContactClient(bracket.channel()).updRecord(&record, u"DEFAULT"_s, false));
        bracket.stop();
    }
    // Checks the database first, so if the next check fails, the stale list is to blame and not an
    // update that did not happen.
    ASSERT_EQ(scalar(u"SELECT ID_SUBJ_DEPT FROM RO_PERSON WHERE ID = ?"_s, { person }).toLongLong(), newDept);

    cache->loadOrganizationsOOAuth();
    EXPECT_EQ(ids(*cache->mdOrganizationOOAuth), QList<qint64> { newOO });
    EXPECT_TRUE(MessageBoxes::shown().isEmpty());
}

TEST_F(DictionaryFixture, TheActiveRowsFilterHidesArchivedRowsWhileItIsOn)
{
    // One row per list is archived before the load, so the client reads it together with the
    // active ones. MIN(ID) touches exactly one row, hence the all - 1 below.
    sql(u"UPDATE PP_PROJ_PLACE SET STATE = 'N' WHERE ID = (SELECT MIN(ID) FROM PP_PROJ_PLACE)"_s);
    sql(u"UPDATE PP_BILL_CAT SET STATE = 'N' WHERE ID = (SELECT MIN(ID) FROM PP_BILL_CAT)"_s);
    login();
    createCache();
    platform::DataSet& places = *cache->mdProjectPlaces;
    const int all = places.recordCount();
    // The places arrive unfiltered with the archived row visible, unlike the bill categories
    // further down.
    EXPECT_FALSE(places.filtered());
    EXPECT_TRUE(column(places, u"STATE"_s).contains(u"N"_s));
    places.setFiltered(true);
    EXPECT_EQ(places.recordCount(), all - 1);
    EXPECT_FALSE(column(places, u"STATE"_s).contains(u"N"_s));
    // The rows come back without a loader call: the filter hides them and does not remove them.
    places.setFiltered(false);
    EXPECT_EQ(places.recordCount(), all);

    // Filtered from the start; the lists without a state are never filtered.
    EXPECT_TRUE(cache->mdProjectBillCat->filtered());
    EXPECT_FALSE(column(*cache->mdProjectBillCat, u"STATE"_s).contains(u"N"_s));
    EXPECT_TRUE(cache->mdProjectTimeSheetPha->filtered());
    cache->mdOrganizationIntf->setFiltered(true);
    EXPECT_GT(cache->mdOrganizationIntf->recordCount(), 0);
}

TEST_F(DictionaryFixture, TheSourceTreeStartsWithItsRootsAndTheCopiesKeepTheirNode)
{
    login();
    createCache();
    cache->loadFinancialDonatorAndSource();
    const platform::DataSet& tree = *cache->mdFinancialDonatorTree;
    // More than two rows are needed, because the row after the two roots is read below.
    ASSERT_GT(tree.recordCount(), 2);
    EXPECT_EQ(column(tree, u"ID"_s).mid(0, 2), QStringList({ u"roote"_s, u"rooti"_s }));
    EXPECT_EQ(column(tree, u"NAME"_s).mid(0, 2),
        QStringList({ u"Všechny externí zdroje"_s, u"Všechny interní zdroje"_s }));
    // A root's parent is the text "null", not an empty value.
    EXPECT_EQ(column(tree, u"ID_PARENT"_s).mid(0, 2), QStringList({ u"null"_s, u"null"_s }));
    // Rows are counted from 0 here, so this is the first one after the roots. It hangs under the
    // external root.
    EXPECT_EQ(tree.value(2, u"ID_PARENT"_s).toString(), u"roote"_s);
    EXPECT_GT(cache->mdFinancialDonator->recordCount(), 0);
    EXPECT_GT(cache->mdFinancialSource->recordCount(), 0);

    platform::DataSet& list = *cache->mdFinancialDonatorTreeProjectList;
    platform::DataSet& budget = *cache->mdFInancialDonatorTreeProjectBudg;
    ASSERT_EQ(list.recordCount(), tree.recordCount());
    // Record numbers start at 1, unlike the row index of value(). Record 2 in the other copy is
    // therefore row 1, the root "rooti" expected at the end.
    list.setRecNo(4);
    const QString chosen = list.value(u"ID"_s).toString();
    budget.setRecNo(2);

    // The new source adds a node to the tree and can shift those after it. A copy that restored
    // just its record number could then stand on another node, so the test compares the ID.
    sql(u"INSERT INTO FS_SRC (NAME, STATE, ID_DON, EXTERNAL_SRC) VALUES ('A první zdroj', 'A', 2, 'A')"_s);
    // A time far in the future is later than that of any earlier read, so the next call is sure to
    // read again.
    setChangeTime(u"FS_SRC"_s, u"2999-01-01 00:00:00.000"_s);
    cache->loadFinancialDonatorAndSource();
    EXPECT_EQ(list.recordCount(), tree.recordCount());
    EXPECT_EQ(list.value(u"ID"_s).toString(), chosen);
    // Each copy keeps a position of its own: this one stays on record 2 while the other one stays
    // on its chosen node.
    EXPECT_EQ(budget.value(u"ID"_s).toString(), u"rooti"_s);
}

TEST_F(DictionaryFixture, TheStrategicPlanTreeHangsUnderItsRootSortedByParentAndName)
{
    login();
    createCache();
    cache->loadStrategicPlan();
    const platform::DataSet& tree = *cache->mdStrategicPlanTree;
    EXPECT_TRUE(cache->loaded(TdmDictionary::StrategicPlan));
    EXPECT_TRUE(MessageBoxes::shown().isEmpty());
    // The root is searched for by its ID, since its row is not fixed: the rows are sorted by
    // parent, and "null" need not come first.
    const int root = tree.findRow(u"ID"_s, { u"root"_s });
    ASSERT_GE(root, 0);
    EXPECT_EQ(tree.value(root, u"NAME"_s).toString(), u"Všechny strategické plány"_s);
    EXPECT_EQ(tree.value(root, u"ID_PARENT"_s).toString(), u"null"_s);
    EXPECT_EQ(tree.value(root, u"TREE_LEVEL"_s).toInt(), 0);
    const QStringList parents = column(tree, u"ID_PARENT"_s);
    EXPECT_TRUE(parents.contains(u"root"_s));
    // Comparing neighbours is enough to prove the order of the whole column. Equal values are
    // allowed because siblings share a parent, and the loop starts at 1 because row 0 has nothing
    // above it.
    for (int row = 1; row < tree.recordCount(); ++row)
        EXPECT_LE(parents[row - 1].compare(parents[row], Qt::CaseInsensitive), 0) << row;
}

TEST_F(DictionaryFixture, OrganizationsFillTheStateCopyTheTreeCopiesAndTheTreeImages)
{
    // Archived before the load, so that the image check below meets a department that is no longer
    // active.
    sql(u"UPDATE RO_SUBJ SET STATE = 'N' WHERE BUSSINESS_NAME = 'Odbor dopravy'"_s);
    login();
    createCache();
    cache->mdOrganization->setFiltered(true); // a window's filter does not hide rows from the images
    cache->loadOrganizations();
    const platform::DataSet& orgs = *cache->mdOrganization;
    ASSERT_GT(orgs.recordCount(), 0);
    // The state copy has one row more than the list itself, while the two tree copies match it row
    // for row.
    EXPECT_EQ(cache->mdOrganizationState->recordCount(), orgs.recordCount() + 1);
    EXPECT_EQ(cache->mdOrganizationProjectList->recordCount(), orgs.recordCount());
    EXPECT_EQ(cache->mdOrganizationContractList->recordCount(), orgs.recordCount());
    // The load walks through the list to build its copies and images, and must leave it on the
    // first record again.
    EXPECT_EQ(orgs.recNo(), 1);

    // The database assigns the ID of the row inserted below, so the ids are looked up by name at
    // the time of the check.
    auto idOf = [&](const QString& name) {
        return scalar(u"SELECT ID FROM RO_SUBJ WHERE BUSSINESS_NAME = ?"_s, { name }).toLongLong();
    };
    sql(u"INSERT INTO RO_SUBJ (BUSSINESS_NAME, STATE, ID_TYPE, ID_PARENT) VALUES ('Archiv', 'N', 1, 2)"_s);
    setChangeTime(u"RO_SUBJ"_s, u"2999-01-01 00:00:00.000"_s);
    cache->loadOrganizations();
    // The expected image depends on the row's place and state: "Odbor investic" is active and gets
    // 5, "Odbor dopravy" was archived above and gets 6.
    const struct {
        QString name;
        int image;
    } images[] = {
        { u"Statutární město Kormidov"_s, 0 }, // a top folder
        { u"Archiv"_s, 2 },
        { u"Magistrát města Kormidova"_s, 3 },
        { u"Odbor investic"_s, 5 },
        { u"Odbor dopravy"_s, 6 },
    };
    for (const auto& c : images) {
        SCOPED_TRACE(c.name.toStdString());
        // Needed because an unknown ID also yields image 0. A misspelt name would otherwise pass
        // for the top folder.
        ASSERT_GT(idOf(c.name), 0);
        EXPECT_EQ(cache->getOrgTreeImageIndex(idOf(c.name)), c.image);
    }
    // An ID that is not in the list falls back to image 0 and raises no error.
    EXPECT_EQ(cache->getOrgTreeImageIndex(987654), 0);
}

TEST_F(DictionaryFixture, AFailingListIsShownEmptyAndReadAgainOnTheNextCall)
{
    login();
    // Renaming the table makes the server's query for this single list fail while the connection
    // and the other lists stay intact.
    sql(u"ALTER TABLE PP_TASK_TYPE RENAME TO PP_TASK_TYPE_GONE"_s);
    RecordedProgress progress;
    createCache(&progress);
    // One box for the failing list; the load went on with the others.
    EXPECT_EQ(progress.calls, progressOfFullLoad());
    // An ASSERT, since front() on an empty list is undefined.
    ASSERT_EQ(MessageBoxes::shown().size(), 1);
    EXPECT_EQ(MessageBoxes::shown().front().kind, MessageBoxes::Kind::Error);
    EXPECT_TRUE(cache->mdProjectTaskType->isEmpty());
    // The bond states are read after the failed task types, so rows here prove that the load did
    // not stop at the failure.
    EXPECT_GT(cache->mdBondState->recordCount(), 0);

    sql(u"ALTER TABLE PP_PROJ_IPR RENAME TO PP_PROJ_IPR_GONE"_s);
    setChangeTime(u"PP_PROJ_IPR"_s, u"2001-01-01 00:00:00.000"_s);
    // Drops the box of the first failure, so the count below belongs to loadProjectIPR() alone.
    MessageBoxes::clearShown();
    cache->loadProjectIPR();
    EXPECT_EQ(MessageBoxes::shown().size(), 1);
    // A failed read must not count as loaded. Otherwise the empty table would be kept until the
    // next change on the server.
    EXPECT_FALSE(cache->loaded(TdmDictionary::ProjectIPR));
    EXPECT_TRUE(cache->mdProjectIPR->isEmpty());
    // The table is back but its change time is not touched, so the following read happens because
    // the failed one left the list unloaded.
    sql(u"ALTER TABLE PP_PROJ_IPR_GONE RENAME TO PP_PROJ_IPR"_s);
    cache->loadProjectIPR();
    EXPECT_TRUE(cache->loaded(TdmDictionary::ProjectIPR));
    EXPECT_GT(cache->mdProjectIPR->recordCount(), 0);
}

TEST_F(DictionaryFixture, LoadersAfterLogoutOnlyLogAndKeepTheirLists)
{
    login();
    createCache();
    // Taken while still connected, to compare with after the logout.
    const int places = cache->mdProjectPlaces->recordCount();
    app->Disconnect();
    // What follows must not open a box, so any shown up to here are removed first.
    MessageBoxes::clearShown();
    cache->loadProjectPlaces();
    cache->loadProjectBillCat();
    EXPECT_TRUE(MessageBoxes::shown().isEmpty());
    // The rows read before the logout stay usable. A loader that emptied its table before asking
    // the server would fail here.
    EXPECT_EQ(cache->mdProjectPlaces->recordCount(), places);
    const QStringList log = logText();
    // One entry per call, under the loader's own name. The whole log is printed on a failure.
    EXPECT_TRUE(log.filter(u">TdmDictionary.loadProjectPlaces>"_s).size() == 1)
        << log.join(u'\n').toStdString();
    EXPECT_TRUE(log.filter(u">TdmDictionary.loadProjectBillCat>"_s).size() == 1);
    // A name that belongs to no loader is answered with false, while known names return true.
    EXPECT_FALSE(cache->load(u"loadNothing"_s));
}

TEST_F(DictionaryFixture, ABasicLoadWithoutALoginReportsOnceAndStillFillsTheSourceTypes)
{
    RecordedProgress progress;
    createCache(&progress);
    // There is no login() here, so not a single step is taken. The finish must come all the same,
    // or the progress would stay on the screen.
    EXPECT_EQ(progress.calls, QStringList({ u"start Načítání dat 1..21"_s, u"finish"_s }));
    EXPECT_TRUE(MessageBoxes::shown().isEmpty());
    // One entry for the whole load and not one for each of the 21 lists.
    EXPECT_EQ(logText().filter(u">TdmDictionary._loadBasicDictionary>"_s).size(), 1);
    EXPECT_EQ(cache->mdSourceType->recordCount(), 2);
}

TEST_F(DictionaryFixture, TheMainWindowCreatesReloadsAndFreesTheCacheThroughItsCatalog)
{
    login();
    // Has to come before the catalog is used: from here on the test reaches the cache through the
    // catalog's entries and not through createCache().
    registerDictionary();
    auto& lists = TWindowCatalog::instance().codeLists;
    QWidget owner;
    EXPECT_FALSE(lists.exists());
    lists.create(&owner);
    ASSERT_TRUE(lists.exists());
    // The cache becomes a child of the given widget, so it cannot outlive its owner.
    EXPECT_EQ(dmDictionary->parent(), &owner);
    EXPECT_GT(dmDictionary->mdProjectPlaces->recordCount(), 0);
    // The registers find the table by name while the cache lives. After free() the same lookup
    // must give null and not a pointer to a freed table.
    EXPECT_EQ(registers::lookupTable(u"mdProjectPlaces"_s), dmDictionary->mdProjectPlaces);
    lists.reload(u"loadProjectIPR"_s);
    EXPECT_TRUE(dmDictionary->loaded(TdmDictionary::ProjectIPR));
    lists.free();
    EXPECT_FALSE(lists.exists());
    EXPECT_EQ(registers::lookupTable(u"mdProjectPlaces"_s), nullptr);
    // The catalog is a single instance shared by the whole test program, so it is emptied for the
    // tests that follow.
    TWindowCatalog::instance().clear();
}

namespace {

// Counts the paints a widget receives.
class PaintCount : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False passes the event on to the widget. Returning true would swallow the paint that is
        // being counted.
        return false;
    }
};

} // namespace

// The steps run inside the load: each paints the progress over the owner's window, but no event
// runs, so no timer, network answer or click is handled in the middle of the load.
TEST(DictionaryProgressDialog, PaintsEachStepOverItsOwnerAndRunsNoEvent)
{
    QWidget owner;
    owner.resize(400, 200);
    owner.show();
    QApplication::processEvents(); // the test's own settling, not the code under test
    TDictionaryProgressDialog progress(&owner);
    bool timerRan = false;
    // A timer of zero length fires at the first pass of the event loop, which makes it the probe
    // for any event handling inside the steps.
    QTimer::singleShot(0, &owner, [&timerRan] { timerRan = true; });
    progress.start(u"Načítání dat"_s, 1, 21);
    QProgressDialog* const dialog = progress.dialog();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), u"Načítání dat"_s);
    // No button at all, so the load offers nothing to click for breaking it off.
    EXPECT_EQ(dialog->findChild<QPushButton*>(), nullptr);
    // The comparison works because the dialog is a child inside the window: its geometry is then
    // in the owner's coordinates and not in those of the screen.
    EXPECT_TRUE(owner.rect().contains(dialog->geometry())) << "over the owner's window";
    auto* const bar = dialog->findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    PaintCount painted;
    bar->installEventFilter(&painted);
    for (int i = 0; i < 10; ++i) {
        // Counted anew for each step, and more than one paint is accepted. As the event loop does
        // not run, the paint has to happen directly within step().
        const int before = painted.paints;
        progress.step();
        EXPECT_GT(painted.paints, before) << "step " << i + 1 << " is not painted";
    }
    // Ten steps move the value ten above the minimum. The eleven that follow make 21, the whole
    // range given to start().
    EXPECT_EQ(dialog->value() - dialog->minimum(), 10);
    for (int i = 0; i < 11; ++i)
        progress.step();
    EXPECT_EQ(dialog->value(), dialog->maximum());
    EXPECT_FALSE(timerRan) << "a step ran the event loop";
    saveShot(owner, u"dictionary-progress"_s);
    progress.finish();
    EXPECT_FALSE(dialog->isVisible());
    // Checked again because hiding the dialog must not run the event loop either.
    EXPECT_FALSE(timerRan);
}

// The panel stands over a window full of text and pictures (a grid, the watermark): none of it
// may show through the caption and the bar. Over a backdrop of one strong colour, not a pixel of
// the panel may have that colour.
TEST(DictionaryProgressDialog, ThePanelHidesTheWindowBehindIt)
{
    QWidget owner;
    owner.resize(480, 240);
    QWidget backdrop(&owner);
    backdrop.setGeometry(owner.rect());
    QPalette red = backdrop.palette();
    red.setColor(QPalette::Window, Qt::red);
    backdrop.setPalette(red);
    // Without this a child widget does not paint its own background, and the red would not appear.
    backdrop.setAutoFillBackground(true);
    owner.show();
    QApplication::processEvents(); // the test's own settling, not the code under test
    TDictionaryProgressDialog progress(&owner);
    progress.start(u"Načíst seznam zdrojů projektů"_s, 1, 10);
    progress.step();
    const QRect panel = progress.dialog()->geometry();
    ASSERT_TRUE(owner.rect().contains(panel));
    const QImage picture = owner.grab().toImage();
    saveShot(picture, u"dictionary-progress-over-a-window"_s);
    // The picture is in device pixels while the geometry is in logical ones. At a ratio of 2 the
    // point (10, 5) is read at pixel (20, 10).
    const qreal scale = picture.devicePixelRatio();
    // The counter-check: if the backdrop were not painted, the count of red pixels would be 0 for
    // the wrong reason.
    EXPECT_EQ(picture.pixelColor(QPoint(2, 2) * scale), QColor(Qt::red)) << "the backdrop is painted";
    int through = 0;
    // QRect::bottom() and right() are the last row and column inside the rectangle, so both loops
    // include them.
    for (int y = panel.top(); y <= panel.bottom(); ++y) {
        for (int x = panel.left(); x <= panel.right(); ++x)
            through += picture.pixelColor(QPoint(x, y) * scale) == QColor(Qt::red);
    }
    EXPECT_EQ(through, 0) << "pixels of the window behind show through the panel of " << panel.width()
                          << " x " << panel.height();
    progress.finish();
}

namespace {

// A call as "Module.method(argument, ...)"; an argument sent without a value reads "-".
QString callText(const FakeServerChannel::Call& call)
{
    QStringList arguments;
    // A value of an unexpected type reads "?", so it shows up in the comparison instead of
    // vanishing. A call without arguments gives empty brackets, as in
    // "TdsnFinancialDonator.getTree()".
    for (const platform::MethodValue& value : call.params) {
        if (const auto* text = std::get_if<QString>(&value))
            arguments << *text;
        else if (const auto* id = std::get_if<qint64>(&value))
            arguments << QString::number(*id);
        else if (std::holds_alternative<platform::NoValue>(value))
            arguments << u"-"_s;
        else
            arguments << u"?"_s;
    }
    return call.method + u'(' + arguments.join(u", "_s) + u')';
}

} // namespace

TEST(DictionaryCalls, EachListIsReadByItsOwnModuleAndStore)
{
    TestSession app;
    // This right is needed for the first expected call. Without it the project states would not be
    // read.
    app.setTestLogin({ u"Role_I_Am_Contact"_s });
    FakeServerChannel& channel = *app.channel;
    // The method texts as the server knows them; a misspelt one is answered by nothing here.
    for (const char* module : { "TdsnProjectStates", "TdsnProjectTypes", "TdsnOrganizationType",
             "TdsnProjectPub", "TdsnOrganizationIntf", "TdsnApprVerdict", "TdsnApprOOVerdict",
             "TdsnProjectTimeSheetPha", "TdsnProjectTaskSolve", "TdsnFinancialSourceGroup",
             "TdsnProjectPlaces", "TdsnApproachType", "TdsnProjectBillCat", "TdsnProjectBillPha",
             "TdsnProjectDeciAgency", "TdsnProjectDeciType", "TdsnProjectInciCoge", "TdsnProjectTaskType",
             "TdsnProjectPeriodType", "TdsnBondState", "TdsnOrganizationForm", "TdsnProjectTenab",
             "TdsnProjectRatio", "TdsnProjectIPR", "TdsnOrganization", "TdsnOrganizationOO",
             "TdsnFinancialDonator", "TdsnFinancialSource", "TdsnStrategicPlanTree" })
        channel.answer(QLatin1String(module) + u".getResult"_s, platform::ResultTable {});
    // These two reads use methods other than getResult, so they need answers of their own.
    channel.answer(u"TdsnOrganizationOO.getAuthList"_s, platform::ResultTable {});
    channel.answer(u"TdsnFinancialDonator.getTree"_s, platform::ResultTable {});
    // The cached loaders ask for the change time before they read, so this call needs an answer as
    // well.
    channel.answer(u"TdsnSystem.lastTableChange"_s, platform::DateTime {});

    // The constructor already runs the basic load, which accounts for the first 21 calls recorded.
    TdmDictionary cache(app, nullptr, nullptr);
    cache.loadOrganizationForms();
    cache.loadProjectTenab();
    cache.loadProjectRatio();
    cache.loadProjectIPR();
    cache.loadOrganizations();
    cache.loadOrganizationsOO();
    cache.loadOrganizationsOOAuth();
    cache.loadFinancialDonatorAndSource();
    cache.loadStrategicPlan();

    QStringList reads;
    // The questions about change times are left out, so the comparison covers the reads of the
    // lists alone.
    for (const FakeServerChannel::Call& call : channel.calls()) {
        if (!call.method.startsWith(u"TdsnSystem."_s))
            reads << callText(call);
    }
    // The first 21 lines follow the basic load, the other 11 the loader calls above.
    // TdsnApprVerdict appears twice because two tables are filled from it, and
    // loadFinancialDonatorAndSource() makes three reads: donators, sources and the tree.
    const QStringList expected {
        u"TdsnProjectStates.getResult(DEFAULT)"_s,
        u"TdsnProjectTypes.getResult(DEFAULT)"_s,
        u"TdsnOrganizationType.getResult(DEFAULT)"_s,
        u"TdsnProjectPub.getResult(DEFAULT)"_s,
        u"TdsnOrganizationIntf.getResult(DEFAULT)"_s,
        u"TdsnApprVerdict.getResult(DICTIONARY)"_s,
        u"TdsnApprOOVerdict.getResult(DICTIONARY)"_s,
        u"TdsnProjectTimeSheetPha.getResult(DICTIONARY)"_s,
        u"TdsnProjectTaskSolve.getResult(DICTIONARY)"_s,
        u"TdsnFinancialSourceGroup.getResult(DICTIONARY)"_s,
        u"TdsnProjectPlaces.getResult(DICTIONARY)"_s,
        u"TdsnApproachType.getResult(DICTIONARY)"_s,
        u"TdsnApprVerdict.getResult(DICTIONARY)"_s,
        u"TdsnProjectBillCat.getResult(DICTIONARY)"_s,
        u"TdsnProjectBillPha.getResult(DICTIONARY)"_s,
        u"TdsnProjectDeciAgency.getResult(DEFAULT)"_s,
        u"TdsnProjectDeciType.getResult(DEFAULT)"_s,
        u"TdsnProjectInciCoge.getResult(DEFAULT)"_s,
        u"TdsnProjectTaskType.getResult(DEFAULT)"_s,
        u"TdsnProjectPeriodType.getResult(DEFAULT)"_s,
        u"TdsnBondState.getResult(DEFAULT)"_s,
        u"TdsnOrganizationForm.getResult(DICTIONARY)"_s,
        u"TdsnProjectTenab.getResult(-)"_s,
        u"TdsnProjectRatio.getResult(-)"_s,
        u"TdsnProjectIPR.getResult(-)"_s,
        u"TdsnOrganization.getResult(DICTIONARY)"_s,
        u"TdsnOrganizationOO.getResult(DICTIONARY)"_s,
        u"TdsnOrganizationOO.getAuthList(%1)"_s.arg(app.Identity()),
        u"TdsnFinancialDonator.getResult(DICTIONARY)"_s,
        u"TdsnFinancialSource.getResult(DICTIONARY)"_s,
        u"TdsnFinancialDonator.getTree()"_s,
        u"TdsnStrategicPlanTree.getResult(DICTIONARY)"_s,
    };
    // Joined into one text with a line per call, so a failure is printed as a difference by lines.
    EXPECT_EQ(reads.join(u'\n').toStdString(), expected.join(u'\n').toStdString());
    EXPECT_TRUE(MessageBoxes::shown().isEmpty());
}
