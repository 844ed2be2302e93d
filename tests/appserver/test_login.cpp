#include "RawConnection.h"
#include "ServerFixture.h"
#include "appserver/access/Login.h"
#include "appserver/access/LoginGuard.h"
#include "appserver/access/PasswordHash.h"
#include "appserver/demo/DemoData.h"

#include <QSqlDatabase>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

using LoginTest = ServerFixture;

// Each demo role has an account in the example configuration, and each logs in with its role.
TEST(DemoAccounts, EveryRoleOfTheExampleConfigurationLogsIn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const appserver::ServerConfig config = appserver::ServerConfig::load(
        QString::fromUtf8(KORMID_APPSERVER_SOURCE_DIR) + u"/appserver.conf.example"_s);
    appserver::Storage storage(dir.filePath(u"demo.sqlite"_s));
    ASSERT_TRUE(appserver::fillDemoData(storage, config));
    // Must name the same logins as the example configuration: the sizes are compared first, then
    // each login is looked up here. An account added there needs a line in this map.
    const std::map<QString, QString> roles
        = { { u"admin"_s, u"Role_Admin"_s }, { u"novak"_s, u"Role_Project_Init_New"_s },
              { u"vesely"_s, u"Role_Project_Admin"_s }, { u"svobodova"_s, u"Role_Project_Economy_View"_s },
              { u"cerna"_s, u"Role_I_Am_Contact"_s }, { u"dvorak"_s, u"Role_I_Am_Contact"_s } };
    ASSERT_EQ(config.accounts.size(), roles.size());
    for (const appserver::ConfigAccount& a : config.accounts) {
        SCOPED_TRACE(a.login.toStdString());
        // The user name has three parts, version@profile@login. The lowest accepted version is
        // used, so no login can fail for an old client.
        const appserver::UserIdentity user = appserver::authenticate(storage, config,
            config.minClientVersion + u"@"_s + config.accountProfile + u"@"_s + a.login, a.password);
        ASSERT_TRUE(roles.count(a.login));
        EXPECT_TRUE(user.rights.contains(roles.at(a.login)));
        // Only the administrator may hold Role_Admin; a role that brought it along would pass the
        // check above unnoticed.
        if (a.login != u"admin"_s)
            EXPECT_FALSE(user.rights.contains(u"Role_Admin"_s));
    }
}

