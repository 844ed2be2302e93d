#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class TdmAppSession;

// Asks for the login name, password, profile and server and logs in through the session.
// Whether the login succeeded is read afterwards from ServerConnected.
class TfrmLogin : public QDialog {
    Q_OBJECT
public:
    TfrmLogin(QWidget* owner, TdmAppSession& app);

    void UpdateControls();

protected:
    void done(int result) override;

private:
    void btnLoginClick();
    void showVersionRejection(const QString& message);
    void restoreFields();
    void storeFields() const;

    TdmAppSession& m_app;
    QLineEdit* const edtName;
    QLineEdit* const edtPassword;
    QLineEdit* const edtProfil;
    QComboBox* const cbbServer;
    QPushButton* const btnLogin;
    QPushButton* const btnStorno;
};
