#pragma once

#include "app/u_NamedActions.h"
#include "budget/u_frmProjectBill.h"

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
// Read-only until "Upravit rozpočet". The budget tab hosts it as its sub-page, decides the
// enabling of its actions and runs its UpdateControls after each of them.
class TfrmProjectBillTable : public TBillTableView {
    Q_OBJECT
public:
    TfrmProjectBillTable(TdmProjectBill& dm, TdmAppSession& app, QWidget* parent = nullptr);
    ~TfrmProjectBillTable() override;

    bool editing() const override { return m_editing; }
    // Rebuilds the grid from the data module's table.
    void fillBillView() override { _fillBillView(); }
    void _fillBillView();
    // The current version changed: edit mode left without saving, the table emptied.
    void ResetBillFull() override;
    // Before a reload that another window started: while editing, the user chooses between
    // dropping the edits and putting the reload off until they are saved or dropped.
    bool ReloadAllowed() override;
    void UpdateControls(const std::map<QString, bool>& actions) override;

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
    // The tab that hosts the table; none while it stands alone.
    TProjectDetailForm* host() const;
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
