/*
 * Drives the login, password, message and update dialogs through their named child widgets,
 * against a session whose server channel is scripted. A test prepares the answers or failures of
 * the channel, fills in fields, clicks a button, and then checks the dialog's result, the recorded
 * message boxes and the state of the session. The last test uses a real HTTP server on the local
 * machine, so that a download and the start of the updater run for real.
 */
#include "SessionFakes.h"
#include "UpdateArchives.h"
#include "app/u_frmLogin.h"
#include "app/u_frmMessage.h"
#include "app/u_frmPassword.h"
#include "app/u_frmURLDialog.h"
#include "platform/MessageBoxes.h"
#include "support/WindowShots.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <httplib.h>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

class SessionWindows : public testing::Test {
protected:
    // Declared before the session, so the folder is created before it and removed after it.
    QTemporaryDir settingsDir;
    TestSession app;

    void SetUp() override
    {
        // The settings path and the recorded message boxes are shared by the whole process.
        // Setting both anew lets each test count its boxes from zero and keeps it off the user's
        // own settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        platform::MessageBoxes::reset();
    }

    template <class Widget> static Widget* child(QWidget& window, const char* name)
    {
        auto* const widget = window.findChild<Widget*>(QLatin1String(name));
        // ASSERT_NE cannot be used in a function that returns a value, so a missing widget is
        // reported by name and the null pointer is still returned.
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    static void picture(QWidget& window, const QString& name) { shootWindow(window, name); }
};

} // namespace

TEST_F(SessionWindows, LoginButtonWantsNamePasswordAndProfile)
{
    TfrmLogin window(nullptr, app);
    // Spaces around a value do not matter, but a value of spaces alone counts as empty: " jana "
    // enables the button and "  " does not.
    const struct {
        QString name, password, profile;
        bool enabled;
    } cases[] = {
        { u"jana"_s, u"x"_s, u"kormid"_s, true },
        { u" jana "_s, u" x "_s, u" kormid"_s, true },
        { u"jana"_s, u"x"_s, u"   "_s, false },
        { u"jana"_s, QString(), u"kormid"_s, false },
        { u"  "_s, u"x"_s, u"kormid"_s, false },
    };
    // One window serves all rows, so the button must also go back to disabled: the second row
    // leaves it enabled and the third, with a blank profile, has to turn it off.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + "/" + c.profile.toStdString());
        child<QLineEdit>(window, "edtName")->setText(c.name);
        child<QLineEdit>(window, "edtPassword")->setText(c.password);
        child<QLineEdit>(window, "edtProfil")->setText(c.profile);
        EXPECT_EQ(child<QPushButton>(window, "btnLogin")->isEnabled(), c.enabled);
    }
    picture(window, u"kormid-login"_s);
}

