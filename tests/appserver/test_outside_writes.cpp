#include "ServerFixture.h"
#include "appserver/store/Catalogue.h"
#include "appserver/store/ListQuery.h"
#include "support/HangGuard.h"
#include "support/Sanitized.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <latch>
#include <mutex>
#include <set>
#include <sqlite3.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;
using OutsideStep = appserver::Storage::Step;

namespace {

// Another program's connection to the server's file, as the sqlite3 shell has it: no collation or
// function of the server's, waiting for a write lock as long as `waitMs`.
class ProgramElsewhere {
public:
    ProgramElsewhere(const QString& path, int waitMs)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            ADD_FAILURE() << "another connection: " << sqlite3_errmsg(m_db);
        sqlite3_busy_timeout(m_db, waitMs);
        sqlite3_exec(m_db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    }
    ~ProgramElsewhere() { sqlite3_close(m_db); }
    ProgramElsewhere(const ProgramElsewhere&) = delete;
    ProgramElsewhere& operator=(const ProgramElsewhere&) = delete;

    // Runs one statement with its numbers bound; SQLITE_DONE when it went through.
    int exec(const char* sql, std::initializer_list<qint64> binds = {})
    {
        sqlite3_stmt* statement = nullptr;
        int rc = sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr);
        int i = 0;
        for (qint64 v : binds)
            sqlite3_bind_int64(statement, ++i, v);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(statement);
        sqlite3_finalize(statement);
        return rc;
    }
    qint64 lastId() const { return sqlite3_last_insert_rowid(m_db); }

private:
    sqlite3* m_db = nullptr;
};

// Runs the hook's work once, at the step named, on the thread that reaches it first.
std::function<void(OutsideStep)> onceAt(OutsideStep at, std::function<void()> work)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    return [=](OutsideStep s) {
        if (s == at && !done->exchange(true))
            work();
    };
}

Json placeRecord(const std::string& name, const std::string& code)
{
    return ServerFixture::record("u_RecProjectPlaces.TProjectPlacesRecord",
        { { "ID", 0 }, { "Name", name }, { "Code", code }, { "DefaultValue", "N" }, { "State", "" },
            { "OrderField", 0 } });
}

// What the storage logs of one matter (its lines with `about` in them), caught while a test runs.
class LogLines {
public:
    explicit LogLines(const QString& about = u"write-ahead log"_s)
    {
        {
            const std::lock_guard lock(mutex());
            lines().clear();
            subject() = about;
        }
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            const std::lock_guard lock(mutex());
            if (text.contains(subject()))
                lines().push_back(text);
        });
    }
    ~LogLines() { qInstallMessageHandler(m_previous); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;
    qsizetype count(const QString& part) const
    {
        const std::lock_guard lock(mutex());
        return std::count_if(
            lines().begin(), lines().end(), [&](const QString& l) { return l.contains(part); });
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }
    static QString& subject()
    {
        static QString s;
        return s;
    }
    QtMessageHandler m_previous = nullptr;
};

} // namespace

class OutsideWritesTest : public ServerFixture {
protected:
    QString path() const { return m_dir.filePath(u"test.sqlite"_s); }

    // Two tables of the test's own; T_LISTED's ids as a list remembered for the data read now.
    void makeTables()
    {
        m_storage->write([&](QSqlDatabase& db) {
            appserver::run(db, u"CREATE TABLE T_LISTED (ID INTEGER PRIMARY KEY)"_s);
            appserver::run(db, u"CREATE TABLE T_OTHER (ID INTEGER PRIMARY KEY)"_s);
        });
    }
    void rememberListed()
    {
        m_storage->read([&](QSqlDatabase& db) {
            const QString sql = u"SELECT ID FROM T_LISTED ORDER BY ID"_s;
            auto ids = std::make_shared<std::vector<qint64>>();
            QSqlQuery q = appserver::run(db, sql);
            while (q.next())
                ids->push_back(q.value(0).toLongLong());
            m_storage->rememberIds(u"listed"_s, std::move(ids), m_storage->generation(),
                appserver::Storage::tablesRead(db, sql));
        });
    }
    appserver::Storage::IdList remembered()
    {
        return m_storage->read([&](QSqlDatabase&) { return m_storage->lookUpIds(u"listed"_s).ids; });
    }
    // The server's write of a row to T_OTHER, the hook set while it runs.
    void writeOther(qint64 id, const std::function<void(OutsideStep)>& hook)
    {
        m_storage->setStepHook(hook ? &hook : nullptr);
        m_storage->write(
            [&](QSqlDatabase& db) { appserver::run(db, u"INSERT INTO T_OTHER (ID) VALUES (?)"_s, { id }); });
        m_storage->setStepHook(nullptr);
    }
};

// Another program's commit makes the remembered list old whenever it falls: before a write of the
// server's, or between the server's commit and its look at the file, where it could pass for the
// server's own. A write of the server's to another table leaves the list as it was.
TEST_F(OutsideWritesTest, AnotherProgramsCommitNextToOursMakesTheListOld)
{
    makeTables();
    ProgramElsewhere other(path(), 0);
    const auto insertListed = [&](qint64 id) {
        EXPECT_EQ(other.exec("INSERT INTO T_LISTED (ID) VALUES (?)", { id }), SQLITE_DONE);
    };
    struct Case {
        const char* what;
        bool before; // another program commits before the server's write
        bool rightAfter; // another program commits right after the server's commit
        bool kept;
    };
    const Case cases[] = {
        { "the server's write alone", false, false, true },
        { "another program's commit before it", true, false, false },
        { "another program's commit right after the server's", false, true, false },
    };
    qint64 id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rememberListed();
        ASSERT_NE(remembered(), nullptr);
        ++id;
        if (c.before)
            insertListed(id);
        writeOther(id, c.rightAfter ? onceAt(OutsideStep::Committed, [&] { insertListed(id); }) : nullptr);
        EXPECT_EQ(remembered() != nullptr, c.kept);
    }
}

