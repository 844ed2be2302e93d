#include "ServerFixture.h"
#include "appserver/store/Catalogue.h"
#include "appserver/store/ListQuery.h"
#include "support/HangGuard.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <sqlite3.h>
#include <thread>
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

namespace {

// What the storage logs of its write-ahead log, caught while a test runs.
class LogLines {
public:
    LogLines()
    {
        {
            const std::lock_guard lock(mutex());
            lines().clear();
        }
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            if (text.contains(u"write-ahead log"_s)) {
                const std::lock_guard lock(mutex());
                lines().push_back(text);
            }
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
    QtMessageHandler m_previous = nullptr;
};

} // namespace

class WriteAheadLogTest : public OutsideWritesTest {
protected:
    static constexpr qint64 bound = 1024 * 1024;
    void configure(appserver::ServerConfig& config) override { config.walBytes = bound; }
    qint64 logBytes() const { return QFileInfo(path() + u"-wal"_s).size(); }
    void writeRows(int rows, int bytes)
    {
        m_storage->write([&](QSqlDatabase& db) {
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
    m_storage->write([](QSqlDatabase& db) {
        appserver::run(db, u"CREATE TABLE T_FILL (ID INTEGER PRIMARY KEY, DATA BLOB)"_s);
        appserver::run(db, u"INSERT INTO T_FILL (DATA) VALUES (x'00')"_s);
    });
    for (const bool writesGoOn : { false, true }) {
        SCOPED_TRACE(writesGoOn ? "the server goes on writing" : "the server is quiet");
        const LogLines log;
        ProgramElsewhere reader(path(), 0);
        ASSERT_EQ(reader.exec("BEGIN"), SQLITE_DONE);
        ASSERT_EQ(reader.exec("SELECT COUNT(*) FROM T_FILL"), SQLITE_ROW);
        // Each write its own commit and checkpoint, up to 16 MB.
        for (int i = 0; i < 64 && logBytes() < 8 * bound; ++i)
            writeRows(64, 4000);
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
