/*
 * Holds the eleven economy record types to the JSON text they are exchanged in. Each row of the
 * kinds table pairs a function that builds and writes a filled record with the expected text and
 * two more functions, one for a record with only an Id and one for reading. The parameterised
 * tests run every row through the shared golden checks, with the server's decimal comma in force
 * for the length of each test. Writing no record gives null, but reading null gives an empty
 * record, so the two directions are not mirror images there.
 */
#include "platform/FormatSettings.h"
#include "server/u_recProjectEco.h"
#include "support/GoldenRecords.h"
#include "support/ServerDecimalComma.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

platform::DateTime day(int year, int month, int d)
{
    // The result has no time part, so the seven-line form of day(2025, 4, 2) is 2025, 4, 2 and
    // then four zeroes.
    return platform::DateTime::fromDate(QDate(year, month, d));
}

using golden::idOnly;
using golden::Kind;
using golden::readBack;

// The classification most of the cases share: the road of project 7.
void fillBudget(TProjectEcoBudgetFields& r, qint64 id, const QString& description)
{
    // Sets no PolUz, amount or date: a kind that does not add PolUz itself is expected with an
    // empty string under that key. The parameter is a reference to a type the budget kinds share,
    // so the values land in the caller's record.
    r.Id = id;
    r.IdProj = 7;
    r.Org = u"1001"_s;
    r.Description = description;
    r.DocYear = 2025;
    r.PolPar = u"2212"_s;
    r.PolPol = u"6121"_s;
    r.PolOrj = u"0410"_s;
}

// A template because it reaches members beyond the shared budget fields; a type fits if it has
// members of these names. Din and Dou both use it and share VOUCHER_GOLDEN, so a value changed
// here must be changed there too.
template <class T> void fillVoucher(T& r)
{
    fillBudget(r, 31, u"Úhrada zálohy"_s);
    r.AgendNumber = u"VP-2025-0311"_s;
    r.DocType = u"VPD"_s;
    r.MakeDate = day(2025, 4, 2);
    r.DueDate = day(2025, 4, 16);
    r.Ico = u"25596641"_s;
    r.ContractorName = u"Stavby Morava s.r.o."_s;
    r.BankNumber = u"19-2000145399"_s;
    r.BankCode = u"0800"_s;
    r.PolUz = u"17015"_s;
    // Expected as "12500,5" and "25001": a fraction appears only when there is one, with no
    // trailing zeroes and no thousands separator.
    r.CostCover = 12500.5L;
    r.Cost = 25001L;
}

// Sets every field except State itself instead of calling fillBudget, since these records carry
// their own classification and paired In and Out bank fields. State is expected as an empty
// string. The values must match TRANSFER_GOLDEN.
template <class T> void fillTransfer(T& r)
{
    r.Id = 41;
    r.IdProj = 7;
    r.Org = u"1002"_s;
    r.AgendNumber = u"PP-2025-0042"_s;
    r.DocType = u"PPD"_s;
    r.Description = u"Převod dotace"_s;
    r.MakeDate = day(2025, 5, 6);
    r.DueDate = day(2025, 5, 20);
    r.BankNumberIn = u"94-1234567"_s;
    r.BankNumberOut = u"27-7654321"_s;
    r.BankCodeIn = u"0710"_s;
    r.BankCodeOut = u"0100"_s;
    r.DocYear = 2025;
    r.PolPar = u"3113"_s;
    r.PolPol = u"4116"_s;
    r.PolOrj = u"0520"_s;
    r.PolUz = u"33063"_s;
    // 0.1 has no exact binary form, so the expected "0,1" shows that the amount is rounded when
    // written and does not drag stray digits along.
    r.CostCover = 0.1L;
    r.Cost = 480000L;
}