TEST_F(SessionWindows, PasswordChangeWantsTheSameTrimmedPasswordTwice)
{
    TfrmPassword window(nullptr, app);
    // "Heslo1 " and " Heslo1" are equal once trimmed, while "heslo1" differs by case. The two
    // blank rows show that equality alone is not enough.
    const struct {
        QString password, confirmation;
        bool enabled;
    } cases[] = {
        { u"Heslo1 "_s, u" Heslo1"_s, true },
        { u"Heslo1"_s, u"heslo1"_s, false },
        { u"   "_s, u"   "_s, false },
        { QString(), QString(), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        child<QLineEdit>(window, "edtNewPass")->setText(c.password);
        child<QLineEdit>(window, "edtConfirmPass")->setText(c.confirmation);
        EXPECT_EQ(child<QPushButton>(window, "btnOk")->isEnabled(), c.enabled);
    }
    EXPECT_EQ(child<QLineEdit>(window, "edtNewPass")->maxLength(), 50);
}

TEST_F(SessionWindows, APasswordChangeWhileLoggedOutShowsItsMessageAndStays)
{
    TfrmPassword window(nullptr, app);
    child<QLineEdit>(window, "edtNewPass")->setText(u"Heslo1"_s);
    child<QLineEdit>(window, "edtConfirmPass")->setText(u"Heslo1"_s);
    // The button depends on the two fields and not on the login, so the refusal comes only after
    // the click.
    child<QPushButton>(window, "btnOk")->click();
    EXPECT_NE(window.result(), QDialog::Accepted);
    // An ASSERT, because the next line reads the first element.
    ASSERT_EQ(platform::MessageBoxes::shown().size(), 1);
    EXPECT_EQ(platform::MessageBoxes::shown()[0].text, u"<frmPassword\\msgCannotChangePassword>"_s);
    // Once by the refused bracket, once by the dialog.
    EXPECT_EQ(app.countLog('E', u"<dmApp\\User_is_not_authorized>"_s), 2);
}

TEST_F(SessionWindows, AFailedNotificationShowsTheServersTextAndKeepsTheMessage)
{
    app.setTestLogin({});
    app.channel->fail(u"TdsnSystem.sendNotification"_s, 1, u"Oznámení: adresát neexistuje"_s);
    TfrmMessage window(nullptr, app);
    EXPECT_FALSE(child<QPushButton>(window, "btnOk")->isEnabled());
    child<QPlainTextEdit>(window, "memMESSAGE")->setPlainText(u" x "_s);
    ASSERT_TRUE(child<QPushButton>(window, "btnOk")->isEnabled());
    child<QPushButton>(window, "btnOk")->click();
    EXPECT_NE(window.result(), QDialog::Accepted);
    ASSERT_EQ(platform::MessageBoxes::shown().size(), 1);
    // The part up to the colon is dropped and the first letter raised: "Oznámení: adresát
    // neexistuje" becomes "Adresát neexistuje".
    EXPECT_EQ(platform::MessageBoxes::shown()[0].text, u"Adresát neexistuje"_s);
    // The text stays as typed, spaces included, so the user can try again without writing it anew.
    EXPECT_EQ(child<QPlainTextEdit>(window, "memMESSAGE")->toPlainText(), u" x "_s);
    // The failure path has to clean up as the normal one does: the connection is closed and the
    // cursor is back to its default shape.
    EXPECT_FALSE(app.conConnection().isOpen());
    EXPECT_EQ(platform::ScreenCursor::current(), platform::ScreenCursor::Shape::Default);
}

TEST_F(SessionWindows, RejectionDialogShowsTheLinksOfTheChosenServer)
{
    app.channel->failOpen(platform::ServerError(101, u"x"_s));
    // The connect is meant to fail; it is called because the session keeps PrivateServer as the
    // chosen server, and the dialog picks its links by that.
    EXPECT_THROW(app.Connect(u"p"_s, u"u"_s, u"x"_s, TdmAppSession::PrivateServer), platform::ServerError);
    TfrmURLDialog dialog(nullptr, app);
    dialog.Init(u"Verze klienta 1.0.0.1 již není podporována."_s,
        u"private=https://a.example/k.zip;public=https://b.example/k.zip;https://c.example/k.zip"_s, true);
    // Of the three entries, the one marked private loses its prefix, the public one is left out
    // and the unmarked one stays. That makes two links, so the third label is hidden below.
    EXPECT_EQ(
        dialog.linkAddresses(), (QStringList { u"https://a.example/k.zip"_s, u"https://c.example/k.zip"_s }));
    EXPECT_TRUE(child<QLabel>(dialog, "lblClientURL1")->text().contains(u"frmLogin\\Private"_s));
    EXPECT_TRUE(child<QLabel>(dialog, "lblClientURL3")->isHidden());
    EXPECT_TRUE(child<QPushButton>(dialog, "btnOk")->isHidden());
    EXPECT_FALSE(child<QPushButton>(dialog, "btnUpload")->isHidden());
    picture(dialog, u"kormid-url-dialog"_s);
}

TEST_F(SessionWindows, ARejectionOfOneLineShowsItsTextWithoutLinks)
{
    app.channel->failOpen(platform::ServerError(101, u"Verze: Klient 1.0.0.1 již není podporován."_s));
    TfrmLogin window(nullptr, app);
    child<QLineEdit>(window, "edtName")->setText(u"jana"_s);
    child<QLineEdit>(window, "edtPassword")->setText(u"x"_s);
    child<QLineEdit>(window, "edtProfil")->setText(u"kormid"_s);
    bool seen = false;
    // The click on the login button does not return while the rejection dialog is open. The timer
    // is therefore set beforehand; it fires in the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TfrmURLDialog*>(QApplication::activeModalWidget());
        // A failed ASSERT leaves only this lambda, so the flag checked after the click stays
        // false.
        ASSERT_NE(dialog, nullptr);
        seen = true;
        // The leading "Verze: " is cut off, as it is the part before the first colon.
        EXPECT_EQ(child<QLabel>(*dialog, "lblMessage")->text(), u"Klient 1.0.0.1 již není podporován."_s);
        EXPECT_TRUE(dialog->linkAddresses().isEmpty());
        for (const char* link : { "lblClientURL1", "lblClientURL2", "lblClientURL3" })
            EXPECT_TRUE(child<QLabel>(*dialog, link)->isHidden()) << link;
        // Nothing to download: the dialog is only closed.
        EXPECT_FALSE(child<QPushButton>(*dialog, "btnOk")->isHidden());
        EXPECT_TRUE(child<QPushButton>(*dialog, "btnUpload")->isHidden());
        picture(*dialog, u"kormid-url-dialog-one-line"_s);
        // Ends the modal loop; without it the click below would wait forever.
        dialog->reject();
    });
    child<QPushButton>(window, "btnLogin")->click();
    EXPECT_TRUE(seen);
    EXPECT_NE(window.result(), QDialog::Accepted);
    EXPECT_FALSE(app.ServerConnected());
}