// A read that starts while the server writes, its data from before the write, keeps its list for
// data older than the write's: the list is not taken for current once the write has committed.
// Another program that tries to commit meanwhile finds the file locked from the write's start.
TEST_F(OutsideWritesTest, AReadDuringAWriteKeepsItsListForOlderData)
{
    makeTables();
    ProgramElsewhere other(path(), 0);
    const auto hook = onceAt(OutsideStep::Committing, [&] { std::thread([&] { rememberListed(); }).join(); });
    m_storage->setStepHook(&hook);
    m_storage->write([&](QSqlDatabase& db) {
        EXPECT_EQ(other.exec("INSERT INTO T_OTHER (ID) VALUES (1)"), SQLITE_BUSY);
        appserver::run(db, u"INSERT INTO T_LISTED (ID) VALUES (1)"_s);
    });
    m_storage->setStepHook(nullptr);
    const appserver::Storage::IdList ids = remembered();
    if (ids)
        EXPECT_EQ(*ids, std::vector<qint64> { 1 });
    EXPECT_EQ(other.exec("INSERT INTO T_OTHER (ID) VALUES (1)"), SQLITE_DONE);
}

// A read brings a remembered list up to date from the writes it finds logged, on data as they
// left it: a write that commits after the read looked at the log is not in the read's data
// either, so the list it answers is what its data hold, and the next read shows the write.
TEST_F(OutsideWritesTest, AReadSeesTheDataItsWriteLogDescribes)
{
    const appserver::Module& places = *appserver::Catalogue::instance().find(u"TdsnProjectPlaces"_s);
    appserver::UserIdentity admin;
    admin.authId = 1;
    admin.rights = { u"Role_Admin"_s };
    appserver::ListState active;
    active.filter = { { u"STATE"_s, appserver::FilterOp::Equal, u"A"_s, false } };
    const auto listAndData = [&] {
        return m_storage->read([&](QSqlDatabase& db) {
            std::vector<qint64> listed = *appserver::ListQuery(places, active, admin).ids(db);
            std::sort(listed.begin(), listed.end());
            std::vector<qint64> held;
            QSqlQuery q = appserver::run(db, u"SELECT ID FROM PP_PROJ_PLACE WHERE STATE = 'A' ORDER BY ID"_s);
            while (q.next())
                held.push_back(q.value(0).toLongLong());
            return std::pair(listed, held);
        });
    };
    listAndData();
    // A write the list is brought up to date with.
    exec(u"UPDATE PP_PROJ_PLACE SET STATE = 'N' WHERE ID = 1"_s, {});
    const auto reader = std::this_thread::get_id();
    const std::function<void(OutsideStep)> hook = [&, done = false](OutsideStep s) mutable {
        if (s != OutsideStep::LogRead || std::this_thread::get_id() != reader || std::exchange(done, true))
            return;
        std::thread([&] {
            exec(
                u"INSERT INTO PP_PROJ_PLACE (NAME, CODE, STATE, ORDER_FIELD) VALUES ('Nové', 'NV', 'A', 9)"_s,
                {});
        }).join();
    };
    m_storage->setStepHook(&hook);
    const auto [listed, held] = listAndData();
    m_storage->setStepHook(nullptr);
    EXPECT_EQ(listed, held);
    const auto [after, heldAfter] = listAndData();
    EXPECT_EQ(after, heldAfter);
    EXPECT_EQ(after.size(), listed.size() + 1);
}

