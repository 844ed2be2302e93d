/*
 * Calls the server's system and contact methods the way a client does and checks the replies:
 * rights, user and server information, change times of tables, logins and passwords, notifications
 * and the granting of rights. Lists come back as one array per column, so a test finds a row's
 * index in one column and uses it in another. The longer tests are sequences in which each step
 * relies on what the earlier ones stored, so their calls cannot be reordered freely.
 */
#include "ServerFixture.h"

using SystemTest = ServerFixture;

// Several windows open only for their own right codes, so the demo administrator holds them all.
TEST_F(SystemTest, TheDemoAdministratorHoldsEveryRightCode)
{
    // Each code is looked up by itself, so the reply may hold further codes and any order. A code
    // that is missing is named in the failure and the loop goes on to the next.
    const std::vector<std::string> every = { "Role_Admin", "Role_Approach_Delete", "Role_Approach_Edit",
        "Role_Approach_New", "Role_Approach_OO_Delete", "Role_Approach_OO_Edit", "Role_Approach_OO_New",
        "Role_Approach_OO_Person_Edit", "Role_Approach_Person_Edit", "Role_Capital_Delete",
        "Role_Capital_Edit", "Role_Capital_New", "Role_Capital_OO_Delete", "Role_Capital_OO_Edit",
        "Role_Capital_OO_New", "Role_Capital_OO_Project", "Role_Capital_Project", "Role_Contact_Delete",
        "Role_Contact_Edit", "Role_Contact_New", "Role_Contract_New", "Role_Contract_View",
        "Role_Financial_Donator_Delete", "Role_Financial_Donator_Edit", "Role_Financial_Donator_New",
        "Role_Financial_Source_Delete", "Role_Financial_Source_Edit", "Role_Financial_Source_New",
        "Role_I_Am_Contact", "Role_I_Am_User", "Role_Ipr_Delete", "Role_Ipr_Edit", "Role_Ipr_New",
        "Role_Notification", "Role_Organization_Delete", "Role_Organization_Edit", "Role_Organization_New",
        "Role_Place_Delete", "Role_Place_Edit", "Role_Place_New", "Role_Project_Admin",
        "Role_Project_Economy_Edit", "Role_Project_Economy_View", "Role_Project_Init_New",
        "Role_Project_TimeSheet_Msp", "Role_Ratio_Delete", "Role_Ratio_Edit", "Role_Ratio_New",
        "Role_Strategic_Plan_Action_Delete", "Role_Strategic_Plan_Action_Edit",
        "Role_Strategic_Plan_Action_New", "Role_Strategic_Plan_Delete", "Role_Strategic_Plan_Domain_Delete",
        "Role_Strategic_Plan_Domain_Edit", "Role_Strategic_Plan_Domain_New", "Role_Strategic_Plan_Edit",
        "Role_Strategic_Plan_Goal_Delete", "Role_Strategic_Plan_Goal_Edit", "Role_Strategic_Plan_Goal_New",
        "Role_Strategic_Plan_New", "Role_Tenab_Delete", "Role_Tenab_Edit", "Role_Tenab_New" };
    const Json rights = result(session("admin"), "TdsnSystem", "getRights", Json::array());
    const auto& list = rights["fields"]["List"];
    for (const std::string& code : every)
        EXPECT_NE(std::find(list.begin(), list.end(), code), list.end()) << code;
}

// novak serves as the ordinary contact: he has the contact's right but not the administrator's,
// which shows that the list depends on the session.
TEST_F(SystemTest, RightsUserAndServerInformation)
{
    const std::string sid = session("novak");
    const Json rights = result(sid, "TdsnSystem", "getRights", Json::array());
    EXPECT_EQ(rights["type"], "u_globalRecord.TJSONStringList");
    const auto& list = rights["fields"]["List"];
    EXPECT_NE(std::find(list.begin(), list.end(), "Role_I_Am_Contact"), list.end());
    EXPECT_EQ(std::find(list.begin(), list.end(), "Role_Admin"), list.end());

    const Json user = result(sid, "TdsnSystem", "getUserInfo", Json::array());
    EXPECT_EQ(user["type"], "u_globalRecord.TUserInfo");
    EXPECT_EQ(user["fields"]["FullName"], "Ing. Jan Novák");

    // nlohmann's default object type sorts members by key, which would hide the order the server
    // sent, so the raw text is parsed again into an ordered type.
    const Reply reply = call(sid, "TdsnSystem", "getServerInfo", Json::array());
    const auto server = nlohmann::ordered_json::parse(reply.raw)["result"][0]; // member order matters here
    EXPECT_EQ(server["type"], "u_globalRecord.TServerInfo");
    const auto& f = server["fields"];
    std::vector<std::string> names;
    for (auto it = f.begin(); it != f.end(); ++it)
        names.push_back(it.key());
    EXPECT_EQ(names,
        std::vector<std::string>({ "Version", "MSProjectInterface", "EconomyInterface", "SSLInterface",
            "PersonalDB", "ClientUrl", "Test", "LocaleInfo" }));
    // Fatal because the next lines index up to 18, and reading past the end of a const array is
    // undefined.
    ASSERT_EQ(f["LocaleInfo"].size(), 22u);
    EXPECT_EQ(f["LocaleInfo"][18], ",");
    EXPECT_EQ(f["LocaleInfo"][12].size(), 12u);
    EXPECT_EQ(f["LocaleInfo"][15].size(), 7u);
}

