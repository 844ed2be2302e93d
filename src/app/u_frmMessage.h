/*
 * The dialog only refers to the session it works on, so the TdmAppSession passed in must outlive
 * it; the send button follows the message text.
 */
#pragma once

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TdmAppSession;

// Sends a notification to other users through the server.
class TfrmMessage : public QDialog {
    Q_OBJECT
public:
    TfrmMessage(QWidget* owner, TdmAppSession& app);

    void UpdateControls();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void btnOkClick();

    TdmAppSession& m_app;
    QPlainTextEdit* const memMESSAGE;
    QLineEdit* const edtADDRESS;
    QPushButton* const btnOk;
    QPushButton* const btnStorno;
};