// The server runs while another program inserts places straight into its file one at a time,
// archives some of them and changes a project's state: each insert is counted in a user's filtered
// list within 2 s, and every save a user makes through the server meanwhile goes through.
TEST_F(OutsideWritesTest, AnotherProgramsInsertsAreCountedAndTheServersSavesGoThrough)
{
    const std::string reader = session("novak");
    result(reader, "TdsnProjectPlaces", "setFiltr",
        { filter({ { "CODE", "opEqual", "ZZ" }, { "STATE", "opEqual", "A" } }), "DEFAULT" });
    ASSERT_EQ(result(reader, "TdsnProjectPlaces", "getRecordCount", { "DEFAULT" }), 0);
    const std::string writer = session("admin");
    const qint64 project = value(u"SELECT MIN(ID) FROM PP_PROJ"_s);

    // The user saves once for each insert of the other program's, as it goes on.
    std::atomic<int> inserts = 0;
    std::atomic<bool> done = false;
    std::atomic<int> saves = 0;
    std::atomic<int> failures = 0;
    std::string firstFailure;
    std::thread serverWrites([&] {
        httplib::Client client("127.0.0.1", m_port);
        const httplib::Headers headers = { { "Pragma", "dssession=" + writer } };
        for (int i = 0;; ++i) {
            inserts.wait(i);
            if (done)
                break;
            const Json body = { { "_parameters",
                { placeRecord("Server " + std::to_string(i), "SV"), "DEFAULT", true } } };
            const auto r = client.Post("/datasnap/rest/TdsnProjectPlaces/%22addRecord%22/", headers,
                body.dump(), "text/plain;charset=UTF-8");
            if (r && r->status == 200) {
                ++saves;
            } else if (failures++ == 0) {
                firstFailure = r ? std::to_string(r->status) + " " + r->body : "no answer";
            }
        }
    });
    const auto count = [&] {
        const Json n = result(reader, "TdsnProjectPlaces", "getRecordCount", { "DEFAULT" });
        return n.is_number() ? n.get<qint64>() : -1;
    };
    // The other threads stop however the inserts end.
    [&] {
        ProgramElsewhere program(path(), 10'000);
        std::vector<qint64> inserted;
        qint64 active = 0;
        qint64 counted = 0;
        for (int i = 0; i < 1000; ++i) {
            ASSERT_EQ(program.exec("INSERT INTO PP_PROJ_PLACE (NAME, CODE, STATE, ORDER_FIELD) "
                                   "VALUES ('Jinde ' || ?, 'ZZ', 'A', 1)",
                          { i }),
                SQLITE_DONE);
            inserted.push_back(program.lastId());
            ++inserts;
            inserts.notify_one();
            ++active;
            if (i % 4 == 3) {
                ASSERT_EQ(
                    program.exec("UPDATE PP_PROJ_PLACE SET STATE = 'N' WHERE ID = ?", { inserted[i - 2] }),
                    SQLITE_DONE);
                --active;
                ASSERT_EQ(program.exec("UPDATE PP_PROJ SET STATE = CASE STATE WHEN 'A' THEN 'N' ELSE 'A' END "
                                       "WHERE ID = ?",
                              { project }),
                    SQLITE_DONE);
            }
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while ((counted = count()) != active && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ASSERT_EQ(counted, active) << "after insert " << i;
        }
    }();
    done = true;
    ++inserts;
    inserts.notify_one();
    serverWrites.join();
    EXPECT_EQ(failures, 0) << firstFailure;
    EXPECT_GT(saves, 0);
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM PP_PROJ_PLACE WHERE CODE = 'SV'"_s), saves.load());
}

// A new search's count (with the first page read beside it), its page and a report grid are
// answered while a save of the server's waits: held at its commit, or waiting for another
// program's write lock. They see the data as last committed, and the save goes through after.
TEST_F(OutsideWritesTest, ACountAPageAndAGridWaitForNoSave)
{
    const std::string novak = session("novak");
    const std::string admin = session("admin");
    // The list was paged before: its next new search is counted with its first page beside.
    result(novak, "TdsnProjectPlaces", "setFiltr", { filter({ { "CODE", "opEqual", "AA" } }), "DEFAULT" });
    result(novak, "TdsnProjectPlaces", "getResultLimit", { 1, 25, "DEFAULT" });
    struct Case {
        const char* what;
        OutsideStep heldAt;
        bool otherProgramLocks; // another program holds the file's write lock, with a row uncommitted
    };
    const Case cases[] = {
        { "a save held at its commit", OutsideStep::Committing, false },
        { "a save waiting for another program's write lock", OutsideStep::Beginning, true },
    };
    qint64 committed = 0; // rows of the searched code committed so far
    int search = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string below = std::to_string(-++search);
        ProgramElsewhere other(path(), 0);
        if (c.otherProgramLocks) {
            ASSERT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_DONE);
            ASSERT_EQ(other.exec(("INSERT INTO PP_PROJ_PLACE (NAME, CODE, STATE, ORDER_FIELD) VALUES "
                                  "('Jinde', 'ZZ', 'A', 1)")),
                SQLITE_DONE);
        }
        std::promise<void> reached;
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        const std::function<void(OutsideStep)> hook = onceAt(c.heldAt, [&] {
            reached.set_value();
            if (!c.otherProgramLocks)
                released.wait();
        });
        m_storage->setStepHook(&hook);
        std::atomic<bool> saved = false;
        std::thread save([&] {
            try {
                m_storage->write([](QSqlDatabase& db) {
                    appserver::run(db,
                        u"INSERT INTO PP_PROJ_PLACE (NAME, CODE, STATE, ORDER_FIELD) VALUES ('Zde', 'ZZ', 'A', 1)"_s);
                });
            } catch (const std::exception& e) {
                ADD_FAILURE() << "the save: " << e.what();
            }
            saved = true;
        });
        reached.get_future().wait();
        // A new search each time: the count is not a kept one.
        auto answered = std::async(std::launch::async, [&] {
            result(novak, "TdsnProjectPlaces", "setFiltr",
                { filter({ { "CODE", "opEqual", "ZZ" }, { "ID", "opGrather", below } }), "DEFAULT" });
            const Json count = result(novak, "TdsnProjectPlaces", "getRecordCount", { "DEFAULT" });
            const Json page = result(novak, "TdsnProjectPlaces", "getResultLimit", { 1, 25, "DEFAULT" });
            const Reply grid = call(admin, "TdsnProject", "getProjectListCost", { 2030, "PROJECT_COST" });
            return std::tuple(count, page, grid.status);
        });
        const bool inTime = answered.wait_for(HangGuard) == std::future_status::ready;
        EXPECT_TRUE(inTime) << "the reads waited for the save";
        EXPECT_FALSE(saved) << "the reads were answered only once the save had ended";
        release.set_value();
        if (c.otherProgramLocks)
            EXPECT_EQ(other.exec("COMMIT"), SQLITE_DONE);
        save.join();
        m_storage->setStepHook(nullptr);
        if (inTime) {
            const auto [count, page, gridStatus] = answered.get();
            EXPECT_EQ(count, committed);
            EXPECT_EQ(page["ID"].size(), size_t(committed));
            EXPECT_EQ(gridStatus, 200);
        }
        committed += c.otherProgramLocks ? 2 : 1;
        EXPECT_EQ(result(novak, "TdsnProjectPlaces", "getRecordCount", { "DEFAULT" }), committed);
    }
}

// Reads side by side see one committed state when a commit falls between the caller's begin and
// its helpers': the server's own on another thread, or another program's. They begin again, and
// all see the data with the commit.
TEST_F(OutsideWritesTest, ReadsSideBySideBeginAgainWhenACommitFallsBetweenThem)
{
    makeTables();
    ProgramElsewhere other(path(), 10'000);
    const auto count = [](QSqlDatabase& db) {
        return appserver::scalar(db, u"SELECT COUNT(*) FROM T_LISTED"_s).toLongLong();
    };
    struct Case {
        const char* what;
        bool ours;
        bool workBeside; // the helper's work given as its read begins, as a count's page is
    };
    const Case cases[] = {
        { "the server's commit", true, false },
        { "another program's commit", false, false },
        { "the server's commit, the helper's work begun with its read", true, true },
        { "another program's commit, the helper's work begun with its read", false, true },
    };
    qint64 rows = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 id = ++rows;
        const auto hook = onceAt(OutsideStep::TogetherBegun, [&] {
            if (c.ours) {
                std::thread([&] {
                    m_storage->write([&](QSqlDatabase& db) {
                        appserver::run(db, u"INSERT INTO T_LISTED (ID) VALUES (?)"_s, { id });
                    });
                }).join();
            } else {
                EXPECT_EQ(other.exec("INSERT INTO T_LISTED (ID) VALUES (?)", { id }), SQLITE_DONE);
            }
        });
        m_storage->setStepHook(&hook);
        qint64 beside = -1;
        const qint64 here = m_storage->readTogether(
            1,
            [&](QSqlDatabase& db, appserver::Storage::Together& t) {
                if (!c.workBeside)
                    t.run(0, [&](QSqlDatabase& on) { beside = count(on); });
                t.wait();
                return count(db);
            },
            c.workBeside ? std::function<void(QSqlDatabase&)>([&](QSqlDatabase& on) { beside = count(on); })
                         : nullptr);
        m_storage->setStepHook(nullptr);
        EXPECT_EQ(here, rows);
        EXPECT_EQ(beside, rows);
    }
}

