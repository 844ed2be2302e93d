#include "ServerFixture.h"
#include "appserver/sched/FairWorkers.h"
#include "appserver/store/Catalogue.h"
#include "appserver/store/Collation.h"
#include "appserver/store/ListQuery.h"
#include "appserver/wire/Allocator.h"
#include "support/HangGuard.h"
#include "support/Resident.h"

#include <QSqlDatabase>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <latch>
#include <sqlite3.h>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A test server runs on the allocator the server program ships with, linked the same way in front
// of the C library's (a sanitized build keeps its runtime's): what a server in a test keeps of the
// answers it freed, and what it gives back, is the program's.
TEST(ServerHeap, ATestServerRunsOnTheServerProgramsAllocator)
{
#ifndef KORMID_SERVER_MIMALLOC
    GTEST_SKIP() << "a sanitized build runs on its runtime's allocator";
#else
    EXPECT_TRUE(appserver::onMimalloc()) << "malloc is glibc's: the test program's link lost mimalloc";
#endif
}

// What a worker's heap holds free goes back to the system: blocks the worker freed itself (a grid's
// parts, read and joined), and blocks another thread freed after the worker fell idle (an answer
// made on a worker, sent and freed by a connection's thread) once the workers are asked to give
// back. A heap is collected by its own thread only, and a worker that waits for its next call
// collects nothing by itself.
TEST(ServerHeap, WhatAWorkersHeapHoldsFreeGoesBackOnceItFallsIdle)
{
#ifndef KORMID_SERVER_MIMALLOC
    GTEST_SKIP() << "a sanitized build runs on its runtime's allocator";
#else
    constexpr int threads = 8;
    constexpr size_t blockBytes = 1024;
    constexpr size_t blocks = 16 * 1024; // 16 MB a worker
    for (const bool freedByTheWorker : { false, true }) {
        SCOPED_TRACE(freedByTheWorker ? "freed by the worker" : "freed by another thread");
        std::mutex lock;
        std::condition_variable changed;
        std::vector<std::vector<char*>> made;
        int gaveBack = 0;
        long peak = 0;
        appserver::FairWorkers pool(threads, "kormid-test", nullptr, 0, {}, appserver::Turns::Usual, [&] {
            appserver::Storage::giveBackThreadMemory();
            const std::lock_guard hold(lock);
            ++gaveBack;
            changed.notify_all();
        });
        const long before = residentKb() / 1024;
        std::latch together(threads);
        std::latch allMade(threads);
        for (int i = 0; i < threads; ++i) {
            pool.post(i, [&] {
                together.arrive_and_wait(); // each on a thread of its own
                std::vector<char*> mine;
                for (size_t b = 0; b < blocks; ++b) {
                    mine.push_back(static_cast<char*>(std::malloc(blockBytes)));
                    std::memset(mine.back(), 1, blockBytes);
                }
                allMade.arrive_and_wait(); // none freed before every worker's blocks are made
                const std::lock_guard hold(lock);
                peak = std::max(peak, residentKb() / 1024);
                if (freedByTheWorker) {
                    for (char* b : mine)
                        std::free(b);
                    mine.clear();
                }
                made.push_back(std::move(mine));
                changed.notify_all();
            });
        }
        std::unique_lock hold(lock);
        // Each worker has fallen idle after its task, and given back what it then held.
        ASSERT_TRUE(changed.wait_for(
            hold, HangGuard, [&] { return made.size() == size_t(threads) && gaveBack == threads; }));
        EXPECT_GE(peak - before, 100);
        if (!freedByTheWorker) {
            for (const auto& mine : made) {
                for (char* b : mine)
                    std::free(b);
            }
            gaveBack = 0;
            pool.giveBackWhenIdle();
            ASSERT_TRUE(changed.wait_for(hold, HangGuard, [&] { return gaveBack == threads; }));
        }
        EXPECT_LE(residentKb() / 1024 - before, 16) << "of " << peak - before << " MB grown";
    }
#endif
}

// Counts the statements run on one connection that read a list's ids from `table` whole: a page
// answered from remembered ids, or from ids brought up to date, runs none.
class IdReads {
public:
    // `firstPages`: a first page's ids found with LIMIT count too.
    IdReads(QSqlDatabase& db, const QString& table, bool firstPages = false)
        : m_db(appserver::sqliteHandle(db))
        , m_prefix((u"SELECT t.ID FROM "_s + table + u" t WHERE 1"_s).toStdString())
        , m_firstPages(firstPages)
    {
        sqlite3_trace_v2(m_db, SQLITE_TRACE_STMT, &IdReads::traced, this);
    }
    ~IdReads() { sqlite3_trace_v2(m_db, 0, nullptr, nullptr); }
    IdReads(const IdReads&) = delete;
    IdReads& operator=(const IdReads&) = delete;
    int count() const { return m_count; }

private:
    static int traced(unsigned, void* self, void* statement, void*)
    {
        auto* reads = static_cast<IdReads*>(self);
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        // A first page's ids alone, found with LIMIT, are no read of the whole list.
        if (sql && std::string_view(sql).starts_with(reads->m_prefix)
            && (reads->m_firstPages || std::string_view(sql).find(" LIMIT ") == std::string_view::npos))
            ++reads->m_count;
        return 0;
    }
    sqlite3* m_db;
    std::string m_prefix;
    bool m_firstPages = false;
    int m_count = 0;
};

class ListMemoryTest : public ServerFixture {
protected:
    // The first page of a module's list under the filter, read on this thread as a server's
    // worker reads it; `idReads` counts the statements that read its ids.
    std::string page(const char* module, const std::vector<appserver::FilterCondition>& filter, int* idReads)
    {
        const appserver::Module& m = *appserver::Catalogue::instance().find(QLatin1String(module));
        appserver::UserIdentity admin;
        admin.authId = 1;
        admin.rights = { u"Role_Admin"_s };
        appserver::ListState state;
        state.filter = filter;
        return m_storage->read([&](QSqlDatabase& db) {
            const IdReads reads(db, m.table);
            std::string rows = appserver::ListQuery(m, state, admin).page(db, 1, 500).text();
            if (idReads)
                *idReads = reads.count();
            return rows;
        });
    }
};