// A login is taken without the slow hash (rememberedLogin) only where authenticate() verified the
// same password of the same account from the same address a moment ago, and while its stored hash
// is the one it was verified against. A try not taken so counts against nobody.
TEST_F(LoginTest, ARememberedLoginIsTheSameAccountsVerifiedPasswordFromItsAddress)
{
    // A guard of the test's own starts with no verified logins, which the first check relies on.
    appserver::LoginGuard guard;
    const QString admin = u"1.0.0.1@kormid@admin"_s;
    const QString password = QString::fromLatin1(adminPassword);
    const QString here = u"127.0.0.1"_s;
    const auto taken = [&](const QString& user, const QString& pass, const QString& address) {
        return appserver::rememberedLogin(*m_storage, m_config, user, pass, guard, address).has_value();
    };
    EXPECT_FALSE(taken(admin, password, here)) << "never verified";
    // This full check leaves the verified login in the guard. The cases below pass or fail by how
    // they differ from it.
    EXPECT_EQ(appserver::authenticate(*m_storage, m_config, admin, password, &guard, here).login, u"admin"_s);

    struct Case {
        const char* what;
        QString user;
        QString password;
        QString address;
        bool taken;
    };
    // Only the first row repeats the verified login exactly. Each other row changes one thing, and
    // that alone must be enough for a refusal.
    const Case cases[] = {
        { "the same again", admin, password, here, true },
        { "another account's name on the same address", u"1.0.0.1@kormid@novak"_s, password, here, false },
        { "another password", admin, u"Jine-heslo-1"_s, here, false },
        { "another address", admin, password, u"127.0.0.2"_s, false },
        { "a client too old", u"0.0.0.1@kormid@admin"_s, password, here, false },
        { "no profile", u"admin"_s, password, here, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(taken(c.user, c.password, c.address), c.taken) << c.what;
    // Tries not taken count nothing: the password's check still lets the owner in at once.
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(taken(admin, u"Jine-heslo-1"_s, here));
    EXPECT_NO_THROW(appserver::authenticate(*m_storage, m_config, admin, password, &guard, here));

    // The stored hash is replaced behind the guard's back. The login was verified again just
    // before this, so the refusal that follows comes from the changed hash and not from the time
    // that has passed.
    m_storage->write([&](QSqlDatabase& db) {
        appserver::run(db, u"UPDATE KM_AUTH SET PASSWORD_HASH = ? WHERE LOGIN_NAME = 'admin'"_s,
            { appserver::hashPassword(u"Nove-heslo-1"_s, m_config.passwordIterations) });
    });
    EXPECT_FALSE(taken(admin, password, here)) << "the password changed meanwhile";
}

TEST_F(LoginTest, AcceptedLoginOpensASessionWithoutFilters)
{
    const Reply r = open("admin", adminPassword);
    ASSERT_EQ(r.status, 200) << r.raw;
    EXPECT_NE(r.pragma.find("dssession="), std::string::npos);
    EXPECT_NE(r.pragma.find("dssessionexpires="), std::string::npos);
    EXPECT_EQ(r.body["result"], Json::array({ "Linux" }));
    EXPECT_EQ(r.body["filters"], Json::object());
}

TEST_F(LoginTest, RefusedLogins)
{
    struct Case {
        const char* what;
        std::string login, password, version;
    } cases[] = {
        { "wrong password", "admin", "nope", "1.0.0.1" },
        { "unknown login", "nikdo", adminPassword, "1.0.0.1" },
        { "password of another user", "admin", novakPassword, "1.0.0.1" },
        { "login without a password in the demo", "cerna", "", "1.0.0.1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Reply r = open(c.login, c.password, c.version);
        EXPECT_EQ(r.status, 403);
        EXPECT_NE(r.errorCode(), 0);
        EXPECT_NE(r.errorCode(), 101);
        EXPECT_EQ(r.pragma, "");
    }
}

TEST_F(LoginTest, OldClientVersionIsRefusedWithCode101AndLinks)
{
    for (const std::string version : { "1.0.0.0", "0.9.9.9", "x.y" }) {
        SCOPED_TRACE(version);
        const Reply r = open("admin", adminPassword, version);
        EXPECT_EQ(r.status, 403);
        EXPECT_EQ(r.errorCode(), 101);
        const std::string message = r.error();
        // What follows the first colon is the text for the user, then a line break, then the
        // links. The links contain colons too, so the search has to stop at the first one.
        const auto colon = message.find(':');
        ASSERT_NE(colon, std::string::npos);
        const std::string shown = message.substr(colon + 1);
        const auto lineEnd = shown.find('\n');
        ASSERT_NE(lineEnd, std::string::npos);
        EXPECT_EQ(shown.substr(lineEnd + 1), "private=http://a.example/u.zip;public=http://b.example/u.zip");
    }
    EXPECT_EQ(open("admin", adminPassword, "1.0.0.2").status, 200);
    EXPECT_EQ(open("admin", adminPassword, "2.0.0.0").status, 200);
}

TEST_F(LoginTest, MissingCredentialsAsk)
{
    // Posts straight through the client with no credentials. The 401 and its WWW-Authenticate
    // header are what make an HTTP client ask for a name and password.
    auto res = m_client->Post(
        "/datasnap/rest/DSAdmin/%22GetPlatformName%22/", R"({"_parameters":[]})", "text/plain");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401);
    EXPECT_EQ(res->get_header_value("WWW-Authenticate"), "Basic realm=\"REST\"");
}

TEST_F(LoginTest, UnknownOrClosedSessionExpires)
{
    const std::string sid = session("admin");
    // The session has to work first, or the refusal after closing it would prove nothing.
    EXPECT_EQ(call(sid, "TdsnSystem", "getUserInfo", Json::array()).status, 200);
    post("/datasnap/rest/CloseSession/", "", { { "Pragma", "dssession=" + sid } });
    // A closed session and an id that was never given out get the same answer, so a client handles
    // both by logging in again.
    for (const std::string& s : { sid, std::string("00ff") }) {
        const Reply r = call(s, "TdsnSystem", "getUserInfo", Json::array());
        EXPECT_EQ(r.status, 403);
        EXPECT_TRUE(r.body.contains("SessionExpired"));
    }
}

TEST_F(LoginTest, IdentityComesFromTheLoginOnly)
{
    // A fourth "@identity" part naming the administrator changes nothing.
    const Reply r = open("novak@1", novakPassword);
    ASSERT_EQ(r.status, 200) << r.raw;
    // "dssession=" is 10 characters long, and the id ends at the comma before the expiry. In
    // "dssession=ab12,..." the comma is at 14, so 4 characters are taken.
    const std::string sid = r.pragma.substr(10, r.pragma.find(',') - 10);
    const Json info = result(sid, "TdsnSystem", "getUserInfo", Json::array());
    EXPECT_EQ(info["fields"]["FullName"], "Ing. Jan Novák");
    EXPECT_NE(info["fields"]["IDAuth"], 1);
}

TEST_F(LoginTest, LockedLoginIsRefused)
{
    const std::string admin = session("admin");
    const Json novak = result(admin, "TdsnContact", "getResult", { "DEFAULT" });
    const auto logins = column(novak, "LOGIN_NAME");
    const auto it = std::find(logins.begin(), logins.end(), "novak");
    ASSERT_NE(it, logins.end());
    // The answer holds one array for each column, so the position of "novak" among the login names
    // also finds that account's id in ID_AUTH.
    const auto auth = novak["ID_AUTH"][size_t(it - logins.begin())].get<std::int64_t>();
    const Json profile = record("u_recProfile.TAuthProfileRecord",
        { { "ID", auth }, { "IDProfile", 1 }, { "LoginName", "novak" }, { "ChangePassword", false },
            { "Password", "" }, { "PasswordRe", "" }, { "Locked", "A" } });
    EXPECT_EQ(call(admin, "TdsnSystem", "setProfile", Json::array({ profile })).status, 200);
    // The password is still the right one, so this refusal is due to the lock.
    EXPECT_EQ(open("novak", novakPassword).status, 403);
}

// Each opening sees the account as it is now, also after another program changed it: locked
// after an earlier login, unlocked again.
TEST_F(LoginTest, EachLoginSeesTheAccountAsItIsNow)
{
    // Writes to the database outside the server's own calls. The count of 1 makes sure that the
    // account was found and changed.
    const auto lockNovak = [this](const char* locked) {
        EXPECT_EQ(execElsewhere(u"UPDATE KM_AUTH SET LOCKED = ? WHERE LOGIN_NAME = 'novak'"_s,
                      { QString::fromLatin1(locked) }),
            1);
    };
    // Two openings in a row cover both a first login and its immediate repeat; after the lock,
    // neither may get in on the strength of the earlier success.
    EXPECT_EQ(open("novak", novakPassword).status, 200);
    EXPECT_EQ(open("novak", novakPassword).status, 200);
    lockNovak("A");
    EXPECT_EQ(open("novak", novakPassword).status, 403);
    EXPECT_EQ(open("novak", novakPassword).status, 403);
    lockNovak("N");
    EXPECT_EQ(open("novak", novakPassword).status, 200);
}

// Clients on other machines: connections from other loopback addresses, which the server sees
// as theirs.
class LoginFromAddressTest : public ServerFixture {
protected:
    Reply openFrom(const char* from, const std::string& login, const std::string& password)
    {
        const std::string credentials
            = QByteArray::fromStdString("1.0.0.1@kormid@" + login + ":" + password).toBase64().toStdString();
        const std::string body = R"({"_parameters":[]})";
        RawConnection c(m_port, from);
        // A fatal assertion cannot be used in a function that returns a value, so a failed
        // connection is only recorded here.
        EXPECT_TRUE(c.connected());
        c.send("POST /datasnap/rest/DSAdmin/%22GetPlatformName%22/ HTTP/1.1\r\nHost: 127.0.0.1\r\n"
               "Authorization: Basic "
            + credentials + "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size())
            + "\r\nConnection: close\r\n\r\n" + body);
        Reply r;
        r.raw = c.receiveAnswer();
        // The status is the three digits after the nine characters of "HTTP/1.1 ". A shorter or
        // different answer leaves the status as it was, and the caller's check then fails.
        if (r.raw.size() >= 12 && r.raw.compare(0, 9, "HTTP/1.1 ") == 0)
            r.status = std::stoi(r.raw.substr(9, 3));
        const auto end = r.raw.find("\r\n\r\n");
        // The false makes a body that is not JSON come back as a discarded value instead of an
        // exception.
        if (end != std::string::npos)
            r.body = Json::parse(r.raw.substr(end + 4), nullptr, false);
        return r;
    }
};

// A guesser hammering one account from an address slows that account there and nobody else: its
// owner on another address, a colleague who works behind the guesser's address and a newcomer
// there all get in. Guessing many accounts from one address makes that address wait, also for
// names it has not tried.
TEST_F(LoginFromAddressTest, AGuesserSlowsWhatItGuesses)
{
    shareNovaksPassword(); // vesely logs in with novak's password
    // The administrator logs in from the guesser's address before the guessing starts, and is the
    // colleague who must still get in after it.
    EXPECT_EQ(openFrom("127.0.0.2", "admin", adminPassword).status, 200);
    // Forty wrong passwords for one name count against that name at this address. They must not
    // use up what the address as a whole is allowed.
    for (int i = 0; i < 40; ++i) {
        const Reply r = openFrom("127.0.0.2", "novak", "hadam-" + std::to_string(i));
        EXPECT_EQ(r.status, 403) << r.raw;
    }
    const Reply owner = openFrom("127.0.0.3", "novak", novakPassword);
    EXPECT_EQ(owner.status, 200) << owner.raw;
    EXPECT_EQ(open("novak", novakPassword).status, 200); // from 127.0.0.1
    const Reply colleague = openFrom("127.0.0.2", "admin", adminPassword);
    EXPECT_EQ(colleague.status, 200) << colleague.raw;
    // This account has not logged in from here before, so it gets in without any earlier success
    // to speak for it.
    const Reply newcomer = openFrom("127.0.0.2", "vesely", novakPassword);
    EXPECT_EQ(newcomer.status, 200) << newcomer.raw;
    // Forty different names, one try each: no single name collects many failures, so only a count
    // for the whole address can notice them.
    for (int i = 0; i < 40; ++i) {
        const Reply r = openFrom("127.0.0.4", "nikdo-" + std::to_string(i), "heslo");
        EXPECT_EQ(r.status, 403) << r.raw;
    }
    const Reply sprayed = openFrom("127.0.0.4", "vesely", novakPassword);
    EXPECT_EQ(sprayed.status, 403);
    // The status is 403 for a wrong password as well, so the text is checked to show that the
    // address was told to wait.
    EXPECT_NE(sprayed.error().find("pokusů"), std::string::npos) << sprayed.raw;
    // The same account gets in from another address, so the wait belongs to the address and not to
    // the account.
    EXPECT_EQ(openFrom("127.0.0.3", "vesely", novakPassword).status, 200);
}