// A read uses what was kept for its generation only when it began on the state that generation
// stands for. A commit that falls between its look at the file and its begin makes its view newer:
// the server's own save, held between its commit and its generation's move, after a read of the
// data before it kept the list for that generation; or another program's commit. Such a read's
// filtered list shows no row that the commit took out of the filter, and its count is not one off.
TEST_F(OutsideWritesTest, AReadUsesNothingKeptForAStateOlderThanItsView)
{
    const appserver::Module& places = *appserver::Catalogue::instance().find(u"TdsnProjectPlaces"_s);
    appserver::UserIdentity admin;
    admin.authId = 1;
    admin.rights = { u"Role_Admin"_s };
    ProgramElsewhere other(path(), 10'000);
    struct Listed {
        std::vector<qint64> listed;
        qint64 counted = -1;
        std::vector<qint64> held;
    };
    struct Case {
        const char* what;
        bool ours; // the server's save, else another program's commit
    };
    const Case cases[] = {
        { "the server's save between its commit and its generation's move", true },
        { "another program's commit between the read's look and its begin", false },
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString code = u"W%1"_s.arg(++round);
        for (int i = 0; i < 3; ++i)
            exec(u"INSERT INTO PP_PROJ_PLACE (NAME, CODE, STATE, ORDER_FIELD) VALUES (?, ?, 'A', 1)"_s,
                { u"Místo %1"_s.arg(i), code });
        const qint64 renamed = value(u"SELECT MIN(ID) FROM PP_PROJ_PLACE WHERE CODE = ?"_s, { code });
        appserver::ListState byCode;
        byCode.filter = { { u"CODE"_s, appserver::FilterOp::Equal, code, false } };
        const appserver::ListQuery query(places, byCode, admin);
        const auto read = [&] {
            return m_storage->read([&](QSqlDatabase& db) {
                Listed out;
                out.listed = *query.ids(db);
                std::sort(out.listed.begin(), out.listed.end());
                out.counted = query.count(db);
                QSqlQuery q = appserver::run(
                    db, u"SELECT ID FROM PP_PROJ_PLACE WHERE CODE = ? ORDER BY ID"_s, { code });
                while (q.next())
                    out.held.push_back(q.value(0).toLongLong());
                return out;
            });
        };
        read(); // the list kept
        const auto rename = [&] {
            if (c.ours) {
                m_storage->write([&](QSqlDatabase& db) {
                    appserver::run(db, u"UPDATE PP_PROJ_PLACE SET CODE = 'XX', NAME = 'Jinak' WHERE ID = ?"_s,
                        { renamed });
                });
            } else {
                EXPECT_EQ(other.exec("UPDATE PP_PROJ_PLACE SET CODE = 'XX', NAME = 'Jinak' WHERE ID = ?",
                              { renamed }),
                    SQLITE_DONE);
            }
        };
        Listed seen;
        std::function<void(OutsideStep)> hook;
        if (c.ours) {
            // Before the commit a read keeps the list for the save's generation from the data before
            // it; after the commit, before the generation moves, another read begins.
            const auto writer = std::this_thread::get_id();
            hook = [&, kept = false, late = false](OutsideStep s) mutable {
                if (std::this_thread::get_id() != writer)
                    return;
                if (s == OutsideStep::Committing && !std::exchange(kept, true))
                    std::thread([&] { read(); }).join();
                if (s == OutsideStep::Committed && !std::exchange(late, true))
                    std::thread([&] { seen = read(); }).join();
            };
            m_storage->setStepHook(&hook);
            rename();
        } else {
            hook = onceAt(OutsideStep::Looked, rename);
            m_storage->setStepHook(&hook);
            seen = read();
        }
        m_storage->setStepHook(nullptr);
        EXPECT_EQ(seen.held.size(), 2U);
        EXPECT_EQ(seen.listed, seen.held);
        EXPECT_EQ(seen.counted, qint64(seen.held.size()));
        const Listed after = read();
        EXPECT_EQ(after.listed, after.held);
        EXPECT_EQ(after.counted, 2);
    }
}

// Reads side by side beside a writer that commits back to back, and another program's commit made
// to fall between their begins five times over: each begins at most a few times, then reads on one
// connection, and every count is of one committed state.
TEST_F(OutsideWritesTest, ACountBesideCommitsBackToBackBeginsAFewTimesAndIsRight)
{
    const appserver::Module& places = *appserver::Catalogue::instance().find(u"TdsnProjectPlaces"_s);
    appserver::UserIdentity admin;
    admin.authId = 1;
    admin.rights = { u"Role_Admin"_s };
    std::atomic<bool> stop = false;
    std::atomic<int> commits = 0;
    // Another program adds rows of the counted code, each its own commit, until the counts end.
    std::thread writer([&] {
        ProgramElsewhere program(path(), 10'000);
        for (int i = 0; i < 200'000 && !stop; ++i) {
            if (program.exec("INSERT INTO PP_PROJ_PLACE (NAME, CODE, STATE, ORDER_FIELD) VALUES ('Jinde', "
                             "'BB', 'A', 1)")
                != SQLITE_DONE)
                break;
            ++commits;
            commits.notify_all();
        }
    });
    commits.wait(0);
    const auto held = [&] { return value(u"SELECT COUNT(*) FROM PP_PROJ_PLACE WHERE CODE = 'BB'"_s); };
    // Its wait for the lock finds a gap between the writer's commits only now and then (SQLite's
    // wait sleeps between its tries): a long one.
    ProgramElsewhere between(path(), 120'000);
    int toFall = 0;
    const std::function<void(OutsideStep)> hook = [&](OutsideStep s) {
        if (s == OutsideStep::TogetherBegun && toFall > 0) {
            --toFall;
            EXPECT_EQ(between.exec("INSERT INTO PP_PROJ_PLACE (NAME, CODE, STATE, ORDER_FIELD) VALUES "
                                   "('Mezi', 'BB', 'A', 1)"),
                SQLITE_DONE);
        }
    };
    m_storage->setStepHook(&hook);
    quint64 mostBegins = 0;
    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        // A new search each time (its list neither kept nor counted), with its first page beside.
        appserver::ListState byCode;
        byCode.filter = { { u"CODE"_s, appserver::FilterOp::Equal, u"BB"_s, false },
            { u"ID"_s, appserver::FilterOp::Greater, QString::number(-1 - i), false } };
        const qint64 before = held();
        toFall = i % 2 == 0 ? 5 : 0;
        const quint64 begins = m_storage->togetherBegins();
        const qint64 counted = appserver::ListQuery(places, byCode, admin).count(*m_storage, 25);
        mostBegins = std::max(mostBegins, m_storage->togetherBegins() - begins);
        EXPECT_GE(counted, before);
        EXPECT_LE(counted, held());
    }
    m_storage->setStepHook(nullptr);
    stop = true;
    writer.join();
    EXPECT_EQ(mostBegins, 3U); // the five commits made to fall between let none begin fewer times
}

// Every thread that reads beside a caller is made with the storage: callers more than the helpers
// read alone, a caller below the process's priority has its helpers at the process's, and no
// helper's thread is made for them, or ended after them.
TEST_F(OutsideWritesTest, ReadHelpersAreMadeOnceAndCallersBeyondThemReadAlone)
{
    makeTables();
    m_storage->write(
        [](QSqlDatabase& db) { appserver::run(db, u"INSERT INTO T_LISTED (ID) VALUES (1), (2)"_s); });
    errno = 0;
    const int processNice = ::getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    // The process's read helpers, by their threads' ids (the server's other threads start as they will).
    const auto threads = [] {
        std::set<std::string> ids;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream comm(task.path() / "comm");
            std::string name;
            if (std::getline(comm, name) && name == "kormid-read")
                ids.insert(task.path().filename().string());
        }
        return ids;
    };
    const auto before = threads();
    const int helpers = m_storage->readHelpers();
    ASSERT_GT(helpers, 0);
    ASSERT_GE(before.size(), size_t(helpers));
    const int callers = helpers + 2;
    std::latch reading(callers);
    std::atomic<int> alone = 0;
    std::atomic<int> wrong = 0;
    std::atomic<int> lowHelpers = 0;
    std::vector<std::thread> running;
    for (int i = 0; i < callers; ++i) {
        running.emplace_back([&, i] {
            if (i == 0 && processNice < 15)
                ::setpriority(PRIO_PROCESS, 0, processNice + 5);
            m_storage->readTogether(1, [&](QSqlDatabase& db, appserver::Storage::Together& together) {
                // Every caller holds its helper (or reads alone) until all have begun.
                reading.arrive_and_wait();
                if (together.size() == 0)
                    ++alone;
                qint64 beside = -1;
                int nice = processNice;
                together.run(0, [&](QSqlDatabase& on) {
                    beside = appserver::scalar(on, u"SELECT COUNT(*) FROM T_LISTED"_s).toLongLong();
                    nice = ::getpriority(PRIO_PROCESS, 0);
                });
                together.wait();
                if (beside != 2
                    || appserver::scalar(db, u"SELECT COUNT(*) FROM T_LISTED"_s).toLongLong() != 2)
                    ++wrong;
                if (together.size() > 0 && nice != processNice)
                    ++lowHelpers;
            });
        });
    }
    for (std::thread& t : running)
        t.join();
    EXPECT_EQ(alone, callers - helpers);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(lowHelpers, 0);
    EXPECT_EQ(threads(), before);
}

// A full disk (here the file's page limit) refuses every save while it lasts: each is answered that
// nothing was saved, the operator reads it once, and nothing saved before is lost. Once there is
// room, saves go through again, and the disk full again is told again.
TEST_F(OutsideWritesTest, AFullDiskRefusesSavesToldOnceLosingNothing)
{
    makeTables();
    m_storage->write([](QSqlDatabase& db) { appserver::run(db, u"INSERT INTO T_LISTED (ID) VALUES (1)"_s); });
    const LogLines log(u"full"_s);
    // The page limit of this thread's connection, which its writes take.
    const auto limitPages = [&](const QString& limit) {
        m_storage->write(
            [&](QSqlDatabase& db) { appserver::run(db, u"PRAGMA max_page_count = "_s + limit); });
    };
    const auto refusedSaves = [&] {
        limitPages(QString::number(value(u"PRAGMA page_count"_s)));
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            try {
                m_storage->write([&](QSqlDatabase& db) {
                    appserver::run(db,
                        u"INSERT INTO T_OTHER (ID) WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 "
                        "FROM n WHERE k < 100000) SELECT k + 1000 FROM n"_s);
                });
                ADD_FAILURE() << "a save went through a full file";
            } catch (const appserver::ServerError& e) {
                EXPECT_EQ(e.message(), u"Databáze: změny nelze uložit."_s);
            }
        }
    };
    refusedSaves();
    EXPECT_EQ(log.count(u"is full"_s), 1);
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM T_LISTED"_s), 1);
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM T_OTHER"_s), 0);
    limitPages(u"1073741823"_s);
    m_storage->write([&](QSqlDatabase& db) { appserver::run(db, u"INSERT INTO T_OTHER (ID) VALUES (1)"_s); });
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM T_OTHER"_s), 1);
    refusedSaves();
    EXPECT_EQ(log.count(u"is full"_s), 2);
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM T_OTHER"_s), 1);
}

