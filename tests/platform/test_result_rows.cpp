#include "platform/DataSet.h"
#include "platform/FastTableReader.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace platform;

namespace {

// A page of every plain kind, as the server writes it.
const char* const page
    = R"({"result":[{"table":[["ID",18,0,0,0,8],["NAME",26,1,0,0,40],)"
      R"(["CASTKA",8,2,0,2,15],["DATUM",11,3,0,0,0],["AKTIVNI",4,4,0,0,0]],)"
      R"("ID":[1,2,3],"NAME":["Nádražní","",null],"CASTKA":[1234.5,null,-0.01],)"
      R"("DATUM":["2024-05-01 10:30:00.000",null,"2026-12-12"],"AKTIVNI":[true,false,null]}]})";

ResultTable quickRead()
{
    auto table = wire::readTableAnswer(page);
    EXPECT_TRUE(table.has_value());
    return table ? std::move(*table) : ResultTable {};
}

} // namespace

// Rows that came column by column read as rows, and only a change lets go of the columns.
TEST(ResultRows, ColumnsReadAsRowsUntilTheRowsChange)
{
    ResultTable t = quickRead();
    ASSERT_NE(t.rows.columnCells(), nullptr);
    EXPECT_EQ(t.rowCount(), 3);
    EXPECT_EQ(t.value(0, u"NAME"_s).toString(), u"Nádražní"_s);
    EXPECT_EQ(t.value(1, u"NAME"_s).toString(), QString());
    EXPECT_TRUE(t.value(1, u"NAME"_s).isValid()); // empty, not null
    EXPECT_FALSE(t.value(2, u"NAME"_s).isValid());
    EXPECT_EQ(t.value(0, u"CASTKA"_s).toDouble(), 1234.5);
    EXPECT_EQ(t.value(2, u"DATUM"_s).value<DateTime>(), *DateTime::fromParts(2026, 12, 12));
    EXPECT_EQ(t.value(1, u"AKTIVNI"_s).toBool(), false);
    EXPECT_NE(t.rows.columnCells(), nullptr); // reading keeps them

    const ResultTable copy = t;
    EXPECT_NE(copy.rows.columnCells(), nullptr);
    EXPECT_EQ(copy, t);

    t.rows[0][1] = u"Husova"_s;
    EXPECT_EQ(t.rows.columnCells(), nullptr);
    EXPECT_EQ(t.value(0, u"NAME"_s).toString(), u"Husova"_s);
    EXPECT_EQ(copy.value(0, u"NAME"_s).toString(), u"Nádražní"_s);
    EXPECT_FALSE(copy == t);

    ResultTable moved = std::move(t);
    moved.rows.push_back(moved.rows[0]);
    EXPECT_EQ(moved.rowCount(), 4);
    moved.rows.clear();
    EXPECT_EQ(moved.rowCount(), 0);
}

// A list takes rows that came column by column as it takes the same rows one by one.
TEST(ResultRows, AListTakesColumnsAsItTakesRows)
{
    const ResultTable columns = quickRead();
    ResultTable rows;
    rows.columns = columns.columns;
    rows.rows = ResultRows::Container(columns.rows.rows());
    ASSERT_EQ(rows.rows.columnCells(), nullptr);

    for (const bool declared : { false, true }) {
        SCOPED_TRACE(declared);
        std::vector<Column> given;
        if (declared) {
            // Ids as whole numbers, the amount in cents, and a column the server does not send.
            given = { { .name = u"ID"_s, .type = ColumnType::Id }, { .name = u"NAME"_s },
                { .name = u"CASTKA"_s, .type = ColumnType::Money },
                { .name = u"DATUM"_s, .type = ColumnType::DateTime },
                { .name = u"AKTIVNI"_s, .type = ColumnType::Boolean }, { .name = u"POZNAMKA"_s } };
        }
        DataSet a(given);
        DataSet b(given);
        a.appendFrom(columns);
        b.appendFrom(rows);
        ASSERT_EQ(a.recordCount(), 3);
        ASSERT_EQ(b.recordCount(), 3);
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < a.columnCount(); ++c) {
                EXPECT_EQ(a.value(r, c), b.value(r, c)) << r << ' ' << c;
                EXPECT_EQ(a.displayText(r, c), b.displayText(r, c)) << r << ' ' << c;
            }
        }
    }
}

// An answer past the size a thread's parser keeps is read by a parser of its own, as the general
// reader reads it; the pages after it are read as before.
TEST(ResultRows, ALargeAnswerReadsAsTheGeneralReaderReadsIt)
{
    std::string body = R"({"result":[{"table":[["ID",18,0,0,0,8],["NAME",26,1,0,0,80]],"ID":[)";
    const int rows = 6000;
    for (int r = 0; r < rows; ++r)
        body += (r ? "," : "") + std::to_string(r);
    body += R"(],"NAME":[)";
    for (int r = 0; r < rows; ++r)
        body += std::string(r ? "," : "") + "\"Rekonstrukce mostu v ulici Nádražní " + std::to_string(r)
            + "\"";
    body += "]}]}";
    ASSERT_GT(body.size(), 256u * 1024);

    const auto quick = wire::readTableAnswer(body);
    ASSERT_TRUE(quick.has_value());
    EXPECT_EQ(quick->rowCount(), rows);
    EXPECT_TRUE(*quick == ResultTable::fromWire(nlohmann::ordered_json::parse(body)["result"].back()));
    EXPECT_EQ(quick->value(rows - 1, 1).toString(), u"Rekonstrukce mostu v ulici Nádražní 5999"_s);
    EXPECT_EQ(quickRead().value(0, u"NAME"_s).toString(), u"Nádražní"_s);
}