// KIND must be a string literal, because the compiler joins it with its neighbours: "Din" makes
// the type name u_recProjectEco.TProjectEcoDinRecord. In the raw literals \r\n stays as backslash
// sequences, which is how JSON text spells the line breaks of a date.
#define VOUCHER_GOLDEN(KIND)                                                                                          \
    R"({"type":"u_recProjectEco.TProjectEco)" KIND                                                                    \
    R"(Record","id":1,"fields":{"Id":31,"IdProj":7,"Org":"1001",)"                                                    \
    R"("AgendNumber":"VP-2025-0311","DocType":"VPD","Description":"Úhrada zálohy",)"                                \
    R"("MakeDate":["2025\r\n4\r\n2\r\n0\r\n0\r\n0\r\n0\r\n"],"DueDate":["2025\r\n4\r\n16\r\n0\r\n0\r\n0\r\n0\r\n"],)" \
    R"("Ico":"25596641","ContractorName":"Stavby Morava s.r.o.","BankNumber":"19-2000145399","BankCode":"0800",)"     \
    R"("DocYear":2025,"PolPar":"2212","PolPol":"6121","PolOrj":"0410","PolUz":"17015","CostCover":["12500,5"],)"      \
    R"("Cost":["25001"],"State":""}})"

#define TRANSFER_GOLDEN(KIND)                                                                                         \
    R"({"type":"u_recProjectEco.TProjectEco)" KIND                                                                    \
    R"(Record","id":1,"fields":{"Id":41,"IdProj":7,"Org":"1002",)"                                                    \
    R"("AgendNumber":"PP-2025-0042","DocType":"PPD","Description":"Převod dotace",)"                                 \
    R"("MakeDate":["2025\r\n5\r\n6\r\n0\r\n0\r\n0\r\n0\r\n"],"DueDate":["2025\r\n5\r\n20\r\n0\r\n0\r\n0\r\n0\r\n"],)" \
    R"("BankNumberIn":"94-1234567","BankNumberOut":"27-7654321","BankCodeIn":"0710","BankCodeOut":"0100",)"           \
    R"("DocYear":2025,"PolPar":"3113","PolPol":"4116","PolOrj":"0520","PolUz":"33063","CostCover":["0,1"],)"          \
    R"("Cost":["480000"],"State":""}})"

// The eleven kinds, each with one filled record and its form as a literal: names and order of
// the fields, dates as the seven-line text and amounts as text with the server's decimal comma.
const Kind kinds[] = {
    { "Con",
        [] {
            // The lambda is only stored in the table and builds its record when it is called. That
            // matters for the amounts, whose decimal comma is set up by the fixture and not yet
            // when the table is initialised.
            TProjectEcoConRecord r;
            fillBudget(r, 11, u"Rekonstrukce ulice Na Výsluní"_s);
            r.AgendNumber = u"SOD/2025/0142"_s;
            r.OrgNumber = u"OI"_s;
            r.ContractDate = day(2025, 3, 14);
            r.Ico = u"25596641"_s;
            r.ContractorName = u"Stavby Morava s.r.o."_s;
            r.CostCover = 1250000.5L;
            r.Cost = 4830000L;
            return TProjectEcoConRecord::ToJSON(&r);
        },
        R"({"type":"u_recProjectEco.TProjectEcoConRecord","id":1,"fields":{"Id":11,"IdProj":7,"Org":"1001",)"
        R"("AgendNumber":"SOD/2025/0142","OrgNumber":"OI","Description":"Rekonstrukce ulice Na Výsluní",)"
        R"("ContractDate":["2025\r\n3\r\n14\r\n0\r\n0\r\n0\r\n0\r\n"],"Ico":"25596641",)"
        R"("ContractorName":"Stavby Morava s.r.o.","DocYear":2025,"PolPar":"2212","PolPol":"6121",)"
        R"("PolOrj":"0410","PolUz":"","CostCover":["1250000,5"],"Cost":["4830000"],"State":""}})",
        idOnly<TProjectEcoConRecord>, readBack<TProjectEcoConRecord> },
    { "Ord",
        [] {
            TProjectEcoOrdRecord r;
            fillBudget(r, 12, u"Geodetické zaměření"_s);
            r.AgendNumber = u"OBJ-2025-0088"_s;
            r.OrgNumber = u"OI"_s;
            r.MakeDate = day(2025, 2, 3);
            r.SupplyDate = day(2025, 2, 28);
            r.Ico = u"61858374"_s;
            r.ContractorName = u"Geodézie Kormidov s.r.o."_s;
            // The code is text, so its five zeroes must arrive as "00000"; as a number they would
            // shrink to 0.
            r.PolUz = u"00000"_s;
            r.CostCover = 36300L;
            r.Cost = 36300L;
            return TProjectEcoOrdRecord::ToJSON(&r);
        },
        R"({"type":"u_recProjectEco.TProjectEcoOrdRecord","id":1,"fields":{"Id":12,"IdProj":7,"Org":"1001",)"
        R"("AgendNumber":"OBJ-2025-0088","OrgNumber":"OI","Description":"Geodetické zaměření",)"
        R"("MakeDate":["2025\r\n2\r\n3\r\n0\r\n0\r\n0\r\n0\r\n"],"SupplyDate":["2025\r\n2\r\n28\r\n0\r\n0\r\n0\r\n0\r\n"],)"
        R"("Ico":"61858374","ContractorName":"Geodézie Kormidov s.r.o.","DocYear":2025,"PolPar":"2212",)"
        R"("PolPol":"6121","PolOrj":"0410","PolUz":"00000","CostCover":["36300"],"Cost":["36300"],"State":""}})",
        idOnly<TProjectEcoOrdRecord>, readBack<TProjectEcoOrdRecord> },
    { "Bil",
        [] {
            TProjectEcoBilRecord r;
            fillBudget(r, 13, u"Stavební práce 03/2025"_s);
            r.AgendNumber = u"FA-2025-0142"_s;
            r.DocType = u"FAP"_s;
            r.DeliverDate = day(2025, 4, 3);
            r.DueDate = day(2025, 5, 2);
            r.Ico = u"25596641"_s;
            r.ContractorName = u"Stavby Morava s.r.o."_s;
            r.BankNumber = u"19-2000145399"_s;
            r.BankCode = u"0800"_s;
            // The two amounts differ by only 0.25, yet that is enough for a swap of CostCover and
            // Cost to show in the text.
            r.CostCover = 605000L;
            r.Cost = 605000.25L;
            return TProjectEcoBilRecord::ToJSON(&r);
        },
        R"({"type":"u_recProjectEco.TProjectEcoBilRecord","id":1,"fields":{"Id":13,"IdProj":7,"Org":"1001",)"
        R"("AgendNumber":"FA-2025-0142","DocType":"FAP","Description":"Stavební práce 03/2025",)"
        R"("DeliverDate":["2025\r\n4\r\n3\r\n0\r\n0\r\n0\r\n0\r\n"],"DueDate":["2025\r\n5\r\n2\r\n0\r\n0\r\n0\r\n0\r\n"],)"
        R"("Ico":"25596641","ContractorName":"Stavby Morava s.r.o.","BankNumber":"19-2000145399",)"
        R"("BankCode":"0800","DocYear":2025,"PolPar":"2212","PolPol":"6121","PolOrj":"0410","PolUz":"",)"
        R"("CostCover":["605000"],"Cost":["605000,25"],"State":""}})",
        idOnly<TProjectEcoBilRecord>, readBack<TProjectEcoBilRecord> },
    { "Tdi",
        [] {
            TProjectEcoTdiRecord r;
            // Tdi and Tdo get identical values and their expected texts differ only in the type
            // name, so this pair checks that each class writes its own name.
            fillTransfer(r);
            return TProjectEcoTdiRecord::ToJSON(&r);
        },
        TRANSFER_GOLDEN("Tdi"), idOnly<TProjectEcoTdiRecord>, readBack<TProjectEcoTdiRecord> },
    { "Tdo",
        [] {
            TProjectEcoTdoRecord r;
            fillTransfer(r);
            return TProjectEcoTdoRecord::ToJSON(&r);
        },
        TRANSFER_GOLDEN("Tdo"), idOnly<TProjectEcoTdoRecord>, readBack<TProjectEcoTdoRecord> },
    { "Din",
        [] {
            TProjectEcoDinRecord r;
            fillVoucher(r);
            return TProjectEcoDinRecord::ToJSON(&r);
        },
        VOUCHER_GOLDEN("Din"), idOnly<TProjectEcoDinRecord>, readBack<TProjectEcoDinRecord> },
    { "Dou",
        [] {
            TProjectEcoDouRecord r;
            fillVoucher(r);
            return TProjectEcoDouRecord::ToJSON(&r);
        },
        VOUCHER_GOLDEN("Dou"), idOnly<TProjectEcoDouRecord>, readBack<TProjectEcoDouRecord> },
    { "Dab",
        [] {
            TProjectEcoDabRecord r;
            fillBudget(r, 51, u"Zaúčtování faktury FA-2025-0142"_s);
            r.DocNumber = u"UD-2025-1187"_s;
            r.BankNumber = u"19-2000145399"_s;
            r.BankCode = u"0800"_s;
            r.CostIn = 605000L;
            r.CostOut = 0.5L;
            r.Cost = 605000L;
            // DueDate stands last in this kind's form, after State, although the voucher and
            // transfer forms have it right after MakeDate.
            r.DueDate = day(2025, 5, 2);
            return TProjectEcoDabRecord::ToJSON(&r);
        },
        R"({"type":"u_recProjectEco.TProjectEcoDabRecord","id":1,"fields":{"Id":51,"IdProj":7,"Org":"1001",)"
        R"("Description":"Zaúčtování faktury FA-2025-0142","DocNumber":"UD-2025-1187","BankNumber":"19-2000145399",)"
        R"("BankCode":"0800","DocYear":2025,"PolPar":"2212","PolPol":"6121","PolOrj":"0410","PolUz":"",)"
        R"("CostIn":["605000"],"CostOut":["0,5"],"Cost":["605000"],"State":"",)"
        R"("DueDate":["2025\r\n5\r\n2\r\n0\r\n0\r\n0\r\n0\r\n"]}})",
        idOnly<TProjectEcoDabRecord>, readBack<TProjectEcoDabRecord> },
    { "Trd",
        [] {
            TProjectEcoTrdRecord r;
            fillBudget(r, 61, u"Přeúčtování na akci"_s);
            // This kind has AgentNumber where Con and Ord have AgendNumber. The member's spelling
            // is also the key in the text, so a rename on the wire side changes what is exchanged.
            r.AgentNumber = u"PD-2025-0007"_s;
            r.DocNumber = u"UD-2025-1320"_s;
            r.DocType = u"PRD"_s;
            r.DocState = u"Zaúčtováno"_s;
            // Month and day are integers and are written as bare numbers, unlike amounts, which go
            // out as text inside an array.
            r.DocMonth = 6;
            r.DocDay = 30;
            r.CostIn = 15000L;
            r.CostOut = 15000L;
            // A zero amount is still written, as "0", and is neither left out nor empty.
            r.Cost = 0L;
            return TProjectEcoTrdRecord::ToJSON(&r);
        },
        R"({"type":"u_recProjectEco.TProjectEcoTrdRecord","id":1,"fields":{"Id":61,"IdProj":7,"Org":"1001",)"
        R"("AgentNumber":"PD-2025-0007","DocNumber":"UD-2025-1320","DocType":"PRD","DocState":"Zaúčtováno",)"
        R"("Description":"Přeúčtování na akci","DocYear":2025,"DocMonth":6,"DocDay":30,"PolPar":"2212",)"
        R"("PolPol":"6121","PolOrj":"0410","PolUz":"","CostIn":["15000"],"CostOut":["15000"],"Cost":["0"],)"
        R"("State":""}})",
        idOnly<TProjectEcoTrdRecord>, readBack<TProjectEcoTrdRecord> },
    { "Bud",
        [] {
            TProjectEcoBudRecord r;
            fillBudget(r, 71, u"Rozbor krytí 2025"_s);
            // These four amounts take the place of CostCover and Cost, which are absent from this
            // kind's form. Each has its own value, so a mix-up of two keys would show.
            r.CostRevised = 5000000L;
            r.CostReserverd = 4830000L;
            r.CostPumped = 605000.25L;
            r.CostBalanced = 170000L;
            return TProjectEcoBudRecord::ToJSON(&r);
        },
        R"({"type":"u_recProjectEco.TProjectEcoBudRecord","id":1,"fields":{"Id":71,"IdProj":7,"Org":"1001",)"
        R"("Description":"Rozbor krytí 2025","DocYear":2025,"PolPar":"2212","PolPol":"6121","PolOrj":"0410",)"
        R"("PolUz":"","CostRevised":["5000000"],"CostReserverd":["4830000"],"CostPumped":["605000,25"],)"
        R"("CostBalanced":["170000"],"State":""}})",
        idOnly<TProjectEcoBudRecord>, readBack<TProjectEcoBudRecord> },
    { "Ass",
        [] {
            TProjectEcoAssRecord r;
            // fillBudget is not used: this form has no DocYear, PolPar or PolPol, and the fields
            // it does share are set one by one.
            r.Id = 81;
            r.IdProj = 7;
            r.Org = u"1001"_s;
            r.InvNumber = u"DHM-022-0415"_s;
            r.SerialNumber = u"SN 4471-A"_s;
            r.AssetType = u"022"_s;
            r.Name = u"Veřejné osvětlení ulice Na Výsluní"_s;
            r.TechName = u"Stožár OS 8 m, 14 ks"_s;
            r.ObtainDate = day(2025, 9, 30);
            r.InsertionDate = day(2025, 10, 1);
            r.CostAccount = 1480000L;
            r.CostUnit = 1480000L;
            r.PolOrj = u"0410"_s;
            r.PolBuild = u"B-12"_s;
            r.DocNumber = u"ZAR-2025-0031"_s;
            r.Cost = 1480000L;
            r.Invoiced = u"A"_s;
            r.Description = u"Zařazení do majetku"_s;
            r.MovementCode = u"101"_s;
            r.MovementName = u"Zařazení"_s;
            r.RecordDate = day(2025, 10, 1);
            // Plain text, unlike the three real dates in this record: it must come through
            // unchanged as "1. 10. 2025" and not in the seven-line form.
            r.AccountDate = u"1. 10. 2025"_s;
            r.AssetClass = u"0410"_s;
            return TProjectEcoAssRecord::ToJSON(&r);
        },
        R"({"type":"u_recProjectEco.TProjectEcoAssRecord","id":1,"fields":{"Id":81,"IdProj":7,"Org":"1001",)"
        R"("InvNumber":"DHM-022-0415","SerialNumber":"SN 4471-A","AssetType":"022",)"
        R"("Name":"Veřejné osvětlení ulice Na Výsluní","TechName":"Stožár OS 8 m, 14 ks",)"
        R"("ObtainDate":["2025\r\n9\r\n30\r\n0\r\n0\r\n0\r\n0\r\n"],"InsertionDate":["2025\r\n10\r\n1\r\n0\r\n0\r\n0\r\n0\r\n"],)"
        R"("CostAccount":["1480000"],"CostUnit":["1480000"],"PolOrj":"0410","PolBuild":"B-12",)"
        R"("DocNumber":"ZAR-2025-0031","Cost":["1480000"],"Invoiced":"A","Description":"Zařazení do majetku",)"
        R"("MovementCode":"101","MovementName":"Zařazení","RecordDate":["2025\r\n10\r\n1\r\n0\r\n0\r\n0\r\n0\r\n"],)"
        R"("AccountDate":"1. 10. 2025","AssetClass":"0410","State":""}})",
        idOnly<TProjectEcoAssRecord>, readBack<TProjectEcoAssRecord> },
};

class EconomyRecords : public ::testing::TestWithParam<Kind> {
    // GoogleTest creates a new fixture object for each test, so this member lives exactly as long
    // as one test. Without it the expected "12500,5" would depend on whichever separator happened
    // to be in force.
    const ServerDecimalComma m_comma;
};

TEST_P(EconomyRecords, FilledRecordTravelsInItsGoldenForm)
{
    golden::expectGoldenForm(GetParam());
}

TEST_P(EconomyRecords, ReadingTheGoldenFormGivesTheSameRecord)
{
    golden::expectReadBack(GetParam());
}

// Delete and renew send a record with only its Id: every other field as created.
TEST_P(EconomyRecords, RecordWithOnlyItsIdCarriesZeroesInTheSameFields)
{
    golden::expectOnlyTheId(GetParam());
}

TEST_P(EconomyRecords, NullReadsAsAnEmptyRecord)
{
    const auto record = GetParam().read(wire::Json(nullptr));
    ASSERT_TRUE(record);
    // The empty record must equal one whose only given field is Id = 0, which checks all the other
    // defaults at once.
    EXPECT_EQ(wire::toJson(record.get()), GetParam().withIdOnly(0));
}

// Each parameterised test runs once for each row, so a kind added to the table is covered by all
// of them.
INSTANTIATE_TEST_SUITE_P(Kinds, EconomyRecords, ::testing::ValuesIn(kinds), golden::caseName);

// Has its own suite name because GoogleTest does not let TEST and TEST_P share one. It needs no
// decimal comma, as no amount is written.
TEST(EconomyRecordsNone, NoRecordIsNull)
{
    // The list is kept by hand: a kind added to the table needs its own entry here.
    const wire::Json nulls[] = { TProjectEcoConRecord::ToJSON(nullptr), TProjectEcoOrdRecord::ToJSON(nullptr),
        TProjectEcoBilRecord::ToJSON(nullptr), TProjectEcoTdiRecord::ToJSON(nullptr),
        TProjectEcoTdoRecord::ToJSON(nullptr), TProjectEcoDinRecord::ToJSON(nullptr),
        TProjectEcoDouRecord::ToJSON(nullptr), TProjectEcoDabRecord::ToJSON(nullptr),
        TProjectEcoTrdRecord::ToJSON(nullptr), TProjectEcoBudRecord::ToJSON(nullptr),
        TProjectEcoAssRecord::ToJSON(nullptr) };
    for (const wire::Json& j : nulls)
        EXPECT_TRUE(j.is_null());
}

} // namespace