class WriteAheadLogTest : public OutsideWritesTest {
protected:
    static constexpr qint64 bound = 1024 * 1024;
    void configure(appserver::ServerConfig& config) override { config.walBytes = bound; }
    void SetUp() override
    {
        OutsideWritesTest::SetUp();
        makeFill(*m_storage);
    }
    // T_FILL, with a row for the writes to copy.
    static void makeFill(appserver::Storage& storage)
    {
        storage.write([](QSqlDatabase& db) {
            appserver::run(db, u"CREATE TABLE T_FILL (ID INTEGER PRIMARY KEY, DATA BLOB)"_s);
            appserver::run(db, u"INSERT INTO T_FILL (DATA) VALUES (x'00')"_s);
        });
    }
    // Another program's read begun, which holds the log's checkpoint back while the server writes
    // until the log has `bytes` (each write its own commit and checkpoint, up to 16 MB).
    void growHeldBack(ProgramElsewhere& reader, qint64 bytes)
    {
        growHeldBack(reader, bytes, *m_storage, path());
    }
    static void growHeldBack(
        ProgramElsewhere& reader, qint64 bytes, appserver::Storage& storage, const QString& file)
    {
        ASSERT_EQ(reader.exec("BEGIN"), SQLITE_DONE);
        ASSERT_EQ(reader.exec("SELECT COUNT(*) FROM T_FILL"), SQLITE_ROW);
        for (int i = 0; i < 64 && logBytes(file) < bytes; ++i)
            writeRows(64, 4000, storage);
    }
    qint64 logBytes() const { return logBytes(path()); }
    static qint64 logBytes(const QString& file) { return QFileInfo(file + u"-wal"_s).size(); }
    void writeRows(int rows, int bytes) { writeRows(rows, bytes, *m_storage); }
    static void writeRows(int rows, int bytes, appserver::Storage& storage)
    {
        storage.write([&](QSqlDatabase& db) {
            appserver::run(
                db, u"INSERT INTO T_FILL (DATA) SELECT randomblob(?) FROM T_FILL LIMIT ?"_s, { bytes, rows });
        });
    }
};

