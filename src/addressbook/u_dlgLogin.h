#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class TdmAppSession;
namespace platform {
class DataSet;
}

// "Přihlašovací profil kontaktu": a contact's login name and profile, its password and its lock.
class TdlgLogin : public QDialog {
    Q_OBJECT
public:
    // The server's code of a login name already used in the profile.
    static constexpr int DuplicateProfile = 113;

    TdlgLogin(TdmAppSession& app, QWidget* owner);
    ~TdlgLogin() override;

    // The contact's row and the profiles; a failure keeps "Uložit" disabled.
    void LoadRecord(qint64 _iID);
    // Sends the profile; a duplicate is told first, then travels on like any failure.
    void SaveRecord(bool _bGetPosition);
    void UpdateControls();

    platform::DataSet* mdData() const { return m_mdData; }
    QLineEdit* edtLOGIN_NAME() const { return m_login; }
    QComboBox* cbbID_FORM() const { return m_profile; }
    QCheckBox* chbPaswordChange() const { return m_change; }
    QLineEdit* edtPassword() const { return m_password; }
    QLineEdit* edtPasswordRe() const { return m_passwordRe; }
    QCheckBox* chbLOCKED() const { return m_locked; }
    QPushButton* btnOk() const { return m_btnOk; }

private:
    TdmAppSession& m_app;
    platform::DataSet* const m_mdData;
    platform::DataSet* const m_mdProfiles;
    QLineEdit* m_login;
    QComboBox* m_profile;
    QCheckBox* m_change;
    QLineEdit* m_password;
    QLineEdit* m_passwordRe;
    QCheckBox* m_locked;
    QPushButton* m_btnOk = nullptr;
    bool _bEnableEdit = true;
};
