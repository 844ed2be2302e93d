#include "ServerFixture.h"
#include "appserver/store/Catalogue.h"
#include "appserver/store/Collation.h"
#include "appserver/store/ListQuery.h"

#include <QSqlDatabase>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

// Counts the statements run on one connection that read a list's ids from `table`: a page
// answered from remembered ids runs none.
class IdReads {
public:
    IdReads(QSqlDatabase& db, const QString& table)
        : m_db(appserver::sqliteHandle(db))
        , m_prefix((u"SELECT t.ID FROM "_s + table + u" t "_s).toStdString())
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
        if (sql && std::string_view(sql).starts_with(reads->m_prefix))
            ++reads->m_count;
        return 0;
    }
    sqlite3* m_db;
    std::string m_prefix;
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
// page costs no sort of the whole list; a list that reads it is read again and shows the new row.
TEST_F(ListMemoryTest, AWriteDropsOnlyTheListsThatReadItsTable)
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
        EXPECT_EQ(reads, c.listReadsIt ? 1 : 0);
        // Whether the page shows the new row, as the list's own query finds it.
        const bool listed = c.listReadsIt;
        EXPECT_EQ(after.find('"' + name + '"') != std::string::npos, listed) << id;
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
