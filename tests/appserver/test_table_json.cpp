#include "appserver/store/AccountBound.h"
#include "appserver/store/Errors.h"
#include "appserver/store/ListQuery.h"
#include "appserver/store/Records.h"
#include "appserver/store/Storage.h"
#include "appserver/store/TableJson.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sys/resource.h>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// A database in memory with a table made by `create` and filled by `insert`, one statement a row.
QSqlDatabase tableInMemory(
    const QString& name, const QString& create, const QString& insert, const std::vector<QVariantList>& rows)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
    db.setDatabaseName(u":memory:"_s);
    EXPECT_TRUE(db.open());
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(create));
    EXPECT_TRUE(q.prepare(insert));
    for (const QVariantList& row : rows) {
        for (qsizetype i = 0; i < row.size(); ++i)
            q.bindValue(int(i), row[i]);
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
    return db;
}

// Rows with what JSON text must escape or convert, read by the direct writer and by the table path.
class TableJsonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = tableInMemory(u"table-json"_s,
            u"CREATE TABLE T (ID INTEGER, NAME TEXT, COSTS REAL, RATE REAL, CHANGED TEXT)"_s,
            u"INSERT INTO T VALUES (?, ?, ?, ?, ?)"_s,
            {
                { 9007199254740993LL, u"Čtvrť \"U nádraží\"\\ a\tb\nc\u0001"_s, 3.14159, 100.0,
                    u"2024-02-29 13:05:09.007"_s },
                { 2, u"😀 ř"_s, 10.5, 0.25, u"2024-03-01"_s },
                { QVariant(), QVariant(), QVariant(), QVariant(), u"no date"_s },
            });
        ASSERT_TRUE(db.isOpen());
    }
    void TearDown() override
    {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(u"table-json"_s);
    }

    const std::vector<appserver::TableColumn> columns = { { u"ID"_s, appserver::ColumnType::Id, 0 },
        { u"NAME"_s, appserver::ColumnType::Text, 200 }, { u"COSTS"_s, appserver::ColumnType::Money, 0 },
        { u"RATE"_s, appserver::ColumnType::Number, 0 }, { u"CHANGED"_s, appserver::ColumnType::Date, 0 } };
    const QString sql = u"SELECT ID, NAME, COSTS, RATE, CHANGED FROM T ORDER BY rowid"_s;
    QSqlDatabase db;
};

} // namespace

TEST_F(TableJsonTest, WritesTheValuesOfEveryType)
{
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(sql));
    const auto json = nlohmann::ordered_json::parse(appserver::tableJson(columns, q));
    EXPECT_EQ(json["ID"], nlohmann::ordered_json::parse("[9007199254740993, 2, null]"));
    EXPECT_EQ(json["NAME"][0], "Čtvrť \"U nádraží\"\\ a\tb\nc\u0001");
    EXPECT_EQ(json["NAME"][1], "😀 ř");
    EXPECT_TRUE(json["NAME"][2].is_null());
    EXPECT_EQ(json["COSTS"][0], 3.14);
    EXPECT_EQ(json["COSTS"][1], 10.5);
    EXPECT_EQ(json["RATE"][0], 100.0);
    EXPECT_TRUE(json["RATE"][0].is_number_float());
    EXPECT_EQ(json["CHANGED"][0], "2024-02-29 13:05:09.007");
    EXPECT_EQ(json["CHANGED"][1], "2024-03-01 00:00:00.000");
    EXPECT_TRUE(json["CHANGED"][2].is_null());
    // Member order: the descriptors first, then the columns in their order.
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items())
        keys.push_back(key);
    EXPECT_EQ(keys, std::vector<std::string>({ "table", "ID", "NAME", "COSTS", "RATE", "CHANGED" }));
}

TEST_F(TableJsonTest, SameTableAsTheResultTablePath)
{
    QSqlQuery direct(db);
    ASSERT_TRUE(direct.exec(sql));
    const auto written = nlohmann::json::parse(appserver::tableJson(columns, direct));
    const auto viaTable = nlohmann::json(appserver::tableToJson(appserver::queryTable(db, columns, sql)));
    EXPECT_EQ(written, viaTable);
}