Json newPlace(const std::string& name)
{
    return ServerFixture::record("u_RecProjectPlaces.TProjectPlacesRecord",
        { { "ID", 0 }, { "Name", name }, { "Code", "PM" }, { "DefaultValue", "N" }, { "State", "" },
            { "OrderField", 0 } });
}

Json decisionType(const std::string& name)
{
    return ServerFixture::record("u_RecX.TDeciTypeRecord", { { "Name", name } });
}

} // namespace

// A write keeps every remembered list whose query does not read the written table, so the next
// page costs no sort of the whole list; a list that reads it is brought up to date with the
// written row, not read again whole, and shows the new row.
TEST_F(ListMemoryTest, AWriteChangesOnlyTheListsThatReadItsTable)
{
    // A version with tasks, and an active member of its team to solve the new ones.
    const qint64 version
        = value(u"SELECT k.ID_VER FROM PP_PROJ_TASK k WHERE k.STATE = 'A' AND EXISTS (SELECT 1 FROM "
                "PP_PROJ_TEAM m WHERE m.ID_VER = k.ID_VER AND m.STATE = 'A' AND m.ID_AUTH > 0) GROUP BY "
                "k.ID_VER ORDER BY COUNT(*) DESC, k.ID_VER LIMIT 1"_s);
    ASSERT_GT(version, 0);
    const qint64 solver
        = value(u"SELECT MIN(ID_AUTH) FROM PP_PROJ_TEAM WHERE ID_VER = ? AND STATE = 'A' AND ID_AUTH > 0"_s,
            { version });
    const std::string admin = session("admin");
    const auto task = [&](const std::string& name) {
        return record("u_recProjectTask.TProjectTaskRecord",
            { { "ID", 0 }, { "IDVer", version }, { "IDBond", 0 }, { "Name", name }, { "Description", "" },
                { "IDSolver", solver }, { "SolverName", "" }, { "SubmissionDate", "2026-01-05 00:00:00.000" },
                { "SolutionDate", "2026-01-31 00:00:00.000" }, { "SolvedDate", "1899-12-30 00:00:00.000" },
                { "IDSolveState", 1 }, { "Notification", "N" },
                { "NotificationDate", "1899-12-30 00:00:00.000" }, { "IdType", 1 }, { "Period", 1 },
                { "PeriodType", 2 } });
    };
    const std::vector<appserver::FilterCondition> none;
    const std::vector<appserver::FilterCondition> ofVersion
        = { { u"ID_VER"_s, appserver::FilterOp::Equal, QString::number(version), false } };
    struct Case {
        const char* what;
        const char* list;
        std::vector<appserver::FilterCondition> filter;
        const char* writtenModule;
        std::function<Json(const std::string& name)> record;
        bool listReadsIt;
    };
    const Case cases[] = {
        { "places after a decision type", "TdsnProjectPlaces", none, "TdsnProjectDeciType", decisionType,
            false },
        { "places after a place", "TdsnProjectPlaces", none, "TdsnProjectPlaces", newPlace, true },
        { "decision types after a place", "TdsnProjectDeciType", none, "TdsnProjectPlaces", newPlace, false },
        { "projects after a place", "TdsnProject", none, "TdsnProjectPlaces", newPlace, false },
        { "projects after a task", "TdsnProject", none, "TdsnProjectTask", task, false },
        { "a version's tasks after a place", "TdsnProjectTask", ofVersion, "TdsnProjectPlaces", newPlace,
            false },
        { "a version's tasks after its task", "TdsnProjectTask", ofVersion, "TdsnProjectTask", task, true },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int reads = -1;
        page(c.list, c.filter, &reads);
        page(c.list, c.filter, &reads);
        EXPECT_EQ(reads, 0); // remembered from the first page
        const std::string name = "Zapamatovany seznam " + std::to_string(++n);
        const Json added = result(admin, c.writtenModule, "addRecord", { c.record(name), "DEFAULT", true });
        const std::string id = std::to_string(added["fields"]["ID"].get<qint64>());
        const std::string after = page(c.list, c.filter, &reads);
        EXPECT_EQ(reads, 0);
        // Whether the page shows the new row, as the list's own query finds it.
        const bool listed = c.listReadsIt;
        EXPECT_EQ(after.find('"' + name + '"') != std::string::npos, listed) << id;
    }
}

// A kept statement run once with a value megabytes long (a long list of ids) keeps none of it once
// it is done, neither SQLite's copy nor QtSql's, in either way the server binds values.
TEST_F(ListMemoryTest, AKeptStatementKeepsNoValueOfItsLastRun)
{
    const QString longText(4 * 1024 * 1024, u'7');
    for (const bool stepped : { false, true }) {
        SCOPED_TRACE(stepped ? "bound by SQLite's calls" : "bound by QtSql");
        m_storage->read([&](QSqlDatabase& db) {
            const QString sql = u"SELECT length(?) + %1"_s.arg(stepped ? 1 : 0);
            if (stepped) {
                appserver::Prepared p(db, sql, { longText }, appserver::Prepared::Stepped {});
                ASSERT_TRUE(p.step());
                EXPECT_EQ(p.int64(0), longText.size() + 1);
            } else {
                appserver::Prepared p(db, sql, { longText });
                ASSERT_TRUE(p.query().next());
                EXPECT_EQ(p.query().value(0).toLongLong(), longText.size());
            }
            int used = 0;
            int highest = 0;
            sqlite3_db_status(appserver::sqliteHandle(db), SQLITE_DBSTATUS_STMT_USED, &used, &highest, 0);
            EXPECT_LT(used, 1024 * 1024);
        });
        EXPECT_TRUE(longText.isDetached()) << "QtSql holds the value still";
    }
}

