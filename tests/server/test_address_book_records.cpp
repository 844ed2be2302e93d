/*
 * Holds three address-book record types to the exact JSON text they are exchanged in. The first
 * test fills records, writes them with ToJSON and compares the dumped text with literals, so key
 * order, spacing and number form all count. The second goes the other way for the profile, from
 * text through FromJSON to the fields.
 */
#include "server/u_RecExtOrganization.h"
#include "server/u_RecPersonalSource.h"
#include "server/u_recProfile.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Field order and names as the address book's windows and the server exchange them.
TEST(AddressBookRecords, GoldenForms)
{
    TExtOrganizationRecord firm;
    firm.ID = 9'007'199'254'740'993; // beyond a double's exact integers
    firm.IDForm = -1;
    firm.BussinessName = u"Stavby Morava s.r.o."_s;
    firm.ICO = u"25596641"_s;
    firm.DIC = u"CZ25596641"_s;
    firm.Phone = u"+420 555 111 222"_s;
    firm.Email = u"info@stavbymorava.cz"_s;
    firm.Address = u"Havlíčkova 12, 602 00 Brno"_s;
    TPersonalSourceRecord employee;
    employee.OsCis = 123;
    employee.Name = u"Jiří"_s;
    employee.SurName = u"Dvořák"_s;
    employee.DegreeBefore = u"Ing."_s;
    employee.FuncPlace = u"referent"_s;
    TAuthProfileRecord profile;
    profile.ID = 42;
    profile.IDProfile = 1;
    profile.LoginName = u"dvorak"_s;
    profile.ChangePassword = true;
    profile.Password = u"Tajné-1"_s;
    profile.Locked = u"N"_s;

    // Fields left unset above, such as Gsm and Fax, are still expected as empty strings; an
    // omitted key would fail the comparison.
    struct Case {
        const char* name;
        wire::Json json;
        const char* golden;
    } cases[] = {
        { "external organization", TExtOrganizationRecord::ToJSON(&firm),
            R"({"type":"u_RecExtOrganization.TExtOrganizationRecord","id":1,"fields":{"ID":9007199254740993,)"
            R"("IDForm":-1,"BussinessName":"Stavby Morava s.r.o.","ICO":"25596641","DIC":"CZ25596641",)"
            R"("Phone":"+420 555 111 222","Gsm":"","Fax":"","Email":"info@stavbymorava.cz","Web":"",)"
            R"("Address":"Havlíčkova 12, 602 00 Brno"}})" },
        { "employee", TPersonalSourceRecord::ToJSON(&employee),
            R"({"type":"u_RecPersonalSource.TPersonalSourceRecord","id":1,"fields":{"OsCis":123,"Name":"Jiří",)"
            R"("SurName":"Dvořák","DegreeBefore":"Ing.","DegreeAfter":"","Phone":"","Gsm":"","Fax":"","Email":"",)"
            R"("FuncPlace":"referent"}})" },
        { "profile", TAuthProfileRecord::ToJSON(&profile),
            R"({"type":"u_recProfile.TAuthProfileRecord","id":1,"fields":{"ID":42,"IDProfile":1,)"
            R"("LoginName":"dvorak","ChangePassword":true,"Password":"Tajné-1","PasswordRe":"","Locked":"N"}})" },
        { "no profile", TAuthProfileRecord::ToJSON(nullptr), "null" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.json.dump(), c.golden);
    }
}

TEST(AddressBookRecords, ProfileReadsBackFromTheDialogsForm)
{
    const auto profile = TAuthProfileRecord::FromJSON(wire::parse(
        R"({"type":"u_recProfile.TAuthProfileRecord","id":1,"fields":{"ID":9007199254740993,"IDProfile":2,)"
        R"("LoginName":"nováková","ChangePassword":false,"Password":"x","PasswordRe":"","Locked":"A"}})"));
    // Stops the test on a null result, since the lines below dereference the record.
    ASSERT_TRUE(profile);
    // The ID is 2^53 + 1; passing through a double would turn it into 9007199254740992, so
    // equality shows that it is read as an integer.
    EXPECT_EQ(profile->ID, 9'007'199'254'740'993);
    EXPECT_EQ(profile->IDProfile, 2);
    EXPECT_EQ(profile->LoginName, u"nováková"_s);
    EXPECT_FALSE(profile->ChangePassword);
    EXPECT_EQ(profile->Locked, u"A"_s);
    // A JSON null gives no record at all, the counterpart of ToJSON writing a missing profile as
    // null.
    EXPECT_FALSE(TAuthProfileRecord::FromJSON(wire::parse("null")));
}

} // namespace