TEST_F(TableJsonTest, EmptyAnswerKeepsItsDescriptors)
{
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(sql + u" LIMIT 0"_s));
    const auto json = nlohmann::json::parse(appserver::tableJson(columns, q));
    EXPECT_EQ(json["table"].size(), 5u);
    EXPECT_EQ(json["table"][2][1], 8); // money travels as BCD
    EXPECT_TRUE(json["NAME"].empty());
}

// Values stored in another form than their column's (SQLite keeps what it is given): read as
// the QtSql driver reads them, also a text that is not UTF-8 and one holding a zero character.
TEST_F(TableJsonTest, OddStoredValuesAreReadAsTheDriverReadsThem)
{
    QSqlQuery insert(db);
    ASSERT_TRUE(insert.exec(u"INSERT INTO T VALUES ('12abc', CAST(x'41c328' AS TEXT), '1.5', 7, NULL), "
                            "(4, CAST(x'610062' AS TEXT), 2, '0.5', NULL), (5, 42, NULL, NULL, NULL), "
                            "(6, x'c328', NULL, NULL, NULL)"_s))
        << insert.lastError().text().toStdString();
    QSqlQuery direct(db);
    ASSERT_TRUE(direct.exec(sql));
    const auto written = nlohmann::json::parse(appserver::tableJson(columns, direct));
    const auto viaTable = nlohmann::json(appserver::tableToJson(appserver::queryTable(db, columns, sql)));
    EXPECT_EQ(written, viaTable);
    EXPECT_EQ(written["NAME"][3], "A\uFFFD("); // SQLite's reading of the broken byte
    EXPECT_EQ(written["NAME"][4], std::string("a\0b", 3));
    EXPECT_EQ(written["NAME"][5], "42");
}

// A table of many rows and long texts crosses many blocks of each column: every value arrives
// once and in order, the pieces joined as they are sent.
TEST_F(TableJsonTest, LargeTableInPiecesHoldsEveryValueInOrder)
{
    QSqlQuery q(db);
    const int rows = 5000;
    ASSERT_TRUE(q.exec(u"WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < %1) "
                       "SELECT k, printf('%.*c', k % 3000, 'x'), k * 0.5, k, NULL FROM n"_s.arg(rows)));
    std::vector<appserver::TableJsonPart> parts;
    parts.push_back(appserver::tableJsonPart(columns, q, { SIZE_MAX }));
    size_t blocks = 0;
    for (const appserver::TableJsonPart::Column& column : parts.front().columns)
        blocks += column.held.size();
    EXPECT_GT(blocks, 20u) << "the columns come in blocks";
    const auto json = nlohmann::json::parse(appserver::tableAnswer(columns, std::move(parts)).text());
    ASSERT_EQ(json["ID"].size(), size_t(rows));
    for (int k = 1; k <= rows; k += 997) {
        SCOPED_TRACE(k);
        EXPECT_EQ(json["ID"][k - 1], k);
        EXPECT_EQ(json["NAME"][k - 1].get<std::string>().size(), size_t(k % 3000));
        EXPECT_EQ(json["RATE"][k - 1], k);
        EXPECT_TRUE(json["CHANGED"][k - 1].is_null());
    }
}