// Another program's long read holds the write-ahead log's checkpoint back while the server writes:
// the log grows well past its bound, which the server logs once. Once the read ends, the log comes
// back under its bound: when the server is quiet after, and when it goes on writing.
TEST_F(WriteAheadLogTest, ComesBackUnderItsBoundOnceALongReadEnds)
{
    for (const bool writesGoOn : { false, true }) {
        SCOPED_TRACE(writesGoOn ? "the server goes on writing" : "the server is quiet");
        const LogLines log;
        ProgramElsewhere reader(path(), 0);
        growHeldBack(reader, 8 * bound);
        EXPECT_GT(logBytes(), 8 * bound);
        EXPECT_EQ(log.count(u"past its bound"_s), 1);
        ASSERT_EQ(reader.exec("COMMIT"), SQLITE_DONE);
        const auto deadline = std::chrono::steady_clock::now() + HangGuard;
        while (logBytes() > bound && std::chrono::steady_clock::now() < deadline) {
            if (writesGoOn)
                writeRows(1, 100);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_LE(logBytes(), bound);
        m_storage->write([](QSqlDatabase& db) { appserver::run(db, u"DELETE FROM T_FILL WHERE ID > 1"_s); });
    }
}

namespace {

// The process's descriptors held (its limit lowered and the gaps below it filled) so that `free`
// more can be opened, and not one past them; all given back at the end of the scope.
class DescriptorsHeld {
public:
    explicit DescriptorsHeld(int free)
    {
        int highest = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
            highest = std::max(highest, std::stoi(entry.path().filename().string()));
        EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &m_limit), 0);
        rlimit lowered = m_limit;
        lowered.rlim_cur = rlim_t(highest) + 2; // the one /proc's listing took is free again
        EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            m_held.push_back(fd);
        lowered.rlim_cur += rlim_t(free);
        EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    }
    ~DescriptorsHeld()
    {
        ::setrlimit(RLIMIT_NOFILE, &m_limit);
        for (const int fd : m_held)
            ::close(fd);
    }
    DescriptorsHeld(const DescriptorsHeld&) = delete;
    DescriptorsHeld& operator=(const DescriptorsHeld&) = delete;

private:
    rlimit m_limit {};
    std::vector<int> m_held;
};

} // namespace

