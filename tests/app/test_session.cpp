/*
 * Drives the session object over a fake channel with prepared answers. Login opens the channel,
 * loads rights, user and server information and closes it again; later work runs between
 * StartConnection and StopConnection, which throw while nobody is logged in. The cursor, the
 * format settings and the transport key are shared by the whole process, so the fixture and the
 * tests set or restore them around each use.
 */
#include "SessionFakes.h"
#include "server/filters/CipherFilters.h"
#include "server/u_globalRecord.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::ConnectionParams;
using platform::ScreenCursor;

namespace {

class Session : public testing::Test {
protected:
    TestSession session;
    // English and Czech formats differ, which lets a test tell whether login replaced the client's
    // formats with the server's.
    platform::FormatSettings clientFormats = platform::FormatSettings::fromLocale(QLocale(QLocale::English));
    platform::FormatSettings serverFormats = platform::FormatSettings::fromLocale(QLocale(QLocale::Czech));

    // A login may have installed the server's formats for the whole process; without this they
    // would carry over into the next test.
    void TearDown() override { platform::FormatSettings::replace(clientFormats); }

    void SetUp() override
    {
        ScreenCursor::set(ScreenCursor::Shape::Default);
        platform::FormatSettings::replace(clientFormats);
        TJSONStringList rights;
        rights.List = { u"Role_Admin"_s, u"Role_I_Am_Contact"_s };
        // Login asks for these three answers. A test that needs a failing load replaces them by
        // function name before it logs in.
        session.channel->answer(u"TdsnSystem.getRights"_s, TJSONStringList::ToJSON(&rights));
        TUserInfo user;
        user.IDAuth = 4242;
        user.FullName = u"Jana Nováková"_s;
        session.channel->answer(u"TdsnSystem.getUserInfo"_s, TUserInfo::ToJSON(&user));
        TServerInfo server;
        server.Version = u"2.1"_s;
        server.MSProjectInterface = server.EconomyInterface = server.PersonalDB = true;
        server.LocaleInfo = serverFormats;
        session.channel->answer(u"TdsnSystem.getServerInfo"_s, TServerInfo::ToJSON(&server));
    }

    void login(int server = TdmAppSession::PrivateServer)
    {
        // The blanks around the values matter: they are gone from what is sent to the server,
        // while Profile() and UserName() return the text as typed.
        session.Connect(u" prof"_s, u"jana "_s, u" secret "_s, server);
    }
};

} // namespace

TEST_F(Session, RefusesTheBracketWhileLoggedOut)
{
    // With a shape other than the default, the check below notices both a wait cursor left behind
    // and a needless reset to the default.
    ScreenCursor::set(ScreenCursor::Shape::Arrow);
    EXPECT_THROW(session.StartConnection(), TNotAuthorizedError);
    EXPECT_THROW(session.StopConnection(), TNotAuthorizedError);
    EXPECT_EQ(ScreenCursor::current(), ScreenCursor::Shape::Arrow);
    EXPECT_EQ(session.countLog('E', u"<dmApp\\User_is_not_authorized>"_s), 2);
    EXPECT_EQ(session.channel->openCount(), 0);

    // A session that was connected once must refuse again after logging out.
    login();
    session.Disconnect();
    EXPECT_THROW(session.StartConnection(), TNotAuthorizedError);
}

TEST_F(Session, NestedBracketsOpenAndCloseOnce)
{
    login();
    // Only the outermost pair reaches the channel: at depth 3, three starts and three stops still
    // give one opening, one closing, one log line of each kind and two state signals.
    for (int depth = 1; depth <= 3; ++depth) {
        SCOPED_TRACE(depth);
        // The login and the earlier rounds have already written to the log and used the channel,
        // so the log is emptied and the counters are compared as differences.
        session.log.clear();
        const int opens = session.channel->openCount();
        const int closes = session.channel->closeCount();
        QSignalSpy state(&session, &TdmAppSession::connectionStateChanged);
        for (int i = 0; i < depth; ++i) {
            session.StartConnection();
            EXPECT_EQ(ScreenCursor::current(), ScreenCursor::Shape::SqlWait);
        }
        EXPECT_TRUE(session.conConnection().isOpen());
        for (int i = 0; i < depth; ++i)
            session.StopConnection();
        EXPECT_FALSE(session.conConnection().isOpen());
        EXPECT_EQ(session.channel->openCount() - opens, 1);
        EXPECT_EQ(session.channel->closeCount() - closes, 1);
        EXPECT_EQ(session.countLog('I', u"<dmApp\\Start_Connection>"_s), 1);
        EXPECT_EQ(session.countLog('I', u"<dmApp\\Stop_Connection>"_s), 1);
        ASSERT_EQ(state.count(), 2);
        EXPECT_EQ(state.at(0).at(0).toString(), u"<dmApp\\State>:<dmApp\\Connected>"_s);
        EXPECT_EQ(state.at(1).at(0).toString(), u"<dmApp\\State>:<dmApp\\Disconnected>"_s);
        EXPECT_EQ(ScreenCursor::current(), ScreenCursor::Shape::Default);
    }
}

