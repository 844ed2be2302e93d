/*
 * Lets the user type a message and a list of further addressees and sends both to the server.
 * UpdateControls() allows sending only while the message holds more than white space. btnOkClick()
 * sends over a channel of the shared session and accepts the dialog on success; a failure is
 * logged and leaves the dialog open with its text.
 */
#include "app/u_frmMessage.h"

#include "app/u_DialogLayout.h"
#include "app/u_dmAppSession.h"
#include "platform/MessageBoxes.h"
#include "platform/ScreenCursor.h"
#include "platform/ServerError.h"
#include "server/u_ServerClass.h"
#include "server/u_globalFunctions.h"

#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

constexpr int MaxAddressLength = 1000;

} // namespace

TfrmMessage::TfrmMessage(QWidget* owner, TdmAppSession& app)
    : QDialog(owner)
    , m_app(app)
    , memMESSAGE(new QPlainTextEdit)
    , edtADDRESS(namedEdit("edtADDRESS", TEcho::Normal, MaxAddressLength))
    , btnOk(new QPushButton(u"Odeslat"_s))
    , btnStorno(new QPushButton(u"&Zpět"_s))
{
    setObjectName(u"frmMessage"_s);
    setWindowTitle(u"Zaslání zprávy"_s);
    memMESSAGE->setObjectName(u"memMESSAGE"_s);
    memMESSAGE->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memMESSAGE->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memMESSAGE->setLineWrapMode(QPlainTextEdit::NoWrap);
    layOutDialog(this, { { u"Text zprávy"_s, memMESSAGE }, { u"Seznam dalších adresátů"_s, edtADDRESS } },
        btnOk, btnStorno);
    setMinimumSize(420, 300);

    connect(memMESSAGE, &QPlainTextEdit::textChanged, this, &TfrmMessage::UpdateControls);
    connect(edtADDRESS, &QLineEdit::textChanged, this, &TfrmMessage::UpdateControls);
    connect(edtADDRESS, &QLineEdit::editingFinished, this, &TfrmMessage::UpdateControls);
    memMESSAGE->installEventFilter(this);
    connect(btnOk, &QPushButton::clicked, this, &TfrmMessage::btnOkClick);
    connect(btnStorno, &QPushButton::clicked, this, &QDialog::reject);
    UpdateControls();
}

bool TfrmMessage::eventFilter(QObject* watched, QEvent* event)
{
    // QPlainTextEdit has no editingFinished signal, so the loss of focus is caught here. The event
    // is passed on unchanged.
    if (watched == memMESSAGE && event->type() == QEvent::FocusOut)
        UpdateControls();
    return QDialog::eventFilter(watched, event);
}

void TfrmMessage::UpdateControls()
{
    // Trimming serves this test only: a text of spaces and line breaks disables the button, while
    // the message itself is sent untrimmed.
    btnOk->setEnabled(!memMESSAGE->toPlainText().trimmed().isEmpty());
}

void TfrmMessage::btnOkClick()
{
    try {
        // The cursor and the bracket live inside the try block, so both are destroyed before a
        // handler logs or shows the error.
        const platform::WaitCursor wait;
        TConnectionBracket bracket(m_app);
        TdsnSystemClient system(bracket.channel());
        // Sent exactly as typed: the server reads the addresses its own way.
        system.sendNotification(memMESSAGE->toPlainText(), edtADDRESS->text());
        bracket.stop();
    } catch (const platform::ServerError& e) {
        // The user sees the server's message, passed through shownServerError(); hence this
        // handler comes before the general one.
        m_app.AddToLogAnswerDetail(this, u"btnOkClick"_s, e);
        platform::MessageBoxes::error(shownServerError(e.message()));
        return;
    } catch (const std::exception& e) {
        m_app.AddToLogError(this, u"btnOkClick"_s, QString::fromUtf8(e.what()));
        return;
    }
    accept();
}
