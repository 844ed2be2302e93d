#pragma once

#include <QDialog>

class QListWidget;
class QPushButton;
class QTableWidget;
class TdmAppSession;
namespace platform {
class DataSet;
}

// "Oprávnění kontaktu v systému": every right of the system by group, ticked where the contact
// holds it; saved as the whole set of ticked rights.
class TdlgRights : public QDialog {
    Q_OBJECT
public:
    TdlgRights(TdmAppSession& app, QWidget* owner);
    ~TdlgRights() override;

    void LoadRecord(qint64 _iID);
    void UpdateControls();

    platform::DataSet* mdGroup() const { return m_mdGroup; }
    platform::DataSet* mdData() const { return m_mdData; }
    QListWidget* groups() const { return m_groups; }
    QTableWidget* rights() const { return m_rights; }
    QPushButton* btnOk() const { return m_btnOk; }
    // Toggles the current group's right in the given row of the rights grid.
    void toggle(int row);
    // Every right, or the current group's rights, ticked or not.
    void setAll(bool on);
    void setGroup(bool on);

private:
    void btnOkClick();
    void showGroup();
    qint64 currentGroup() const;

    TdmAppSession& m_app;
    platform::DataSet* const m_mdGroup;
    platform::DataSet* const m_mdData;
    QListWidget* const m_groups;
    QTableWidget* const m_rights;
    QPushButton* m_btnOk = nullptr;
    qint64 iID = -1;
    bool _bEnableEdit = false;
};
