// The two operating-cost records in their wire form.
#include "budget/u_recProjectCost.h"
#include "support/ServerDecimalComma.h"

#include <gtest/gtest.h>

namespace {

// The server's settings after login: a decimal comma.
class ProjectCostRecords : public testing::Test {
    // gtest builds a new fixture for each test, so the comma is in place before the body makes its
    // records and is gone after it. Goldens such as "1250,5" rest on it.
    const ServerDecimalComma m_comma;
};

// The financial source's id goes into IDSrc here, while item() puts the id of the cost source into
// its field of that name.
wire::Json source(qint64 id, qint64 version, qint64 financial, Extended sum)
{
    TProjectCostSrcRecord r;
    r.Id = id;
    r.IDVer = version;
    r.IDSrc = financial;
    r.CostSum = sum;
    return TProjectCostSrcRecord::ToJSON(&r);
}

wire::Json item(qint64 id, qint64 source, qint32 year, Extended cost)
{
    TProjectCostPolRecord r;
    r.Id = id;
    r.IDSrc = source;
    r.Year = year;
    r.Cost = cost;
    return TProjectCostPolRecord::ToJSON(&r);
}

} // namespace

TEST_F(ProjectCostRecords, TravelInTheirGoldenForm)
{
    struct Case {
        const char* what;
        wire::Json sent;
        const char* golden;
    };
    // The outer "id" is 1 in every golden whatever the record's Id is, so the two must not be
    // mixed up. In the rounded case 1234567890123.456 has 16 digits and travels with 15, as
    // 1234567890123,46.
    const Case cases[] = {
        { "a new source", source(0, 41, 3, 0),
            R"({"type":"u_recProjectCost.TProjectCostSrcRecord","id":1,"fields":{"Id":0,"IDVer":41,"IDSrc":3,"CostSum":["0"]}})" },
        { "a source with a sum", source(12, 41, 7, 1250.5L),
            R"({"type":"u_recProjectCost.TProjectCostSrcRecord","id":1,"fields":{"Id":12,"IDVer":41,"IDSrc":7,"CostSum":["1250,5"]}})" },
        { "an item", item(9, 12, 2031, 48000.25L),
            R"({"type":"u_recProjectCost.TProjectCostPolRecord","id":1,"fields":{"Id":9,"IDSrc":12,"Year":2031,"Cost":["48000,25"]}})" },
        { "an item beyond 15 digits, rounded", item(0, 12, 2030, 1234567890123.456L),
            R"({"type":"u_recProjectCost.TProjectCostPolRecord","id":1,"fields":{"Id":0,"IDSrc":12,"Year":2030,"Cost":["1234567890123,46"]}})" },
        { "an item sent for deletion", item(5, 0, 0, 0),
            R"({"type":"u_recProjectCost.TProjectCostPolRecord","id":1,"fields":{"Id":5,"IDSrc":0,"Year":0,"Cost":["0"]}})" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The dumped text is compared, so the order of the fields and the lack of spaces count as
        // well as the values.
        EXPECT_EQ(c.sent.dump(), c.golden);
    }
}

TEST_F(ProjectCostRecords, ReadBackFromTheirGoldenForm)
{
    const auto src = TProjectCostSrcRecord::FromJSON(wire::parse(
        R"({"type":"u_recProjectCost.TProjectCostSrcRecord","id":1,"fields":{"Id":12,"IDVer":41,"IDSrc":7,"CostSum":["1250,5"]}})"));
    ASSERT_TRUE(src);
    EXPECT_EQ(src->Id, 12);
    EXPECT_EQ(src->IDVer, 41);
    EXPECT_EQ(src->IDSrc, 7);
    // 1250.5 and the 48000.25 below are exact in binary, so plain equality needs no tolerance.
    EXPECT_EQ(src->CostSum, 1250.5L);
    const auto pol = TProjectCostPolRecord::FromJSON(wire::parse(
        R"({"type":"u_recProjectCost.TProjectCostPolRecord","id":1,"fields":{"Id":9,"IDSrc":12,"Year":2031,"Cost":["48000,25"]}})"));
    ASSERT_TRUE(pol);
    EXPECT_EQ(pol->Id, 9);
    EXPECT_EQ(pol->IDSrc, 12);
    EXPECT_EQ(pol->Year, 2031);
    EXPECT_EQ(pol->Cost, 48000.25L);
}

TEST_F(ProjectCostRecords, NoRecordIsNull)
{
    EXPECT_TRUE(TProjectCostSrcRecord::ToJSON(nullptr).is_null());
    EXPECT_TRUE(TProjectCostPolRecord::ToJSON(nullptr).is_null());
    // The way back mirrors the way out: a null JSON value gives a null pointer, not a record of
    // zeros.
    EXPECT_EQ(TProjectCostPolRecord::FromJSON(wire::Json()), nullptr);
}