// A storage made with descriptors for all but its log's keeper goes on without the keeper, which
// the operator reads once, and is refused with a clear error where it has fewer. Once descriptors
// are free again the keeper opens its connection, and a log held past its bound comes back under
// it when the server is quiet.
TEST_F(WriteAheadLogTest, AKeeperWithNoDescriptorTellsItOnceAndTriesAgain)
{
    // That build checks each new kind of object's type by writing its memory to a pipe: with no
    // descriptor free it takes a sound object for a broken one and stops the program.
    if (UnderAddressSanitizer)
        GTEST_SKIP() << "the undefined-behaviour sanitizer needs free descriptors of its own";
    const QString file = m_dir.filePath(u"starved.sqlite"_s);
    const LogLines log(u"keeper"_s);
    std::unique_ptr<appserver::Storage> starved;
    // The keeper opens its connection last: the fewest descriptors a storage is made with leave
    // none for it.
    for (int free = 0; !starved && free < 64; ++free) {
        SCOPED_TRACE(free);
        const DescriptorsHeld held(free);
        try {
            starved = std::make_unique<appserver::Storage>(file, bound, 2);
        } catch (const appserver::ServerError& e) {
            EXPECT_FALSE(e.message().isEmpty());
        }
    }
    ASSERT_TRUE(starved);
    EXPECT_EQ(log.count(u"has no connection"_s), 1);
    makeFill(*starved);
    ProgramElsewhere reader(file, 0);
    growHeldBack(reader, 4 * bound, *starved, file);
    ASSERT_GT(logBytes(file), 4 * bound);
    ASSERT_EQ(reader.exec("COMMIT"), SQLITE_DONE);
    const auto deadline = std::chrono::steady_clock::now() + HangGuard;
    while (logBytes(file) > bound && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_LE(logBytes(file), bound);
    EXPECT_EQ(log.count(u"has no connection"_s), 1);
}

// The log's truncation once the server is quiet is the server's own, not another program's write:
// a list kept before it is answered as kept after it.
TEST_F(WriteAheadLogTest, ATruncationWhenQuietKeepsTheListsKept)
{
    const appserver::Module& places = *appserver::Catalogue::instance().find(u"TdsnProjectPlaces"_s);
    appserver::UserIdentity admin;
    admin.authId = 1;
    admin.rights = { u"Role_Admin"_s };
    const appserver::ListQuery all(places, {}, admin);
    using Answer = appserver::Storage::ListAnswer;
    ProgramElsewhere reader(path(), 0);
    growHeldBack(reader, 2 * bound);
    ASSERT_GT(logBytes(), 2 * bound);
    ASSERT_EQ(reader.exec("COMMIT"), SQLITE_DONE);
    m_storage->read([&](QSqlDatabase& db) { all.ids(db); });
    const quint64 kept = m_storage->listAnswers(Answer::Remembered);
    const quint64 unknown = m_storage->listAnswers(Answer::UnknownWrite);
    const auto deadline = std::chrono::steady_clock::now() + HangGuard;
    while (logBytes() > bound && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_LE(logBytes(), bound);
    m_storage->read([&](QSqlDatabase& db) { all.ids(db); });
    EXPECT_EQ(m_storage->listAnswers(Answer::Remembered), kept + 1);
    EXPECT_EQ(m_storage->listAnswers(Answer::UnknownWrite), unknown);
}

namespace {

// Only a hung server makes a test wait this long for what it waits for.
constexpr auto HungAfter = std::chrono::seconds(60);

// A call on a client of its own, for a thread beside the test's.
Reply callAside(int port, const std::string& sid, const char* module, const char* method, const Json& params)
{
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(HungAfter);
    const Json body = { { "_parameters", params } };
    const auto r = client.Post("/datasnap/rest/" + std::string(module) + "/%22" + method + "%22/",
        { { "Pragma", "dssession=" + sid } }, body.dump(), "text/plain;charset=UTF-8");
    Reply reply;
    if (!r)
        return reply;
    reply.status = r->status;
    reply.raw = r->body;
    reply.body = Json::parse(r->body, nullptr, false);
    return reply;
}

} // namespace

// Saves as any account makes them, of a row named by the call, noted in the order they are made: a
// statement of a hundred thousand steps of SQLite's first, which a call whose time bound has passed
// would have interrupted.
class SavesTest : public OutsideWritesTest {
protected:
    void SetUp() override
    {
        OutsideWritesTest::SetUp();
        m_testMethods = [this](appserver::AppServer& server) {
            using namespace appserver;
            server.addMethod(u"TdsnTestSave"_s, u"save"_s, { { "Name", ParamType::Text } },
                [this](CallContext& ctx, const Params& p) {
                    static const QString counting
                        = u"WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL "
                          "SELECT k + 1 FROM n WHERE k < 100000) SELECT COUNT(*) FROM n"_s;
                    ctx.storage.write([&](QSqlDatabase& db) {
                        scalar(db, counting);
                        run(db, u"INSERT INTO SYS_TABLE_CHANGE (TABLE_NAME, CHANGED) VALUES (?, 'x')"_s,
                            { p.text("Name") });
                        const std::lock_guard hold(m_orderLock);
                        m_order += p.text("Name").toStdString() + " ";
                    });
                    return noAnswer();
                });
        };
        restart([](appserver::ServerConfig&) {});
    }
    std::mutex m_orderLock;
    std::string m_order;
    qint64 saved(const char* name)
    {
        return value(
            u"SELECT COUNT(*) FROM SYS_TABLE_CHANGE WHERE TABLE_NAME = ?"_s, { QString::fromUtf8(name) });
    }
};

// While a save waits for another program's write lock it holds nothing the others need: another
// account's new search is counted and paged, and once the program lets go, another account's save
// goes through while the first still waits. The wait does not count against the call's time bound:
// the first save, waiting past it, still goes through.
TEST_F(SavesTest, ASaveWaitingForAnotherProgramHoldsNothingOthersNeed)
{
    restart([](appserver::ServerConfig& c) {
        c.lockWaitSeconds = int(std::chrono::duration_cast<std::chrono::seconds>(HungAfter).count());
        c.callSeconds = 1;
    });
    const std::string first = as("admin");
    const std::string other = as("novak");
    ProgramElsewhere program(path(), 0);
    ASSERT_EQ(program.exec("BEGIN IMMEDIATE"), SQLITE_DONE);
    ASSERT_EQ(program.exec("UPDATE PP_PROJ_PLACE SET ORDER_FIELD = ORDER_FIELD WHERE ID = 1"), SQLITE_DONE);

    std::promise<void> waiting;
    std::promise<void> letGo;
    std::atomic<bool> letGone = false; // the first save's wait has ended
    const auto hook = onceAt(OutsideStep::OtherProgramsLock, [&] {
        waiting.set_value();
        letGo.get_future().wait_for(HungAfter);
        letGone = true;
    });
    m_storage->setStepHook(&hook);
    Reply firstSaved;
    std::thread firstSave(
        [&] { firstSaved = callAside(m_port, first, "TdsnTestSave", "save", { "first" }); });
    const bool waited = waiting.get_future().wait_for(HungAfter) == std::future_status::ready;
    EXPECT_TRUE(waited) << "the save never waited for the other program";

    result(other, "TdsnProjectPlaces", "setFiltr", { filter({ { "CODE", "opEqual", "HP" } }), "DEFAULT" });
    EXPECT_EQ(result(other, "TdsnProjectPlaces", "getRecordCount", { "DEFAULT" }), 1);
    EXPECT_EQ(column(result(other, "TdsnProjectPlaces", "getResultLimit", { 1, 25, "DEFAULT" }), "CODE"),
        std::vector<std::string> { "HP" });
    ASSERT_EQ(program.exec("COMMIT"), SQLITE_DONE);
    const Reply otherSaved = call(other, "TdsnTestSave", "save", { "other" });
    EXPECT_EQ(otherSaved.status, 200) << otherSaved.raw;
    EXPECT_EQ(saved("other"), 1);
    EXPECT_FALSE(letGone) << "the other account's save waited for the first one's wait";
    EXPECT_EQ(saved("first"), 0);

    // The first save has waited longer than its call's time bound.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    letGo.set_value();
    firstSave.join();
    m_storage->setStepHook(nullptr);
    EXPECT_EQ(firstSaved.status, 200) << firstSaved.raw;
    EXPECT_EQ(saved("first"), 1);
}

// While one account's save waits for another program's write lock, another account's save gets as
// far as its own try at the lock: the first one's wait holds neither its turn among the writers nor
// anything else the other's save needs. Once the program commits, both are stored.
TEST_F(SavesTest, AnotherAccountsSaveTriesTheLockWhileTheFirstWaitsForIt)
{
    // The first save waits longer than the test waits for the other's try.
    restart([](appserver::ServerConfig& c) {
        c.lockWaitSeconds = int(std::chrono::duration_cast<std::chrono::seconds>(2 * HungAfter).count());
    });
    const std::string first = as("admin");
    const std::string other = as("novak");
    ProgramElsewhere program(path(), 0);
    ASSERT_EQ(program.exec("BEGIN IMMEDIATE"), SQLITE_DONE);
    ASSERT_EQ(program.exec("UPDATE PP_PROJ_PLACE SET ORDER_FIELD = ORDER_FIELD WHERE ID = 1"), SQLITE_DONE);

    // The saves' threads, as each first finds the program's lock.
    std::mutex seenLock;
    std::vector<std::thread::id> seen;
    std::promise<void> firstWaits;
    std::promise<void> bothWait;
    const std::function<void(OutsideStep)> hook = [&](OutsideStep s) {
        if (s != OutsideStep::OtherProgramsLock)
            return;
        const std::lock_guard hold(seenLock);
        if (std::find(seen.begin(), seen.end(), std::this_thread::get_id()) != seen.end())
            return;
        seen.push_back(std::this_thread::get_id());
        if (seen.size() == 1)
            firstWaits.set_value();
        else if (seen.size() == 2)
            bothWait.set_value();
    };
    m_storage->setStepHook(&hook);
    Reply firstSaved;
    Reply otherSaved;
    std::thread firstSave(
        [&] { firstSaved = callAside(m_port, first, "TdsnTestSave", "save", { "first" }); });
    EXPECT_EQ(firstWaits.get_future().wait_for(HungAfter), std::future_status::ready)
        << "the first save never met the other program's lock";
    std::thread otherSave(
        [&] { otherSaved = callAside(m_port, other, "TdsnTestSave", "save", { "other" }); });
    EXPECT_EQ(bothWait.get_future().wait_for(HungAfter), std::future_status::ready)
        << "the other account's save never tried the lock while the first waited";
    EXPECT_EQ(saved("first"), 0);
    EXPECT_EQ(saved("other"), 0);
    EXPECT_EQ(program.exec("COMMIT"), SQLITE_DONE);
    firstSave.join();
    otherSave.join();
    m_storage->setStepHook(nullptr);
    EXPECT_EQ(firstSaved.status, 200) << firstSaved.raw;
    EXPECT_EQ(otherSaved.status, 200) << otherSaved.raw;
    EXPECT_EQ(saved("first"), 1);
    EXPECT_EQ(saved("other"), 1);
}

// Past lockWaitSeconds of another program's write, a save is refused as busy (503) with a Czech text
// that says so, and stores nothing; once the program has committed, the same save goes through. The
// refusal comes once the wait is over, not after a wait of SQLite's own on top of it: within a
// margin of several seconds.
TEST_F(SavesTest, ASaveIsRefusedAsBusyPastItsWaitForAnotherProgram)
{
    constexpr auto lockWait = std::chrono::seconds(1);
    constexpr auto margin = std::chrono::seconds(5);
    restart([&](appserver::ServerConfig& c) { c.lockWaitSeconds = int(lockWait.count()); });
    const std::string sid = as("admin");
    const Json save = { placeRecord("Čekající", "CK"), "DEFAULT", true };
    ProgramElsewhere program(path(), 0);
    ASSERT_EQ(program.exec("BEGIN IMMEDIATE"), SQLITE_DONE);
    ASSERT_EQ(program.exec("UPDATE PP_PROJ_PLACE SET ORDER_FIELD = ORDER_FIELD WHERE ID = 1"), SQLITE_DONE);
    const std::string before = contents("PP_PROJ_PLACE");
    const auto asked = std::chrono::steady_clock::now();
    const Reply refused = call(sid, "TdsnProjectPlaces", "addRecord", save);
    const auto waited = std::chrono::steady_clock::now() - asked;
    EXPECT_EQ(refused.status, 503) << refused.raw;
    EXPECT_GE(waited, lockWait);
    EXPECT_LT(waited, lockWait + margin);
    EXPECT_NE(refused.error().find("jiný program"), std::string::npos) << refused.error();
    EXPECT_NE(refused.error().find("Zkuste to prosím za chvíli znovu"), std::string::npos) << refused.error();
    EXPECT_EQ(contents("PP_PROJ_PLACE"), before);
    ASSERT_EQ(program.exec("COMMIT"), SQLITE_DONE);
    const Reply saved = call(sid, "TdsnProjectPlaces", "addRecord", save);
    EXPECT_EQ(saved.status, 200) << saved.raw;
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM PP_PROJ_PLACE WHERE CODE = 'CK'"_s), 1);
}

// One account's saves queued behind its own that holds the write transaction, then another account's
// one: the other's goes next, not after all of the first's.
TEST_F(SavesTest, AnotherAccountsSaveGoesBeforeTheRestOfOnesMany)
{
    const std::string many = as("admin");
    const std::string one = as("novak");
    std::promise<void> holding;
    std::promise<void> letGo;
    const auto hook = onceAt(OutsideStep::Committing, [&] {
        holding.set_value();
        letGo.get_future().wait_for(HungAfter);
    });
    m_storage->setStepHook(&hook);
    std::vector<std::thread> saves;
    const auto save = [&](const std::string& sid, const std::string& name) {
        saves.emplace_back([&, sid, name] {
            const Reply r = callAside(m_port, sid, "TdsnTestSave", "save", { name });
            EXPECT_EQ(r.status, 200) << r.raw;
        });
    };
    const auto queued = [&](int count) {
        const auto deadline = std::chrono::steady_clock::now() + HungAfter;
        while (m_storage->writesWaiting() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return m_storage->writesWaiting() == count;
    };
    save(many, "a0");
    EXPECT_EQ(holding.get_future().wait_for(HungAfter), std::future_status::ready);
    for (int i = 1; i <= 4; ++i) {
        save(many, "a" + std::to_string(i));
        EXPECT_TRUE(queued(i));
    }
    save(one, "b");
    EXPECT_TRUE(queued(5));
    letGo.set_value();
    for (std::thread& t : saves)
        t.join();
    m_storage->setStepHook(nullptr);
    // The queued ones of one account go in the order they came.
    EXPECT_EQ(m_order, "a0 b a1 a2 a3 a4 ");
}
