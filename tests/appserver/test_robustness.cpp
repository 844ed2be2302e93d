#include "ServerFixture.h"
#include "appserver/sched/LongCalls.h"
#include "appserver/store/Collation.h"
#include "appserver/store/Errors.h"
#include "server/filters/CipherFilters.h"
#include "support/HangGuard.h"

#include <atomic>
#include <future>
#include <sqlite3.h>
#include <thread>

using namespace Qt::StringLiterals;

class RobustnessTest : public ServerFixture {
protected:
    // Tables T_LISTED and T_OTHER (of the columns given), and a list remembered whose query reads
    // T_LISTED.
    void rememberListed(const QString& otherColumns)
    {
        m_storage->write([&](QSqlDatabase& db) {
            appserver::run(db, u"CREATE TABLE T_LISTED (ID INTEGER PRIMARY KEY)"_s);
            appserver::run(db, u"CREATE TABLE T_OTHER (%1)"_s.arg(otherColumns));
        });
        m_storage->read([&](QSqlDatabase& db) {
            m_storage->rememberIds(u"listed"_s, std::make_shared<const std::vector<qint64>>(),
                m_storage->generation(), appserver::Storage::tablesRead(db, u"SELECT ID FROM T_LISTED"_s));
        });
    }
};

TEST_F(RobustnessTest, MalformedRequestsAreAnsweredAndTheServerGoesOn)
{
    const std::string sid = session("admin");
    const std::string path = "/datasnap/rest/TdsnProjectPlaces/%22getRecordCount%22/";
    const httplib::Headers headers = { { "Pragma", "dssession=" + sid } };
    struct Case {
        const char* what;
        std::string path;
        std::string body;
        int code;
    } cases[] = {
        { "not JSON", path, "{\"_parameters\":[", 2 },
        { "not an object", path, "[1,2]", 2 },
        // What follows the request's JSON makes it no JSON, a NUL byte before it or not.
        { "text after the JSON", path, R"({"_parameters":["DEFAULT"]} x)", 2 },
        { "a NUL and text after the JSON", path,
            R"({"_parameters":["DEFAULT"]})" + std::string(1, '\0') + "x", 2 },
        { "a NUL alone after the JSON", path, R"({"_parameters":["DEFAULT"]})" + std::string(1, '\0'), 2 },
        { "a NUL inside a text", path, R"({"_parameters":["DEF)" + std::string(1, '\0') + R"(AULT"]})", 2 },
        { "parameters not an array", path, R"({"_parameters":{}})", 2 },
        { "a number for a text", "/datasnap/rest/TdsnProjectPlaces/%22getRecord%22/",
            R"({"_parameters":["x"]})", 2 },
        { "a missing parameter", "/datasnap/rest/TdsnProjectPlaces/%22getResultLimit%22/",
            R"({"_parameters":[1]})", 2 },
        { "a record without fields", "/datasnap/rest/TdsnProjectPlaces/%22addRecord%22/",
            R"({"_parameters":[5,"DEFAULT",true]})", 2 },
        { "a filter of another type", "/datasnap/rest/TdsnProjectPlaces/%22setFiltr%22/",
            R"({"_parameters":[{"type":"u_Sort.TSortList","fields":{"Fields":[]}},"DEFAULT"]})", 2 },
        { "an unknown method", "/datasnap/rest/TdsnProjectPlaces/%22dropAll%22/", R"({"_parameters":[]})",
            5 },
        { "an unknown module", "/datasnap/rest/TdsnNothing/%22getResult%22/",
            R"({"_parameters":["DEFAULT"]})", 5 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Reply r = post(c.path, c.body, headers);
        EXPECT_EQ(r.status, 500);
        EXPECT_EQ(r.errorCode(), c.code) << r.raw;
    }
    EXPECT_EQ(result(sid, "TdsnProjectPlaces", "getRecordCount", { "DEFAULT" }), 7);
}

TEST_F(RobustnessTest, BodiesOverTheBoundAreRefused)
{
    restart([](appserver::ServerConfig& c) { c.maxBodyBytes = 4096; });
    const std::string sid = session("admin");
    const std::string name(8000, 'x');
    const Reply big = call(sid, "TdsnProjectPlaces", "addRecord",
        { record("u_RecProjectPlaces.TProjectPlacesRecord", { { "Name", name } }), "DEFAULT", false });
    EXPECT_EQ(big.status, 413);
    EXPECT_EQ(result(sid, "TdsnProjectPlaces", "getRecordCount", { "DEFAULT" }), 7);
}

TEST_F(RobustnessTest, ConcurrentSessionsWriteAndRead)
{
    std::vector<std::thread> threads;
    std::atomic<int> failures = 0;
    // Opened one after another, as clients log in: logins at once of one account from one address
    // are bounded by the login guard.
    std::vector<std::string> sids;
    for (int t = 0; t < 6; ++t)
        sids.push_back(session("admin"));
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            httplib::Client client("127.0.0.1", m_port);
            client.set_read_timeout(std::chrono::milliseconds(HangGuard));
            const httplib::Headers h = { { "Pragma", "dssession=" + sids[size_t(t)] } };
            for (int i = 0; i < 10; ++i) {
                const Json add = { { "_parameters",
                    { record("u_RecProjectPlaces.TProjectPlacesRecord",
                          { { "Name", "T" + std::to_string(t) + "-" + std::to_string(i) } }),
                        "DEFAULT", true } } };
                auto w = client.Post(
                    "/datasnap/rest/TdsnProjectPlaces/%22addRecord%22/", h, add.dump(), "text/plain");
                auto r = client.Post("/datasnap/rest/TdsnProjectPlaces/%22getResultLimit%22/", h,
                    R"({"_parameters":[1,25,"DEFAULT"]})", "text/plain");
                if (!w || w->status != 200 || !r || r->status != 200)
                    ++failures;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(result(session("admin"), "TdsnProjectPlaces", "getRecordCount", { "DEFAULT" }), 67);
}

TEST_F(RobustnessTest, AnnouncedFiltersCarryEveryMessageAfterTheOpening)
{
    restart([](appserver::ServerConfig& c) {
        c.filters = { { u"Rijndael"_s, {} }, { u"3DES"_s, { { u"key"_s, u"klic-123"_s } } } };
    });
    const Reply opened = open("admin", adminPassword);
    ASSERT_EQ(opened.status, 200);
    EXPECT_EQ(opened.raw,
        R"({"result":["Linux"],"filters":{"Rijndael":{},"3DES":{}},"maxDocumentBytes":16777216})");
    const std::string sid = opened.pragma.substr(10, opened.pragma.find(',') - 10);

    setT3DESFilterKey("klic-123");
    TRijndaelFilter rijndael;
    T3DESFilter des;
    // The client passes a request through the filters in list order, and an answer too.
    const auto exchange = [&](const std::string& path, const std::string& body) {
        QByteArray data = rijndael.ProcessInput(QByteArray::fromStdString(body));
        data = des.ProcessInput(data);
        auto res
            = m_client->Post(path, { { "Pragma", "dssession=" + sid } }, data.toStdString(), "text/plain");
        EXPECT_EQ(res->get_header_value("X-DS-Filtered"), "1");
        return std::make_pair(
            res->status, des.ProcessOutput(rijndael.ProcessOutput(QByteArray::fromStdString(res->body))));
    };
    const auto send = [&](const std::string& body) {
        const auto [status, answer]
            = exchange("/datasnap/rest/TdsnProjectPlaces/%22getRecordCount%22/", body);
        return std::make_pair(status, Json::parse(answer.toStdString()));
    };
    const auto [status, answer] = send(R"({"_parameters":["DEFAULT"]})");
    EXPECT_EQ(status, 200);
    EXPECT_EQ(answer["result"], Json::array({ 7 }));
    const auto [badStatus, error] = send(R"({"_parameters":[)");
    EXPECT_EQ(badStatus, 500);
    EXPECT_EQ(error["code"], 2);
    // A document too large to wait in memory for its client comes whole through them as well.
    QByteArray stored(2 * 1024 * 1024 + 17, Qt::Uninitialized);
    for (qsizetype i = 0; i < stored.size(); ++i)
        stored[i] = char((i * 131) >> 3);
    const auto [doc, revision] = m_storage->write([&](QSqlDatabase& db) {
        QSqlQuery q = appserver::run(db, u"SELECT ID_DOC, REVISION FROM DMS_REV ORDER BY ID LIMIT 1"_s);
        EXPECT_TRUE(q.next());
        const qint64 d = q.value(0).toLongLong();
        const qint64 r = q.value(1).toLongLong();
        appserver::run(
            db, u"UPDATE DMS_REV SET CONTENT = ? WHERE ID_DOC = ? AND REVISION = ?"_s, { stored, d, r });
        return std::make_pair(d, r);
    });
    const auto [docStatus, content] = exchange("/datasnap/rest/TdsnProjectDocs/%22getContent%22/",
        R"({"_parameters":[)" + std::to_string(doc) + "," + std::to_string(revision) + "]}");
    EXPECT_EQ(docStatus, 200);
    EXPECT_TRUE(content == stored) << content.size();
    // A body that is not filtered is refused, and the server goes on.
    EXPECT_EQ(call(sid, "TdsnProjectPlaces", "getRecordCount", { "DEFAULT" }).status, 500);
    setT3DESFilterKey({});
}

// A write in progress does not hold up readers: they see the data as last committed, and nothing
// they remember during the write outlives its commit.
TEST_F(RobustnessTest, ReadersDoNotWaitForAWrite)
{
    using appserver::run;
    using appserver::scalar;
    m_storage->write([](QSqlDatabase& db) { run(db, u"CREATE TABLE T_PROBE (A INTEGER)"_s); });
    const auto count = [&] {
        return m_storage->read(
            [](QSqlDatabase& db) { return scalar(db, u"SELECT COUNT(*) FROM T_PROBE"_s).toInt(); });
    };
    std::promise<void> inside;
    std::promise<void> finish;
    std::thread writer([&] {
        m_storage->write([&](QSqlDatabase& db) {
            run(db, u"INSERT INTO T_PROBE (A) VALUES (1)"_s);
            inside.set_value();
            finish.get_future().wait();
        });
    });
    inside.get_future().wait();
    EXPECT_EQ(count(), 0); // answered while the write waits, as before it
    m_storage->read([&](QSqlDatabase&) {
        m_storage->rememberIds(
            u"probe"_s, std::make_shared<const std::vector<qint64>>(), m_storage->generation());
    });
    finish.set_value();
    writer.join();
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(m_storage->read([&](QSqlDatabase&) { return m_storage->lookUpIds(u"probe"_s).ids; }), nullptr);
}

// A thread that a static object stops at exit has used the storage: it ends after QtSql's registry
// of connections has gone, and the process must still end cleanly (it crashed in the thread's
// connection cleanup).
TEST(StorageExitTest, AThreadEndingAfterTheConnectionRegistryEndsCleanly)
{
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            struct Late {
                QTemporaryDir dir;
                std::unique_ptr<appserver::Storage> storage;
                std::atomic<bool> stop = false;
                std::thread reader;
                ~Late()
                {
                    stop = true;
                    if (reader.joinable())
                        reader.join();
                }
            };
            // Made before the storage opens its first connection, so it goes after the registry.
            static Late late;
            late.storage = std::make_unique<appserver::Storage>(late.dir.filePath(u"late.sqlite"_s));
            std::promise<void> read;
            late.reader = std::thread([&read] {
                late.storage->read([](QSqlDatabase& db) {
                    return appserver::scalar(db, u"SELECT COUNT(*) FROM sqlite_master"_s);
                });
                read.set_value();
                while (!late.stop)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
            read.get_future().wait();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

// A storage closed and opened again on the same thread, and a thread that outlives its storage.
TEST(StorageExitTest, ConnectionsOutliveNothingTheyBelongTo)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"again.sqlite"_s);
    const auto tables = [](appserver::Storage& s) {
        return s.read([](QSqlDatabase& db) {
            return appserver::scalar(db, u"SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"_s)
                .toInt();
        });
    };
    int first = 0;
    {
        appserver::Storage storage(path);
        first = tables(storage);
    }
    appserver::Storage again(path);
    EXPECT_EQ(tables(again), first);
    EXPECT_GT(first, 0);
    std::promise<void> readDone;
    std::promise<void> go;
    std::thread outliving;
    {
        auto shortLived = std::make_unique<appserver::Storage>(path);
        outliving = std::thread([&, s = shortLived.get()] {
            EXPECT_EQ(tables(*s), first);
            readDone.set_value();
            go.get_future().wait();
        });
        readDone.get_future().wait();
    }
    go.set_value();
    outliving.join();
    EXPECT_EQ(tables(again), first);
}

// A list's remembered ids outlive writes to tables its query does not read, and only those: an
// import's batches must not make another user's page turn sort the whole list again.
TEST_F(RobustnessTest, RememberedIdsOutliveWritesElsewhere)
{
    using appserver::run;
    m_storage->write([](QSqlDatabase& db) {
        run(db, u"CREATE TABLE T_LISTED (ID INTEGER PRIMARY KEY, NAME TEXT)"_s);
        run(db, u"CREATE TABLE T_OTHER (ID INTEGER PRIMARY KEY)"_s);
        run(db, u"CREATE VIEW V_LISTED AS SELECT ID, NAME FROM T_LISTED"_s);
    });
    const QString sql = u"SELECT t.ID FROM V_LISTED t ORDER BY t.NAME"_s;
    const auto remember = [&] {
        m_storage->read([&](QSqlDatabase& db) {
            const QStringList tables = appserver::Storage::tablesRead(db, sql);
            EXPECT_TRUE(tables.contains(u"T_LISTED"_s)); // the view's own table
            EXPECT_FALSE(tables.contains(u"T_OTHER"_s));
            m_storage->rememberIds(
                u"listed"_s, std::make_shared<const std::vector<qint64>>(), m_storage->generation(), tables);
        });
    };
    const auto remembered = [&] {
        return m_storage->read([&](QSqlDatabase&) { return m_storage->lookUpIds(u"listed"_s).ids; });
    };
    remember();
    m_storage->write([](QSqlDatabase& db) { run(db, u"INSERT INTO T_OTHER (ID) VALUES (1)"_s); });
    EXPECT_NE(remembered(), nullptr);
    m_storage->write([](QSqlDatabase& db) { run(db, u"INSERT INTO T_LISTED (ID, NAME) VALUES (1, 'a')"_s); });
    EXPECT_EQ(remembered(), nullptr);
    // A table emptied whole is a change the row hook does not see: every list is read again.
    remember();
    EXPECT_NE(remembered(), nullptr);
    m_storage->write([](QSqlDatabase& db) { run(db, u"DELETE FROM T_OTHER"_s); });
    EXPECT_EQ(remembered(), nullptr);
}

// A commit that fails is none of the server's: a write another program makes after it, with no
// read in between, still makes the remembered ids old.
TEST_F(RobustnessTest, AFailedCommitHidesNoWriteElsewhere)
{
    using appserver::run;
    rememberListed(u"ID INTEGER PRIMARY KEY"_s);
    // A commit hook that refuses turns the commit into a rollback.
    EXPECT_THROW(m_storage->write([](QSqlDatabase& db) {
        run(db, u"INSERT INTO T_OTHER (ID) VALUES (1)"_s);
        sqlite3_commit_hook(
            appserver::sqliteHandle(db), [](void*) { return 1; }, nullptr);
    }),
        appserver::ServerError);
    EXPECT_EQ(execElsewhere(u"INSERT INTO T_LISTED (ID) VALUES (1)"_s), 1);
    EXPECT_EQ(m_storage->read([&](QSqlDatabase& db) {
        sqlite3_commit_hook(appserver::sqliteHandle(db), nullptr, nullptr);
        return m_storage->lookUpIds(u"listed"_s).ids;
    }),
        nullptr);
}

// Reads that look at the file while the server commits take no commit of the server's for
// another program's: the remembered ids outlive the writes elsewhere however the two interleave.
// Each commit checkpoints the log, which keeps the commit long after the file has changed.
TEST_F(RobustnessTest, RememberedIdsOutliveWritesElsewhereDuringReads)
{
    using appserver::run;
    rememberListed(u"ID INTEGER PRIMARY KEY, DATA BLOB"_s);
    std::atomic<bool> writing = true;
    std::thread writer([&] {
        for (int i = 0; i < 300; ++i) {
            m_storage->write([&](QSqlDatabase& db) {
                run(db, u"PRAGMA wal_autocheckpoint = 1"_s);
                run(db, u"INSERT INTO T_OTHER (DATA) VALUES (zeroblob(16384))"_s);
            });
        }
        writing = false;
    });
    while (writing)
        m_storage->read([](QSqlDatabase&) { return 0; });
    writer.join();
    EXPECT_NE(m_storage->read([&](QSqlDatabase&) { return m_storage->lookUpIds(u"listed"_s).ids; }), nullptr);
}

// A call posted as long (a large body, an upload) may wait for a slot at its first step and runs in
// the background: a usual call reading the same list meanwhile reads it for itself, not waiting for
// the long call to make it.
TEST_F(RobustnessTest, AListALongCallMakesKeepsNoUsualCallWaiting)
{
    appserver::LongCalls longCalls(1);
    std::promise<void> making;
    std::promise<void> letGo;
    std::shared_future<void> ended = letGo.get_future().share();
    std::thread longCall([&] {
        const appserver::LongCalls::Call call(&longCalls, 1, 0);
        m_storage->read([&](QSqlDatabase&) {
            const appserver::Storage::IdsLookup found = m_storage->lookUpIds(u"listed"_s);
            making.set_value();
            ended.wait();
            return 0;
        });
    });
    making.get_future().wait();
    auto usualCall = std::async(std::launch::async, [&] {
        const appserver::LongCalls::Call call(&longCalls, 2, appserver::LongCalls::BudgetMicros);
        return m_storage->read([&](QSqlDatabase&) { return m_storage->lookUpIds(u"listed"_s).readWhole; });
    });
    const bool answered = usualCall.wait_for(HangGuard) == std::future_status::ready;
    letGo.set_value();
    longCall.join();
    ASSERT_TRUE(answered) << "the usual call waited for the long call's list";
    EXPECT_EQ(usualCall.get(), appserver::Storage::ListAnswer::NotRemembered);
}

// Reads side by side see one committed state, whatever commits while they run; a write may
// commit meanwhile, a helper's failure reaches the caller, and two such reads at once each have
// helpers of their own.
TEST_F(RobustnessTest, ReadsSideBySideSeeOneCommittedState)
{
    using appserver::run;
    using appserver::scalar;
    m_storage->write([](QSqlDatabase& db) {
        run(db, u"CREATE TABLE T_PROBE (A INTEGER)"_s);
        run(db, u"INSERT INTO T_PROBE (A) VALUES (1)"_s);
    });
    const auto count = [](QSqlDatabase& db) { return scalar(db, u"SELECT COUNT(*) FROM T_PROBE"_s).toInt(); };
    const auto insert = [&] {
        m_storage->write([](QSqlDatabase& db) { run(db, u"INSERT INTO T_PROBE (A) VALUES (2)"_s); });
    };
    std::vector<int> seen
        = m_storage->readTogether(2, [&](QSqlDatabase& db, appserver::Storage::Together& t) {
              EXPECT_EQ(t.size(), 2u);
              std::vector<int> out(3);
              out[0] = count(db);
              std::thread(insert).join(); // committed before the helpers read
              for (size_t i = 0; i < 2; ++i)
                  t.run(i, [&, i](QSqlDatabase& on) { out[i + 1] = count(on); });
              t.wait();
              return out;
          });
    EXPECT_EQ(seen, (std::vector<int> { 1, 1, 1 }));
    EXPECT_EQ(m_storage->read(count), 2);

    // Inside a write, the work runs within it and sees its changes.
    const int inWrite = m_storage->write([&](QSqlDatabase& db) {
        run(db, u"INSERT INTO T_PROBE (A) VALUES (3)"_s);
        return m_storage->readTogether(1, [&](QSqlDatabase&, appserver::Storage::Together& t) {
            int n = 0;
            t.run(0, [&](QSqlDatabase& on) { n = count(on); });
            t.wait();
            return n;
        });
    });
    EXPECT_EQ(inWrite, 3);

    // Work given to a helper as its read begins sees the caller's state, however soon it is done
    // (before the caller has work of its own under way); its failure reaches the caller.
    for (int i = 0; i < 50; ++i) {
        int beside = 0;
        const int here = m_storage->readTogether(
            1,
            [&](QSqlDatabase& db, appserver::Storage::Together& t) {
                t.wait();
                return count(db);
            },
            [&](QSqlDatabase& on) { beside = count(on); });
        ASSERT_EQ(beside, here);
    }
    EXPECT_THROW(m_storage->readTogether(
                     1, [](QSqlDatabase&, appserver::Storage::Together&) { return 0; },
                     [](QSqlDatabase& on) { scalar(on, u"SELECT * FROM T_MISSING"_s); }),
        appserver::ServerError);

    EXPECT_THROW(m_storage->readTogether(2,
                     [&](QSqlDatabase&, appserver::Storage::Together& t) {
                         t.run(1, [](QSqlDatabase& on) { scalar(on, u"SELECT * FROM T_MISSING"_s); });
                         t.wait();
                     }),
        appserver::ServerError);
    // Also when the caller does not wait for its helpers itself.
    EXPECT_THROW(m_storage->readTogether(1,
                     [&](QSqlDatabase&, appserver::Storage::Together& t) {
                         t.run(0, [](QSqlDatabase& on) { scalar(on, u"SELECT * FROM T_MISSING"_s); });
                         return 0;
                     }),
        appserver::ServerError);

    // Each helper of one read waits for a helper of the other: shared helpers would never meet.
    std::promise<void> first;
    std::promise<void> second;
    const auto meet = [&](std::promise<void>& mine, std::promise<void>& other) {
        return m_storage->readTogether(1, [&](QSqlDatabase&, appserver::Storage::Together& t) {
            int n = 0;
            t.run(0, [&](QSqlDatabase& on) {
                mine.set_value();
                other.get_future().wait();
                n = count(on);
            });
            t.wait();
            return n;
        });
    };
    auto a = std::async(std::launch::async, [&] { return meet(first, second); });
    auto b = std::async(std::launch::async, [&] { return meet(second, first); });
    EXPECT_EQ(a.get(), 3);
    EXPECT_EQ(b.get(), 3);
}

// A commit in progress (which may checkpoint the log for a long while) holds up no read: every
// read looks at the file's version first, and sees the data as before the commit.
TEST_F(RobustnessTest, ReadsGoOnWhileACommitRuns)
{
    using appserver::run;
    using appserver::scalar;
    m_storage->write([](QSqlDatabase& db) { run(db, u"CREATE TABLE T_PROBE (A INTEGER)"_s); });
    struct During {
        appserver::Storage* storage = nullptr;
        bool done = false;
        std::thread reader;
        std::future<int> read;
        int seen = -1; // -1: no answer while the commit ran
    } during;
    during.storage = m_storage.get();
    const auto hook = [](void* p) {
        auto& d = *static_cast<During*>(p);
        if (d.done)
            return 0;
        d.done = true;
        std::promise<int> answer;
        d.read = answer.get_future();
        d.reader = std::thread([&d, answer = std::move(answer)]() mutable {
            answer.set_value(d.storage->read(
                [](QSqlDatabase& db) { return scalar(db, u"SELECT COUNT(*) FROM T_PROBE"_s).toInt(); }));
        });
        // A read held by the commit would wait for it for ever; the bound only ends the test.
        if (d.read.wait_for(HangGuard) == std::future_status::ready)
            d.seen = d.read.get();
        return 0;
    };
    m_storage->write([&](QSqlDatabase& db) {
        run(db, u"INSERT INTO T_PROBE (A) VALUES (1)"_s);
        sqlite3_commit_hook(appserver::sqliteHandle(db), hook, &during);
    });
    if (during.reader.joinable())
        during.reader.join();
    m_storage->read(
        [](QSqlDatabase& db) { sqlite3_commit_hook(appserver::sqliteHandle(db), nullptr, nullptr); });
    EXPECT_TRUE(during.done);
    EXPECT_EQ(during.seen, 0);
}