// Rows written in parts (ranges of the rows, one of them empty) and joined make the same text as
// the rows written at once; a part of a few rows holds little memory (a list's page has a hundred
// columns, and every page turn writes one).
TEST_F(TableJsonTest, PartsJoinedAreTheTableWrittenWhole)
{
    const QString rows
        = u"WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 3000) "
          "SELECT k, printf('%.*c', k % 40, 'x'), k * 0.5, k, NULL FROM n WHERE k BETWEEN ? AND ?"_s;
    const auto part = [&](int first, int last) {
        QSqlQuery q(db);
        EXPECT_TRUE(q.prepare(rows));
        q.addBindValue(first);
        q.addBindValue(last);
        EXPECT_TRUE(q.exec());
        return appserver::tableJsonPart(columns, q);
    };
    std::vector<appserver::TableJsonPart> whole;
    whole.push_back(part(1, 3000));
    const std::string expected = appserver::tableAnswer(columns, std::move(whole)).text();
    EXPECT_EQ(nlohmann::json::parse(expected)["ID"].size(), 3000u);
    for (const std::vector<std::pair<int, int>>& ranges :
        { std::vector<std::pair<int, int>> { { 1, 0 }, { 1, 1000 }, { 1001, 2999 }, { 3000, 3000 } },
            { { 1, 1500 }, { 1501, 1500 }, { 1501, 3000 } } }) {
        std::vector<appserver::TableJsonPart> parts;
        for (const auto& [first, last] : ranges)
            parts.push_back(part(first, last));
        EXPECT_EQ(appserver::tableAnswer(columns, std::move(parts)).text(), expected);
    }
    std::vector<appserver::TableJsonPart> none;
    none.push_back(part(1, 0));
    EXPECT_EQ(nlohmann::json::parse(appserver::tableAnswer(columns, std::move(none)).text())["ID"],
        nlohmann::json::array());

    const appserver::TableJsonPart page = part(1, 25);
    for (const appserver::TableJsonPart::Column& column : page.columns) {
        size_t reserved = 0;
        for (const std::string& block : column.held)
            reserved += block.capacity();
        EXPECT_LE(reserved, 2048u);
    }
}

// Numbers and dates whatever SQLite stores them as: the same text as the driver's reading gives,
// down to the byte (a whole number keeps its ".0", a date its wire form or null).
TEST_F(TableJsonTest, NumbersAndDatesAreWrittenAlikeWhateverTheirStorage)
{
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(u"DELETE FROM T"_s));
    ASSERT_TRUE(q.exec(u"INSERT INTO T VALUES (1, 'a', 2, 7, '2024-02-30 10:00:00.000'), "
                       "(2, 'b', 1234.567, 7.0, '2024-02-28T10:00:00.000'), "
                       "(3, 'c', '5', '7', '2024-02-28 10:00:00.000'), "
                       "(4, 'd', -0.004, 0.1, '2024-02-28 10:00'), "
                       "(5, 'e', NULL, 1e300, '2024-02-28 10:00:00,000')"_s))
        << q.lastError().text().toStdString();
    ASSERT_TRUE(q.exec(sql));
    const std::string written = appserver::tableJson(columns, q);
    EXPECT_NE(written.find(R"("COSTS":[2.0,1234.57,5.0,-0.0,null])"), std::string::npos) << written;
    EXPECT_NE(written.find(R"("RATE":[7.0,7.0,7.0,0.1,1e+300])"), std::string::npos) << written;
    EXPECT_NE(written.find(R"("CHANGED":[null,"2024-02-28 10:00:00.000","2024-02-28 10:00:00.000",)"
                           R"("2024-02-28 10:00:00.000",null])"),
        std::string::npos)
        << written;
}