// Telling which tables a list reads marks every statement kept on the connection to be prepared
// again; under new values of the same filter (a search typed on) the list's and the page's
// statements stay prepared, and each new value is still read anew.
TEST_F(ListMemoryTest, AListUnderNewFilterValuesKeepsTheStatementsPrepared)
{
    const auto from = [](qint64 id) {
        return std::vector<appserver::FilterCondition> { { u"ID_FROM"_s, appserver::FilterOp::Equal,
            QString::number(id), false } };
    };
    const qint64 first = value(u"SELECT MIN(ID) FROM PP_PROJ"_s);
    const auto prepares = [&] {
        return m_storage->read([](QSqlDatabase& db) {
            sqlite3* h = appserver::sqliteHandle(db);
            int n = 0;
            for (sqlite3_stmt* s = sqlite3_next_stmt(h, nullptr); s; s = sqlite3_next_stmt(h, s))
                n += sqlite3_stmt_status(s, SQLITE_STMTSTATUS_REPREPARE, 0);
            return n;
        });
    };
    page("TdsnProject", from(first), nullptr);
    page("TdsnProject", from(first + 1), nullptr);
    const int before = prepares();
    for (qint64 id = first + 2; id < first + 6; ++id) {
        SCOPED_TRACE(id);
        int reads = -1;
        page("TdsnProject", from(id), &reads);
        EXPECT_EQ(reads, 1); // not answered from the ids remembered for another value
    }
    EXPECT_EQ(prepares(), before);
}

namespace {

using Conditions = std::vector<appserver::FilterCondition>;

appserver::FilterCondition condition(
    const char* field, const QString& value, appserver::FilterOp op = appserver::FilterOp::Equal)
{
    return { QLatin1String(field), op, value, false };
}

// The project list under the client's default filter, and with its other conditions.
Conditions projectFilter(Conditions more = {})
{
    Conditions out = { condition("ACTIVE", u"0"_s), condition("ID_CAT", u"1"_s),
        condition("ID_SUBJ_YES_AND", u"A"_s), condition("STATE", u"A"_s) };
    out.insert(out.end(), more.begin(), more.end());
    return out;
}

} // namespace

class ListUpdateTest : public ListMemoryTest {
protected:
    static appserver::UserIdentity administrator()
    {
        appserver::UserIdentity admin;
        admin.authId = 1;
        admin.rights = { u"Role_Admin"_s, u"Role_Project_Admin"_s };
        return admin;
    }

    // The whole list's ids as a server's worker reads them; `idReads` counts the statements that
    // read them whole.
    std::vector<qint64> listed(const char* module, const Conditions& filter,
        const std::vector<appserver::SortKey>& sort, int* idReads,
        const appserver::UserIdentity* who = nullptr)
    {
        const appserver::Module& m = *appserver::Catalogue::instance().find(QLatin1String(module));
        const appserver::UserIdentity admin = administrator();
        appserver::ListState state { filter, sort };
        return m_storage->read([&](QSqlDatabase& db) {
            const IdReads reads(db, m.table);
            std::vector<qint64> ids = *appserver::ListQuery(m, state, who ? *who : admin).ids(db);
            if (idReads)
                *idReads = reads.count();
            return ids;
        });
    }

    // The word most project names of the list begin with.
    QString commonWord()
    {
        return text(
            u"SELECT lower(substr(NAME, 1, instr(NAME || ' ', ' ') - 1)) FROM PP_PROJ WHERE ID_CAT = 1 "
            "AND STATE = 'A' AND length(NAME) > 8 GROUP BY 1 ORDER BY COUNT(*) DESC LIMIT 1"_s);
    }

    std::vector<qint64> ids(const QString& sql, const QVariantList& binds = {})
    {
        return m_storage->read([&](QSqlDatabase& db) {
            std::vector<qint64> out;
            QSqlQuery q = appserver::run(db, sql, binds);
            while (q.next())
                out.push_back(q.value(0).toLongLong());
            return out;
        });
    }
};