TEST_F(Session, ThePauseAfterAClosingKeepsTheThreadsEventsRunning)
{
    login();
    session.setDisconnectPause(std::chrono::milliseconds(300));
    bool ticked = false;
    // 20 ms falls well inside the pause of 300 ms, so a pause that processes events lets the timer
    // fire before StopConnection returns.
    QTimer::singleShot(20, [&] { ticked = true; });
    session.StartConnection();
    QElapsedTimer clock;
    // Started after the opening, so that only the closing and its pause are measured.
    clock.start();
    session.StopConnection();
    EXPECT_GE(clock.elapsed(), 300);
    // A sleeping thread would have run no timer (and painted no window) during the pause.
    EXPECT_TRUE(ticked);
}

TEST_F(Session, AFailedOpeningGivesTheCursorBackAndKeepsTheLogin)
{
    login();
    // The failure applies to one opening; the StartConnection further down succeeds without a new
    // login.
    session.channel->failOpen(platform::ServerError::noConnection(u"refused"_s));
    EXPECT_THROW(session.StartConnection(), platform::ServerError);
    EXPECT_EQ(ScreenCursor::current(), ScreenCursor::Shape::Default);
    EXPECT_TRUE(session.ServerConnected());
    session.StartConnection();
    session.StopConnection();
    // One closing comes from the login, one from the bracket that worked. Had the failed opening
    // left the nesting count raised, the last stop would not have closed the channel.
    EXPECT_EQ(session.channel->closeCount(), 2);
}

TEST_F(Session, LoginBuildsTheUserLinesAndLoadsTheSession)
{
    QSignalSpy user(&session, &TdmAppSession::userInfoChanged);
    QSignalSpy server(&session, &TdmAppSession::serverInfoChanged);
    login();

    const QString three = u"1.0.0.1@prof@jana"_s;
    const ConnectionParams& sent = session.channel->lastParams();
    EXPECT_EQ(sent.lines(),
        (QStringList { u"HostName=local.example"_s, u"Port=8080"_s, u"CommunicationProtocol=http"_s,
            u"DSAuthenticationUser="_s + three, u"DSAuthenticationPassword=secret"_s }));
    // The channel saw a single user line at login. The second one, with the identity 4242
    // appended, can only be built once the user information has arrived.
    EXPECT_EQ(session.connectionParams().values(ConnectionParams::User),
        (QStringList { three, three + u"@4242"_s }));
    EXPECT_EQ(session.Profile(), u" prof"_s);
    EXPECT_EQ(session.UserName(), u"jana "_s);
    // Being logged in and having an open connection are separate states: login closes its
    // connection and ServerConnected() stays true.
    EXPECT_FALSE(session.conConnection().isOpen());

    EXPECT_TRUE(session.ServerConnected());
    EXPECT_EQ(session.Identity(), 4242);
    EXPECT_TRUE(session.hasRights(u"Role_Admin"_s));
    // Codes of rights are compared with regard to case.
    EXPECT_FALSE(session.hasRights(u"role_admin"_s));
    EXPECT_TRUE(session.MSProjectEnabled());
    EXPECT_TRUE(session.EconomyEnabled());
    EXPECT_FALSE(session.SSLEnabled());
    EXPECT_TRUE(session.PersonalDBEnabled());
    EXPECT_TRUE(session.PrivateConnectionProfil());
    EXPECT_FALSE(session.PublicConnectionProfil());
    EXPECT_EQ(user.at(0).at(0).toString(), u"<dmApp\\User>:Jana Nováková"_s);
    EXPECT_EQ(server.at(0).at(0).toString(), u"<dmApp\\Server_Version>:2.1"_s);
    EXPECT_EQ(platform::FormatSettings::current(), serverFormats);

    // Later openings reuse the list with both user lines.
    session.StartConnection();
    EXPECT_EQ(session.channel->lastParams().values(ConnectionParams::User).size(), 2);
    session.StopConnection();

    session.Disconnect();
    // Logging out clears the server's abilities but not the rights, so hasRights() alone does not
    // tell whether anyone is logged in.
    EXPECT_FALSE(session.MSProjectEnabled());
    EXPECT_TRUE(session.hasRights(u"Role_Admin"_s)) << "the codes stay until the next login";
}