// An answer too large to hold spills to a file as its statement is read once, and is sent from it
// in blocks; joined, its blocks are the text written whole, byte for byte, wherever the blocks end:
// before, on or after a value's end, at a column's end, one value a block, the whole answer in one
// block, and a table with no rows. Every block but the last fills its size, and none runs far past.
TEST(TableAnswer, BlocksJoinedAreTheTableWrittenWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    appserver::Storage storage(dir.filePath(u"blocks.sqlite"_s));
    const std::vector<appserver::TableColumn> columns = { { u"ID"_s, appserver::ColumnType::Id, 0 },
        { u"NAME"_s, appserver::ColumnType::Text, 200 }, { u"COSTS"_s, appserver::ColumnType::Money, 0 },
        { u"CHANGED"_s, appserver::ColumnType::Date, 0 } };
    const QString sql = u"SELECT ID, NAME, COSTS, CHANGED FROM BLOCKS WHERE ID <= ? ORDER BY ID DESC"_s;
    const auto insert = [](QSqlDatabase& db, int i) {
        appserver::run(db, u"INSERT INTO BLOCKS VALUES (?, ?, ?, ?)"_s,
            { i, i % 7 == 0 ? QVariant() : QVariant(u"Řádek \"%1\"\n%2"_s.arg(i).arg(QString(i % 13, u'ž'))),
                i * 10.25, u"2026-03-%1 08:00:00.000"_s.arg(i % 28 + 1, 2, 10, QLatin1Char('0')) });
    };
    storage.write([&](QSqlDatabase& db) {
        appserver::run(
            db, u"CREATE TABLE BLOCKS (ID INTEGER PRIMARY KEY, NAME TEXT, COSTS REAL, CHANGED TEXT)"_s);
        for (int i = 1; i <= 300; ++i)
            insert(db, i);
    });
    // Another thread's write, as another call's on the server.
    const auto elsewhere = [&](const std::function<void(QSqlDatabase&)>& write) {
        std::thread([&] { storage.write(write); }).join();
    };
    const struct {
        int rows;
        appserver::TableAnswerSizes sizes;
        bool streamed; // expected: the answer comes in blocks
    } cases[] = {
        { 300, { 1 << 20, 64, 64 }, false }, // small enough to be written whole
        { 300, { 100, 1, 1 }, true }, // one value a block
        { 300, { 100, 7, 7 }, true }, { 300, { 100, 64, 64 }, true }, { 300, { 100, 1000, 1000 }, true },
        { 300, { 100, 64, 1000 }, true }, { 300, { 100, 1000, 64 }, true },
        { 300, { 100, 64, 1 << 20 }, true }, // the whole answer a block
        { 1, { 10, 1, 1 }, true }, { 0, { 0, 1, 1 }, false }, // no rows: nothing past the budget
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, whole " << c.sizes.whole << ", spill "
                                        << c.sizes.spill << ", block " << c.sizes.block);
        const QVariantList binds = { c.rows };
        const std::string whole = storage.read([&](QSqlDatabase& db) {
            QSqlQuery q = appserver::run(db, sql, binds);
            return appserver::tableJson(columns, q);
        });
        appserver::TableAnswer answer = storage.read([&](QSqlDatabase& db) {
            QSqlQuery q = appserver::run(db, sql, binds);
            return appserver::tableAnswer(columns, q, c.sizes);
        });
        EXPECT_EQ(bool(answer.blocks), c.streamed);
        if (!answer.blocks) {
            EXPECT_EQ(answer.whole, whole);
            continue;
        }
        // A write before the blocks are sent is not seen: the answer is of the state it was read in.
        elsewhere([](QSqlDatabase& db) { appserver::run(db, u"DELETE FROM BLOCKS WHERE ID = 1"_s); });
        std::string streamed;
        std::vector<size_t> sizes;
        for (std::string block; answer.blocks(block); block.clear()) {
            sizes.push_back(block.size());
            streamed += block;
        }
        EXPECT_FALSE(answer.blocks(streamed)) << "an answer ended stays ended";
        EXPECT_EQ(streamed, whole);
        for (size_t k = 0; k + 1 < sizes.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_GE(sizes[k], c.sizes.block) << "a block fills its size";
            // Past it by at most a column's opening or the open block it held in memory.
            if (k > 0)
                EXPECT_LT(sizes[k], c.sizes.block + c.sizes.spill + 64);
        }
        elsewhere([&](QSqlDatabase& db) { insert(db, 1); });
    }
}