TEST_F(SystemTest, EveryWriteMovesTheTableChangeTime)
{
    const std::string sid = session("admin");
    // Both times are read before the write; the second table is the control that must not move.
    const Json before = result(sid, "TdsnSystem", "lastTableChange", { "PP_PROJ_PLACE" });
    const Json other = result(sid, "TdsnSystem", "lastTableChange", { "PP_PROJ_TENAB" });
    result(sid, "TdsnProjectPlaces", "delRecord",
        { record("u_RecProjectPlaces.TProjectPlacesRecord", { { "ID", 1 } }), "DEFAULT", false });
    const Json after = result(sid, "TdsnSystem", "lastTableChange", { "PP_PROJ_PLACE" });
    // Compared as text, which agrees with time order because the format is of fixed width and runs
    // from year to milliseconds.
    EXPECT_GT(after.get<std::string>(), before.get<std::string>());
    EXPECT_EQ(result(sid, "TdsnSystem", "lastTableChange", { "PP_PROJ_TENAB" }), other);
    // An unknown table is not an error: the reply is a fixed date far in the past.
    EXPECT_EQ(result(sid, "TdsnSystem", "lastTableChange", { "NO_SUCH_TABLE" }), "1899-12-30 00:00:00.000");
}

TEST_F(SystemTest, LoginProfilesAndPasswords)
{
    const std::string admin = session("admin");
    const Json profiles = result(admin, "TdsnSystem", "getProfiles", Json::array());
    EXPECT_EQ(column(profiles, "NAME"), std::vector<std::string>({ "externi", "kormid" }));

    // Give Lucie Černá (a contact with a login name but no password) the login "novak": a duplicate.
    const Json contacts = result(admin, "TdsnContact", "getResult", { "DEFAULT" });
    const auto logins = column(contacts, "LOGIN_NAME");
    // If the login is not found, the index equals the size of the column, which the next check
    // catches before it is used.
    const size_t cerna = size_t(std::find(logins.begin(), logins.end(), "cerna") - logins.begin());
    ASSERT_LT(cerna, logins.size());
    const auto auth = contacts["ID_AUTH"][cerna].get<std::int64_t>();
    // ChangePassword follows from the password: a non-empty one asks for a change, an empty one
    // does not. The account ID is always cerna's, so only the login and password vary.
    auto profile = [&](const std::string& login, const std::string& password) {
        return record("u_recProfile.TAuthProfileRecord",
            { { "ID", auth }, { "IDProfile", 1 }, { "LoginName", login },
                { "ChangePassword", !password.empty() }, { "Password", password }, { "PasswordRe", "" },
                { "Locked", "N" } });
    };
    // Sent in capitals with spaces around it, and still expected to collide with "novak", so the
    // comparison has to ignore both.
    const Reply duplicate
        = call(admin, "TdsnSystem", "setProfile", Json::array({ profile(" NOVAK ", "Heslo-1") }));
    EXPECT_EQ(duplicate.status, 500);
    EXPECT_EQ(duplicate.errorCode(), 113);
    EXPECT_EQ(
        call(admin, "TdsnSystem", "setProfile", Json::array({ profile("cerna", "Heslo-1") })).status, 200);
    // Her first login: it works only because the call above gave her a password.
    const Reply cernaLogin = open("cerna", "Heslo-1");
    ASSERT_EQ(cernaLogin.status, 200);

    // She changes her own password; the old one stops working.
    const std::string sid = cernaLogin.pragma.substr(10, cernaLogin.pragma.find(',') - 10);
    // A password of spaces is refused, and the change that follows runs in the same session, so
    // the refusal does not end it.
    EXPECT_EQ(call(sid, "TdsnSystem", "changePassword", { "   " }).status, 500);
    EXPECT_EQ(call(sid, "TdsnSystem", "changePassword", { "Heslo-2" }).status, 200);
    EXPECT_EQ(open("cerna", "Heslo-1").status, 403);
    EXPECT_EQ(open("cerna", "Heslo-2").status, 200);

    // After the reset the password that worked a moment ago is refused. The profile is built with
    // an empty password, so ChangePassword is false.
    EXPECT_EQ(call(admin, "TdsnSystem", "resetProfile", Json::array({ profile("cerna", "") })).status, 200);
    EXPECT_EQ(open("cerna", "Heslo-2").status, 403);
}

