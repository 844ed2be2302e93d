#include "ServerFixture.h"
#include "appserver/store/Catalogue.h"
#include "appserver/store/Clock.h"
#include "appserver/store/ServerConfig.h"
#include "platform/DateTime.h"

#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <map>
#include <set>

using namespace Qt::StringLiterals;

namespace {

// Pairs of numbers a query's rows start with.
std::vector<std::pair<qint64, qint64>> numberPairs(appserver::Storage& storage, const QString& sql)
{
    std::vector<std::pair<qint64, qint64>> out;
    storage.read([&](QSqlDatabase& db) {
        QSqlQuery q = appserver::run(db, sql);
        while (q.next())
            out.emplace_back(q.value(0).toLongLong(), q.value(1).toLongLong());
    });
    return out;
}

// A document of the project (README.md, docs/demo.md), as it stands beside the sources.
QString documentText(const QString& path = u"README.md"_s)
{
    QFile document(qEnvironmentVariable("KORMID_SOURCE_DIR") + u'/' + path);
    EXPECT_TRUE(document.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(document.readAll());
}

// Every row of the demo, saved back over the wire unchanged by the administrator: a refusal is
// demo data that breaks a rule of the server's own.
class DemoSavedBackTest : public ServerFixture {
protected:
    // The rows go one call after another: on one worker, whose database connection keeps its pages
    // from call to call. Spread over the workers, each call found its thread's connection's pages
    // stale after the write before it, and read them again.
    void configure(appserver::ServerConfig& config) override { config.workerThreads = 1; }
    void TearDown() override
    {
        appserver::setServerClock(std::nullopt);
        ServerFixture::TearDown();
    }

    // The record of a stored row, as a client sends it: every field the module reads from records.
    static Json recordOf(const appserver::Module& m, const QSqlRecord& row)
    {
        Json fields = Json::object();
        for (const appserver::Column& c : m.columns) {
            if (c.source != appserver::ColumnSource::Record && c.source != appserver::ColumnSource::Order)
                continue;
            const QVariant v = row.value(c.name);
            const std::string field = (c.field.isEmpty() ? c.name : c.field).toStdString();
            if (v.isNull()) {
                fields[field] = nullptr;
                continue;
            }
            switch (c.type) {
            case appserver::ColumnType::Id:
            case appserver::ColumnType::Integer:
                fields[field] = v.toLongLong();
                break;
            case appserver::ColumnType::Money:
            case appserver::ColumnType::Number:
                fields[field] = v.toDouble();
                break;
            default:
                fields[field] = v.toString().toStdString();
            }
        }
        return ServerFixture::record("record", fields);
    }

    // A row the server keeps as it is, whatever it holds: the refusal says nothing of its data.
    static bool frozen(const std::string& error)
    {
        static const char* const kept[] = {
            "archivovaný záznam", // archived
            "není jeho aktuální verzí", // an earlier version of a budget
            "není aktivní verzí platného projektu", // an earlier version, an archived project
            "doklad načtený z ekonomického systému", // imported from the accounting system
            "provozní náklady ukončeného projektu", // a finished project's operating costs
            "editora nelze měnit", // editors are added and removed only
            "Rozpočet nyní není u odvětvového odboru", // opinions while the department does not hold it
            "(stanovisko odvětvového odboru)", // opinions only by their department's group
            "pod touto úrovní plánu", // strategic plan levels under an archived parent
            "archivované stanovisko nelze měnit", // an archived catalogue entry
            "oprávněnou osobu lze jen přidat", // authorized persons are added and removed only
            "(jen oprávněná osoba)", // a version's opinions only by their kind's persons
            "aktuální fáze projektu", // opinions of a phase the version has left
            "je ukončená, nelze ji měnit", // a finished version's tasks and incidents
            "incident mění jen jeho autor", // incidents only by who entered them
            "smluvní stranu vedenou systémem", // a contract's parties the system keeps of its own
            "povinný subjekt lze jen přidat", // obliged subjects are added and removed only
        };
        return std::any_of(std::begin(kept), std::end(kept),
            [&](const char* stem) { return error.find(stem) != std::string::npos; });
    }

    // Locks and deadlines freeze rows whatever they hold: lifted, so that the rules on what the
    // rows hold see every one of them.
    void liftLocksAndDeadlines()
    {
        appserver::setServerClock(appserver::parseClock(u"2000-01-01"_s));
        m_storage->write([](QSqlDatabase& db) {
            appserver::run(db, u"UPDATE PP_BILL SET BUDG_LOCK = 'N', BUDG_OO_LOCK = 'N'"_s);
        });
    }

    // Refusals by module, with the first message of each, of every parts-th row from the part-th.
    std::map<std::string, std::pair<int, std::string>> saveEveryRow(
        const std::string& sid, int part, int parts)
    {
        std::map<std::string, std::pair<int, std::string>> refused;
        std::size_t index = 0;
        for (const auto& module : appserver::Catalogue::instance().modules()) {
            const appserver::Module& m = *module;
            if (!m.methods || !m.writable || !m.viewSql.isEmpty())
                continue;
            // Only this part's rows are made into records: the others are its neighbours' work.
            std::vector<Json> records;
            m_storage->read([&](QSqlDatabase& db) {
                QSqlQuery q = appserver::run(db, u"SELECT * FROM %1 ORDER BY ID"_s.arg(m.table));
                while (q.next()) {
                    if (index++ % parts == static_cast<std::size_t>(part))
                        records.push_back(recordOf(m, q.record()));
                }
            });
            for (const Json& record : records) {
                const Reply r = call(sid, m.name.toStdString(), "updRecord", { record, "DEFAULT", false });
                if (r.status == 200 || frozen(r.error()))
                    continue;
                auto& [count, first] = refused[m.name.toStdString()];
                if (count++ == 0)
                    first = std::to_string(record["fields"]["ID"].get<std::int64_t>()) + ": " + r.error();
            }
        }
        return refused;
    }

    void expectEveryRowTaken(int part, int parts)
    {
        liftLocksAndDeadlines();
        const auto refused = saveEveryRow(session("admin"), part, parts);
        for (const auto& [module, what] : refused)
            ADD_FAILURE() << module << ": " << what.first << " refused, first " << what.second;
    }
};

// A demo database made two years from today, on the server's clock of that day.
class DemoMadeLaterTest : public DemoSavedBackTest {
protected:
    void SetUp() override
    {
        m_today = QDate::currentDate().addYears(2);
        appserver::setServerClock(platform::DateTime::fromDate(m_today));
        DemoSavedBackTest::SetUp();
    }
    void TearDown() override
    {
        appserver::setServerClock(std::nullopt);
        DemoSavedBackTest::TearDown();
    }
    void configure(appserver::ServerConfig& config) override
    {
        DemoSavedBackTest::configure(config);
        config.demoDay.clear();
    }

    qint64 count(const QString& sql, const QVariantList& binds)
    {
        return m_storage->read(
            [&](QSqlDatabase& db) { return appserver::scalar(db, sql, binds).toLongLong(); });
    }

    QDate m_today;
};

TEST_F(DemoMadeLaterTest, FindsOpenProposalsCurrentBudgetsAndComingDeadlines)
{
    const std::string sid = session("admin");
    for (const char* module : { "TdsnCapital", "TdsnCapitalOO" }) {
        SCOPED_TRACE(module);
        const Json rows = result(sid, module, "getResult", { "DEFAULT" });
        const auto deadlines = column(rows, "CALC_DEADLINE");
        const auto ids = column(rows, "ID");
        std::vector<qint64> open;
        size_t closed = 0;
        for (size_t i = 0; i < deadlines.size(); ++i) {
            if (QDate::fromString(QString::fromStdString(deadlines[i]).left(10), Qt::ISODate) >= m_today)
                open.push_back(std::stoll(ids[i]));
            else
                ++closed;
        }
        EXPECT_GT(closed, 0u) << "deadlines behind";
        ASSERT_FALSE(open.empty()) << "deadlines ahead";
        // The server itself takes an open one as open: saved back, it is accepted.
        const appserver::Module* m = appserver::Catalogue::instance().find(QString::fromLatin1(module));
        ASSERT_NE(m, nullptr);
        const Json record = m_storage->read([&](QSqlDatabase& db) {
            QSqlQuery q
                = appserver::run(db, u"SELECT * FROM %1 WHERE ID = ?"_s.arg(m->table), { open.front() });
            return q.next() ? recordOf(*m, q.record()) : Json();
        });
        const Reply saved = call(sid, module, "updRecord", { record, "DEFAULT", false });
        EXPECT_EQ(saved.status, 200) << saved.raw;
    }
    // Budgets of this year or later, offered to proposals still open, with items of this year.
    const QString today = m_today.toString(Qt::ISODate);
    const int year = m_today.year();
    for (const QString& proposals :
        { u"PP_CALC c ON c.ID = b.ID_CALC"_s, u"PP_OO_CALC c ON c.ID = b.ID_OO_CALC"_s })
        EXPECT_GT(
            count(u"SELECT COUNT(*) FROM PP_BILL b JOIN %1 WHERE substr(c.CALC_DEADLINE, 1, 10) >= ? AND "
                  "b.BUDG_YEAR >= ?"_s.arg(proposals),
                { today, year }),
            0)
            << qPrintable(proposals);
    EXPECT_GT(count(u"SELECT COUNT(*) FROM PP_BILL_POL WHERE POL_YEAR = ?"_s, { year }), 0);
    // Projects started this year, and some to finish after today as others finished before.
    EXPECT_GT(count(u"SELECT COUNT(*) FROM PP_PROJ_VER WHERE substr(START_DATE, 1, 4) = ?"_s,
                  { QString::number(year) }),
        0);
    EXPECT_GT(count(u"SELECT COUNT(*) FROM PP_PROJ_VER WHERE substr(STOP_DATE, 1, 10) > ?"_s, { today }), 0);
    EXPECT_GT(count(u"SELECT COUNT(*) FROM PP_PROJ_VER WHERE substr(STOP_DATE, 1, 10) < ?"_s, { today }), 0);
}

// The rows are saved back in parts, each on a database of its own, so that the parts run side by
// side: saved in one go they were the longest test of the suite.
constexpr int SavedBackParts = 6;

template <class Demo> class InParts : public Demo, public testing::WithParamInterface<int> {
};
using DemoSavedBackInParts = InParts<DemoSavedBackTest>;
using DemoMadeLaterInParts = InParts<DemoMadeLaterTest>;

TEST_P(DemoMadeLaterInParts, EveryRecordOfEveryModuleIsTakenUnchanged)
{
    expectEveryRowTaken(GetParam(), SavedBackParts);
}
INSTANTIATE_TEST_SUITE_P(Part, DemoMadeLaterInParts, testing::Range(0, SavedBackParts));

TEST_P(DemoSavedBackInParts, EveryRecordOfEveryModuleIsTakenUnchanged)
{
    expectEveryRowTaken(GetParam(), SavedBackParts);
}
INSTANTIATE_TEST_SUITE_P(Part, DemoSavedBackInParts, testing::Range(0, SavedBackParts));

// A PDF holds together when its cross-reference table points at the objects it names and its
// trailer at the table.
void expectWholePdf(const QByteArray& pdf)
{
    ASSERT_TRUE(pdf.startsWith("%PDF-1."));
    ASSERT_TRUE(pdf.trimmed().endsWith("%%EOF"));
    const qsizetype start = pdf.lastIndexOf("startxref");
    ASSERT_GT(start, 0);
    const qsizetype table = pdf.mid(start + 9).trimmed().split('\n').value(0).toLongLong();
    ASSERT_TRUE(pdf.mid(table).startsWith("xref\n0 "));
    const QList<QByteArray> lines = pdf.mid(table).split('\n');
    const int count = lines.value(1).split(' ').value(1).toInt();
    ASSERT_GE(count, 4); // a catalogue, the pages, a page and its contents at least
    for (int object = 1; object < count; ++object) {
        const qsizetype at = lines.value(2 + object).left(10).toLongLong();
        EXPECT_TRUE(pdf.mid(at).startsWith(QByteArray::number(object) + " 0 obj")) << object;
    }
    EXPECT_TRUE(pdf.contains("/Type /Catalog"));
    EXPECT_TRUE(pdf.contains("/Type /Page "));
}

TEST_F(DemoSavedBackTest, ContractFilesAreDocumentsOfTheirKind)
{
    struct File {
        QString extension, mime;
        QByteArray content;
        qint64 size = 0;
    };
    std::vector<File> files;
    m_storage->read([&](QSqlDatabase& db) {
        QSqlQuery q = appserver::run(db,
            u"SELECT d.EXTENSION, d.MIME_TYPE, r.CONTENT, r.FILE_SIZE FROM EC_CON_DOC d JOIN EC_CON_DOC_REV "
            u"r "
            "ON r.ID_DOC = d.ID"_s);
        while (q.next())
            files.push_back({ q.value(0).toString(), q.value(1).toString(), q.value(2).toByteArray(),
                q.value(3).toLongLong() });
    });
    ASSERT_FALSE(files.empty());
    std::set<QString> kinds;
    for (const File& f : files) {
        SCOPED_TRACE(f.extension.toStdString() + " of " + std::to_string(f.size));
        EXPECT_EQ(f.content.size(), f.size);
        if (f.content.isEmpty())
            continue;
        kinds.insert(f.extension);
        if (f.extension == u"pdf"_s) {
            EXPECT_EQ(f.mime, u"application/pdf"_s);
            expectWholePdf(f.content);
        } else if (f.extension == u"csv"_s) {
            EXPECT_EQ(f.mime, u"text/csv"_s);
            // Rows of as many fields as the header names, blank lines at the end aside.
            const QList<QByteArray> rows = f.content.trimmed().split('\n');
            ASSERT_GT(rows.size(), 1);
            for (const QByteArray& row : rows)
                EXPECT_EQ(row.count(';'), rows.front().count(';')) << row.toStdString();
        } else {
            EXPECT_EQ(f.extension, u"txt"_s);
            EXPECT_EQ(f.mime, u"text/plain"_s);
            EXPECT_TRUE(QString::fromUtf8(f.content).toUtf8() == f.content) << "UTF-8 text";
            EXPECT_FALSE(f.content.contains('\0'));
        }
    }
    EXPECT_EQ(kinds, (std::set<QString> { u"pdf"_s, u"csv"_s, u"txt"_s }));
}

TEST_F(DemoSavedBackTest, NoRowIsChangedBeforeItIsCreated)
{
    m_storage->read([&](QSqlDatabase& db) {
        QSqlQuery tables = appserver::run(db,
            u"SELECT m.name FROM sqlite_master m WHERE m.type = 'table' AND EXISTS (SELECT 1 FROM "
            "pragma_table_info(m.name) c WHERE c.name = 'CHANGE_TIME') AND EXISTS (SELECT 1 FROM "
            "pragma_table_info(m.name) c WHERE c.name = 'CREATE_TIME')"_s);
        QStringList names;
        while (tables.next())
            names << tables.value(0).toString();
        EXPECT_TRUE(names.contains(u"PP_BILL_POL"_s)) << qPrintable(names.join(u' '));
        for (const QString& table : names)
            EXPECT_EQ(
                appserver::scalar(db, u"SELECT COUNT(*) FROM %1 WHERE CHANGE_TIME < CREATE_TIME"_s.arg(table))
                    .toLongLong(),
                0)
                << qPrintable(table);
    });
}

// A third of the projects have one or two editors besides their founder, demo logins among them,
// as the editors tab lists them.
TEST_F(DemoSavedBackTest, AThirdOfTheProjectsHaveEditorsAmongThemDemoLogins)
{
    const std::string sid = session("admin");
    // Active versions and their founders.
    const auto versions = numberPairs(*m_storage,
        u"SELECT v.ID, v.CREATE_ID_AUTH FROM PP_PROJ p JOIN PP_PROJ_VER v ON v.ID_PROJ = p.ID AND "
        "v.VERSION = p.ACTIVE_VERSION"_s);
    size_t edited = 0;
    std::set<std::string> logins;
    for (const auto& [version, founder] : versions) {
        result(sid, "TdsnProjectEditor", "setFiltr",
            { filter({ { "ID_VER", "opEqual", std::to_string(version) }, { "STATE", "opEqual", "A" } }),
                "DEFAULT" });
        const Json rows = result(sid, "TdsnProjectEditor", "getResult", { "DEFAULT" });
        const auto editors = column(rows, "ID_AUTH");
        if (editors.empty())
            continue;
        ++edited;
        EXPECT_LE(editors.size(), 2u) << version;
        for (const std::string& editor : editors) {
            EXPECT_NE(std::stoll(editor), founder) << version;
            const QString login = m_storage->read([&](QSqlDatabase& db) {
                return appserver::scalar(
                    db, u"SELECT LOGIN_NAME FROM KM_AUTH WHERE ID = ?"_s, { qint64(std::stoll(editor)) })
                    .toString();
            });
            if (!login.isEmpty())
                logins.insert(login.toStdString());
        }
        EXPECT_FALSE(column(rows, "FULL_NAME").front().empty());
    }
    EXPECT_NEAR(double(edited), versions.size() / 3.0, 2.0);
    for (const char* login : { "novak", "svobodova", "cerna" })
        EXPECT_TRUE(logins.count(login)) << login;
}

// The demo's story, made on a fixed day before and after the demo year turns (1 October) and on
// the day two years from today: nothing in it happened after the day it was made, unless it is
// planned (schedules, deadlines, the years of budgets to come), nothing happened to a project
// before it was founded, and a project's price is what its budget asks for.
struct StoryDay {
    const char* name;
    const char* fixed; // the configured demo day; none: two years from today, on the server's clock
};

class DemoStoryTest : public ServerFixture, public testing::WithParamInterface<StoryDay> {
protected:
    void SetUp() override
    {
        m_day = GetParam().fixed ? QDate::fromString(QString::fromLatin1(GetParam().fixed), Qt::ISODate)
                                 : QDate::currentDate().addYears(2);
        if (!GetParam().fixed)
            appserver::setServerClock(platform::DateTime::fromDate(m_day));
        ServerFixture::SetUp();
    }
    void TearDown() override
    {
        appserver::setServerClock(std::nullopt);
        ServerFixture::TearDown();
    }
    void configure(appserver::ServerConfig& config) override
    {
        config.demoDay = GetParam().fixed ? QString::fromLatin1(GetParam().fixed) : QString();
    }

    // The rows a query finds, a line each, at most a few of them, and how many there are.
    std::pair<qint64, std::string> found(const QString& sql)
    {
        const QString day = u"'%1'"_s.arg(m_day.toString(Qt::ISODate));
        return m_storage->read([&](QSqlDatabase& db) {
            QSqlQuery q = appserver::run(db, QString(sql).replace(u":day"_s, day));
            qint64 count = 0;
            std::string shown;
            while (q.next()) {
                if (count++ < 3) {
                    QStringList values;
                    for (int c = 0; c < q.record().count(); ++c)
                        values << q.value(c).toString();
                    shown += "\n  " + values.join(u" | "_s).toStdString();
                }
            }
            return std::pair { count, shown };
        });
    }

    // The tables holding a column of the name, with their other columns.
    std::map<QString, QStringList> tablesWith(const char* column)
    {
        return m_storage->read([&](QSqlDatabase& db) {
            std::map<QString, QStringList> out;
            QSqlQuery q = appserver::run(db,
                u"SELECT m.name, c.name FROM sqlite_master m JOIN pragma_table_info(m.name) c WHERE "
                "m.type = 'table' AND EXISTS (SELECT 1 FROM pragma_table_info(m.name) k WHERE k.name = ?)"_s,
                { QString::fromLatin1(column) });
            while (q.next())
                out[q.value(0).toString()] << q.value(1).toString();
            return out;
        });
    }

    QDate m_day;
};

TEST_P(DemoStoryTest, NothingHappenedAfterTheDemoDay)
{
    struct Rule {
        std::string what;
        QString sql;
    };
    std::vector<Rule> rules;
    // Every row's creation and last change, whatever the table.
    for (const char* stamp : { "CREATE_TIME", "CHANGE_TIME" }) {
        const auto tables = tablesWith(stamp);
        for (const char* table : { "PP_PROJ_VER", "PP_PROJ_TEAM", "PP_PROJ_ECO_CON", "PP_BILL" })
            EXPECT_TRUE(tables.count(QString::fromLatin1(table))) << table << " has no " << stamp;
        for (const auto& [table, columns] : tables)
            rules.push_back({ table.toStdString() + "." + stamp,
                u"SELECT %1, %2 FROM %3 WHERE substr(%2, 1, 10) > :day"_s.arg(
                    columns.contains(u"ID"_s) ? u"ID"_s : u"rowid"_s, QLatin1String(stamp), table) });
    }
    // Events of their own: imported, filed, revised, signed, resolved, granted, arisen, solved.
    const std::pair<const char*, const char*> events[] = { { "PP_PROJ_ECO_IMPORT", "IMPORT_TIME" },
        { "EC_CON_DOC", "CREATION_DATE" }, { "EC_CON_DOC_REV", "UPDATE_DATE" },
        { "DMS_DOC", "CREATION_DATE" }, { "DMS_DOC", "UPDATE_DATE" }, { "DMS_REV", "CREATION_DATE" },
        { "PP_PROJ_ADDITION", "ADD_DATE" }, { "PP_PROJ_DECI", "DECI_DATE" }, { "SSL_DECISION", "DECI_DATE" },
        { "PP_PROJ_DEMINI", "DEM_GRANT_DATE" }, { "PP_PROJ_INCI", "INCI_DATE" },
        { "PP_PROJ_INCI", "SOLVE_DATE" }, { "PP_PROJ_TASK", "DATE_SUBMISSION" },
        { "PP_PROJ_TASK", "SOLVED_DATE" } };
    for (const auto& [table, column] : events)
        rules.push_back({ std::string(table) + "." + column,
            u"SELECT rowid, %1 FROM %2 WHERE substr(%1, 1, 10) > :day"_s.arg(
                QLatin1String(column), QLatin1String(table)) });
    // Work reported for months to come; finished versions that start or end after the day (a
    // version in realisation may still wait for its planned start).
    rules.push_back({ "work reports of months to come",
        u"SELECT ID, SHEET_YEAR, SHEET_MONTH FROM PP_PROJ_TEAM_SHEET WHERE SHEET_YEAR * 100 + SHEET_MONTH > "
        "CAST(substr(:day, 1, 4) AS INTEGER) * 100 + CAST(substr(:day, 6, 2) AS INTEGER)"_s });
    rules.push_back({ "finished versions starting or ending later",
        u"SELECT p.PROJECT_ID, v.VERSION, v.START_DATE, v.STOP_DATE FROM PP_PROJ_VER v JOIN PP_PROJ p ON "
        "p.ID = v.ID_PROJ WHERE v.ID_STATE = 40 AND (substr(v.START_DATE, 1, 10) > :day OR "
        "substr(v.STOP_DATE, 1, 10) > :day)"_s });
    for (const Rule& rule : rules) {
        const auto [count, rows] = found(rule.sql);
        EXPECT_EQ(count, 0) << rule.what << ":" << rows;
    }
}

TEST_P(DemoStoryTest, NothingHappenedToAProjectBeforeItWasFounded)
{
    // Rows of a version, and rows of a project, made before the project was.
    for (const auto& [key, join] : { std::pair { "ID_VER",
                                         "JOIN PP_PROJ_VER v ON v.ID = t.ID_VER JOIN PP_PROJ p ON p.ID = "
                                         "v.ID_PROJ" },
             std::pair { "ID_PROJ", "JOIN PP_PROJ p ON p.ID = t.ID_PROJ" } }) {
        const auto tables = tablesWith(key);
        EXPECT_TRUE(tables.count(std::string(key) == "ID_VER" ? u"PP_PROJ_TEAM"_s : u"PP_PROJ_ECO_CON"_s));
        for (const auto& [table, columns] : tables) {
            if (!columns.contains(u"CREATE_TIME"_s) || table == u"PP_PROJ_VER"_s)
                continue;
            const auto [count, rows] = found(
                u"SELECT p.PROJECT_ID, p.CREATE_TIME, t.CREATE_TIME FROM %1 t %2 WHERE t.CREATE_TIME < "
                "p.CREATE_TIME"_s.arg(table, QLatin1String(join)));
            EXPECT_EQ(count, 0) << table.toStdString() << " by " << key << ":" << rows;
        }
    }
    // Work is reported from the month its project was founded in.
    {
        const auto [count, rows] = found(
            u"SELECT p.PROJECT_ID, p.CREATE_TIME, s.SHEET_YEAR, s.SHEET_MONTH FROM PP_PROJ_TEAM_SHEET s JOIN "
            "PP_PROJ_TEAM m ON m.ID = s.ID_CON JOIN PP_PROJ_VER v ON v.ID = m.ID_VER JOIN PP_PROJ p ON p.ID "
            "= "
            "v.ID_PROJ WHERE s.SHEET_YEAR * 100 + s.SHEET_MONTH < CAST(substr(p.CREATE_TIME, 1, 4) AS "
            "INTEGER) "
            "* 100 + CAST(substr(p.CREATE_TIME, 6, 2) AS INTEGER)"_s);
        EXPECT_EQ(count, 0) << "work reports:" << rows;
    }
    // A version is made with its project or after it.
    const auto [count, rows] = found(u"SELECT p.PROJECT_ID, p.CREATE_TIME, v.VERSION, v.CREATE_TIME FROM "
                                     "PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = v.ID_PROJ WHERE v.CREATE_TIME < "
                                     "p.CREATE_TIME"_s);
    EXPECT_EQ(count, 0) << "versions:" << rows;
}

// The price of a project's version is what its current budget asks for over all its years.
TEST_P(DemoStoryTest, APriceIsWhatTheBudgetAsksFor)
{
    const auto [count, rows] = found(
        u"SELECT p.PROJECT_ID, v.VERSION, v.COSTS, b.ASKED FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = "
        "v.ID_PROJ LEFT JOIN (SELECT c.ID_VER, SUM(i.COST_REQ) ASKED FROM PP_BILL c JOIN PP_BILL_SRC s ON "
        "s.ID_BUDG = c.ID AND s.STATE = 'A' JOIN PP_BILL_POL i ON i.ID_SRC = s.ID AND i.STATE = 'A' WHERE "
        "c.VERSION = (SELECT MAX(m.VERSION) "
        "FROM PP_BILL m WHERE m.ID_VER = c.ID_VER) GROUP BY c.ID_VER) b ON b.ID_VER = v.ID WHERE "
        "p.ID_CAT = 1 AND abs(COALESCE(v.COSTS, 0) - COALESCE(b.ASKED, 0)) >= 0.005"_s);
    EXPECT_EQ(count, 0) << "price against budget:" << rows;
}

// The key dates by the project's state on the demo day: a new or preparing project's end is
// planned ahead, a project in realisation has started and ends ahead, a finished one ended
// before the day; no version is dated before its project was founded.
TEST_P(DemoStoryTest, KeyDatesFollowTheProjectsState)
{
    const QString active = u"FROM PP_PROJ p JOIN PP_PROJ_VER v ON v.ID_PROJ = p.ID AND v.VERSION = "
                           "p.ACTIVE_VERSION "_s;
    const QString shown = u"SELECT p.PROJECT_ID, v.ID_STATE, v.START_DATE, v.START_DATE_RUN, v.STOP_DATE "_s;
    const std::pair<const char*, QString> rules[] = {
        { "new or preparing with its end behind",
            u"WHERE v.ID_STATE IN (10, 20) AND (v.STOP_DATE IS NULL OR substr(v.STOP_DATE, 1, 10) <= :day)"_s },
        { "a project in realisation not started yet",
            u"WHERE p.ID_CAT = 1 AND v.ID_STATE = 30 AND (v.START_DATE_RUN IS NULL OR "
            "substr(v.START_DATE_RUN, 1, 10) > :day)"_s },
        { "in realisation with its end behind",
            u"WHERE v.ID_STATE = 30 AND (v.STOP_DATE IS NULL OR substr(v.STOP_DATE, 1, 10) <= :day)"_s },
        { "finished, not ended before the day",
            u"WHERE v.ID_STATE = 40 AND (v.STOP_DATE IS NULL OR substr(v.STOP_DATE, 1, 10) >= :day)"_s },
    };
    for (const auto& [what, where] : rules) {
        const auto [count, rows] = found(shown + active + where);
        EXPECT_EQ(count, 0) << what << ":" << rows;
    }
    // Every state is there, so that none of the rules holds for want of projects.
    for (const int state : { 10, 20, 30, 40 })
        EXPECT_GT(found(shown + active + u"WHERE p.ID_CAT = 1 AND v.ID_STATE = %1"_s.arg(state)).first, 0)
            << state;
    // Any version's dates, and its project's actions and schedule steps, from the founding on.
    const std::pair<const char*, QString> dated[] = {
        { "a version's key dates",
            u"SELECT p.PROJECT_ID, p.CREATE_TIME, v.START_DATE, v.START_DATE_RUN, v.STOP_DATE FROM "
            "PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = v.ID_PROJ WHERE substr(v.START_DATE, 1, 10) < "
            "substr(p.CREATE_TIME, 1, 10) OR substr(v.START_DATE_RUN, 1, 10) < substr(p.CREATE_TIME, 1, 10) "
            "OR "
            "substr(v.STOP_DATE, 1, 10) < substr(p.CREATE_TIME, 1, 10)"_s },
        { "a project action",
            u"SELECT p.PROJECT_ID, p.CREATE_TIME, a.START_DATE FROM PP_PROJ_ACTION a JOIN PP_PROJ_VER v ON "
            "v.ID = a.ID_VER JOIN PP_PROJ p ON p.ID = v.ID_PROJ WHERE substr(a.START_DATE, 1, 10) < "
            "substr(p.CREATE_TIME, 1, 10)"_s },
        { "a schedule step",
            u"SELECT p.PROJECT_ID, p.CREATE_TIME, t.STEP_NUMBER, t.START_DATE FROM PP_PROJ_TSH t JOIN "
            "PP_PROJ_VER v ON v.ID = t.ID_VER JOIN PP_PROJ p ON p.ID = v.ID_PROJ WHERE substr(t.START_DATE, "
            "1, 10) < substr(p.CREATE_TIME, 1, 10)"_s },
        { "an end before the start",
            u"SELECT p.PROJECT_ID, v.START_DATE, v.START_DATE_RUN, v.STOP_DATE FROM PP_PROJ_VER v JOIN "
            u"PP_PROJ "
            "p ON p.ID = v.ID_PROJ WHERE v.STOP_DATE < v.START_DATE OR v.STOP_DATE < v.START_DATE_RUN"_s },
    };
    for (const auto& [what, sql] : dated) {
        const auto [count, rows] = found(sql);
        EXPECT_EQ(count, 0) << what << ":" << rows;
    }
}

// The contracts still to be concluded start on the first of a month one, two or three months
// ahead, each of the three taken.
TEST_P(DemoStoryTest, ContractsToBeConcludedStartOneToThreeMonthsAhead)
{
    const std::set<int> ahead = m_storage->read([&](QSqlDatabase& db) {
        std::set<int> months;
        QSqlQuery q = appserver::run(db,
            u"SELECT p.PROJECT_ID, v.START_DATE FROM PP_PROJ p JOIN PP_PROJ_VER v ON v.ID_PROJ = p.ID AND "
            "v.VERSION = p.ACTIVE_VERSION WHERE p.ID_CAT = 2 AND substr(v.START_DATE, 1, 10) > ?"_s,
            { m_day.toString(Qt::ISODate) });
        while (q.next()) {
            const QDate start = QDate::fromString(q.value(1).toString().left(10), Qt::ISODate);
            EXPECT_EQ(start.day(), 1) << q.value(0).toString().toStdString();
            months.insert((start.year() - m_day.year()) * 12 + start.month() - m_day.month());
        }
        return months;
    });
    EXPECT_EQ(ahead, (std::set<int> { 1, 2, 3 }));
}

// The budgets in the capital budget proposals belong to projects still running in the proposal's
// year, and some reach the city's and the sectoral departments' proposals.
TEST_P(DemoStoryTest, ProposalsHoldBudgetsOfProjectsRunningInTheirYear)
{
    for (const auto& [proposals, key] :
        { std::pair { "PP_CALC", "ID_CALC" }, std::pair { "PP_OO_CALC", "ID_OO_CALC" } }) {
        const QString from
            = u"FROM PP_BILL b JOIN %1 c ON c.ID = b.%2 JOIN PP_PROJ_VER v ON v.ID = b.ID_VER "
              "JOIN PP_PROJ p ON p.ID = v.ID_PROJ JOIN PP_PROJ_VER a ON a.ID_PROJ = p.ID AND "
              "a.VERSION = p.ACTIVE_VERSION "_s.arg(QLatin1String(proposals), QLatin1String(key));
        const auto [count, rows] = found(u"SELECT p.PROJECT_ID, a.ID_STATE, v.START_DATE, v.STOP_DATE, "
                                         "c.CALC_YEAR "_s
            + from
            + u"WHERE a.ID_STATE = 40 OR v.ID_STATE = 40 OR CAST(substr(v.STOP_DATE, 1, 4) AS INTEGER) < "
              "c.CALC_YEAR OR CAST(substr(v.START_DATE, 1, 4) AS INTEGER) > c.CALC_YEAR"_s);
        EXPECT_EQ(count, 0) << proposals << ":" << rows;
        EXPECT_GT(found(u"SELECT b.ID "_s + from).first, 0) << proposals;
    }
    // The departments' opinion rows come with their budgets.
    EXPECT_GT(found(u"SELECT o.ID FROM PP_BILL_APPR_OO o JOIN PP_BILL b ON b.ID = o.ID_BUDG WHERE "
                    "b.ID_OO_CALC > 0"_s)
                  .first,
        0);
}

// Work-report months lie in their project's run and have ended by the demo day; each has a
// creator, and each day's item is stamped on its own day.
TEST_P(DemoStoryTest, WorkReportsLieInTheirProjectsRun)
{
    const QString month = u"(s.SHEET_YEAR * 100 + s.SHEET_MONTH)"_s;
    const QString monthOf
        = u"(CAST(substr(%1, 1, 4) AS INTEGER) * 100 + CAST(substr(%1, 6, 2) AS INTEGER))"_s;
    const QString sheets
        = u"FROM PP_PROJ_TEAM_SHEET s JOIN PP_PROJ_TEAM m ON m.ID = s.ID_CON JOIN PP_PROJ_VER v "
          "ON v.ID = m.ID_VER JOIN PP_PROJ p ON p.ID = v.ID_PROJ "_s;
    const std::pair<const char*, QString> rules[] = {
        { "a month before the project's start",
            u"SELECT p.PROJECT_ID, v.START_DATE, s.SHEET_YEAR, s.SHEET_MONTH "_s + sheets + u"WHERE "_s
                + month + u" < "_s + monthOf.arg(u"v.START_DATE"_s) },
        { "a month after the project's end",
            u"SELECT p.PROJECT_ID, v.STOP_DATE, s.SHEET_YEAR, s.SHEET_MONTH "_s + sheets + u"WHERE "_s + month
                + u" > "_s + monthOf.arg(u"v.STOP_DATE"_s) },
        { "a month not over by the demo day",
            u"SELECT p.PROJECT_ID, s.SHEET_YEAR, s.SHEET_MONTH "_s + sheets + u"WHERE "_s + month + u" >= "_s
                + monthOf.arg(u":day"_s) },
        { "a month without its creator",
            u"SELECT p.PROJECT_ID, s.SHEET_YEAR, s.SHEET_MONTH, s.CREATE_ID_AUTH "_s + sheets
                + u"WHERE NOT EXISTS (SELECT 1 FROM KM_AUTH k WHERE k.ID = s.CREATE_ID_AUTH)"_s },
        { "a day's item stamped on another day",
            u"SELECT s.ID, s.SHEET_YEAR, s.SHEET_MONTH, i.SHEET_DAY, i.CREATE_TIME FROM "
            u"PP_PROJ_TEAM_SHEET_POL i "
            "JOIN PP_PROJ_TEAM_SHEET s ON s.ID = i.ID_SHEET WHERE i.CREATE_TIME IS NULL OR "
            "date(substr(i.CREATE_TIME, 1, 10)) <> date(printf('%04d-%02d-01', s.SHEET_YEAR, s.SHEET_MONTH), "
            "printf('+%d days', i.SHEET_DAY - 1))"_s },
    };
    for (const auto& [what, sql] : rules) {
        const auto [count, rows] = found(sql);
        EXPECT_EQ(count, 0) << what << ":" << rows;
    }
    EXPECT_GT(found(u"SELECT s.ID "_s + sheets).first, 0) << "the teams report their work";
}

// Operating costs were planned after their project was founded and by the demo day.
TEST_P(DemoStoryTest, OperatingCostsAreStampedAfterTheFounding)
{
    const QString projectOf = u"JOIN PP_PROJ_VER v ON v.ID = c.ID_VER JOIN PP_PROJ p ON p.ID = v.ID_PROJ "_s;
    const std::pair<const char*, QString> rows[] = {
        { "PP_COST_SRC",
            u"SELECT p.PROJECT_ID, p.CREATE_TIME, c.CREATE_TIME FROM PP_COST_SRC c "_s + projectOf },
        { "PP_COST_POL",
            u"SELECT p.PROJECT_ID, p.CREATE_TIME, i.CREATE_TIME FROM PP_COST_POL i JOIN PP_COST_SRC c ON "
            u"c.ID = "
            "i.ID_SRC "_s
                + projectOf },
    };
    for (const auto& [table, sql] : rows) {
        EXPECT_GT(found(sql).first, 0) << table;
        const QString stamp
            = QString::fromLatin1(table) == u"PP_COST_POL"_s ? u"i.CREATE_TIME"_s : u"c.CREATE_TIME"_s;
        const auto [count, shown]
            = found(sql + u"WHERE %1 IS NULL OR %1 < p.CREATE_TIME OR substr(%1, 1, 10) > :day"_s.arg(stamp));
        EXPECT_EQ(count, 0) << table << ":" << shown;
    }
}

// The key-dates card saves unchanged dates only when the realisation start and the end are given,
// the end after the start, and the preparation start is empty or before both: some of the versions
// a user may still edit pass, as the card reads them.
TEST_P(DemoStoryTest, SomeVersionsPassTheKeyDatesCardsRule)
{
    // Versions a user may still edit, and their category.
    const auto versions = numberPairs(*m_storage,
        u"SELECT v.ID, p.ID_CAT FROM PP_PROJ p JOIN PP_PROJ_VER v ON v.ID_PROJ = p.ID AND v.VERSION = "
        "p.ACTIVE_VERSION WHERE p.STATE = 'A' AND v.ID_STATE < 40 ORDER BY v.ID"_s);
    // A date as a result table carries it ("2026-03-09 00:00:00.000"); none when empty or null.
    auto tableDate = [](const Json& table, const char* name) {
        const auto values = column(table, name);
        EXPECT_EQ(values.size(), 1u) << name;
        return values.empty()
            ? QDate()
            : QDate::fromString(QString::fromStdString(values.front()).left(10), Qt::ISODate);
    };
    const std::string sid = session("admin");
    std::map<qint64, int> passing; // by category
    for (const auto& [version, category] : versions) {
        const Json read = result(sid, "TdsnProject", "getRecordVer", { version });
        const QDate prep = tableDate(read, "START_DATE_PREP");
        const QDate run = tableDate(read, "START_DATE_RUN");
        const QDate stop = tableDate(read, "STOP_DATE");
        if (run.isValid() && stop.isValid() && stop > run && (!prep.isValid() || (prep < run && prep < stop)))
            ++passing[category];
    }
    EXPECT_GT(passing[1], 0) << "projects";
    EXPECT_GT(passing[2], 0) << "contracts";
}

// The opinions svobodova is said to issue wait for her on an active project, and she issues one.
TEST_P(DemoStoryTest, SvobodovaIssuesHerOpinionOnAnActiveProject)
{
    QStringList names;
    for (const QString& line : documentText().split(u'\n')) {
        if (!line.startsWith(u"| `svobodova`"_s))
            continue;
        const QString said = line.section(u"issues the opinions"_s, 1).section(u'|', 0, 0);
        for (int i = 1; i < said.count(u'"'); i += 2)
            names << said.section(u'"', i, i);
    }
    ASSERT_FALSE(names.isEmpty()) << "the README names her opinions";
    shareNovaksPassword();
    const qint64 svobodova = auth("svobodova");
    QString list;
    for (const QString& n : names)
        list += (list.isEmpty() ? u"'"_s : u", '"_s) + QString(n).replace(u"'"_s, u"''"_s) + u"'"_s;
    const qint64 row = value(
        u"SELECT o.ID FROM PP_PROJ_APPR o JOIN PP_APPROACH e ON e.ID = o.ID_APPR JOIN PP_PROJ_VER v ON v.ID "
        u"= "
        "o.ID_VER JOIN PP_PROJ p ON p.ID = v.ID_PROJ AND p.ACTIVE_VERSION = v.VERSION WHERE p.STATE = 'A' "
        "AND "
        "v.ID_STATE < 40 AND o.STATE = 'A' AND COALESCE(o.ID_AUTH, 0) = 0 AND o.ID_STATE = v.ID_STATE AND "
        "e.NAME IN (%1) AND EXISTS (SELECT 1 FROM PP_APPROACH_PERSON a WHERE a.ID_APPR = e.ID AND a.ID_AUTH "
        "= "
        "?) ORDER BY o.ID"_s.arg(list),
        { svobodova });
    ASSERT_GT(row, 0) << "no opinion of hers waits on an active project";
    const Reply issued = call(as("svobodova"), "TdsnProjectAppr", "updRecord",
        { record("u_RecProjectAppr.TProjectApprRecord",
              { { "Id", row }, { "IdVerdict", 1 }, { "Approach", "Krytí rozpočtu je zajištěno." } }),
            "DEFAULT", true });
    EXPECT_EQ(issued.errorCode(), 0) << issued.raw;
    EXPECT_EQ(value(u"SELECT ID_AUTH FROM PP_PROJ_APPR WHERE ID = ?"_s, { row }), svobodova);
}

INSTANTIATE_TEST_SUITE_P(Day, DemoStoryTest,
    testing::Values(StoryDay { "June", "2026-06-01" }, StoryDay { "November", "2026-11-20" },
        StoryDay { "TwoYearsAhead", nullptr }),
    [](const testing::TestParamInfo<StoryDay>& info) { return std::string(info.param.name); });

// What the README's table of demo accounts says each login can reach, held against the rights the
// server gives the login once logged in: a reach the row names needs its rights, and a login
// holding them has the row say so. Opinions are checked against the catalogue's authorized persons.
TEST_F(DemoSavedBackTest, TheReadmeSaysWhatEachDemoLoginCanReach)
{
    shareNovaksPassword();
    const QString text = documentText();
    struct Reach {
        const char* words; // as the README says it
        std::vector<const char*> rights; // any one of them gives it
        bool said = true; // false: the rights are needed, but do not give it alone
    };
    const Reach reaches[] = {
        { "holds every right", {} },
        { "founds projects", { "Role_Project_Init_New" } },
        { "views contracts", { "Role_Contract_View", "Role_Project_Admin" } },
        { "addend", { "Role_Contract_View", "Role_Project_Admin" }, false },
        { "capital budget proposals", { "Role_Capital_OO_Edit", "Role_Capital_Edit" } },
        { "external project server", { "Role_Project_TimeSheet_Msp" } },
        { "administers projects", { "Role_Project_Admin" } },
        { "project economy", { "Role_Project_Economy_View" } },
        { "edits project economy", { "Role_Project_Economy_Edit" } },
        { "financial sources", { "Role_Financial_Source_Edit" } },
        { "places of realisation", { "Role_Place_Edit" } },
        { "strategic plan", { "Role_Strategic_Plan_Edit" } },
    };
    std::set<std::string> logins;
    for (const QString& line : text.split(u'\n')) {
        if (!line.startsWith(u"| `"_s) || !line.contains(u"| `Kormid-"_s))
            continue; // not a row of the demo accounts' table
        const QString login = line.section(u'`', 1, 1);
        const QString row = line.section(u'|', 2, 2);
        logins.insert(login.toStdString());
        SCOPED_TRACE(login.toStdString());
        const std::string sid = as(login.toStdString());
        const Json list = result(sid, "TdsnSystem", "getRights", Json::array());
        std::set<std::string> held;
        for (const Json& right : list["fields"]["List"])
            held.insert(right.get<std::string>());
        const qint64 everyRight = value(u"SELECT COUNT(*) FROM KM_RIGHT"_s);
        for (const Reach& r : reaches) {
            const bool said = row.contains(QString::fromUtf8(r.words));
            const bool given = r.rights.empty() ? qint64(held.size()) >= everyRight
                                                : std::any_of(r.rights.begin(), r.rights.end(),
                                                    [&](const char* right) { return held.count(right) > 0; });
            // Every right gives everything; the administrator's row says so once.
            if (held.size() >= size_t(everyRight) && !r.rights.empty())
                continue;
            if (said || r.said)
                EXPECT_EQ(said, given) << r.words << (said ? ": said, not given" : ": given, not said");
        }
        // The opinions a row names are the catalogue's that the login may issue.
        const qint64 auth = this->auth(login.toLatin1().constData());
        const QString opinions = QString::fromStdString(
            rowsOf(u"SELECT a.NAME FROM PP_APPROACH a JOIN PP_APPROACH_PERSON p ON "
                   "p.ID_APPR = a.ID WHERE p.ID_AUTH = ? AND a.STATE = 'A' ORDER BY a.NAME"_s,
                { auth }));
        if (held.size() < size_t(everyRight)) {
            for (QString name : opinions.split(u'\n', Qt::SkipEmptyParts)) {
                while (name.endsWith(u'|'))
                    name.chop(1);
                EXPECT_TRUE(row.contains(u"\""_s + name + u"\""_s))
                    << name.toStdString() << ": may issue, not said";
            }
        }
    }
    EXPECT_EQ(logins, (std::set<std::string> { "admin", "novak", "vesely", "svobodova", "cerna", "dvorak" }));
}

// The demo document's counts of the demo, as it states them, held against the made database.
TEST_F(DemoSavedBackTest, TheDemoDocumentsCountsHold)
{
    const QString text = documentText(u"docs/demo.md"_s).simplified();
    auto said = [&](const char* pattern, int group) {
        const QRegularExpressionMatch m = QRegularExpression(QString::fromLatin1(pattern)).match(text);
        EXPECT_TRUE(m.hasMatch()) << pattern;
        return m.captured(group).toLongLong();
    };
    const QString held = u"SELECT COUNT(*) FROM PP_PROJ WHERE ID_CAT = ?"_s;
    EXPECT_EQ(value(held, { 1 }), said("The demo holds (\\d+) projects and (\\d+) contracts", 1));
    EXPECT_EQ(value(held, { 2 }), said("The demo holds (\\d+) projects and (\\d+) contracts", 2));
    EXPECT_EQ(value(held + u" AND STATE = 'A'"_s, { 1 }), said("shows the active ones: (\\d+) projects", 1));
    EXPECT_EQ(value(held + u" AND STATE = 'A'"_s, { 2 }), said("the contract list (\\d+) contracts", 1));
    EXPECT_EQ(
        value(u"SELECT COUNT(DISTINCT p.ID) FROM PP_PROJ p JOIN PP_PROJ_VER v ON v.ID_PROJ = p.ID AND "
              "v.VERSION = p.ACTIVE_VERSION JOIN PP_PROJ_EDITOR e ON e.ID_VER = v.ID AND e.STATE = 'A'"_s),
        said("A third of the projects \\((\\d+)\\) have one or two editors", 1));
}

// Made a year later, the demo is the same city a year on: each project keeps its state, and its
// key dates and the year in its number move by the year.
TEST_F(DemoSavedBackTest, TheDatesMoveWithTheDemoDay)
{
    struct Project {
        QString number;
        qint64 state = 0;
        QDate start, run, stop;
    };
    auto projects = [](const QString& path) {
        std::map<qint64, Project> out;
        const QString connection = u"demo-moved"_s;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, connection);
            db.setDatabaseName(path);
            db.setConnectOptions(u"QSQLITE_OPEN_READONLY"_s);
            EXPECT_TRUE(db.open());
            QSqlQuery q = appserver::run(db,
                u"SELECT p.ID, p.PROJECT_ID, v.ID_STATE, substr(v.START_DATE, 1, 10), "
                u"substr(v.START_DATE_RUN, "
                "1, 10), substr(v.STOP_DATE, 1, 10) FROM PP_PROJ p JOIN PP_PROJ_VER v ON v.ID_PROJ = p.ID "
                "AND "
                "v.VERSION = p.ACTIVE_VERSION"_s);
            while (q.next())
                out[q.value(0).toLongLong()] = { q.value(1).toString(), q.value(2).toLongLong(),
                    QDate::fromString(q.value(3).toString(), Qt::ISODate),
                    QDate::fromString(q.value(4).toString(), Qt::ISODate),
                    QDate::fromString(q.value(5).toString(), Qt::ISODate) };
        }
        QSqlDatabase::removeDatabase(connection);
        return out;
    };
    appserver::ServerConfig later = m_config;
    later.demoDay = QDate::fromString(m_config.demoDay, Qt::ISODate).addYears(1).toString(Qt::ISODate);
    const auto before = projects(demoDatabase(m_config));
    const auto after = projects(demoDatabase(later));
    ASSERT_EQ(before.size(), after.size());
    ASSERT_FALSE(before.empty());
    for (const auto& [id, p] : before) {
        SCOPED_TRACE(p.number.toStdString());
        const auto it = after.find(id);
        ASSERT_NE(it, after.end());
        const Project& q = it->second;
        EXPECT_EQ(q.state, p.state);
        EXPECT_EQ(q.start, p.start.addYears(1));
        EXPECT_EQ(q.run, p.run.isValid() ? p.run.addYears(1) : QDate());
        EXPECT_EQ(q.stop, p.stop.addYears(1));
        const int year = p.number.mid(1, 4).toInt();
        EXPECT_EQ(q.number, p.number.left(1) + QString::number(year + 1) + p.number.mid(5));
    }
}

TEST(DemoDay, TheConfigurationTakesADateOrRefusesWhatIsNone)
{
    using appserver::ServerConfig;
    EXPECT_EQ(ServerConfig::parse(u"[server]\ndemoDay = 2031-02-03\n"_s, u"t"_s).demoDay, u"2031-02-03"_s);
    EXPECT_THROW(ServerConfig::parse(u"[server]\ndemoDay = 3. 2. 2031\n"_s, u"t"_s), appserver::ConfigError);
}

} // namespace
