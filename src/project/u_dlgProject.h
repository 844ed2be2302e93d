#pragma once

#include <QDialog>
#include <QString>
#include <QVariant>
#include <map>
#include <vector>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class QToolButton;
class TdmAppSession;
namespace platform {
class DataSet;
}

// "Karta projektu": one project version, or a contract with obligations, edited in a one-row
// table; new projects and contracts, new versions and edits of a version.
class TdlgProject : public QDialog {
    Q_OBJECT
public:
    TdlgProject(TdmAppSession& app, QWidget* owner);
    ~TdlgProject() override;

    void LookAsContract();
    void LookForNewVersion();
    void LoadRecord(qint64 ID, qint64 IDVer, bool NewVersion);
    // A new project's or contract's position in the list; the written version's id otherwise.
    // Runs inside the caller's bracket; failures reach the caller.
    qint64 SaveRecord(bool GetPosition);
    void UpdateControls();

    platform::DataSet* data() const { return mdData; }
    QTabWidget* pages() const { return m_pages; }
    QPushButton* saveButton() const { return m_ok; }
    // The hint of a field that the mouse entered last; empty once the hints are hidden.
    QString shownHint() const { return m_shownHint; }
    bool contractLook() const { return _bContractType; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* line(
        const QString& column, int maxLength = 0, bool readOnly = false, const char* prefix = "edt");
    QPlainTextEdit* memo(const QString& column);
    QComboBox* combo(const QString& column, const QString& table);
    QWidget* personGroup(const QString& title, const QString& person, bool contract);
    QWidget* pickerEdit(QLineEdit* edit, const QString& buttonName, void (TdlgProject::*pick)());
    void setValue(const QString& column, const QVariant& value);
    void showValues(const QString& only = {});
    void showStateName();
    void presetDefaults();
    void pickOrganization();
    void pickPerson(const QString& person);
    void pickCarrier();
    void pickManager();
    void pickOwner();
    void armHint(QWidget* field);
    void hideHints();

    TdmAppSession& m_app;
    platform::DataSet* const mdData;
    bool _bEnableEdit = true;
    bool _bContractType = false;
    QTabWidget* m_pages = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_back = nullptr;
    std::multimap<QString, QWidget*> m_bound; // a column's controls (the name is on two pages)
    std::map<QWidget*, QString> m_hints;
    QTimer* m_hintTimer = nullptr;
    QString m_shownHint;
    QLineEdit* m_stateName = nullptr;
    std::vector<QWidget*> m_versionLocked; // disabled in a new version
    bool m_showing = false;
};
