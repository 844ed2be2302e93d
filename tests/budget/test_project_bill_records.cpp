// The budget records in their JSON form: field names and order, ids as numbers, flags as
// one-letter texts and amounts as one-element arrays of the server's number text.
#include "budget/u_RecProjectBillApprOO.h"
#include "budget/u_recProjectBill.h"
#include "support/GoldenRecords.h"
#include "support/ServerDecimalComma.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using golden::idOnly;
using golden::Kind;
using golden::none;
using golden::readBack;

// Each row holds a case name, a function that fills a record and writes it as JSON, the golden
// text to match, and the helper templates for that record type. The parameterized tests below run
// over the whole table, so a further record kind needs just a row here. Append new rows at the
// end, because AMalformedAmountIsRefused picks its record by position.
const Kind kinds[] = {
    { "Bill",
        [] {
            // Version, IDCapitalOO, CapitalOOYes, IDSubjOO and OODisable stay unset on purpose.
            // The golden text still lists them as 0 or empty, so the row also checks the defaults
            // and that unset fields are not left out.
            TProjectBillRecord r;
            r.Id = 12;
            r.IdVer = 7;
            r.IDCapital = 3;
            r.CapitalYes = u"A"_s;
            r.BudgetYear = 2027;
            r.Lock = u"N"_s;
            r.FinalReport = u"N"_s;
            return TProjectBillRecord::ToJSON(&r);
        },
        R"({"type":"u_recProjectBill.TProjectBillRecord","id":1,"fields":{"Id":12,"IdVer":7,"Version":0,)"
        R"("IDCapital":3,"CapitalYes":"A","BudgetYear":2027,"Lock":"N","FinalReport":"N","IDCapitalOO":0,)"
        R"("CapitalOOYes":"","IDSubjOO":0,"OODisable":""}})",
        idOnly<TProjectBillRecord>, readBack<TProjectBillRecord>, none<TProjectBillRecord> },
    { "Src",
        [] {
            TProjectBillSrcRecord r;
            r.Id = 21;
            r.IDBudg = 12;
            r.IDSrc = 4;
            r.IDPhase = 2;
            // 1250000.5 must come out as "1250000,5": a comma for the decimals and no separator
            // between the thousands.
            r.CostRequired = 1250000.5L;
            r.CostAccepted = 0;
            r.CostPumped = 0.25L;
            r.CostCarried = 0;
            r.IDCat = 1;
            return TProjectBillSrcRecord::ToJSON(&r);
        },
        R"({"type":"u_recProjectBill.TProjectBillSrcRecord","id":1,"fields":{"Id":21,"IDBudg":12,"IDSrc":4,)"
        R"("IDPhase":2,"CostRequired":["1250000,5"],"CostAccepted":["0"],"CostPumped":["0,25"],)"
        R"("CostCarried":["0"],"IDCat":1}})",
        idOnly<TProjectBillSrcRecord>, readBack<TProjectBillSrcRecord>, none<TProjectBillSrcRecord> },
    { "Pol",
        [] {
            // This row has index 2 in the table, the one the malformed amount test takes as its
            // valid starting text.
            TProjectBillPolRecord r;
            r.Id = 31;
            r.IDSrc = 21;
            r.CostRequired = 480000;
            r.CostAccepted = 400000;
            r.CostPumped = 12.75L;
            r.CostCarried = 1000;
            r.PolYear = 2026;
            return TProjectBillPolRecord::ToJSON(&r);
        },
        R"({"type":"u_recProjectBill.TProjectBillPolRecord","id":1,"fields":{"Id":31,"IDSrc":21,)"
        R"("CostRequired":["480000"],"CostAccepted":["400000"],"CostPumped":["12,75"],"CostCarried":["1000"],)"
        R"("PolYear":2026}})",
        idOnly<TProjectBillPolRecord>, readBack<TProjectBillPolRecord>, none<TProjectBillPolRecord> },
    { "Cov",
        [] {
            TProjectBillCovRecord r;
            r.Id = 41;
            r.IDPol = 31;
            r.CoverParagraph = u"2212"_s;
            r.CoverPol = u"6121"_s;
            // The codes are texts, not numbers: as a number 0410 would lose its leading zero.
            r.CoverOrj = u"0410"_s;
            // 240000.1 has no exact binary form, so this amount shows that the writer rounds to
            // "240000,1" and lets no tail of stray digits through.
            r.CostRequired = 240000.1L;
            r.CostAccepted = 0;
            r.CostPumped = 0;
            r.CostCarried = 500;
            r.CapitalYes = u"A"_s;
            r.IdAction = 9;
            return TProjectBillCovRecord::ToJSON(&r);
        },
        R"({"type":"u_recProjectBill.TProjectBillCovRecord","id":1,"fields":{"Id":41,"IDPol":31,)"
        R"("CoverParagraph":"2212","CoverPol":"6121","CoverOrj":"0410","CostRequired":["240000,1"],)"
        R"("CostAccepted":["0"],"CostPumped":["0"],"CostCarried":["500"],"CapitalYes":"A","IdAction":9}})",
        idOnly<TProjectBillCovRecord>, readBack<TProjectBillCovRecord>, none<TProjectBillCovRecord> },
    { "ApprOO",
        [] {
            TProjectBillApprOORecord r;
            r.Id = 51;
            r.IdBudg = 12;
            r.IdAppr = 6;
            r.IdAuth = 8;
            // The letters with diacritics here and in Approach have to arrive unchanged to match
            // the golden text.
            r.PersonName = u"Jana Řezníčková"_s;
            r.Approach = u"Souhlasíme s úpravou harmonogramu."_s;
            r.IdVerdict = 2;
            return TProjectBillApprOORecord::ToJSON(&r);
        },
        R"({"type":"u_RecProjectBillApprOO.TProjectBillApprOORecord","id":1,"fields":{"Id":51,"IdBudg":12,)"
        R"("IdAppr":6,"IdAuth":8,"PersonName":"Jana Řezníčková","Approach":"Souhlasíme s úpravou harmonogramu.",)"
        R"("IdVerdict":2}})",
        idOnly<TProjectBillApprOORecord>, readBack<TProjectBillApprOORecord>,
        none<TProjectBillApprOORecord> },
};