TEST_F(SessionWindows, AnUpdateThatCannotDownloadStaysOpenWithItsMessage)
{
    TfrmURLDialog dialog(nullptr, app);
    bool ended = false;
    // Replaces the end of the application with a flag, so the test program itself is not asked to
    // quit.
    dialog.setApplicationEnd([&] { ended = true; });
    // Plain http from a host other than the server's is never fetched.
    dialog.Init(u"Stará verze"_s, u"http://elsewhere.example/k.zip;;"_s, true);
    child<QPushButton>(dialog, "btnUpload")->click();
    EXPECT_FALSE(ended);
    ASSERT_EQ(platform::MessageBoxes::shown().size(), 1);
    EXPECT_EQ(platform::MessageBoxes::shown()[0].text, u"<frmURLDialog\\CannotDownload>"_s);
    // The button is usable again, so the download can be retried.
    EXPECT_TRUE(child<QPushButton>(dialog, "btnUpload")->isEnabled());
}

TEST_F(SessionWindows, AFailedReconnectAfterAPasswordChangeLogsOut)
{
    app.setTestLogin({ u"Role_Admin"_s });
    // The server takes the new password, then refuses the reconnect.
    app.channel->on(u"TdsnSystem.changePassword"_s, [this](const std::vector<platform::MethodValue>& params) {
        // Both fields were typed with a space, one in front and one behind; the server must get
        // the trimmed password.
        EXPECT_EQ(std::get<QString>(params.at(0)), u"Heslo1"_s);
        // Set only when the call arrives, so that the password change itself succeeds and just the
        // reconnect after it fails.
        app.channel->failOpen(platform::ServerError(1, u"Auth: refused"_s));
        return platform::MethodValue(platform::NoValue {});
    });
    TfrmPassword window(nullptr, app);
    child<QLineEdit>(window, "edtNewPass")->setText(u" Heslo1"_s);
    child<QLineEdit>(window, "edtConfirmPass")->setText(u"Heslo1 "_s);
    child<QPushButton>(window, "btnOk")->click();

    EXPECT_NE(window.result(), QDialog::Accepted);
    ASSERT_EQ(platform::MessageBoxes::shown().size(), 1);
    EXPECT_EQ(platform::MessageBoxes::shown()[0].text, u"<frmPassword\\msgCannotChangePassword>"_s);
    EXPECT_FALSE(app.ServerConnected());
    EXPECT_FALSE(app.hasRights(u"Role_Admin"_s)) << "nothing of the old session stays";

    // A further attempt in the same dialog fails at the bracket.
    child<QPushButton>(window, "btnOk")->click();
    EXPECT_EQ(platform::MessageBoxes::shown().size(), 2);
    // Two clicks but one recorded call: the second attempt never reached the server.
    EXPECT_EQ(app.channel->methods(), QStringList { u"TdsnSystem.changePassword"_s });
}

TEST_F(SessionWindows, AnOnlineUpdateStartsTheUpdaterAndEndsTheClient)
{
    QTemporaryDir temp;
    const QString marker = temp.filePath(u"started"_s);
    const QByteArray archive = makeZip({ { UpdaterPath, updaterScript(marker), {} } });
    httplib::Server server;
    server.Get("/k.zip", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(archive.toStdString(), "application/zip");
    });
    // Binding before the thread starts gives the free port that the links below need.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::yield();

    // The private folder goes below this test's own temporary folder.
    const QByteArray savedTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp.path().toLocal8Bit());
    // Plain http is accepted only from the server's own host, so the session is told that its
    // server is the local machine.
    app.config.insert(u"serverLocal\\dsnConnection\\hostName"_s, u"127.0.0.1"_s);
    TfrmURLDialog dialog(nullptr, app);
    bool ended = false;
    dialog.setApplicationEnd([&] { ended = true; });
    // arg() fills in both places marked %1. Only /k.zip is served, so the first link fails and the
    // dialog has to go on to the second.
    dialog.Init(
        u"Stará verze"_s, u"http://127.0.0.1:%1/missing.zip;http://127.0.0.1:%1/k.zip"_s.arg(port), true);
    child<QPushButton>(dialog, "btnUpload")->click();
    qputenv("TMPDIR", savedTmp);
    // The download has ended by the time click() returns, so the server can stop. The thread must
    // be joined before it is destroyed, or the program would terminate.
    server.stop();
    thread.join();

    EXPECT_TRUE(platform::MessageBoxes::shown().isEmpty());
    EXPECT_TRUE(ended);
    // The updater runs on its own and may write its marker later, hence the wait. The marker holds
    // the client's folder with a trailing slash.
    EXPECT_EQ(waitForMarker(marker), (QCoreApplication::applicationDirPath() + u'/').toLocal8Bit());
    EXPECT_EQ(child<QLabel>(dialog, "lblMessage")->text(), u"<frmURLDialog\\FinishApplication>"_s);
}
