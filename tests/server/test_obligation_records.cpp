// The three records of a contract's obligations on the wire.
#include "server/FieldCodec.h"
#include "server/u_recProjectBond.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using wire::Json;

namespace {

// The expected text is compared as a whole, so names, their spelling and their order are all part
// of the check. Each date travels as an array holding one text of seven lines, and a date left
// unset is written as the epoch, 30 December 1899, not as null.
TEST(ObligationRecords, AnObligationWritesItsThreeDatesAsDateTextsInArrays)
{
    TProjectBondRecord empty;
    EXPECT_EQ(TProjectBondRecord::ToJSON(&empty).dump(),
        R"({"type":"u_recProjectBond.TProjectBondRecord","id":1,"fields":{"ID":0,"IDVer":0,"Name":"",)"
        R"("Description":"","DateFulfillment":["1899\r\n12\r\n30\r\n0\r\n0\r\n0\r\n0\r\n"],)"
        R"("DateDuration":["1899\r\n12\r\n30\r\n0\r\n0\r\n0\r\n0\r\n"],"TextFulfilment":"","TextDuration":"",)"
        R"("Notification":"","NotificationDate":["1899\r\n12\r\n30\r\n0\r\n0\r\n0\r\n0\r\n"],"IdState":0}})");

    TProjectBondRecord bond;
    bond.ID = 6'000'000'007; // ids beyond 32 bits travel whole
    bond.IDVer = 5'000'000'001;
    bond.Name = u"Předání staveniště"_s;
    bond.Description = u"Zápis do stavebního deníku"_s;
    bond.DateFulfillment = *platform::DateTime::fromParts(2026, 3, 31);
    bond.TextDuration = u"do kolaudace"_s;
    bond.Notification = u"A"_s;
    bond.NotificationDate = *platform::DateTime::fromParts(2026, 3, 24, 8, 30);
    bond.IdState = 2;
    const Json json = TProjectBondRecord::ToJSON(&bond);
    EXPECT_EQ(json["fields"]["DateFulfillment"].dump(), R"(["2026\r\n3\r\n31\r\n0\r\n0\r\n0\r\n0\r\n"])");
    EXPECT_EQ(json["fields"]["NotificationDate"].dump(), R"(["2026\r\n3\r\n24\r\n8\r\n30\r\n0\r\n0\r\n"])");
    EXPECT_EQ(json["fields"]["ID"].dump(), "6000000007");
    // Goes through real text by dump and parse, so the values read back have survived being
    // written out as characters.
    const auto back = TProjectBondRecord::FromJSON(wire::parse(json.dump()));
    // ASSERT stops the test here on null, since the lines below dereference the result.
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ID, bond.ID);
    EXPECT_EQ(back->IDVer, bond.IDVer);
    EXPECT_EQ(back->Name, bond.Name);
    EXPECT_EQ(back->Description, bond.Description);
    EXPECT_EQ(back->DateFulfillment, bond.DateFulfillment);
    // Never set above, so it comes back as the default value that was written for it.
    EXPECT_EQ(back->DateDuration, platform::DateTime());
    EXPECT_EQ(back->TextDuration, bond.TextDuration);
    EXPECT_EQ(back->Notification, u"A"_s);
    EXPECT_EQ(back->NotificationDate, bond.NotificationDate);
    EXPECT_EQ(back->IdState, 2);
    // A null record becomes JSON null, and JSON null becomes a null pointer, not an empty record.
    EXPECT_EQ(TProjectBondRecord::ToJSON(nullptr), Json(nullptr));
    EXPECT_EQ(TProjectBondRecord::FromJSON(Json(nullptr)), nullptr);
}

TEST(ObligationRecords, LinksAndObligedSubjectsCarryTheirIdsWhole)
{
    TProjectBondTaskRecord link;
    // Above 4294967295, so an id cut to 32 bits on the way would show.
    link.IdBond = 7'000'000'003;
    link.TaskType = u"TSH"_s;
    link.IdTask = 42;
    EXPECT_EQ(TProjectBondTaskRecord::ToJSON(&link).dump(),
        R"({"type":"u_recProjectBond.TProjectBondTaskRecord","id":1,"fields":{"Id":0,"IdBond":7000000003,)"
        R"("TaskType":"TSH","IdTask":42}})");
    // Reads straight from the Json object, without text between, as the text form was compared
    // above.
    const auto linkBack = TProjectBondTaskRecord::FromJSON(TProjectBondTaskRecord::ToJSON(&link));
    ASSERT_TRUE(linkBack);
    EXPECT_EQ(linkBack->IdBond, link.IdBond);
    EXPECT_EQ(linkBack->TaskType, link.TaskType);

    TProjectBondSubjRecord subject;
    subject.Id = 9;
    subject.IdBond = 3;
    subject.IdProjectSubj = 8'000'000'000;
    // The ids show as plain JSON numbers without quotes, 8000000000 included.
    EXPECT_EQ(TProjectBondSubjRecord::ToJSON(&subject).dump(),
        R"({"type":"u_recProjectBond.TProjectBondSubjRecord","id":1,"fields":{"Id":9,"IdBond":3,)"
        R"("IdProjectSubj":8000000000}})");
    EXPECT_EQ(TProjectBondSubjRecord::ToJSON(nullptr), Json(nullptr));
    EXPECT_EQ(TProjectBondTaskRecord::FromJSON(Json(nullptr)), nullptr);
}

} // namespace