// After a write, a remembered project list is brought up to date from the rows the write reached,
// not read anew, and shows exactly what the tables hold: under filters the write touches and those
// it does not, in the default order and in Czech order by name; a version gone, whose project is not
// known any more, has the list read anew. Each list is compared with the projects found in the tables
// themselves, without the list's view.
TEST_F(ListUpdateTest, AWriteBringsTheRememberedProjectListsUpToDate)
{
    const std::string admin = session("admin");
    const qint64 person = value(u"SELECT MIN(ID) FROM RO_PERSON WHERE STATE = 'A'"_s);
    // The projects of the lists as the tables hold them: a project with its active version, or
    // with none at all.
    const QString shown
        = u"p.STATE = ? AND p.ID_CAT = 1 AND (EXISTS (SELECT 1 FROM PP_PROJ_VER v WHERE v.ID_PROJ = "
          "p.ID AND v.VERSION = p.ACTIVE_VERSION) OR NOT EXISTS (SELECT 1 FROM PP_PROJ_VER v "
          "WHERE v.ID_PROJ = p.ID))"_s;
    const QString activeState
        = u"(SELECT v.ID_STATE FROM PP_PROJ_VER v WHERE v.ID_PROJ = p.ID AND v.VERSION = "
          "p.ACTIVE_VERSION)"_s;
    struct List {
        const char* what;
        Conditions filter;
        std::vector<appserver::SortKey> sort;
        QString truth; // over PP_PROJ p, its state bound
        QString state;
    };
    const std::vector<appserver::SortKey> byName = { { u"NAME"_s, false } };
    const List lists[] = {
        { "default", projectFilter(), {}, u"SELECT p.ID FROM PP_PROJ p WHERE %1 ORDER BY p.ID DESC"_s,
            u"A"_s },
        { "archived", { condition("ID_CAT", u"1"_s), condition("STATE", u"N"_s) }, {},
            u"SELECT p.ID FROM PP_PROJ p WHERE %1 ORDER BY p.ID DESC"_s, u"N"_s },
        { "searched by name", projectFilter({ condition("NAME", u"kormid"_s, appserver::FilterOp::Like) }),
            {}, u"SELECT p.ID FROM PP_PROJ p WHERE %1 AND p.NAME LIKE '%kormid%' ORDER BY p.ID DESC"_s,
            u"A"_s },
        { "by state", projectFilter({ condition("ID_STATE", u"20"_s) }), {},
            u"SELECT p.ID FROM PP_PROJ p WHERE %1 AND "_s + activeState + u" = 20 ORDER BY p.ID DESC"_s,
            u"A"_s },
        { "in Czech order by name", projectFilter(), byName,
            u"SELECT p.ID FROM PP_PROJ p WHERE %1 ORDER BY p.NAME COLLATE CZECH, p.ID DESC, p.ID"_s, u"A"_s },
    };
    const auto newProject = [&](const std::string& name) {
        const Json fields = { { "Id", 0 }, { "IdCat", 1 }, { "Name", name }, { "Description", "Nová lávka" },
            { "Goal", "Spojit břehy" }, { "ContractNum", "" }, { "IdSubj", 3 }, { "IdPub", 1 },
            { "IdState", 10 }, { "IdType", 2 }, { "Place", "U jezu" }, { "IdPlace", 4 }, { "IdRatio", 2 },
            { "IdTenab", 3 }, { "ActionDescription", "" }, { "StateDescription", "" },
            { "BudgetDescription", "" }, { "IdIntf", 2 }, { "EcoUcsYes", "N" }, { "EcoUcs", "" },
            { "IdOwner", person }, { "IdCarrier", person }, { "IdManager", person } };
        return result(admin, "TdsnProject", "addRecordInit",
            { record("u_RecProject.TProjectRecordInit", fields), "DEFAULT", false })["fields"]["ID"]
            .get<qint64>();
    };
    const auto archive = [&](const char* method, qint64 id) {
        result(admin, "TdsnProject", method,
            { record("u_RecProject.TProjectRecordInit", { { "Id", id } }), "DEFAULT", false });
    };
    const qint64 oldest = value(u"SELECT MIN(ID) FROM PP_PROJ WHERE ID_CAT = 1 AND STATE = 'A'"_s);
    qint64 added = 0;
    // A project of several versions, the active one of them the last.
    const qint64 versioned
        = value(u"SELECT p.ID FROM PP_PROJ p WHERE p.ID_CAT = 1 AND p.STATE = 'A' AND "
                "(SELECT COUNT(*) FROM PP_PROJ_VER v WHERE v.ID_PROJ = p.ID) > 1 AND "
                "p.ACTIVE_VERSION = (SELECT MAX(VERSION) FROM PP_PROJ_VER v WHERE v.ID_PROJ = "
                "p.ID) ORDER BY p.ID LIMIT 1"_s);
    ASSERT_GT(versioned, 0);
    struct Write {
        const char* what;
        std::function<void()> write;
        bool readAnew;
    };
    const Write writes[] = {
        { "a new project found by the search", [&] { added = newProject("Lávka přes Kormidku"); }, false },
        { "a project renamed into the search and to the top of the Czech order",
            [&] { exec(u"UPDATE PP_PROJ SET NAME = 'Aaa lávka u Kormidky' WHERE ID = ?"_s, { oldest }); },
            false },
        { "the active version's state",
            [&] {
                exec(u"UPDATE PP_PROJ_VER SET ID_STATE = 20 WHERE ID_PROJ = ? AND VERSION = (SELECT "
                     u"ACTIVE_VERSION "
                     "FROM PP_PROJ WHERE ID = ?)"_s,
                    { oldest, oldest });
            },
            false },
        { "an archived project", [&] { archive("delRecord", added); }, false },
        { "a renewed project", [&] { archive("undelRecord", added); }, false },
        { "a project renamed out of the search",
            [&] { exec(u"UPDATE PP_PROJ SET NAME = 'Zelená střecha' WHERE ID = ?"_s, { added }); }, false },
        { "a place of the code lists",
            [&] { exec(u"INSERT INTO PP_PROJ_PLACE (NAME, STATE) VALUES ('Jez', 'A')"_s, {}); }, false },
        { "a deleted project", [&] { exec(u"DELETE FROM PP_PROJ WHERE ID = ?"_s, { added }); }, false },
        { "the active version deleted",
            [&] {
                exec(u"DELETE FROM PP_PROJ_VER WHERE ID_PROJ = ? AND VERSION = (SELECT ACTIVE_VERSION FROM "
                     u"PP_PROJ "
                     "WHERE ID = ?)"_s,
                    { versioned, versioned });
            },
            true },
    };
    for (const List& l : lists)
        listed("TdsnProject", l.filter, l.sort, nullptr);
    for (const Write& w : writes) {
        SCOPED_TRACE(w.what);
        w.write();
        for (const List& l : lists) {
            SCOPED_TRACE(l.what);
            int reads = -1;
            const std::vector<qint64> after = listed("TdsnProject", l.filter, l.sort, &reads);
            EXPECT_EQ(after, ids(l.truth.arg(shown), { l.state }));
            EXPECT_EQ(reads, w.readAnew ? 1 : 0);
        }
    }
    // The new project went through every list it belonged to and left them.
    EXPECT_GT(added, 0);
}

