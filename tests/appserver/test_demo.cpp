#include "ServerFixture.h"
#include "appserver/store/Catalogue.h"
#include "appserver/store/Clock.h"
#include "appserver/store/ServerConfig.h"
#include "platform/DateTime.h"

#include <QDate>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <map>
#include <set>

using namespace Qt::StringLiterals;

namespace {

// Every row of the demo, saved back over the wire unchanged by the administrator: a refusal is
// demo data that breaks a rule of the server's own.
class DemoSavedBackTest : public ServerFixture {
protected:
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
            std::vector<Json> records;
            m_storage->read([&](QSqlDatabase& db) {
                QSqlQuery q = appserver::run(db, u"SELECT * FROM %1 ORDER BY ID"_s.arg(m.table));
                while (q.next())
                    records.push_back(recordOf(m, q.record()));
            });
            for (const Json& record : records) {
                if (index++ % parts != static_cast<std::size_t>(part))
                    continue;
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
    void configure(appserver::ServerConfig& config) override { config.demoDay.clear(); }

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
constexpr int SavedBackParts = 4;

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
    std::vector<std::pair<qint64, qint64>> versions; // active version, its founder
    m_storage->read([&](QSqlDatabase& db) {
        QSqlQuery q = appserver::run(db,
            u"SELECT v.ID, v.CREATE_ID_AUTH FROM PP_PROJ p JOIN PP_PROJ_VER v ON v.ID_PROJ = p.ID AND "
            "v.VERSION = p.ACTIVE_VERSION"_s);
        while (q.next())
            versions.emplace_back(q.value(0).toLongLong(), q.value(1).toLongLong());
    });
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

TEST(DemoDay, TheConfigurationTakesADateOrRefusesWhatIsNone)
{
    using appserver::ServerConfig;
    EXPECT_EQ(ServerConfig::parse(u"[server]\ndemoDay = 2031-02-03\n"_s, u"t"_s).demoDay, u"2031-02-03"_s);
    EXPECT_THROW(ServerConfig::parse(u"[server]\ndemoDay = 3. 2. 2031\n"_s, u"t"_s), appserver::ConfigError);
}

} // namespace
