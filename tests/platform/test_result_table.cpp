/*
 * Sends tables through the wire form and back: toWire gives JSON, which is dumped to text, parsed
 * again and read by fromWire. Forms that do not hold together must throw ResultTableError.
 */
#include "platform/ResultTable.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace platform;

TEST(ResultTable, WireFormRoundTripsEveryColumnType)
{
    // The id is 2^53 + 1, the first whole number a double cannot hold; read through a double it
    // would come back as 9007199254740992.
    ResultTable t;
    t.columns = { { u"ID"_s, FieldType::Int64 }, { u"NAME"_s, FieldType::WideString, FieldSubType::None, 50 },
        { u"AMOUNT"_s, FieldType::BCD, FieldSubType::None, 15, 2 }, { u"OK"_s, FieldType::Boolean },
        { u"WHEN"_s, FieldType::DateTime }, { u"DATA"_s, FieldType::Blob } };
    t.rows.push_back(
        { QVariant(qlonglong(9007199254740993LL)), QVariant(u"Žluťoučký kůň"_s), QVariant(1234.56),
            QVariant(true), QVariant::fromValue(*DateTime::fromParts(2024, 2, 29, 13, 5, 7, 9)),
            QVariant(QByteArray("\x00\xff", 2)) });
    // Null in each column, to be kept apart from zero, false and empty text.
    t.rows.push_back({ QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant() });

    const ResultTable back = ResultTable::fromWire(nlohmann::json::parse(t.toWire().dump()));
    ASSERT_EQ(back.columns.size(), t.columns.size());
    ASSERT_EQ(back.rowCount(), 2);
    for (size_t c = 0; c < t.columns.size(); ++c) {
        SCOPED_TRACE(t.columns[c].name.toStdString());
        EXPECT_EQ(back.columns[c].type, t.columns[c].type);
        EXPECT_EQ(back.rows[0][c], t.rows[0][c]);
        EXPECT_FALSE(back.rows[1][c].isValid());
    }
    // The column is named ID, so the lookup disregards case.
    EXPECT_EQ(back.value(0, u"id"_s).toLongLong(), 9007199254740993LL);
}

TEST(ResultTable, MalformedTablesThrow)
{
    // In turn: no table at all, a column entry cut short, a value its column refuses, columns of
    // unequal length, and bytes above 255.
    for (const char* bad : { R"({})", R"({"table":[["A",6]]})", R"({"table":[["A",6,0,0,0,0]],"A":["x"]})",
             R"({"table":[["A",6,0,0,0,0],["B",6,0,0,0,0]],"A":[1],"B":[]})",
             R"({"table":[["D",3,0,0,0,0]],"D":[[300]]})",
             // 2^32 + 1: a byte check narrowed to 32 bits reads it as 1.
             R"({"table":[["D",3,0,0,0,0]],"D":[[4294967297,255]]})" }) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ResultTable::fromWire(nlohmann::json::parse(bad)), ResultTableError);
    }
    EXPECT_EQ(ResultTable::fromWire(nlohmann::json::parse(R"({"table":[]})")).rowCount(), 0);
}