TEST_F(Session, PasswordChangeKeepsOnlyTheThreePartUser)
{
    login(TdmAppSession::PublicServer);
    session.ChangeConnectionPassword(u" new "_s);
    const ConnectionParams& params = session.connectionParams();
    // The line with the identity is dropped, leaving one user line, and the new password is stored
    // without its outer blanks.
    EXPECT_EQ(params.values(ConnectionParams::User), QStringList { u"1.0.0.1@prof@jana"_s });
    EXPECT_EQ(params.value(ConnectionParams::Password), u"new"_s);
    EXPECT_EQ(params.value(ConnectionParams::HostName), u"public.example"_s);
    EXPECT_TRUE(session.ServerConnected());
    EXPECT_FALSE(session.conConnection().isOpen());

    // When the opening during a password change is refused, the session counts as logged out, and
    // the next bracket throws without reaching the server.
    session.channel->failOpen(platform::ServerError(1, u"Auth: refused"_s));
    EXPECT_THROW(session.ChangeConnectionPassword(u"other"_s), platform::ServerError);
    EXPECT_FALSE(session.ServerConnected());
    EXPECT_THROW(session.StartConnection(), TNotAuthorizedError);
}

TEST_F(Session, AFailedLoginRaisesTheServersErrorAndStaysLoggedOut)
{
    session.channel->failOpen(platform::ServerError(101, u"Verze: stará\nhttp://a"_s));
    // Caught by hand, not with EXPECT_THROW, because the error's code has to be examined.
    try {
        login();
        FAIL() << "no error";
    } catch (const platform::ServerError& e) {
        EXPECT_EQ(e.code(), 101);
    }
    EXPECT_FALSE(session.ServerConnected());
    EXPECT_FALSE(session.MSProjectEnabled());
}

TEST_F(Session, FailedLoadsAreLoggedAndTheLoginStands)
{
    // Two loads raise an error and the third answers with an array where a user object is
    // expected. Each failure is logged under its own loader and leaves that loader's defaults: no
    // abilities, no rights, identity 0.
    session.channel->fail(u"TdsnSystem.getServerInfo"_s, 1, u"Server: down"_s);
    session.channel->fail(u"TdsnSystem.getRights"_s, 1, u"Server: down"_s);
    session.channel->answer(u"TdsnSystem.getUserInfo"_s, nlohmann::ordered_json::array());
    login();
    EXPECT_TRUE(session.ServerConnected());
    EXPECT_FALSE(session.MSProjectEnabled());
    EXPECT_FALSE(session.hasRights(u"Role_Admin"_s));
    EXPECT_EQ(session.Identity(), 0);
    EXPECT_EQ(platform::FormatSettings::current(), clientFormats) << "the client's own formats stay";
    for (const char* function : { "_loadRights", "_loadUserInfo", "_loadServerInfo" }) {
        SCOPED_TRACE(function);
        EXPECT_TRUE(std::any_of(session.log.begin(), session.log.end(), [&](const TestSession::LogEntry& e) {
            return e.level == 'E' && e.function == QLatin1String(function);
        }));
    }
}

TEST_F(Session, SetsTheTransportKeyFromTheChosenServerBeforeOpening)
{
    // Enciphers a fixed text under the given key and leaves that key installed, so the order of
    // calls matters wherever this is used.
    const auto cipherText = [](const QByteArray& key) {
        setT3DESFilterKey(key);
        return T3DESFilter().ProcessInput("message");
    };
    ASSERT_NE(cipherText(DefaultT3DESTransportKey), cipherText({})) << "the key must show in the cipher text";
    // With cryptCom N the configured key is ignored, so "other" must not show in the cipher text;
    // with A a configured key such as "JinyKlic" is used as it stands.
    const struct {
        const char* name;
        QVariant cryptCom;
        QVariant key;
        QByteArray expectedKey;
    } cases[] = {
        { "switched off", u"N"_s, u"other"_s, {} },
        { "built-in key", u"A"_s, QString(), DefaultT3DESTransportKey },
        { "configured key", u"A"_s, u"JinyKlic"_s, "JinyKlic" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        session.config.insert(u"serverPublic\\dsnParameter\\cryptCom"_s, c.cryptCom);
        session.config.insert(u"serverPublic\\dsnParameter\\cryptKey"_s, c.key);
        // A leftover key proves that login sets the key in each case, also when enciphering is
        // switched off.
        setT3DESFilterKey("stale");
        login(TdmAppSession::PublicServer);
        // Taken before the comparison, because cipherText installs the expected key and would make
        // both sides equal.
        const QByteArray sent = T3DESFilter().ProcessInput("message");
        EXPECT_EQ(sent, cipherText(c.expectedKey));
    }
    // Clears the process-wide key for the tests that follow.
    setT3DESFilterKey({});
}