namespace {

// Rows made here, their expected columns built by the JSON library from the same values: texts
// with two-byte letters, emoji, quotes, backslashes and control characters, nulls, and now and
// then a value far longer than a block.
struct SpillRows {
    static QString text(int k)
    {
        if (k % 5 == 0)
            return {};
        QString t = u"Řádek %1 \"ž\"\\\t\n\u0001 😀"_s.arg(k);
        if (k % 11 == 0)
            t += QString(300 + k, u'č');
        return t;
    }
    static nlohmann::json textJson(int k)
    {
        const QString t = text(k);
        return t.isNull() ? nlohmann::json(nullptr) : nlohmann::json(t.toStdString());
    }

    explicit SpillRows(int rows)
    {
        std::vector<QVariantList> values;
        for (int k = 1; k <= rows; ++k) {
            const QString t = text(k);
            values.push_back({ k, t.isNull() ? QVariant() : QVariant(t), k * 0.25 });
        }
        db = tableInMemory(u"spill-rows"_s, u"CREATE TABLE R (K INTEGER PRIMARY KEY, T TEXT, X REAL)"_s,
            u"INSERT INTO R VALUES (?, ?, ?)"_s, values);
    }
    ~SpillRows()
    {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(u"spill-rows"_s);
    }

    // `width` columns over and over: the key, the text, the number.
    static std::vector<appserver::TableColumn> columns(int width)
    {
        std::vector<appserver::TableColumn> out;
        for (int i = 0; i < width; ++i) {
            const QString name = u"C%1_ž"_s.arg(i);
            if (i % 3 == 0)
                out.push_back({ name, appserver::ColumnType::Id, 0 });
            else if (i % 3 == 1)
                out.push_back({ name, appserver::ColumnType::Text, 2000 });
            else
                out.push_back({ name, appserver::ColumnType::Number, 0 });
        }
        return out;
    }
    QSqlQuery select(int width, int first, int last)
    {
        QStringList list;
        for (int i = 0; i < width; ++i)
            list << (i % 3 == 0 ? u"K"_s : i % 3 == 1 ? u"T"_s : u"X"_s);
        QSqlQuery q(db);
        EXPECT_TRUE(
            q.prepare(u"SELECT %1 FROM R WHERE K BETWEEN ? AND ? ORDER BY K"_s.arg(list.join(u", "_s))));
        q.addBindValue(first);
        q.addBindValue(last);
        EXPECT_TRUE(q.exec());
        return q;
    }
    // The table's text from the descriptors on, built by the JSON library.
    static std::string expected(const std::string& descriptors, int width, int rows)
    {
        std::string out = "{\"table\":" + descriptors;
        const auto columns = SpillRows::columns(width);
        for (int i = 0; i < width; ++i) {
            nlohmann::json values = nlohmann::json::array();
            for (int k = 1; k <= rows; ++k)
                values.push_back(i % 3 == 0 ? nlohmann::json(k)
                        : i % 3 == 1        ? textJson(k)
                                            : nlohmann::json(k * 0.25));
            out += ',' + nlohmann::json(columns[size_t(i)].name.toStdString()).dump() + ':' + values.dump();
        }
        return out + '}';
    }

    QSqlDatabase db;
};

} // namespace

