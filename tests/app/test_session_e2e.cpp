/*
 * Runs the client against a server process of its own, through the same windows a user fills in. A
 * test first calls start, which launches the server, writes a client folder leading to its port
 * and creates the application object on that folder; login then works the login window. Results
 * are read from the application's state, the recorded message boxes and, where that is not enough,
 * the server's SQLite database or a channel opened directly.
 */
#include "AppServerProcess.h"
#include "app/u_dmApp.h"
#include "app/u_frmLogin.h"
#include "app/u_frmMessage.h"
#include "app/u_frmPassword.h"
#include "app/u_frmURLDialog.h"
#include "platform/FormatSettings.h"
#include "platform/HttpServerChannel.h"
#include "platform/MessageBoxes.h"
#include "platform/ServerError.h"
#include "server/u_globalFunctions.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <set>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using platform::MessageBoxes;

namespace {

// A loopback port that nothing listens on: bound once to learn a free number, then released.
int closedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    // sin_port stays zero, so bind lets the system choose a free port, and getsockname writes the
    // choice back into the same structure.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    // The port is kept in network byte order: 8080 is stored as the bytes 1F 90, which a
    // little-endian machine would read as 36895 without the conversion.
    return ntohs(address.sin_port);
}

// A client program folder whose configuration points both servers at the given port.
class ClientFolder {
public:
    explicit ClientFolder(int port)
    {
        // The folders come first, because QFile does not create missing directories when it opens
        // a file for writing.
        QDir(m_root.path()).mkpath(u"prog/configs"_s);
        QDir(m_root.path()).mkpath(u"tmp"_s);
        QFile config(exeDir() + u"configs/config.xml"_s);
        config.open(QIODevice::WriteOnly);
        QByteArray server = "<dsnConnection><hostName>127.0.0.1</hostName><port>" + QByteArray::number(port)
            + "</port><commProtocol>http</commProtocol></dsnConnection>";
        config.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<appConfig><serverLocal>" + server
            + "</serverLocal><serverPublic>" + server
            + "</serverPublic><app><langPath>lang\\</langPath><defLang>czech</defLang>"
              "<debugLevel>2</debugLevel></app></appConfig>\n");
        // Closing flushes the buffered text, so the application finds a complete configuration
        // when it starts.
        config.close();
        // KORMID_SOURCE_DIR has to name the source tree, from which the Czech texts are taken.
        QFile::copy(
            qEnvironmentVariable("KORMID_SOURCE_DIR") + u"/lang/czech.lng"_s, exeDir() + u"czech.lng"_s);
        // Sends the user's native-format settings into the temporary folder, so that tests leave
        // the real ones alone and each folder begins without remembered values.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_root.filePath(u"settings"_s));
    }

    // Both paths end in a slash, since file names are appended to them directly.
    QString exeDir() const { return m_root.filePath(u"prog"_s) + u'/'; }
    QString tempDir() const { return m_root.filePath(u"tmp"_s) + u'/'; }

private:
    // Deletes the whole tree when destroyed, so this object has to outlive the application that
    // works in it.
    QTemporaryDir m_root;
};

class SessionEndToEnd : public testing::Test {
protected:
    // Has to run before the helpers, which dereference the three pointers filled here. A given
    // clientPort replaces the server's real port in the client's configuration only.
    void start(const QByteArray& serverLines = {}, std::optional<int> clientPort = {})
    {
        server = std::make_unique<AppServerProcess>(serverLines);
        folder = std::make_unique<ClientFolder>(clientPort.value_or(server->port()));
        app = std::make_unique<TdmApp>(nullptr, TdmApp::Folders { folder->exeDir(), folder->tempDir() });
        // Closing a connection can include a pause; at zero the tests spend no time in it.
        app->setDisconnectPause(std::chrono::milliseconds(0));
        // Drops the records of earlier tests, so that counts of shown boxes begin at zero.
        MessageBoxes::reset();
    }

    // Fills the login window and presses its button; the window stays open on failure.
    bool login(const QString& password, int server = 0)
    {
        TfrmLogin window(nullptr, *app);
        window.findChild<QLineEdit*>(u"edtName"_s)->setText(QLatin1String(AppServerProcess::AdminLogin));
        window.findChild<QLineEdit*>(u"edtPassword"_s)->setText(password);
        window.findChild<QLineEdit*>(u"edtProfil"_s)->setText(QLatin1String(AppServerProcess::Profile));
        window.findChild<QComboBox*>(u"cbbServer"_s)->setCurrentIndex(server);
        window.show();
        window.findChild<QPushButton*>(u"btnLogin"_s)->click();
        // click() runs the connected handler before it returns, so the outcome can be read at
        // once. A window that was never accepted still has the result 0, which equals Rejected.
        return window.result() == QDialog::Accepted && app->ServerConnected();
    }

