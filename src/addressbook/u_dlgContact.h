#pragma once

#include "toolkit/u_RegisterDialog.h"

#include <map>

class QButtonGroup;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class TdmAppSession;
namespace platform {
class DataSet;
}

// "Karta kontaktu": a person, its contacts and its department of the organization tree, or the
// free-text firm of a person outside the city's organizations.
class TdlgContact : public TRegisterDialog {
    Q_OBJECT
public:
    TdlgContact(TdmAppSession& app, QWidget* owner);
    ~TdlgContact() override;

    void InitRecord(qint64) override { }
    void LoadRecord(qint64 _iID) override;
    void UpdateControls() override;
    // Add when the row's ID is 0 or less, else update: the server's position.
    qint64 SaveRecord(bool _bGetPosition) override;

    platform::DataSet* mdData() const { return m_mdData; }
    QPushButton* btnOk() const { return m_btnOk; }
    QLineEdit* edit(const QString& column) const { return m_edits.at(column); }
    QLineEdit* firm() const { return m_firm; }
    QToolButton* btnPersonalSource() const { return m_btnPersonalSource; }
    QPushButton* btnOrgAdd() const { return m_btnOrgAdd; }
    QPushButton* btnOrgRemove() const { return m_btnOrgRemove; }
    // 0 internal department, 1 external firm.
    void setOrganizationKind(int kind);

private:
    void showRow();
    QString storedFirm() const;
    void pickEmployee();
    void pickOrganization();
    void removeOrganization();
    void setDepartment(qint64 id, const QString& department, const QString& organization);

    TdmAppSession& m_app;
    platform::DataSet* const m_mdData;
    std::map<QString, QLineEdit*> m_edits;
    QLineEdit* m_firm = nullptr;
    QButtonGroup* m_kind = nullptr;
    QStackedWidget* m_pages = nullptr;
    QToolButton* m_btnPersonalSource = nullptr;
    QPushButton* m_btnOrgAdd = nullptr;
    QPushButton* m_btnOrgRemove = nullptr;
    QPushButton* m_btnOk = nullptr;
    bool _bEnableEdit = true;
};