// A list read by the rights of its reader on the projects is read anew when those rights change:
// a user made an editor of a project reads its documents, and no longer once he is not one.
TEST_F(ListUpdateTest, AListByRightsIsReadAnewWhenTheRightsChange)
{
    const qint64 project
        = value(u"SELECT ID_PROJ FROM PP_PROJ_ECO_BIL GROUP BY ID_PROJ ORDER BY COUNT(*) DESC LIMIT 1"_s);
    ASSERT_GT(project, 0);
    appserver::UserIdentity reader;
    reader.authId = auth("cerna");
    reader.rights = { u"Role_I_Am_User"_s };
    const qint64 version = value(
        u"SELECT v.ID FROM PP_PROJ p JOIN PP_PROJ_VER v ON v.ID_PROJ = p.ID AND v.VERSION = p.ACTIVE_VERSION "
        "WHERE p.ID = ?"_s,
        { project });
    // Not his project before.
    exec(u"UPDATE PP_PROJ_EDITOR SET STATE = 'N' WHERE ID_AUTH = ? AND ID_VER IN (SELECT ID FROM PP_PROJ_VER "
         "WHERE ID_PROJ = ?)"_s,
        { reader.authId, project });
    ASSERT_EQ(
        value(u"SELECT COUNT(*) FROM PP_PROJ p JOIN PP_PROJ_VER v ON v.ID_PROJ = p.ID WHERE p.ID = ? AND "
              "(p.CREATE_ID_AUTH = ? OR v.CREATE_ID_AUTH = ?)"_s,
            { project, reader.authId, reader.authId }),
        0);
    const Conditions ofProject = { condition("ID_PROJ", QString::number(project)) };
    const auto documents = [&] {
        std::vector<qint64> out = listed("TdsnProjectEcoBil", ofProject, {}, nullptr, &reader);
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<qint64> all
        = ids(u"SELECT ID FROM PP_PROJ_ECO_BIL WHERE ID_PROJ = ? ORDER BY ID"_s, { project });
    ASSERT_FALSE(all.empty());
    EXPECT_TRUE(documents().empty());
    const qint64 editor = exec(u"INSERT INTO PP_PROJ_EDITOR (ID_VER, ID_AUTH, STATE) VALUES (?, ?, 'A')"_s,
        { version, reader.authId });
    EXPECT_EQ(documents(), all);
    exec(u"UPDATE PP_PROJ_EDITOR SET STATE = 'N' WHERE ID = ?"_s, { editor });
    EXPECT_TRUE(documents().empty());
}

// A list whose filter reads other rows of its own table is read anew after a write of the table:
// a department moved under another one takes its sub-departments a level down with it, while only
// its own row is written.
TEST_F(ListUpdateTest, AListByOtherRowsOfItsTableIsReadAnew)
{
    // A department with a sub-department, and a sibling to move it under.
    const qint64 moved
        = value(u"SELECT x.ID FROM RO_SUBJ x WHERE x.ID_PARENT > 0 AND x.ID <> x.ID_PARENT AND "
                "EXISTS (SELECT 1 FROM RO_SUBJ y WHERE y.ID_PARENT = x.ID AND y.ID <> x.ID) AND "
                "EXISTS (SELECT 1 FROM RO_SUBJ s WHERE s.ID_PARENT = x.ID_PARENT AND s.ID <> x.ID "
                "AND s.ID <> s.ID_PARENT) ORDER BY x.ID LIMIT 1"_s);
    ASSERT_GT(moved, 0);
    const qint64 below
        = value(u"SELECT MIN(ID) FROM RO_SUBJ WHERE ID_PARENT = ? AND ID <> ?"_s, { moved, moved });
    const qint64 sibling
        = value(u"SELECT MIN(s.ID) FROM RO_SUBJ s JOIN RO_SUBJ x ON s.ID_PARENT = x.ID_PARENT WHERE "
                "x.ID = ? AND s.ID <> x.ID AND s.ID <> s.ID_PARENT"_s,
            { moved });
    // Its parents counted one by one.
    const auto level = [&](qint64 id) {
        int n = -1;
        for (qint64 at = id; at > 0 && n < 50; ++n) {
            const qint64 parent = value(u"SELECT COALESCE(ID_PARENT, 0) FROM RO_SUBJ WHERE ID = ?"_s, { at });
            at = parent == at ? 0 : parent;
        }
        return n;
    };
    const int before = level(below);
    const Conditions atLevel = { condition("TREE_LEVEL", QString::number(before)) };
    const auto listedBelow = [&](int* reads) {
        const std::vector<qint64> ids = listed("TdsnOrganization", atLevel, {}, reads);
        return std::find(ids.begin(), ids.end(), below) != ids.end();
    };
    EXPECT_TRUE(listedBelow(nullptr));
    exec(u"UPDATE RO_SUBJ SET ID_PARENT = ? WHERE ID = ?"_s, { sibling, moved });
    ASSERT_EQ(level(below), before + 1);
    int reads = -1;
    EXPECT_FALSE(listedBelow(&reads));
    EXPECT_EQ(reads, 1);
}

namespace {

using Answer = appserver::Storage::ListAnswer;

// The lists answered by each way, read off the storage.
std::vector<quint64> answers(const appserver::Storage& storage)
{
    std::vector<quint64> out;
    for (int k = 0; k < int(Answer::Count); ++k)
        out.push_back(storage.listAnswers(Answer(k)));
    return out;
}

} // namespace

// A project edited twice since its list was read (each edit writes its active version's row) is
// one row of the list: the list is brought up to date, not read anew, and shows what the tables
// hold.
TEST_F(ListUpdateTest, AProjectEditedTwiceIsBroughtUpToDate)
{
    const qint64 project = value(u"SELECT MAX(ID) FROM PP_PROJ WHERE ID_CAT = 1 AND STATE = 'A'"_s);
    const qint64 version = value(
        u"SELECT v.ID FROM PP_PROJ p JOIN PP_PROJ_VER v ON v.ID_PROJ = p.ID AND v.VERSION = p.ACTIVE_VERSION "
        "WHERE p.ID = ?"_s,
        { project });
    ASSERT_GT(version, 0);
    const Conditions byState = projectFilter({ condition("ID_STATE", u"30"_s) });
    listed("TdsnProject", byState, {}, nullptr);
    exec(u"UPDATE PP_PROJ_VER SET ID_STATE = 20 WHERE ID = ?"_s, { version });
    exec(u"UPDATE PP_PROJ_VER SET ID_STATE = 30 WHERE ID = ?"_s, { version });
    exec(u"UPDATE PP_PROJ SET NAME = NAME || ' (upraveno)' WHERE ID = ?"_s, { project });
    const std::vector<quint64> before = answers(*m_storage);
    int reads = -1;
    const std::vector<qint64> after = listed("TdsnProject", byState, {}, &reads);
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(
        answers(*m_storage)[size_t(Answer::BroughtUpToDate)], before[size_t(Answer::BroughtUpToDate)] + 1);
    EXPECT_EQ(after,
        ids(u"SELECT p.ID FROM PP_PROJ p JOIN PP_PROJ_VER v ON v.ID_PROJ = p.ID AND v.VERSION = "
            "p.ACTIVE_VERSION WHERE p.ID_CAT = 1 AND p.STATE = 'A' AND v.ID_STATE = 30 ORDER BY p.ID DESC"_s));
    EXPECT_NE(std::find(after.begin(), after.end(), project), after.end());
}

// Another program's commit makes old only the lists of the tables it wrote, as their triggers counted
// its rows: a list of projects stays remembered beside another program's writes of incidents, and is
// read anew once it writes a project. Either way the list is the one SQLite finds.
TEST_F(ListUpdateTest, AnotherProgramsWriteMakesOldOnlyTheListsOfItsTables)
{
    const Conditions byState = projectFilter({ condition("ID_STATE", u"30"_s) });
    struct Case {
        const char* what;
        QString sql;
        int reads;
    };
    const Case cases[] = {
        { "an incident written",
            u"UPDATE PP_PROJ_INCI SET NAME = NAME || '.' WHERE ID = (SELECT MIN(ID) FROM PP_PROJ_INCI)"_s,
            0 },
        { "a project written",
            u"UPDATE PP_PROJ SET NAME = NAME || '.' WHERE ID = (SELECT MIN(ID) FROM PP_PROJ)"_s, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        listed("TdsnProject", byState, {}, nullptr);
        execElsewhere(c.sql, {});
        int reads = -1;
        const std::vector<qint64> after = listed("TdsnProject", byState, {}, &reads);
        EXPECT_EQ(reads, c.reads);
        EXPECT_EQ(after,
            ids(u"SELECT p.ID FROM PP_PROJ p JOIN PP_PROJ_VER v ON v.ID_PROJ = p.ID AND v.VERSION = "
                "p.ACTIVE_VERSION WHERE p.ID_CAT = 1 AND p.STATE = 'A' AND v.ID_STATE = 30 ORDER BY p.ID DESC"_s));
    }
}

// Each way a remembered list falls back to a read of the whole list is told apart by its reason:
// the write that reached more of its rows than bringing it up to date is worth, the write of more
// rows of one table than a write's log keeps, writes so many that the log dropped the list's, a
// write of a table it cannot follow, a row gone, another program's write, a list evicted from memory.
TEST_F(ListUpdateTest, EachFallbackToAWholeReadIsToldApart)
{
    exec(u"CREATE TABLE UNREAD_ROWS (ID INTEGER PRIMARY KEY, X INTEGER)"_s, {});
    const QString places
        = u"INSERT INTO PP_PROJ_PLACE (NAME, STATE) WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 "
          "FROM n WHERE k < ?) SELECT 'Místo ' || k, 'A' FROM n"_s;
    const qint64 version
        = value(u"SELECT MAX(v.ID) FROM PP_PROJ p JOIN PP_PROJ_VER v ON v.ID_PROJ = p.ID AND v.VERSION = "
                "p.ACTIVE_VERSION WHERE p.ID_CAT = 1 AND p.STATE = 'A' AND v.VERSION > 1"_s);
    ASSERT_GT(version, 0);
    const auto placesList
        = [](int from) { return Conditions { condition("ID_FROM", QString::number(from)) }; };
    struct Case {
        const char* what;
        const char* module;
        Conditions filter;
        std::function<void()> write;
        Answer expected;
        bool evicts = false;
    };
    const Case cases[] = {
        { "600 places in one write", "TdsnProjectPlaces", placesList(0), [&] { exec(places, { 600 }); },
            Answer::ManyRows },
        { "1,100 places in one write", "TdsnProjectPlaces", placesList(0), [&] { exec(places, { 1100 }); },
            Answer::LargeWrite },
        { "a place, then 70 writes of 1,000 rows elsewhere", "TdsnProjectPlaces", placesList(0),
            [&] {
                exec(places, { 1 });
                for (int i = 0; i < 70; ++i)
                    exec(u"INSERT INTO UNREAD_ROWS (X) WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + "
                         u"1 "
                         "FROM n WHERE k < 1000) SELECT k FROM n"_s,
                        {});
            },
            Answer::LogDropped },
        { "a member of a team", "TdsnProject", projectFilter({ condition("IN_PROJECT_TEAM", u"0"_s) }),
            [&] {
                exec(u"INSERT INTO PP_PROJ_TEAM (ID_VER, ID_AUTH, STATE) VALUES (?, 1, 'A')"_s, { version });
            },
            Answer::NotFollowed },
        { "an active version deleted", "TdsnProject", projectFilter(),
            [&] { exec(u"DELETE FROM PP_PROJ_VER WHERE ID = ?"_s, { version }); }, Answer::RowGone },
        { "another program's write", "TdsnProject", projectFilter(),
            [&] {
                execElsewhere(
                    u"UPDATE PP_PROJ SET NAME = NAME || '.' WHERE ID = (SELECT MIN(ID) FROM PP_PROJ)"_s, {});
            },
            Answer::UnknownWrite },
        { "520 other lists read since", "TdsnProjectPlaces", placesList(0),
            [&] {
                for (int from = 1; from <= 520; ++from)
                    listed("TdsnProjectPlaces", placesList(from), {}, nullptr);
            },
            Answer::NotRemembered, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        listed(c.module, c.filter, {}, nullptr);
        const quint64 evicted = m_storage->listsEvicted();
        c.write();
        const std::vector<quint64> before = answers(*m_storage);
        int reads = -1;
        listed(c.module, c.filter, {}, &reads);
        EXPECT_EQ(reads, 1);
        const std::vector<quint64> after = answers(*m_storage);
        for (int k = 0; k < int(Answer::Count); ++k)
            EXPECT_EQ(after[size_t(k)] - before[size_t(k)], Answer(k) == c.expected ? 1u : 0u)
                << "answer " << k;
        EXPECT_EQ(m_storage->listsEvicted() > evicted, c.evicts);
    }
}

// A new search is counted as SQLite counts it and its first page found with SQLite's LIMIT: no
// list is read whole for them, and they answer what the list read whole answers. Counted again (a
// page turn, another reader of it), the list is read whole and kept, and the next pages come from it.
TEST_F(ListUpdateTest, ANewSearchIsCountedAndItsFirstPageFoundWithoutTheWholeList)
{
    const QString word = commonWord();
    ASSERT_GE(word.size(), 3);
    const appserver::Module& m = *appserver::Catalogue::instance().find(u"TdsnProject"_s);
    const appserver::UserIdentity admin = administrator();
    struct Case {
        const char* what;
        Conditions filter;
        std::vector<appserver::SortKey> sort;
    };
    const Case cases[] = {
        { "by a word, newest first", projectFilter({ condition("NAME", word, appserver::FilterOp::Like) }),
            {} },
        { "by a word, by name", projectFilter({ condition("NAME", word.left(3), appserver::FilterOp::Like) }),
            { { u"NAME"_s, false } } },
        { "by a word no name has",
            projectFilter({ condition("NAME", u"žžqžž"_s, appserver::FilterOp::Like) }), {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const appserver::ListQuery q(m, appserver::ListState { c.filter, c.sort }, admin);
        struct Answer {
            qint64 count = -1;
            std::string page;
            int reads = -1;
        };
        const auto ask = [&](bool counting) {
            return m_storage->read([&](QSqlDatabase& db) {
                const IdReads reads(db, m.table);
                Answer a;
                if (counting)
                    a.count = q.count(db);
                a.page = q.page(db, 1, 10).text();
                a.reads = reads.count();
                return a;
            });
        };
        const Answer fresh = ask(true);
        EXPECT_EQ(fresh.reads, 0);
        const Answer again = ask(true);
        EXPECT_EQ(again.reads, 1);
        EXPECT_EQ(again.count, fresh.count);
        EXPECT_EQ(again.page, fresh.page);
        EXPECT_EQ(ask(false).reads, 0); // kept
        const std::vector<qint64> whole = listed("TdsnProject", c.filter, c.sort, nullptr);
        EXPECT_EQ(fresh.count, qint64(whole.size()));
        if (c.filter.back().value == u"žžqžž"_s)
            EXPECT_EQ(fresh.count, 0);
        else
            EXPECT_GT(fresh.count, 10);
    }
}

// A new search's count reads beside it a first page of as many rows as the caller asked for before,
// up to a hundred, and the page call answers it without a statement of the list: the list's first
// page, the rows of the list read whole in its order, the same text the page of the kept list has,
// in Czech order or by id, and for none. A page of other rows, or a longer one, is found by its own
// call, and so is the first page while the server's own calls take the processors.
TEST_F(ListUpdateTest, ANewSearchsFirstPageIsReadBesideItsCount)
{
    const QString word = commonWord();
    ASSERT_GE(word.size(), 3);
    struct Case {
        const char* what;
        QString search; // each case a search of its own, not made before
        std::vector<appserver::SortKey> sort;
        qint64 asked; // rows of the page the caller asked for before
        qint64 rows; // rows the page asks for now
        bool readBeside;
        int running = 0; // the server's calls running meanwhile, where not its own
    };
    const Case cases[] = {
        { "newest first", word, {}, 25, 25, true },
        { "by name", word, { { u"NAME"_s, false } }, 10, 10, true },
        { "the longest page read beside, by name descending", word.left(3), { { u"NAME"_s, true } }, 100, 100,
            true },
        { "a page of other rows", word.left(3), {}, 10, 11, false },
        { "a longer page, by name", word.left(3), { { u"NAME"_s, false } }, 101, 101, false },
        { "a search no name has", u"žžqžž"_s, {}, 25, 25, true },
        { "while sixteen calls run", word.mid(1), {}, 25, 25, false, 16 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Conditions filter = projectFilter({ condition("NAME", c.search, appserver::FilterOp::Like) });
        const appserver::Module& m = *appserver::Catalogue::instance().find(u"TdsnProject"_s);
        const appserver::ListQuery q(m, appserver::ListState { filter, c.sort }, administrator());
        if (c.running > 0)
            m_storage->countParts().setRunningWorkers([n = c.running] { return n; });
        const qint64 counted = q.count(*m_storage, c.asked);
        if (c.running > 0)
            m_storage->countParts().setRunningWorkers({}); // as the idle server's: none running
        int listReads = -1;
        const std::string page = m_storage->read([&](QSqlDatabase& db) {
            const IdReads reads(db, m.table, true);
            std::string text = q.page(db, 1, c.rows).text();
            listReads = reads.count();
            return text;
        });
        EXPECT_EQ(listReads, c.readBeside ? 0 : 1);
        // The list read whole, and kept: counted again, it answers from it.
        const std::vector<qint64> whole = listed("TdsnProject", filter, c.sort, nullptr);
        EXPECT_EQ(counted, qint64(whole.size()));
        const std::vector<qint64> expected(whole.begin(), whole.begin() + std::min<qint64>(c.rows, counted));
        const Json table = Json::parse(page, nullptr, false);
        ASSERT_TRUE(table.is_object());
        EXPECT_EQ(table["ID"].get<std::vector<qint64>>(), expected);
        EXPECT_EQ(page, m_storage->read([&](QSqlDatabase& db) { return q.page(db, 1, c.rows).text(); }));
    }
}

// A costly new search's count teaches the server where the table splits: the counts of new searches
// by the same statement after it are read in parts of the ids side by side, and count what the list
// read whole holds, with their first page read beside them or not, for any number of parts. A
// statement whose parts could not seek their ids (projects found by their versions' state first)
// keeps its count whole, and so does a count while other reads take the processors.
TEST_F(ListUpdateTest, ACostlyCountIsReadInPartsOfTheIdsAndCountsTheWholeList)
{
    const QString word = commonWord();
    ASSERT_GE(word.size(), 3);
    const QString versions
        = text(u"SELECT GROUP_CONCAT(ID_VER) FROM (SELECT DISTINCT ID_VER FROM PP_PROJ_INCI)"_s);
    const qint64 state
        = value(u"SELECT v.ID_STATE FROM PP_PROJ p JOIN PP_PROJ_VER v ON v.ID_PROJ = p.ID "
                "AND v.VERSION = p.ACTIVE_VERSION GROUP BY 1 ORDER BY COUNT(*) DESC LIMIT 1"_s);
    struct Case {
        const char* what;
        const char* module;
        size_t parts;
        Conditions learnt; // the search that teaches it
        Conditions filter; // a new search by the same statement
        qint64 asked; // rows of the page asked for before
        int othersReading; // reads of others' under way meanwhile
        bool inParts;
        size_t processors = 16;
    };
    const auto byName = [&](const QString& text) {
        return projectFilter({ condition("NAME", text, appserver::FilterOp::Like) });
    };
    const auto inState = [&](qint64 id) { return Conditions { condition("ID_STATE", QString::number(id)) }; };
    const auto byVersions = [&](const QString& list) {
        return Conditions { condition("ID_VER", list, appserver::FilterOp::In) };
    };
    const Case cases[] = {
        { "by a word, in two parts", "TdsnProject", 2, byName(u"zzqzz"_s), byName(word), 0, 0, true },
        { "by a word, in three parts, its page beside", "TdsnProject", 3, byName(u"qqzqq"_s),
            byName(word.left(3)), 25, 0, true },
        { "by a word no name has", "TdsnProject", 3, byName(u"xxqxx"_s), byName(u"žžqžž"_s), 25, 0, true },
        { "incidents by a list of versions, each in parts", "TdsnProjectInci", 3, byVersions(u"-1,-2"_s),
            byVersions(versions), 25, 0, true },
        { "projects in a state", "TdsnProject", 3, inState(-1), inState(state), 25, 0, false },
        { "by a word on four processors", "TdsnProject", 2, byName(u"zqzqz"_s), byName(word), 25, 0, true,
            4 },
        { "by a word on four processors while another read takes one", "TdsnProject", 2, byName(u"qzqzq"_s),
            byName(word), 25, 1, false, 4 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const appserver::Module& m = *appserver::Catalogue::instance().find(QLatin1String(c.module));
        auto storage = std::make_unique<appserver::Storage>(m_storage->path());
        storage->countParts().setSplitting(
            { .leastSteps = 1, .leastRowsPerPart = 10, .mostParts = c.parts, .processors = c.processors });
        appserver::ListQuery(m, appserver::ListState { c.learnt, {} }, administrator())
            .count(*storage, c.asked);
        QStringList prepared;
        std::mutex lock;
        appserver::observeStatements([&](const QString& sql) {
            const std::lock_guard held(lock);
            prepared << sql;
        });
        std::latch begun(c.othersReading);
        std::promise<void> countEnded;
        const std::shared_future<void> ended = countEnded.get_future().share();
        std::vector<std::thread> others;
        for (int i = 0; i < c.othersReading; ++i) {
            others.emplace_back([&] {
                storage->read([&](QSqlDatabase&) {
                    begun.count_down();
                    ended.wait();
                });
            });
        }
        begun.wait();
        const appserver::ListQuery q(m, appserver::ListState { c.filter, {} }, administrator());
        const qint64 counted = q.count(*storage, c.asked);
        countEnded.set_value();
        for (std::thread& t : others)
            t.join();
        appserver::observeStatements({});
        const qsizetype parts = std::count_if(prepared.begin(), prepared.end(),
            [](const QString& sql) { return sql.contains(u"t.ID >= ?"_s) || sql.contains(u"t.ID < ?"_s); });
        EXPECT_EQ(parts, c.inParts ? qsizetype(c.parts) : 0) << prepared.join(u"\n"_s).toStdString();
        EXPECT_EQ(counted, qint64(listed(c.module, c.filter, {}, nullptr).size()));
        if (c.filter.back().value != u"žžqžž"_s)
            EXPECT_GT(counted, 1);
    }
}

// Whether a new search's count is read in parts follows the server's own reads and running calls
// against the processors the process may run on: the parts and the page beside take a processor
// each, and a quarter of them stays free for the calls that come meanwhile. The machine's other
// programs do not count, so the verdict is the same on any machine at any load.
TEST(CountPartsGate, SplitsOnlyWhereTheServersOwnWorkLeavesProcessors)
{
    struct Case {
        const char* what;
        size_t parts;
        int reads; // under way besides the count
        int workers; // running calls, the count's own among them
        size_t processors;
        bool split;
    };
    const Case cases[] = {
        { "one processor", 2, 0, 1, 1, false },
        { "two processors (taskset -c 0,1)", 2, 0, 1, 2, false },
        { "four processors, quiet", 2, 0, 1, 4, true },
        { "four processors, one other read", 2, 1, 1, 4, false },
        { "eight processors, quiet", 3, 0, 1, 8, true },
        { "eight processors, two other reads", 3, 2, 1, 8, true },
        { "eight processors, three other reads", 3, 3, 1, 8, false },
        { "eight processors, two other calls running", 3, 0, 3, 8, true },
        { "eight processors, three other calls running", 3, 0, 4, 8, false },
        { "eight processors, calls reading counted once", 3, 2, 3, 8, true },
        { "sixteen processors, eight other calls", 3, 2, 9, 16, true },
        { "sixteen processors, nine other calls", 3, 2, 10, 16, false },
        { "one part is no split", 1, 0, 1, 16, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(appserver::CountParts::splits(c.parts, c.reads, c.workers, c.processors), c.split);
    }
}

// A new search's first page is read beside its count read whole by the same rule, the count and the
// page a processor each: under a load of the server's own it is read after the count, by its own
// call, and takes no other call's processor meanwhile.
TEST(CountPartsGate, APageBesideTheCountOnlyWhereTheServersOwnWorkLeavesAProcessor)
{
    struct Case {
        const char* what;
        int reads; // under way besides the count
        int workers; // running calls, the count's own among them
        size_t processors;
        bool beside;
    };
    const Case cases[] = {
        { "one processor", 0, 1, 1, false },
        { "two processors, quiet", 0, 1, 2, true },
        { "two processors, another call running", 0, 2, 2, false },
        { "eight processors, four other calls running", 0, 5, 8, true },
        { "eight processors, five other calls running", 0, 6, 8, false },
        { "eight processors, five other reads", 5, 1, 8, false },
        { "eight processors, sixteen calls running", 4, 16, 8, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(appserver::CountParts::pageBeside(c.reads, c.workers, c.processors), c.beside);
    }
}
