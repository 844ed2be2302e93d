/*
 * Shows the login dialog, hands its four inputs to TdmAppSession::Connect and turns a server
 * refusal into a message while the dialog stays open for another try. The button is enabled only
 * while name, password and profile hold more than blanks. Name, profile and server choice are read
 * from the user's settings when the dialog is built and written back in done(), so they are kept
 * after a cancelled login too; the password is not among them.
 */
#include "app/u_frmLogin.h"

#include "app/u_DialogLayout.h"
#include "app/u_dmAppSession.h"
#include "app/u_frmURLDialog.h"
#include "platform/MessageBoxes.h"
#include "platform/ScreenCursor.h"
#include "platform/ServerError.h"
#include "server/u_globalFunctions.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStyle>

using namespace Qt::StringLiterals;

namespace {

// The current user's store "SOFTWARE\Nurv\Kormid\Client", subkey of the window's name.
QSettings loginSettings()
{
    return QSettings(u"Nurv"_s, u"Kormid"_s);
}

// A slash separates levels in QSettings, so the values lie in group frmLogin below Client.
const QString SettingsGroup = u"Client/frmLogin"_s;

} // namespace

TfrmLogin::TfrmLogin(QWidget* owner, TdmAppSession& app)
    : QDialog(owner)
    , m_app(app)
    , edtName(namedEdit("edtName"))
    , edtPassword(namedEdit("edtPassword", TEcho::Password))
    , edtProfil(namedEdit("edtProfil"))
    , cbbServer(new QComboBox)
    , btnLogin(new QPushButton(u"Přihlásit"_s))
    , btnStorno(new QPushButton(u"&Zpět"_s))
{
    setObjectName(u"frmLogin"_s);
    setWindowTitle(u"Přihlášení do systému"_s);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    cbbServer->setObjectName(u"cbbServer"_s);
    // The order matters: the index goes to Connect as the server choice, 0 for PrivateServer and 1
    // for PublicServer.
    cbbServer->addItems({ u"privátní"_s, u"veřejný"_s });
    btnLogin->setObjectName(u"btnLogin"_s);
    btnLogin->setDefault(true);
    btnStorno->setObjectName(u"btnStorno"_s);

    auto* const picture = new QLabel;
    picture->setObjectName(u"imgLogin"_s);
    // Themes without large pictures give a small one; it is scaled up to the size of the form.
    picture->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(48, 48).scaled(48, 48));
    picture->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    auto* const form = new QFormLayout;
    form->addRow(u"Přihlašovací jméno"_s, edtName);
    form->addRow(u"Heslo"_s, edtPassword);
    form->addRow(u"Profil"_s, edtProfil);
    form->addRow(u"Server"_s, cbbServer);

    auto* const buttons = new QDialogButtonBox;
    buttons->addButton(btnLogin, QDialogButtonBox::AcceptRole);
    buttons->addButton(btnStorno, QDialogButtonBox::RejectRole);

    auto* const top = new QHBoxLayout;
    top->addWidget(picture);
    top->addLayout(form, 1);
    auto* const layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
    // The dialog follows its layout's size and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumWidth(360);

    for (QLineEdit* edit : { edtName, edtPassword, edtProfil }) {
        connect(edit, &QLineEdit::textChanged, this, &TfrmLogin::UpdateControls);
        connect(edit, &QLineEdit::editingFinished, this, &TfrmLogin::UpdateControls);
    }
    connect(btnLogin, &QPushButton::clicked, this, &TfrmLogin::btnLoginClick);
    connect(btnStorno, &QPushButton::clicked, this, &QDialog::reject);

    restoreFields();
    edtName->setFocus();
    // Needed although the edits are already connected: restoring an empty text into an empty edit
    // emits no textChanged, and the button would stay enabled.
    UpdateControls();
}

void TfrmLogin::UpdateControls()
{
    btnLogin->setEnabled(!edtName->text().trimmed().isEmpty() && !edtPassword->text().trimmed().isEmpty()
        && !edtProfil->text().trimmed().isEmpty());
}

void TfrmLogin::btnLoginClick()
{
    try {
        // Lives only as long as the try block, so it is gone before a handler below shows its
        // message.
        const platform::WaitCursor wait;
        m_app.Connect(edtProfil->text(), edtName->text(), edtPassword->text(), cbbServer->currentIndex());
    } catch (const platform::ServerError& e) {
        // Writes to the log only if the error carries a detail; a plain refusal is just shown.
        m_app.AddToLogAnswerDetail(this, u"btnLoginClick"_s, e);
        if (e.code() == platform::ServerError::NoConnection)
            platform::MessageBoxes::error(m_app.getMess(u"dmApp\\Cannot_connect_to_server"_s));
        else if (e.code() == 101)
            showVersionRejection(shownServerError(e.message()));
        else
            platform::MessageBoxes::warning(shownServerError(e.message()));
        // Returns without accept(), so the dialog stays open with the inputs unchanged.
        return;
    }
    // Any other failure goes on to the unhandled-error report; the window stays open.
    accept();
}

void TfrmLogin::showVersionRejection(const QString& message)
{
    TfrmURLDialog dialog(this, m_app);
    // "\r\n" stands first in the pattern so that it counts as one break: "a\r\nb" gives two lines,
    // not three with an empty one between. The first two lines go to Init and further ones are
    // dropped; a single line is shown as a plain message.
    const QStringList lines = message.split(QRegularExpression(u"\r\n|\n|\r"_s));
    if (lines.size() >= 2)
        dialog.Init(lines[0], lines[1], true);
    else
        dialog.ShowMessage(message);
    dialog.exec();
}

void TfrmLogin::restoreFields()
{
    QSettings settings = loginSettings();
    settings.beginGroup(SettingsGroup);
    edtName->setText(settings.value(u"Name"_s).toString());
    edtProfil->setText(settings.value(u"Profile"_s).toString());
    const int server = settings.value(u"Server"_s, 0).toInt();
    // A stored value other than 1 falls back to the first entry, so a damaged setting cannot leave
    // the box without a selection.
    cbbServer->setCurrentIndex(server == 1 ? 1 : 0);
}

void TfrmLogin::storeFields() const
{
    QSettings settings = loginSettings();
    settings.beginGroup(SettingsGroup);
    settings.setValue(u"Name"_s, edtName->text());
    settings.setValue(u"Profile"_s, edtProfil->text());
    settings.setValue(u"Server"_s, cbbServer->currentIndex());
}

void TfrmLogin::done(int result)
{
    // accept() and reject() both end in done(), which makes this the one place where the fields
    // are saved.
    storeFields();
    QDialog::done(result);
}
