#pragma once

#include "app/u_NamedActions.h"

#include <QWidget>
#include <functional>
#include <map>

class QAction;
class QTableView;
class TdmAppSession;
class TdmProjectBill;
namespace registers {
class TEditableGridModel;
}

// The budget's table view: the current version as one flat table, a row per coverage line with
// its category, donor, source, type, phase and year, edited as a whole and saved in one call.
// Read-only until "Upravit rozpočet"; the budget tab hosts it as its sub-page and re-evaluates
// its own actions through `onUpdateControls`.
class TfrmProjectBillTable : public QWidget {
    Q_OBJECT
public:
    TfrmProjectBillTable(TdmProjectBill& dm, TdmAppSession& app, QWidget* parent = nullptr);
    ~TfrmProjectBillTable() override;

    // The host's condition for editing (the current version open to the project side).
    std::function<bool()> canEdit;
    // The host's actions follow every action of the table.
    std::function<void()> onUpdateControls;
    // A reload the user put off while editing, run once the edits are saved or dropped.
    std::function<void()> onDeferredReload;

    bool editing() const { return m_editing; }
    // The sub-page was entered: the default order, the table read and shown.
    void enter();
    // Rebuilds the grid from the data module's table.
    void _fillBillView();
    // The current version changed: edit mode left without saving, the table emptied.
    void ResetBillFull();
    // Before a reload that another window started: while editing, the user chooses between
    // dropping the edits and putting the reload off. True when the reload may go on now.
    bool ReloadAllowed();
    void UpdateControls();

    QAction* action(const QString& name) const;
    QTableView* grid() const { return m_grid; }
    registers::TEditableGridModel* model() const { return m_model; }
    // The cursor as the table counts it: row 1 is the first data row, 0 the titles; the column
    // in the order shown.
    int cursorRow() const;
    int cursorColumn() const;
    void setCursor(int row, int column);

private:
    void setEditing(bool on);
    void leaveEditMode();
    void commitCell();
    // Inserts a new table row before the r-th (1-based; after the last when r is past it).
    void insertRow(int r, const std::function<void()>& fill);
    void titleClicked(int logical);
    void finish();
    void actProjectBillSmallEditExecute();
    void actProjectBillSmallSaveExecute();
    void actProjectBillSmallCancelExecute();
    void actProjectBillSmallAddExecute();
    void actProjectBillSmallAddAfterExecute();
    void actProjectBillSmallCopyExecute();
    void actProjectBillSmallDelExecute();

    TdmProjectBill& m_dm;
    TdmAppSession& m_app;
    QTableView* const m_grid;
    registers::TEditableGridModel* m_model = nullptr;
    TNamedActions m_actions;
    bool m_editing = false;
    bool m_reloadDeferred = false;
};