    // The text a wrong password gets from the server, read straight off the channel.
    QString serverRefusal(const QString& password)
    {
        // Uses a channel of its own, so the application's login state is not touched. An empty
        // result means that the server accepted the password.
        platform::HttpServerChannel channel;
        platform::ConnectionParams params;
        params.add(platform::ConnectionParams::HostName, u"127.0.0.1"_s);
        params.add(platform::ConnectionParams::Port, QString::number(server->port()));
        params.add(platform::ConnectionParams::CommunicationProtocol, u"http"_s);
        params.add(platform::ConnectionParams::User, u"1.0.0.1@kormid@admin"_s);
        params.add(platform::ConnectionParams::Password, password);
        try {
            channel.open(params);
        } catch (const platform::ServerError& e) {
            return e.message();
        }
        return {};
    }

    // Members are destroyed in reverse order: the application goes first, then its folder, and the
    // server process last.
    std::unique_ptr<AppServerProcess> server;
    std::unique_ptr<ClientFolder> folder;
    std::unique_ptr<TdmApp> app;
};

} // namespace

TEST_F(SessionEndToEnd, AGoodLoginLoadsRightsIdentityFlagsAndFormats)
{
    start();
    ASSERT_TRUE(login(QLatin1String(AppServerProcess::AdminPassword)));
    EXPECT_TRUE(MessageBoxes::shown().isEmpty());
    EXPECT_TRUE(app->hasRights(u"Role_I_Am_Contact"_s));
    EXPECT_TRUE(app->hasRights(u"Role_Notification"_s));
    EXPECT_GT(app->Identity(), 0);
    EXPECT_TRUE(app->EconomyEnabled());
    EXPECT_TRUE(app->PersonalDBEnabled());
    EXPECT_FALSE(app->MSProjectEnabled());
    EXPECT_FALSE(app->SSLEnabled());
    EXPECT_EQ(platform::FormatSettings::current().decimalSeparator, u',');
    // The last user line carries the identity the server returned; for an identity of 7 it would
    // end in "@7".
    EXPECT_TRUE(app->connectionParams()
                    .values(platform::ConnectionParams::User)
                    .last()
                    .endsWith(u'@' + QString::number(app->Identity())));

    // A bracket after the login opens a session on the server with both user lines.
    {
        TConnectionBracket bracket(*app);
        EXPECT_TRUE(app->conConnection().isOpen());
        EXPECT_NO_THROW(app->LastTableChange(u"KM_AUTH"_s));
        bracket.stop();
    }
    EXPECT_FALSE(app->conConnection().isOpen());

    // The next window remembers the login, never the password.
    TfrmLogin again(nullptr, *app);
    EXPECT_EQ(again.findChild<QLineEdit*>(u"edtName"_s)->text(), u"admin"_s);
    EXPECT_EQ(again.findChild<QLineEdit*>(u"edtProfil"_s)->text(), u"kormid"_s);
    EXPECT_TRUE(again.findChild<QLineEdit*>(u"edtPassword"_s)->text().isEmpty());
}

TEST_F(SessionEndToEnd, AWrongPasswordShowsTheServersTextAfterTheFirstColon)
{
    start();
    EXPECT_FALSE(login(u"wrong"_s));
    const QString refusal = serverRefusal(u"wrong"_s);
    // Without a colon there would be no prefix to cut, and the comparison of texts below would
    // prove nothing.
    ASSERT_TRUE(refusal.contains(u':'));
    ASSERT_EQ(MessageBoxes::shown().size(), 1);
    EXPECT_EQ(MessageBoxes::shown()[0].kind, MessageBoxes::Kind::Warning);
    // The sentence after the colon, without the blank before it.
    EXPECT_EQ(MessageBoxes::shown()[0].text, stripErrorPrefix(refusal).trimmed());
    EXPECT_TRUE(MessageBoxes::shown()[0].text.at(0).isUpper());
    EXPECT_FALSE(app->ServerConnected());
}

