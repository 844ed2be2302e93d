/*
 * Drives the server's import of accounting documents through its remote calls and checks the
 * outcome in the database itself. The import tests count a project's rows and the documents still
 * waiting in EC_SOURCE_DOC, ask for the import, look at the user's job list, wait for the jobs and
 * count again. The counts must be taken before the request, since a finished job changes them. The
 * fixture holds the administrator's session, which a test opens anew after it restarts the server.
 * Further tests cover failed jobs, a restart with a job pending, a refused user and the contents
 * of contract files.
 */
#include "ServerFixture.h"

#include <set>

using namespace Qt::StringLiterals;

namespace {

// Long enough that a job never runs between the request and the next look at the queue, however
// busy the machine; the waits below last at least this long.
constexpr int DelayMs = 2000;

// Each code serves both as DOC_TYPE and as the ending of a PP_PROJ_ECO_ table's name. Being a set,
// it compares without regard to the order of the jobs.
const std::set<std::string> allCodes
    = { "ASS", "BIL", "BUD", "CON", "DAB", "DIN", "DOU", "ORD", "TDI", "TDO", "TRD" };

// The accounting system behind the server with a short job delay, and the administrator's session.
class EconomyImportTest : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        restart([](appserver::ServerConfig& c) { c.importDelayMs = DelayMs; });
        admin = session("admin");
    }

    // Reads the storage past the server's calls, so the expected numbers do not rest on the
    // answers under test.
    QVariant sql(const QString& statement, const QVariantList& binds = {})
    {
        return m_storage->read([&](QSqlDatabase& db) { return appserver::scalar(db, statement, binds); });
    }

    // A project the accounting system knows, and one it does not.
    qint64 knownProject() { return sql(u"SELECT MIN(ID_PROJ) FROM EC_SOURCE_DOC"_s).toLongLong(); }
    // With no such project MIN gives NULL, which becomes 0, so callers check for a positive id. A
    // NULL ID_PROJ in EC_SOURCE_DOC would have the same effect, as NOT IN then matches nothing.
    qint64 unknownProject()
    {
        return sql(u"SELECT MIN(ID) FROM PP_PROJ WHERE ID_CAT = 1 AND STATE = 'A' AND ID NOT IN "
                   "(SELECT ID_PROJ FROM EC_SOURCE_DOC)"_s)
            .toLongLong();
    }
    qint64 rows(const std::string& code, qint64 project)
    {
        // A table's name cannot be bound as a value, so the code is put into the text; the project
        // is bound.
        return sql(
            u"SELECT COUNT(*) FROM PP_PROJ_ECO_%1 WHERE ID_PROJ = ?"_s.arg(QString::fromStdString(code)),
            { project })
            .toLongLong();
    }
    // The accounting system's documents of the kind that no row of the project carries yet.
    qint64 waiting(const std::string& code, qint64 project)
    {
        // BUD and DAB rows are matched to their source by HASH_MD5, the other kinds by ID_DOC. The
        // cast makes a numeric id comparable with the key: ID_DOC 17 matches SOURCE_KEY '17'. A
        // row whose mark is NULL matches no document.
        const QString mark = code == "BUD" || code == "DAB" ? u"HASH_MD5"_s : u"ID_DOC"_s;
        return sql(u"SELECT COUNT(*) FROM EC_SOURCE_DOC s WHERE ID_PROJ = ? AND DOC_TYPE = ? AND NOT EXISTS "
                   "(SELECT 1 FROM PP_PROJ_ECO_%1 t WHERE CAST(t.%2 AS TEXT) = s.SOURCE_KEY)"_s.arg(
                       QString::fromStdString(code), mark),
            { project, QString::fromStdString(code) })
            .toLongLong();
    }
    // Reading the list can change it: a failed job is in one answer and gone from the next. A test
    // that checks several columns of a failure must keep one answer.
    Json tasks() { return result(admin, "TdsnQueue", "getUserEcoTasks", Json::array()); }
    // A fatal assertion leaves only this function; the calling test goes on, already marked as
    // failed.
    void waitForJobs() { ASSERT_TRUE(waitForImports()); }

    std::string admin;
};

