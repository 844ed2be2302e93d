/*
 * Asks for a new password twice and, when both entries agree, changes it on the server and then in
 * the session. UpdateControls() holds the button back until the entries match, so btnOkClick()
 * reads only the first field. The order of the two steps matters: the session takes the new
 * password only after the server call has succeeded.
 */
#include "app/u_frmPassword.h"

#include "app/u_DialogLayout.h"
#include "app/u_dmAppSession.h"
#include "platform/MessageBoxes.h"
#include "server/u_ServerClass.h"

#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

constexpr int MaxPasswordLength = 50;

} // namespace

TfrmPassword::TfrmPassword(QWidget* owner, TdmAppSession& app)
    : QDialog(owner)
    , m_app(app)
    , edtNewPass(namedEdit("edtNewPass", TEcho::Password, MaxPasswordLength))
    , edtConfirmPass(namedEdit("edtConfirmPass", TEcho::Password, MaxPasswordLength))
    , btnOk(new QPushButton(u"Změnit"_s))
    , btnStorno(new QPushButton(u"&Zpět"_s))
{
    setObjectName(u"frmPassword"_s);
    setWindowTitle(u"Změna hesla"_s);
    layOutDialog(this, { { u"Nové heslo"_s, edtNewPass }, { u"Potvrzení hesla"_s, edtConfirmPass } }, btnOk,
        btnStorno);

    connect(edtNewPass, &QLineEdit::textChanged, this, &TfrmPassword::UpdateControls);
    connect(edtConfirmPass, &QLineEdit::textChanged, this, &TfrmPassword::UpdateControls);
    connect(btnOk, &QPushButton::clicked, this, &TfrmPassword::btnOkClick);
    connect(btnStorno, &QPushButton::clicked, this, &QDialog::reject);
    UpdateControls();
}

void TfrmPassword::UpdateControls()
{
    // Spaces at both ends are ignored: " abc " and "abc" match, and btnOkClick() trims in the same
    // way before it sends.
    const QString password = edtNewPass->text().trimmed();
    btnOk->setEnabled(!password.isEmpty() && password == edtConfirmPass->text().trimmed());
}

void TfrmPassword::btnOkClick()
{
    const QString password = edtNewPass->text().trimmed();
    try {
        {
            TConnectionBracket bracket(m_app);
            TdsnSystemClient system(bracket.channel());
            system.changePassword(password);
            bracket.stop();
        }
        // The block above has ended, so the bracket is gone before the session changes its own
        // password. An exception from changePassword() skips this step.
        m_app.ChangeConnectionPassword(password);
    } catch (const std::exception& e) {
        m_app.AddToLogError(this, u"btnOkClick"_s, QString::fromUtf8(e.what()));
        platform::MessageBoxes::error(m_app.getMess(u"frmPassword\\msgCannotChangePassword"_s));
        return;
    }
    accept();
}