TEST_F(SessionEndToEnd, AnUnreachableServerShowsTheNoConnectionText)
{
    // The server is running, but the client is sent to another port, so the failure comes from
    // connecting and not from a refused login.
    start({}, closedPort());
    EXPECT_FALSE(login(QLatin1String(AppServerProcess::AdminPassword)));
    ASSERT_EQ(MessageBoxes::shown().size(), 1);
    EXPECT_EQ(MessageBoxes::shown()[0].kind, MessageBoxes::Kind::Error);
    EXPECT_EQ(MessageBoxes::shown()[0].caption, u"Chyba akce"_s);
    // The expected text is looked up by its key, so rewording the translation does not break the
    // test.
    EXPECT_EQ(MessageBoxes::shown()[0].text, app->getMess(u"dmApp\\Cannot_connect_to_server"_s));
}

TEST_F(SessionEndToEnd, ARejectedVersionShowsItsLinks)
{
    start("minClientVersion = 99.0.0.0\n");
    QStringList links;
    QString message;
    // The dialog is modal and holds up login until it is closed. The timer is therefore set
    // beforehand: it fires in the dialog's own event loop, copies the contents out and rejects the
    // dialog so that login can return.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TfrmURLDialog*>(QApplication::activeModalWidget());
        // A failure here leaves only the lambda, not the test around it.
        ASSERT_NE(dialog, nullptr);
        links = dialog->linkAddresses();
        message = dialog->findChild<QLabel*>(u"lblMessage"_s)->text();
        // Leaves a picture for viewing by eye; the test does not read it back.
        dialog->grab().save(QDir::temp().filePath(u"kormid-url-dialog.png"_s));
        dialog->reject();
    });
    EXPECT_FALSE(login(QLatin1String(AppServerProcess::AdminPassword)));
    EXPECT_EQ(links, (QStringList { u"https://private.example/k.zip"_s, u"http://127.0.0.1/k.zip"_s }));
    EXPECT_TRUE(message.contains(u"1.0.0.1"_s)) << message.toStdString();
    EXPECT_FALSE(app->ServerConnected());
}

TEST_F(SessionEndToEnd, APasswordChangeWorksAndTheOldPasswordStops)
{
    start();
    const QString oldPassword = QLatin1String(AppServerProcess::AdminPassword);
    ASSERT_TRUE(login(oldPassword));
    {
        TfrmPassword dialog(nullptr, *app);
        // The two entries differ only in their outer blanks. The enabled button and the later
        // login with the bare text show that these blanks do not count.
        dialog.findChild<QLineEdit*>(u"edtNewPass"_s)->setText(u"Nove-Heslo-1 "_s);
        dialog.findChild<QLineEdit*>(u"edtConfirmPass"_s)->setText(u" Nove-Heslo-1"_s);
        auto* ok = dialog.findChild<QPushButton*>(u"btnOk"_s);
        ASSERT_TRUE(ok->isEnabled());
        ok->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_TRUE(MessageBoxes::shown().isEmpty());
    EXPECT_TRUE(app->ServerConnected());
    EXPECT_EQ(app->connectionParams().values(platform::ConnectionParams::User).size(), 1);

    // Logging out first makes both attempts below full logins: the old password must fail and the
    // new one must pass.
    app->Disconnect();
    EXPECT_FALSE(login(oldPassword));
    EXPECT_TRUE(login(u"Nove-Heslo-1"_s));
}

TEST_F(SessionEndToEnd, ANotificationReachesTheServer)
{
    start();
    ASSERT_TRUE(login(QLatin1String(AppServerProcess::AdminPassword)));
    {
        TfrmMessage dialog(nullptr, *app);
        auto* ok = dialog.findChild<QPushButton*>(u"btnOk"_s);
        auto* text = dialog.findChild<QPlainTextEdit*>(u"memMESSAGE"_s);
        // Blanks alone do not make a message, so the button stays disabled; once there is text,
        // its outer blanks are kept all the way into the database.
        text->setPlainText(u"   "_s);
        EXPECT_FALSE(ok->isEnabled());
        text->setPlainText(u"  Porada v 10:00  "_s);
        dialog.findChild<QLineEdit*>(u"edtADDRESS"_s)->setText(u"novak; "_s);
        ok->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_TRUE(MessageBoxes::shown().isEmpty());

    // Reads the server's database file under a connection name of its own, so the check does not
    // rely on the client to report what was stored.
    auto db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"check"_s);
    db.setDatabaseName(server->databasePath());
    ASSERT_TRUE(db.open());
    {
        QSqlQuery q(u"SELECT MESSAGE, ADDRESS_LIST, ID_AUTH_FROM FROM KM_NOTIFICATION"_s, db);
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), u"  Porada v 10:00  "_s);
        EXPECT_EQ(q.value(1).toString(), u"novak; "_s);
        EXPECT_EQ(q.value(2).toLongLong(), app->Identity());
    }
    db.close();
    // removeDatabase expects no query or handle to be left: the block above has ended the query,
    // and this assignment lets go of the handle.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"check"_s);
}