TEST_F(EconomyImportTest, ImportOfOneKindCopiesTheNewDocumentsOnceAfterTheDelay)
{
    const qint64 project = knownProject();
    const qint64 before = rows("BIL", project);
    const qint64 fresh = waiting("BIL", project);
    // Rows with ID_DOC NULL or 0 did not come from the accounting system and are left out.
    const auto imported = [this](qint64 p) {
        return sql(
            u"SELECT COUNT(*) FROM PP_PROJ_ECO_BIL WHERE ID_PROJ = ? AND COALESCE(ID_DOC, 0) <> 0"_s, { p })
            .toLongLong();
    };
    const qint64 importedBefore = imported(project);
    // With nothing waiting, the counts below would hold even if the import did nothing.
    ASSERT_GT(fresh, 0);
    const std::string lastBefore
        = result(admin, "TdsnProjectEcoBil", "getLastImport", { project }).get<std::string>();

    result(admin, "TdsnProjectEcoBil", "importEcoDocs", { project });
    const Json running = tasks();
    EXPECT_EQ(column(running, "DOC_TYPE"), std::vector<std::string> { "BIL" });
    EXPECT_EQ(column(running, "ID_PROJ"), std::vector<std::string> { std::to_string(project) });
    EXPECT_EQ(column(running, "REQ_STATUS"), std::vector<std::string> { "1" });
    EXPECT_EQ(rows("BIL", project), before) << "nothing arrives before the delay";

    waitForJobs();
    EXPECT_TRUE(column(tasks(), "DOC_TYPE").empty());
    // With 5 rows and 3 documents waiting, 8 are expected here, and still 8 after the second
    // import.
    EXPECT_EQ(rows("BIL", project), before + fresh);
    EXPECT_EQ(waiting("BIL", project), 0);
    EXPECT_EQ(imported(project), importedBefore + fresh) << "every new row is marked imported";
    // The two answers are compared as text, so a later import must also sort later.
    EXPECT_GT(
        result(admin, "TdsnProjectEcoBil", "getLastImport", { project }).get<std::string>(), lastBefore);

    // Again: the accounting system has nothing new, and nothing is doubled.
    result(admin, "TdsnProjectEcoBil", "importEcoDocs", { project });
    waitForJobs();
    EXPECT_TRUE(column(tasks(), "DOC_TYPE").empty());
    EXPECT_EQ(rows("BIL", project), before + fresh);
}

TEST_F(EconomyImportTest, ImportOfAllKindsListsElevenJobsUntilTheyEnd)
{
    const qint64 project = knownProject();
    std::map<std::string, qint64> expected;
    // Both terms are read before the request: a job moves documents from the second to the first,
    // and their sum is what must remain.
    for (const std::string& code : allCodes)
        expected[code] = rows(code, project) + waiting(code, project);

    result(admin, "TdsnQueue", "importEcoDocs", { project });
    // Asked twice while running: still one job per kind.
    result(admin, "TdsnQueue", "importEcoDocs", { project });
    const auto codes = column(tasks(), "DOC_TYPE");
    EXPECT_EQ(std::set<std::string>(codes.begin(), codes.end()), allCodes);
    // The set hides repeats: 22 jobs, two of each kind, would pass the check above and fail here.
    EXPECT_EQ(codes.size(), allCodes.size());
    EXPECT_TRUE(
        column(result(session("novak"), "TdsnQueue", "getUserEcoTasks", Json::array()), "DOC_TYPE").empty())
        << "another user's jobs are not his";

    waitForJobs();
    EXPECT_TRUE(column(tasks(), "DOC_TYPE").empty());
    for (const std::string& code : allCodes)
        EXPECT_EQ(rows(code, project), expected[code]) << code;
}

// The name becomes the ending of the test's name, so it must hold only letters and digits.
struct FailureCase {
    const char* name;
    bool outage;
    bool knownProject;
};

class EconomyImportFailureTest : public EconomyImportTest,
                                 public ::testing::WithParamInterface<FailureCase> { };

TEST_P(EconomyImportFailureTest, FailedJobIsListedOnceAsFailedAndAddsNothing)
{
    if (GetParam().outage)
        restart([](appserver::ServerConfig& c) { c.accountingOutage = true; });
    admin = session("admin");
    const qint64 project = GetParam().knownProject ? knownProject() : unknownProject();
    // An id of 0 means the data has no fitting project, and the failure would then prove nothing.
    ASSERT_GT(project, 0);
    const qint64 before = rows("CON", project);

    result(admin, "TdsnProjectEcoCon", "importEcoDocs", { project });
    waitForJobs();
    const Json failed = tasks();
    EXPECT_EQ(column(failed, "DOC_TYPE"), std::vector<std::string> { "CON" });
    EXPECT_EQ(column(failed, "REQ_STATUS"), std::vector<std::string> { "2" });
    EXPECT_TRUE(column(tasks(), "DOC_TYPE").empty()) << "a failure is told once";
    EXPECT_EQ(rows("CON", project), before);
}

// Each case has one cause of failure: the unknown project meets a running accounting system, and
// the outage meets a known project.
INSTANTIATE_TEST_SUITE_P(Failures, EconomyImportFailureTest,
    ::testing::Values(FailureCase { "ProjectUnknownToTheAccountingSystem", false, false },
        FailureCase { "AccountingSystemDown", true, true }),
    [](const auto& info) { return std::string(info.param.name); });