// The server's settings after login: a decimal comma (and its thousands separator, which the
// money text must not use).
class BillRecords : public ::testing::TestWithParam<Kind> {
    // Being a member, it lives as long as the fixture, which gtest creates anew for each test, so
    // the settings hold during the whole test body.
    const ServerDecimalComma m_comma;
};

TEST_P(BillRecords, FilledRecordTravelsInItsGoldenForm)
{
    golden::expectGoldenForm(GetParam());
}

TEST_P(BillRecords, ReadingTheGoldenFormGivesTheSameRecord)
{
    golden::expectReadBack(GetParam());
}

// A deleted line travels with only its Id: other ids 0, texts empty, each amount "0".
TEST_P(BillRecords, RecordWithOnlyItsIdCarriesZeroesInTheSameFields)
{
    golden::expectOnlyTheId(GetParam());
}

TEST_P(BillRecords, NoRecordIsNullBothWays)
{
    // A missing record is written as JSON null, and reading null gives an empty result instead of
    // an exception.
    EXPECT_TRUE(GetParam().none().is_null());
    EXPECT_FALSE(GetParam().read(wire::Json(nullptr)));
}

INSTANTIATE_TEST_SUITE_P(Kinds, BillRecords, ::testing::ValuesIn(kinds), golden::caseName);

class BillMoney : public ::testing::Test {
    const ServerDecimalComma m_comma;
};

// Each amount is written, compared with its text, read back and written again.
// 1234567890123.456789 has 13 digits before the comma, which leaves two decimals:
// "1234567890123,46".
TEST_F(BillMoney, AmountsKeepFifteenSignificantDigits)
{
    struct Case {
        Extended value;
        const char* text;
    };
    const Case cases[] = {
        { 0, "0" }, { 1234567.89L, "1234567,89" }, { -250.5L, "-250,5" },
        { 1234567890123.456789L, "1234567890123,46" },
        { 99999999999999.99L, "100000000000000" }, // 16 nines round up at the 15th digit
    };
    for (const Case& c : cases) {
        TProjectBillCovRecord r;
        r.CostRequired = c.value;
        const wire::Json j = TProjectBillCovRecord::ToJSON(&r);
        EXPECT_EQ(j["fields"]["CostRequired"], wire::Json::array({ c.text })) << c.text;
        const auto back = TProjectBillCovRecord::FromJSON(j);
        ASSERT_TRUE(back);
        // The two JSON forms are compared, not the two numbers, because digits beyond the
        // fifteenth are lost in the first writing and cannot come back.
        EXPECT_EQ(wire::toJson(back.get()), j) << c.text;
    }
}

TEST_F(BillMoney, AMalformedAmountIsRefused)
{
    // Starting from a valid record and spoiling one field means the exception can be caused by
    // nothing but that amount.
    wire::Json j = wire::parse(kinds[2].golden);
    // First the right text without its array, then a right array whose text has blanks between the
    // digits.
    j["fields"]["CostRequired"] = "480000";
    EXPECT_THROW(TProjectBillPolRecord::FromJSON(j), std::exception);
    j["fields"]["CostRequired"] = wire::Json::array({ "4 8 0" });
    EXPECT_THROW(TProjectBillPolRecord::FromJSON(j), std::exception);
}

} // namespace