// Answers past a small budget spill to a file: their text is what the JSON library writes of the
// same rows and what the answer held whole writes, byte for byte, with no rows, one, values
// longer than a block, many columns, a spill in the middle of a row, and parts side by side of
// which some are empty and some spill while others are held. A spilled part holds at most one
// open block a column.
TEST(TableAnswer, SpilledAnswersAreTheTableHeldWhole)
{
    const int rows = 120;
    SpillRows data(rows);
    struct Range {
        int first, last;
        size_t whole; // the part's budget
    };
    const struct {
        const char* what;
        int width;
        std::vector<Range> parts;
        appserver::TableAnswerSizes sizes; // its whole ignored: each part's budget holds
        bool spills;
    } cases[] = {
        { "no rows", 3, { { 1, 0, 0 } }, { 0, 8, 16 }, false },
        { "one row spilled at its first value", 3, { { 1, 1, 0 } }, { 0, 8, 16 }, true },
        { "one row spilled in its middle", 3, { { 1, 1, 8 } }, { 0, 8, 16 }, true },
        { "blocks smaller than a value", 3, { { 1, rows, 100 } }, { 0, 7, 5 }, true },
        { "one-byte blocks", 3, { { 1, 30, 10 } }, { 0, 1, 1 }, true },
        { "large blocks", 3, { { 1, rows, 1000 } }, { 0, 4096, 1 << 20 }, true },
        { "many columns, the spill mid-row", 40, { { 1, rows, 5000 } }, { 0, 32, 100 }, true },
        { "held whole", 40, { { 1, rows, SIZE_MAX } }, { 0, 32, 100 }, false },
        { "parts, some empty, some held", 6,
            { { 1, 0, 0 }, { 1, 10, SIZE_MAX }, { 11, 10, 0 }, { 11, 90, 200 }, { 91, 100, SIZE_MAX },
                { 101, rows, 0 }, { 121, 120, 0 } },
            { 0, 16, 64 }, true },
        { "parts all spilled", 5, { { 1, 40, 0 }, { 41, 80, 10 }, { 81, rows, 100 } }, { 0, 64, 256 }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int last = c.parts.back().last;
        const auto columns = SpillRows::columns(c.width);
        std::vector<appserver::TableJsonPart> parts;
        for (const Range& r : c.parts) {
            QSqlQuery q = data.select(c.width, r.first, r.last);
            appserver::TableAnswerSizes sizes = c.sizes;
            sizes.whole = r.whole;
            parts.push_back(appserver::tableJsonPart(columns, q, sizes));
            if (!parts.back().file)
                continue;
            for (const appserver::TableJsonPart::Column& column : parts.back().columns) {
                EXPECT_LE(column.held.size(), 1u);
                for (const std::string& block : column.held)
                    EXPECT_LT(block.size(), c.sizes.spill + 2000)
                        << "one open block, less than a value past it";
            }
        }
        appserver::TableAnswer answer = appserver::tableAnswer(columns, std::move(parts), c.sizes);
        EXPECT_EQ(bool(answer.blocks), c.spills);
        const std::string text = std::move(answer).text();
        QSqlQuery q = data.select(c.width, 1, last);
        const std::string held = appserver::tableJson(columns, q);
        EXPECT_EQ(text, held);
        const auto parsed = nlohmann::json::parse(held, nullptr, false);
        ASSERT_FALSE(parsed.is_discarded());
        EXPECT_EQ(text, SpillRows::expected(parsed["table"].dump(), c.width, last));
    }
}

namespace {

// The descriptors open in this process, and where they lead.
std::map<int, std::string> openFiles()
{
    std::map<int, std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const auto target = std::filesystem::read_symlink(entry.path(), ec);
        out[std::stoi(entry.path().filename().string())] = ec ? std::string() : target.string();
    }
    return out;
}

// TMPDIR for the scope of a test.
struct TempDirSetting {
    explicit TempDirSetting(const QString& path)
        : before(qgetenv("TMPDIR"))
        , had(qEnvironmentVariableIsSet("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(path));
    }
    ~TempDirSetting()
    {
        if (had)
            qputenv("TMPDIR", before);
        else
            qunsetenv("TMPDIR");
    }
    QByteArray before;
    bool had;
};

} // namespace

// A spilled answer's file has no name from the start, so nothing is left in the temporary folder
// whatever becomes of the server; it is not handed to a program the server starts, and it is
// closed when the answer ends or is dropped unfinished.
TEST(TableAnswer, ASpilledAnswerLeavesNoFileBehind)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const TempDirSetting setting(tmp.path());
    SpillRows data(200);
    const auto columns = SpillRows::columns(3);
    const auto listed = [&] {
        return QDir(tmp.path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    };
    for (const bool finished : { true, false }) {
        SCOPED_TRACE(finished ? "read to its end" : "dropped unfinished");
        const auto before = openFiles();
        std::optional<appserver::TableAnswer> answer;
        {
            QSqlQuery q = data.select(3, 1, 200);
            answer = appserver::tableAnswer(columns, q, { 100, 64, 256 });
        }
        ASSERT_TRUE(answer->blocks);
        EXPECT_EQ(listed(), QStringList());
        const auto during = openFiles();
        std::vector<int> spilled;
        for (const auto& [fd, target] : during) {
            // The listing's own descriptor was open before, under another target.
            if (QString::fromStdString(target).startsWith(tmp.path()))
                spilled.push_back(fd);
        }
        ASSERT_EQ(spilled.size(), 1u) << "one file in the temporary folder";
        EXPECT_NE(fcntl(spilled.front(), F_GETFD) & FD_CLOEXEC, 0) << "closed on exec";
        std::string text;
        if (finished) {
            while (answer->blocks(text)) { }
        } else {
            answer->blocks(text);
            answer.reset();
        }
        for (const auto& [fd, target] : openFiles())
            EXPECT_FALSE(QString::fromStdString(target).startsWith(tmp.path())) << fd << " " << target;
        EXPECT_EQ(openFiles().size(), before.size());
        EXPECT_EQ(listed(), QStringList());
    }
}

// An answer that cannot spill is refused with the server's message, never cut short: its file
// cannot be made, or cannot grow.
TEST(TableAnswer, AFileThatCannotBeWrittenIsAServerError)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    SpillRows data(50);
    const auto columns = SpillRows::columns(3);
    const struct {
        const char* what;
        QString folder;
        rlim_t sizeLimit;
    } cases[] = {
        { "the temporary folder is gone", tmp.filePath(u"gone"_s), RLIM_INFINITY },
        { "the file may not grow", tmp.path(), 100 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TempDirSetting setting(c.folder);
        rlimit before {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
        rlimit limited = before;
        limited.rlim_cur = std::min(c.sizeLimit, before.rlim_max);
        // Past the limit a write fails instead of the signal ending the process.
        struct sigaction ignore {
        }, signalBefore {};
        ignore.sa_handler = SIG_IGN;
        ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &signalBefore), 0);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        QSqlQuery q = data.select(3, 1, 50);
        std::optional<QString> refused;
        try {
            appserver::tableAnswer(columns, q, { 100, 64, 256 });
        } catch (const appserver::ServerError& e) {
            refused = e.message();
        }
        setrlimit(RLIMIT_FSIZE, &before);
        sigaction(SIGXFSZ, &signalBefore, nullptr);
        ASSERT_TRUE(refused.has_value()) << "answered";
        EXPECT_TRUE(refused->startsWith(u"Server: "_s)) << refused->toStdString();
        EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList());
    }
    // Small answers need no file.
    const TempDirSetting setting(tmp.filePath(u"gone"_s));
    QSqlQuery small = data.select(3, 1, 2);
    EXPECT_FALSE(appserver::tableAnswer(columns, small, { 1000, 64, 256 }).blocks);
}