// A list too large for the server to hold is sent as it is read, block by block; the client's
// channel reads it whole: every incident of every version, each with its long description.
TEST_F(SessionEndToEnd, AListTooLargeToHoldReachesTheClientWhole)
{
    start();
    auto db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"incidents"_s);
    db.setDatabaseName(server->databasePath());
    ASSERT_TRUE(db.open());
    {
        // Copies of the demo's incidents, each description 1,900 characters of Czech text, as
        // another program writes them: some 7 MB of answer.
        QStringList columns;
        // Column names are read from the table itself, so the copy follows changes of the schema.
        // ID is left out, because each copy needs its own.
        QSqlQuery info(u"PRAGMA table_info(PP_PROJ_INCI)"_s, db);
        while (info.next()) {
            if (info.value(1).toString() != QLatin1String("ID"))
                columns << info.value(1).toString();
        }
        // Both lists keep the same order, so each column is filled from itself, except
        // DESCRIPTION, which gets an expression. The anchors in the pattern spare longer names
        // that merely contain the word.
        QStringList values = columns;
        values.replaceInStrings(QRegularExpression(u"^DESCRIPTION$"_s),
            u"substr(replace(hex(zeroblob(1000)), '00', 'Čí' || n.value % 10), 1, 1900)"_s);
        QSqlQuery copy(db);
        // n counts from 1 to 2500 and is joined with the one incident that has the lowest ID,
        // which gives 2500 new rows.
        ASSERT_TRUE(copy.exec(
            u"WITH RECURSIVE n(value) AS (SELECT 1 UNION ALL SELECT value + 1 FROM n WHERE "
            "value < 2500) INSERT INTO PP_PROJ_INCI (%1) SELECT %2 FROM PP_PROJ_INCI i, n WHERE "
            "i.ID = (SELECT MIN(ID) FROM PP_PROJ_INCI)"_s.arg(columns.join(u", "_s), values.join(u", "_s))))
            << copy.lastError().text().toStdString();
    }
    // A multiset ignores the order of rows but keeps duplicates, so a row that is lost or
    // delivered twice makes the two sides differ.
    std::multiset<std::pair<qint64, QString>> stored;
    {
        QSqlQuery q(u"SELECT ID, COALESCE(DESCRIPTION, '') FROM PP_PROJ_INCI"_s, db);
        while (q.next())
            stored.insert({ q.value(0).toLongLong(), q.value(1).toString() });
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"incidents"_s);
    // The 2500 copies and the row they were made from come to at least 2501; anything less means
    // the preparation failed.
    ASSERT_GT(stored.size(), 2500u);

    // A channel opened directly leaves the application out, so the comparison covers only the
    // server's answer and the channel that reads it.
    platform::HttpServerChannel channel;
    platform::ConnectionParams params;
    params.add(platform::ConnectionParams::HostName, u"127.0.0.1"_s);
    params.add(platform::ConnectionParams::Port, QString::number(server->port()));
    params.add(platform::ConnectionParams::CommunicationProtocol, u"http"_s);
    params.add(platform::ConnectionParams::User, u"1.0.0.1@kormid@admin"_s);
    params.add(platform::ConnectionParams::Password, QLatin1String(AppServerProcess::AdminPassword));
    channel.open(params);
    // std::get throws for any other kind of answer, so the test stops here before comparing rows.
    const auto table = std::get<platform::ResultTable>(
        channel.call(u"TdsnProjectInci.getResult"_s, { u"DEFAULT"_s }, platform::ResultKind::Table));
    channel.close();
    std::multiset<std::pair<qint64, QString>> read;
    for (int r = 0; r < table.rowCount(); ++r)
        read.insert({ table.value(r, u"ID"_s).toLongLong(), table.value(r, u"DESCRIPTION"_s).toString() });
    EXPECT_EQ(read, stored);
}