// Once due, an import runs by itself: no call carries it, so no one's call waits for it. A job
// asked for before the server stopped is still listed after it starts again, and runs.
class EconomyImportRunTest : public EconomyImportTest, public ::testing::WithParamInterface<bool> { };

TEST_P(EconomyImportRunTest, ImportRunsOnItsOwnOnceDue)
{
    const qint64 project = knownProject();
    const qint64 before = rows("BIL", project);
    const qint64 fresh = waiting("BIL", project);
    ASSERT_GT(fresh, 0);
    result(admin, "TdsnProjectEcoBil", "importEcoDocs", { project });
    if (GetParam()) {
        // No setting changes; only the stop and the start matter. The list goes by user, so the
        // new session shows the job asked for in the old one.
        restart([](appserver::ServerConfig&) {});
        admin = session("admin");
        EXPECT_EQ(column(tasks(), "DOC_TYPE"), std::vector<std::string> { "BIL" });
    }
    waitForJobs(); // without a call in between
    // Counted in the storage before the next call to the server, so that no call can have set off
    // the import.
    EXPECT_EQ(rows("BIL", project), before + fresh);
    EXPECT_TRUE(column(tasks(), "DOC_TYPE").empty());
}

INSTANTIATE_TEST_SUITE_P(Runs, EconomyImportRunTest, ::testing::Values(false, true),
    [](const auto& info) { return std::string(info.param ? "AfterARestart" : "Uninterrupted"); });

TEST_F(EconomyImportTest, ImportNeedsTheEditRightOnTheProject)
{
    // The project is one the accounting system knows, which leaves the missing right as the reason
    // for the refusal.
    const Reply refused = call(session("novak"), "TdsnQueue", "importEcoDocs", { knownProject() });
    EXPECT_EQ(refused.status, 500);
    EXPECT_TRUE(column(tasks(), "DOC_TYPE").empty());
}

TEST_F(EconomyImportTest, ContractDocumentsListEveryRevisionAndDeliverItsBytes)
{
    // The imported contract whose accounting document carries the largest file.
    const qint64 contract
        = sql(u"SELECT c.ID FROM PP_PROJ_ECO_CON c JOIN EC_CON_DOC d ON "
              "d.SOURCE_KEY = CAST(c.ID_DOC AS TEXT) JOIN EC_CON_DOC_REV r ON r.ID_DOC = d.ID "
              "ORDER BY r.FILE_SIZE DESC LIMIT 1"_s)
              .toLongLong();
    ASSERT_GT(contract, 0);
    const Json list = result(admin, "TdsnProjectEcoCon", "getListDocs", { contract, "DEFAULT" });
    const auto ids = column(list, "ID");
    const auto revisions = column(list, "REVISION");
    const auto sizes = column(list, "FILE_SIZE");
    const auto deleted = column(list, "DELETED_FLAG");
    ASSERT_FALSE(ids.empty());
    ASSERT_EQ(list["table"].size(), 28u);
    bool large = false;
    // Each listed revision is fetched through the server and compared with its listed size and its
    // stored bytes.
    for (size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(ids[i] + "/" + revisions[i]);
        const Reply content = call(
            admin, "TdsnProjectEcoCon", "getContent", { std::stoll(ids[i]), std::stoll(revisions[i]) });
        ASSERT_EQ(content.status, 200);
        const QByteArray stored
            = sql(u"SELECT CONTENT FROM EC_CON_DOC_REV WHERE ID_DOC = ? AND REVISION = ?"_s,
                { std::stoll(ids[i]), std::stoll(revisions[i]) })
                  .toByteArray();
        EXPECT_EQ(content.raw.size(), size_t(std::stoll(sizes[i])));
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both contents, possibly
        // megabytes, on a mismatch.
        EXPECT_TRUE(content.raw == stored.toStdString());
        large = large || content.raw.size() > 1024 * 1024;
        EXPECT_TRUE(deleted[i] == "N" || deleted[i] == "A");
    }
    // At least one file must exceed 1,048,576 bytes, or the delivery of large contents went
    // untested.
    EXPECT_TRUE(large);

    const qint64 handEntered
        = sql(u"SELECT MIN(ID) FROM PP_PROJ_ECO_CON WHERE COALESCE(ID_DOC, 0) = 0"_s).toLongLong();
    EXPECT_TRUE(
        column(result(admin, "TdsnProjectEcoCon", "getListDocs", { handEntered, "DEFAULT" }), "ID").empty());
    // A document that does not exist is an error, not an empty file.
    EXPECT_EQ(call(admin, "TdsnProjectEcoCon", "getContent", { 999999, 1 }).status, 500);
}

} // namespace