// Runs the work on this thread, or on another that carries this thread's scope, as a read's helper
// does.
void inCallsScope(bool elsewhere, const std::function<void()>& work)
{
    if (!elsewhere)
        return work();
    std::thread helper([&, carried = appserver::SpillScope::current()] {
        const appserver::SpillScope there(carried);
        work();
    });
    helper.join();
}

// A spilled answer's file counts against the room of the account it is made for, on the thread of
// the call or on a thread working for it, until the answer goes; an answer that would pass the room
// is refused as busy, and another account's room is its own.
TEST(TableAnswer, SpillFilesCountAgainstTheirAccountsRoom)
{
    SpillRows data(200);
    const auto columns = SpillRows::columns(3);
    const appserver::TableAnswerSizes sizes { 100, 64, 256 };
    const auto spill = [&] {
        QSqlQuery q = data.select(3, 1, 200);
        return appserver::tableAnswer(columns, q, sizes);
    };
    // How much one answer spills, measured with a room that takes it all.
    qint64 one = 0;
    {
        const auto room = std::make_shared<appserver::AccountBound>(1 << 30, 1 << 30);
        const appserver::SpillScope scope(room, 7);
        const appserver::TableAnswer a = spill();
        one = room->held(7);
    }
    ASSERT_GT(one, 0);
    const auto room = std::make_shared<appserver::AccountBound>(one, 2 * one);
    struct Case {
        const char* what;
        qint64 account;
        bool elsewhere; // made on a thread that carries the caller's scope
        bool fits;
    };
    const Case cases[] = {
        { "the first of an account", 1, false, true },
        { "the second of that account", 1, true, false },
        { "another account's, on another thread", 2, true, true },
        { "past the room of all", 3, false, false },
    };
    std::vector<appserver::TableAnswer> kept;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const appserver::SpillScope scope(room, c.account);
        bool busy = false;
        const auto make = [&] {
            try {
                kept.push_back(spill());
            } catch (const appserver::ServerBusy& e) {
                busy = true;
                EXPECT_NE(e.message().indexOf(u"zkuste to prosím znovu"_s), -1) << e.what();
            }
        };
        inCallsScope(c.elsewhere, make);
        EXPECT_EQ(busy, !c.fits);
    }
    EXPECT_EQ(room->held(1), one);
    EXPECT_EQ(room->held(2), one);
    EXPECT_EQ(room->held(), 2 * one);
    kept.clear();
    EXPECT_EQ(room->held(), 0);
}

