#include "ServerFixture.h"
#include "appserver/store/Storage.h"
#include "appserver/wire/Methods.h"

#include <QSqlQuery>
#include <atomic>
#include <functional>
#include <string>

using namespace Qt::StringLiterals;

namespace {

// A count that never ends: only the call's time bound stops it.
const QString endless
    = u"WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n) SELECT COUNT(*) FROM n"_s;

} // namespace

// A server of one worker and a time bound of a second, with methods whose database work never ends:
// a read, the same read on a helper of a read side by side, and a write that inserts a row first.
class TimeBoundTest : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        m_testMethods = [](appserver::AppServer& server) {
            using appserver::CallContext;
            using appserver::Params;
            server.addMethod(u"TdsnTestCost"_s, u"read"_s, {}, [](CallContext& ctx, const Params&) {
                return appserver::answer(ctx.storage.read(
                    [](QSqlDatabase& db) { return appserver::scalar(db, endless).toLongLong(); }));
            });
            server.addMethod(u"TdsnTestCost"_s, u"helper"_s, {}, [](CallContext& ctx, const Params&) {
                qint64 counted = 0;
                ctx.storage.readTogether(1, [&](QSqlDatabase&, appserver::Storage::Together& together) {
                    together.run(
                        0, [&](QSqlDatabase& db) { counted = appserver::scalar(db, endless).toLongLong(); });
                });
                return appserver::answer(counted);
            });
            server.addMethod(u"TdsnTestCost"_s, u"write"_s, {}, [](CallContext& ctx, const Params&) {
                ctx.storage.write([](QSqlDatabase& db) {
                    appserver::run(
                        db, u"INSERT INTO SYS_TABLE_CHANGE (TABLE_NAME, CHANGED) VALUES ('COST', 'x')"_s);
                    appserver::scalar(db, endless);
                });
                return appserver::noAnswer();
            });
            // A save, then a read after its commit that only the bound stops (as a save's list position).
            server.addMethod(u"TdsnTestCost"_s, u"saveThenRead"_s, {}, [](CallContext& ctx, const Params&) {
                ctx.storage.write([](QSqlDatabase& db) {
                    appserver::run(
                        db, u"INSERT INTO SYS_TABLE_CHANGE (TABLE_NAME, CHANGED) VALUES ('SAVED', 'x')"_s);
                });
                return appserver::answer(ctx.storage.read(
                    [](QSqlDatabase& db) { return appserver::scalar(db, endless).toLongLong(); }));
            });
        };
        restart([](appserver::ServerConfig& c) {
            c.workerThreads = 1;
            c.callSeconds = 1;
        });
    }
};

// Past its bound, a call's database work is interrupted wherever it runs: the user reads that it
// took too long, the one worker is free for the next call, and a write leaves nothing behind.
TEST_F(TimeBoundTest, InterruptsTheCallFreesTheWorkerAndWritesNothing)
{
    const std::string sid = as("novak");
    for (const char* method : { "read", "helper", "write" }) {
        SCOPED_TRACE(method);
        const Reply r = call(sid, "TdsnTestCost", method, Json::array());
        EXPECT_TRUE(refused(r, appserver::CodeGeneral, "dotaz trval déle než 1 s, a proto byl přerušen"));
        EXPECT_EQ(r.error().find("interrupt"), std::string::npos) << r.error(); // no SQLite English
        // The worker serves the next call.
        const Reply next = call(sid, "TdsnProjectPlaces", "getRecordCount", Json::array({ "DEFAULT" }));
        EXPECT_EQ(next.status, 200) << next.raw;
    }
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM SYS_TABLE_CHANGE WHERE TABLE_NAME = 'COST'"_s), 0);
}

// A call whose save committed before its bound cut off what came after never tells the user that
// nothing was saved, nor to narrow a search: its changes stay, and the data is to be read anew.
TEST_F(TimeBoundTest, ACommittedSaveCutOffAfterwardsSaysItsChangesWereSaved)
{
    const Reply r = call(as("novak"), "TdsnTestCost", "saveThenRead", Json::array());
    EXPECT_TRUE(refused(r, appserver::CodeGeneral, "změny se uložily"));
    EXPECT_EQ(r.error().find("nic se neuložilo"), std::string::npos) << r.error();
    EXPECT_EQ(r.error().find("Zužte"), std::string::npos) << r.error();
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM SYS_TABLE_CHANGE WHERE TABLE_NAME = 'SAVED'"_s), 1);
}

// A search text is at most 200 characters, the client's longest search field: a longer one is
// refused when it is set, with the server's Czech message, as a list's search or a column's.
TEST_F(ServerFixture, SearchTextsAreBounded)
{
    const std::string sid = as("novak");
    struct Case {
        const char* field;
        size_t length;
        bool kept;
    };
    const Case cases[]
        = { { "LIKE", 200, true }, { "LIKE", 201, false }, { "NAME", 200, true }, { "NAME", 201, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.length));
        // Characters of three bytes each, and blanks around them that the search trims.
        std::string text = "  ";
        for (size_t i = 0; i < c.length; ++i)
            text += "\xe2\x82\xac";
        text += "  ";
        const Reply r = call(
            sid, "TdsnProjectPlaces", "setFiltr", { filter({ { c.field, "opLike", text } }), "DEFAULT" });
        if (c.kept) {
            EXPECT_EQ(r.status, 200) << r.raw;
            EXPECT_EQ(result(sid, "TdsnProjectPlaces", "getRecordCount", { "DEFAULT" }), 0);
        } else {
            EXPECT_TRUE(refused(r, appserver::CodeBadRequest, "hledaný text smí mít nejvýše 200 znaků"));
        }
    }
}

// A save whose list position cannot be read after its commit tells the user that its changes were
// saved, not that the save failed, which would have them save it again: the row stays saved.
TEST_F(ServerFixture, ASaveWhosePositionCannotBeReadSaysItsChangesWereSaved)
{
    const std::string admin = session("admin");
    const Json project = record("u_RecProject.TProjectRecordInit", { { "Id", 5 } });
    result(admin, "TdsnProject", "setFiltr", { filter({ { "STATE", "opEqual", "A" } }), "DEFAULT" });
    result(admin, "TdsnProject", "getRecordCount", { "DEFAULT" });
    // The database fails the first list read after the save's commit.
    std::atomic<bool> committed = false;
    std::atomic<bool> failed = false;
    const std::function<void(appserver::Storage::Step)> hook = [&](appserver::Storage::Step step) {
        if (step == appserver::Storage::Step::Committed)
            committed = true;
        else if (step == appserver::Storage::Step::LogRead && committed && !failed.exchange(true))
            throw appserver::ServerError(appserver::CodeGeneral, u"Databáze: dotaz selhal."_s);
    };
    m_storage->setStepHook(&hook);
    const Reply r = call(admin, "TdsnProject", "delRecord", { project, "DEFAULT", true });
    m_storage->setStepHook(nullptr);
    EXPECT_TRUE(failed);
    EXPECT_TRUE(refused(r, appserver::CodeGeneral, "změny se uložily")) << r.raw;
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM PP_PROJ WHERE ID = 5 AND STATE = 'N'"_s), 1);
}
