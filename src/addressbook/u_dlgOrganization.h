#pragma once

#include <QDialog>
#include <map>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class TdmAppSession;
namespace platform {
class DataSet;
}

// "Karta organizace": one subject of the organization tree (folder, organization, department).
class TdlgOrganization : public QDialog {
    Q_OBJECT
public:
    TdlgOrganization(TdmAppSession& app, QWidget* owner);
    ~TdlgOrganization() override;

    // A new subject under the parent, of the action's type.
    void InitRecord(qint64 IDParent, qint64 SubjectType);
    // The subject's record; a failure keeps "Uložit" disabled.
    void LoadRecord(qint64 ID);
    void UpdateControls();
    // Writes the subject and updates the cached tree without reloading it: the subject's id.
    qint64 SaveRecord(bool _bGetPosition);

    platform::DataSet* mdData() const { return m_mdData; }
    QPushButton* btnOk() const { return m_btnOk; }
    QComboBox* combo(const QString& column) const { return m_combos.at(column); }
    QCheckBox* check(const QString& column) const { return m_checks.at(column); }
    QLineEdit* edit(const QString& column) const { return m_edits.at(column); }

private:
    void showRow();
    void readControls();
    void fillCombo(const QString& column);
    void checkChanged();
    void updateCache(qint64 id, bool added);

    TdmAppSession& m_app;
    platform::DataSet* const m_mdData;
    std::map<QString, QLineEdit*> m_edits;
    std::map<QString, QComboBox*> m_combos;
    std::map<QString, QCheckBox*> m_checks;
    QPushButton* m_btnOk = nullptr;
    bool _bEnableEdit = true;
};