// A table answer's text, held whole or spilled, counts in the answer's share of the call it is made
// for a step before it is made, on the call's thread or on one working for it; an answer whose text
// would pass the share's bound is refused as busy, told to narrow the selection (nothing else holds
// the room).
TEST(TableAnswer, ItsTextCountsInItsCallsShareBeforeItIsMade)
{
    SpillRows data(3000);
    const auto columns = SpillRows::columns(6);
    const auto make = [&](const appserver::TableAnswerSizes& sizes) {
        QSqlQuery q = data.select(6, 1, 3000);
        return appserver::tableAnswer(columns, q, sizes).text();
    };
    const size_t length = make({}).size(); // with no share to count in
    ASSERT_GT(length, size_t(1 << 20));
    const size_t step = 256 * 1024;
    struct Case {
        const char* what;
        appserver::TableAnswerSizes sizes;
        bool elsewhere; // made on a thread that carries the call's scope
        qint64 bound; // of the account's share
        bool fits;
    };
    const Case cases[] = {
        { "held whole", {}, false, 1LL << 30, true },
        { "spilled", { 100, 64, 256 }, false, 1LL << 30, true },
        { "spilled on a helper", { 100, 64, 256 }, true, 1LL << 30, true },
        { "past the bound, held whole", {}, false, qint64(length / 2), false },
        { "past the bound, spilled", { 100, 64, 256 }, true, qint64(length / 2), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto bound = std::make_shared<appserver::AccountBound>(c.bound, 2 * c.bound);
        const std::shared_ptr<appserver::BoundShare> share = bound->share(5, 0);
        const appserver::SpillScope scope(appserver::SpillScope::Room { nullptr, 5, share });
        bool busy = false;
        std::string text;
        const auto run = [&] {
            try {
                text = make(c.sizes);
            } catch (const appserver::ServerBusy& e) {
                busy = true;
                EXPECT_NE(e.message().indexOf(u"zužte prosím výběr"_s), -1) << e.what();
            }
        };
        inCallsScope(c.elsewhere, run);
        EXPECT_EQ(busy, !c.fits);
        EXPECT_LE(share->held(), c.bound);
        if (c.fits) {
            EXPECT_EQ(text.size(), length);
            // Each value's text with its comma; the column heads and the table's brackets aside.
            EXPECT_GE(size_t(share->held()), length - 1024);
            // At most a step and a half ahead: half a step is left before the next step is taken.
            EXPECT_LE(size_t(share->held()), length + step + step / 2);
        }
    }
}
