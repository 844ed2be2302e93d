#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class TdmAppSession;

// Changes the user's own password on the server and reconnects with it.
class TfrmPassword : public QDialog {
    Q_OBJECT
public:
    TfrmPassword(QWidget* owner, TdmAppSession& app);

    void UpdateControls();

private:
    void btnOkClick();

    TdmAppSession& m_app;
    QLineEdit* const edtNewPass;
    QLineEdit* const edtConfirmPass;
    QPushButton* const btnOk;
    QPushButton* const btnStorno;
};
