#pragma once

#include "app/u_ProjectDetailForm.h"
#include "platform/Sheet.h"

#include <QWidget>
#include <functional>
#include <map>

class QAction;
class QMenu;
class QPlainTextEdit;
class QTabWidget;
class TdmAppSession;
class TdmDictionary;
class TdmProjectBill;
class TPaginationBar;
namespace platform {
class DataGrid;
class SheetView;
namespace widgets {
class FlowToolBar;
} // namespace widgets
}
namespace registers {
struct Declaration;
}
class TdlgRegister;

// The budget's table view, hosted on the sub-page "Tabulkové zobrazení": one editable table of
// the whole version over the data module's flat table.
class TBillTableView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual bool editing() const = 0;
    virtual void ResetBillFull() = 0;
    virtual void fillBillView() = 0;
    // The tab's enabling of the table view's actions, by name.
    virtual void UpdateControls(const std::map<QString, bool>& actions) = 0;
    // Asked before the card's reload: false puts the reload off (edits not yet saved).
    virtual bool ReloadAllowed() { return true; }
};

namespace budget {
using BillTableViewFactory = std::function<TBillTableView*(QWidget* parent, TdmProjectBill& dm)>;
// Set by the table view's module; without it the sub-page stays empty.
BillTableViewFactory& billTableView();
} // namespace budget

// The budget tab of the project card ("Rozpočet"): the budget versions, the current version's
// source lines, items and coverage lines with the summary matrix, and the departments' opinions.
class TfrmProjectBill : public TProjectDetailForm {
    Q_OBJECT
public:
    TfrmProjectBill(QWidget* owner, qint64 ID, qint64 IDVer);
    TfrmProjectBill(QWidget* owner, qint64 ID, qint64 IDVer, TdmAppSession& app, TdmDictionary* dictionary);
    ~TfrmProjectBill() override;

    void ReloadData() override;
    void UpdateControls() override;

    void ResetBillFull();
    void _fillBillGrid();

    TdmProjectBill* dm() const { return m_dm; }
    QTabWidget* pgcProjectBill() const { return m_pgcProjectBill; }
    QTabWidget* pcBillView() const { return m_pcBillView; }
    QAction* action(const QString& name) const;
    const platform::Sheet& matrix() const { return m_matrix; }
    platform::SheetView* strgBillView() const { return m_strgBillView; }
    platform::DataGrid* grid(const QString& name) const;

private:
    void build();
    QAction* addAction(platform::widgets::FlowToolBar* bar, const QString& name, const QString& caption,
        const QString& hint, void (TfrmProjectBill::*run)());
    QWidget* versionsPage();
    QWidget* itemsPage();
    QWidget* opinionsPage();
    QString text(const QString& key) const;
    bool ask(const QString& key) const;
    // Runs a card modally until it saves or is cancelled; a failed save shows (or logs) and reopens.
    bool runCard(TdlgRegister& card, bool getPosition, const QString& logName, qint64& result);
    void afterSave(const std::function<void()>& merge, bool reloadProjects, bool reloadCard = false);
    // A card of one budget line: prepared (new or loaded), saved, merged by its saved id.
    void lineCard(const registers::Declaration& declaration,
        const std::function<void(TdlgRegister& card)>& prepare, const QString& logName,
        void (TdmProjectBill::*merge)(qint64 ID), bool reloadProjects);
    // Runs after Yes to the question; the matrix follows.
    void confirmed(const QString& question, const QString& logName, const std::function<void()>& run,
        bool reloadProjects);
    void keepProject(TdlgRegister& card) const;
    void guarded(const QString& logName, const std::function<void()>& run);
    void pageChanging(int index);
    void subPageChanging(int index);
    void enterItems();
    void titleClicked(const QString& column);
    void doubleClicked(platform::DataGrid* list, const QString& edit, const QString& add);

    void actProjectBillNewExecute();
    void actProjectBillEditExecute();
    void actProjectBillLockExecute();
    void actProjectBillExportExecute();
    void actBillSourceAddExecute();
    void actBillSourceEditExecute();
    void actBillSourceDelExecute();
    void actBillPolNewExecute();
    void actBillPolEditExecute();
    void actBillPolDelExecute();
    void actBillPolYearAddExecute();
    void actBillPolYearDelExecute();
    void actCovNewExecute();
    void actCovEditExecute();
    void actCovDelExecute();
    void actProjectSrcExportExecute();
    void actApprSetExecute();
    void actApprLockExecute();
    void actApprOONoExecute();
    void actApprOOYesExecute();
    void departmentSwitch(
        const QString& question, const QString& logName, qint64 (TdmProjectBill::*call)(qint64));

    TdmAppSession& m_app;
    TdmProjectBill* m_dm = nullptr;
    QTabWidget* m_pgcProjectBill = nullptr;
    QTabWidget* m_pcBillView = nullptr;
    std::map<QString, QAction*> m_actions;
    std::map<QString, platform::DataGrid*> m_grids;
    TPaginationBar* m_pgbProjectBill = nullptr;
    TPaginationBar* m_pgbProjectBillAppr = nullptr;
    QPlainTextEdit* m_memApproach = nullptr;
    platform::Sheet m_matrix;
    platform::SheetView* m_strgBillView = nullptr;
    TBillTableView* m_tableView = nullptr;
    QString _sProjectBillSortField;
    Qt::SortOrder _srtProjectBillSort = Qt::AscendingOrder;
    int m_page = 0;
    int m_subPage = 0;
    bool m_ready = false;
};
