#include "appserver/store/ListQuery.h"
#include "appserver/store/Records.h"
#include "appserver/store/Storage.h"
#include "appserver/store/TableJson.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Rows with what JSON text must escape or convert, read by the direct writer and by the table path.
class TableJsonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"table-json"_s);
        db.setDatabaseName(u":memory:"_s);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(u"CREATE TABLE T (ID INTEGER, NAME TEXT, COSTS REAL, RATE REAL, CHANGED TEXT)"_s));
        ASSERT_TRUE(q.prepare(u"INSERT INTO T VALUES (?, ?, ?, ?, ?)"_s));
        const QVariantList rows[] = {
            { 9007199254740993LL, u"Čtvrť \"U nádraží\"\\ a\tb\nc\u0001"_s, 3.14159, 100.0,
                u"2024-02-29 13:05:09.007"_s },
            { 2, u"😀 ř"_s, 10.5, 0.25, u"2024-03-01"_s },
            { QVariant(), QVariant(), QVariant(), QVariant(), u"no date"_s },
        };
        for (const QVariantList& row : rows) {
            for (int i = 0; i < row.size(); ++i)
                q.bindValue(i, row.at(i));
            ASSERT_TRUE(q.exec());
        }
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

// The pieces of an answer as they arrive one after another.
std::string joined(const std::vector<std::string>& pieces)
{
    std::string out;
    for (const std::string& p : pieces)
        out += p;
    return out;
}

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
    const std::vector<std::string> pieces = appserver::tableJsonPieces(columns, q);
    EXPECT_GT(pieces.size(), 20u) << "the columns come in blocks";
    const auto json = nlohmann::json::parse(joined(pieces));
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
    const std::string expected = joined(appserver::tableJsonPieces(columns, std::move(whole)));
    EXPECT_EQ(nlohmann::json::parse(expected)["ID"].size(), 3000u);
    for (const std::vector<std::pair<int, int>>& ranges :
        { std::vector<std::pair<int, int>> { { 1, 0 }, { 1, 1000 }, { 1001, 2999 }, { 3000, 3000 } },
            { { 1, 1500 }, { 1501, 1500 }, { 1501, 3000 } } }) {
        std::vector<appserver::TableJsonPart> parts;
        for (const auto& [first, last] : ranges)
            parts.push_back(part(first, last));
        EXPECT_EQ(joined(appserver::tableJsonPieces(columns, std::move(parts))), expected);
    }
    std::vector<appserver::TableJsonPart> none;
    none.push_back(part(1, 0));
    EXPECT_EQ(nlohmann::json::parse(joined(appserver::tableJsonPieces(columns, std::move(none))))["ID"],
        nlohmann::json::array());

    const appserver::TableJsonPart page = part(1, 25);
    for (const std::vector<std::string>& column : page.columns) {
        size_t reserved = 0;
        for (const std::string& block : column)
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

// An answer too large to hold is produced column by column, a block at a time, each column read by
// a run of its own inside one read held for the answer; joined, its blocks are the text written
// whole, byte for byte, wherever the blocks end: before, on or after a value's end, at a column's
// end, one value a block, and a table with no rows.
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
        size_t whole; // the most an answer written whole may take
        size_t block;
        bool streamed; // expected: the answer comes in blocks
    } cases[] = {
        { 300, 1 << 20, 64, false }, // small enough to be written whole
        { 300, 100, 1, true }, // one value a block
        { 300, 100, 7, true }, { 300, 100, 64, true }, { 300, 100, 1000, true },
        { 300, 100, 1 << 20, true }, // a column a block
        { 1, 10, 1, true }, { 0, 0, 1, false }, // no rows: nothing past the budget
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, whole " << c.whole << ", block " << c.block);
        const QVariantList binds = { c.rows };
        const std::string whole = storage.read([&](QSqlDatabase& db) {
            QSqlQuery q = appserver::run(db, sql, binds);
            return appserver::tableJson(columns, q);
        });
        appserver::TableAnswer answer = storage.read([&](QSqlDatabase& db) {
            QSqlQuery q = appserver::run(db, sql, binds);
            return appserver::tableAnswer(columns, q,
                [&](QSqlDatabase& on) { return appserver::run(on, sql, binds); }, { c.whole, c.block });
        });
        EXPECT_EQ(bool(answer.blocks), c.streamed);
        if (!answer.blocks) {
            EXPECT_EQ(answer.whole, whole);
            continue;
        }
        // A write between the blocks is not seen: the answer is of the state it began with.
        std::string streamed;
        size_t blocks = 0;
        for (std::string block; answer.blocks(block); block.clear()) {
            if (blocks == 2)
                elsewhere([](QSqlDatabase& db) { appserver::run(db, u"DELETE FROM BLOCKS WHERE ID = 1"_s); });
            if (blocks++ > 0)
                EXPECT_LT(block.size(), c.block + 64) << "a block ends after the value that fills it";
            streamed += block;
        }
        EXPECT_FALSE(answer.blocks(streamed)) << "an answer ended stays ended";
        EXPECT_EQ(streamed, whole);
        EXPECT_GE(blocks, size_t(2 + columns.size())) << "the head, a block or more a column, the end";
        elsewhere([&](QSqlDatabase& db) { insert(db, 1); });
    }
}