TEST_F(SystemTest, NotificationsAndParameters)
{
    const std::string novak = session("novak");
    EXPECT_EQ(
        call(novak, "TdsnSystem", "sendNotification", { "Porada v 10:00", "svobodova@kormidov.cz" }).status,
        200);
    // Text of spaces and no recipient: refused with code 2, not quietly dropped.
    EXPECT_EQ(call(novak, "TdsnSystem", "sendNotification", { "  ", "" }).errorCode(), 2);
    EXPECT_FALSE(result(novak, "TdsnSystem", "getSysParam", { "ID_SUBJ_KLV" }).get<std::string>().empty());
    // An unknown parameter gives an empty string instead of an error, so a caller cannot tell it
    // from one with an empty value.
    EXPECT_EQ(result(novak, "TdsnSystem", "getSysParam", { "NO_SUCH" }), "");
    EXPECT_TRUE(result(novak, "TdsnActivity", "getTime", Json::array()).is_string());
}

TEST_F(SystemTest, ContactRightsAreGrantedAsAWholeSet)
{
    const std::string admin = session("admin");
    const Json list = result(admin, "TdsnContact", "getRightList", Json::array());
    ASSERT_GT(list["ID_RIGHT"].size(), 60u);
    const auto names = column(list, "NAME_RIGHT");
    // Finds a right's ID by the code that stands in parentheses in its name. Searching with both
    // parentheses matches the whole code, so a longer code that merely contains this one is not
    // taken. Gives -1 when there is no such name.
    const auto at = [&](const std::string& code) {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i].find("(" + code + ")") != std::string::npos)
                return list["ID_RIGHT"][i].get<std::int64_t>();
        return std::int64_t(-1);
    };
    // Jan Novák is the second contact of the demo.
    const Json contacts = result(admin, "TdsnContact", "getResult", { "DEFAULT" });
    const auto logins = column(contacts, "LOGIN_NAME");
    const auto novak
        = contacts["ID"][size_t(std::find(logins.begin(), logins.end(), "novak") - logins.begin())];
    // Builds the nested list that setRights takes. Every object carries its own number: the list
    // is 1 and the rights count from 2, so two rights get 2 and 3.
    const auto rightList = [](std::vector<std::int64_t> ids) {
        Json rights = Json::array();
        int n = 2;
        for (auto id : ids)
            rights.push_back({ { "type", "u_RecContact.TRightField" }, { "id", n++ },
                { "fields", { { "ID", 0 }, { "IDRight", id }, { "Name", "" } } } });
        return Json { { "type", "u_RecContact.TRightList" }, { "id", 1 },
            { "fields", { { "Rights", rights } } } };
    };
    // The list is empty, so if this call were let through, novak would lose his rights instead of
    // gaining any.
    EXPECT_EQ(call(session("novak"), "TdsnContact", "setRights", { novak, rightList({}) }).errorCode(), 3);
    EXPECT_EQ(call(admin, "TdsnContact", "setRights",
                  { novak, rightList({ at("Role_I_Am_Contact"), at("Role_Place_New") }) })
                  .status,
        200);
    EXPECT_EQ(result(admin, "TdsnContact", "getRights", Json::array({ novak }))["ID"].size(), 2u);
    // Compared as a whole, order included: the list must hold these two codes and nothing else,
    // which shows that the new set replaced the old one.
    const Json rights = result(session("novak"), "TdsnSystem", "getRights", Json::array());
    EXPECT_EQ(rights["fields"]["List"], Json::array({ "Role_I_Am_Contact", "Role_Place_New" }));
    // An ID that matches no right has its own code, 4. The count afterwards is still 2, so the old
    // set was not cleared before the new one was checked.
    EXPECT_EQ(call(admin, "TdsnContact", "setRights", { novak, rightList({ 99999 }) }).errorCode(), 4);
    EXPECT_EQ(result(admin, "TdsnContact", "getRights", Json::array({ novak }))["ID"].size(),
        2u); // the refused set changed nothing
}
