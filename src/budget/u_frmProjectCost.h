#pragma once

#include "app/u_NamedActions.h"
#include "app/u_ProjectDetailForm.h"
#include "platform/Sheet.h"

#include <functional>

class QAction;
class QMenu;
class TdmAppSession;
class TdmProjectCost;
class TdlgRegister;
namespace platform {
class DataGrid;
class SheetView;
} // namespace platform

// The operating costs tab of the project card: the version's cost sources, the yearly items of
// the current source, and the pivot of all items by year with its export.
class TfrmProjectCost : public TProjectDetailForm {
    Q_OBJECT
public:
    TfrmProjectCost(QWidget* owner, TdmAppSession& app, qint64 ID, qint64 IDVer);
    ~TfrmProjectCost() override;

    void ReloadData() override;
    void UpdateControls() override;

    TdmProjectCost* dmData() const { return m_dm; }
    QAction* action(const QString& name) const;
    platform::DataGrid* sourcesGrid() const { return m_dbgSource; }
    platform::DataGrid* itemsGrid() const { return m_dbgPol; }
    const platform::Sheet& pivot() const { return m_pivot; }
    platform::SheetView* pivotView() const { return m_pivotView; }

private:
    void fillPivot();
    // The costs may change: the version is editable for this user and not finished.
    bool costsMayChange() const;
    // Runs the dialog until it is cancelled or saved; after a save, `merge` with the new id.
    void runDialog(TdlgRegister& dialog, const QString& logName, const std::function<void(qint64 id)>& merge);
    void gridDoubleClicked(platform::DataGrid* grid, QAction* edit, QAction* add);
    void actCostSourceAddExecute();
    void actCostSourceEditExecute();
    void actCostSourceDelExecute();
    void actCostPolNewExecute();
    void actCostPolEditExecute();
    void actCostPolDelExecute();
    void actProjectSrcExportExecute();
    // The action's last steps whatever its outcome.
    void finish();

    TdmAppSession& m_app;
    TdmProjectCost* const m_dm;
    platform::Sheet m_pivot;
    platform::DataGrid* m_dbgSource = nullptr;
    platform::DataGrid* m_dbgPol = nullptr;
    platform::SheetView* m_pivotView = nullptr;
    TNamedActions m_actions;
};
