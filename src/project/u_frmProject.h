#pragma once

#include "platform/Sheet.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QFormLayout;
class QTabWidget;
class QToolBar;
class QVBoxLayout;
class TConnectionBracket;
class TdmAppSession;
class TdmProject;
class TProjectBudgReport;
class TProjectCostReport;
class TFilterBinding;
class TFilterPanel;
class TRegisterView;
class TTreeList;
namespace platform {
class DataGrid;
class DataSet;
class SheetView;
}

// The project list: projects with their versions and actions, the financing and operating-cost
// tabs, and the contracts with obligations, each with its filter panel on the left.
class TfrmProject : public QWidget {
    Q_OBJECT
public:
    TfrmProject(TdmAppSession& app, QWidget* owner);
    ~TfrmProject() override;

    TdmProject* dmData() const { return m_dmData; }
    TRegisterView* projectView() const { return m_projectView; }
    TRegisterView* contractView() const { return m_contractView; }
    QTabWidget* pages() const { return m_pages; }
    TFilterPanel* filterPanel(int tab) const;
    TFilterBinding* binding(int tab) const;
    // The financing and operating-cost report grids.
    const platform::Sheet& budgGrid() const { return m_asgBudg; }
    const platform::Sheet& costGrid() const { return m_asgCost; }
    const TProjectBudgReport& budgReport() const { return *m_budgReport; }
    const TProjectCostReport& costReport() const { return *m_costReport; }

    // The contact picker of the person filter: writes the identity and the name it shows, and
    // answers whether the user chose one. Tests put their own in.
    using PersonPicker = std::function<bool(QWidget* owner, qint64& identity, QString& name)>;
    static void setPersonPicker(PersonPicker picker);

public slots:
    void UpdateControls();
    void UpdateProjectGrid();
    void UpdateContractGrid();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* projectTab();
    // The financing and operating-cost tabs: a year, the search fields, the organisations.
    struct ReportTab {
        QString prefix;
        platform::DataSet& record;
        platform::DataSet* units; // none: one organisation only
        std::function<void()> init;
        int width;
        QString paramsCaption;
        QString yearColumn;
        QString yearCaption;
        bool search;
        platform::SheetView* grid;
        QStringList toolbar; // action names, "|" a separator
    };
    TFilterPanel* reportTab(QWidget* page, const ReportTab& tab);
    QWidget* budgTab();
    QWidget* costTab();
    QWidget* contractTab();
    void addSearchControls(QFormLayout* form, TFilterBinding* binding, const QString& prefix, bool contract);
    QWidget* organisationEdit(TFilterBinding* binding, platform::DataSet* units, const QString& name,
        bool withList, QList<QWidget*>& roleControls);
    void relationGroup(QVBoxLayout* layout, TFilterBinding* binding, const QString& prefix,
        const QString& caption, const QStringList& items);
    void organisationBox(QVBoxLayout* layout, TFilterBinding* binding, platform::DataSet* units,
        const QString& prefix, const QString& caption, const QString& andCaption);
    void onNode(TTreeList* tree, platform::DataSet* table, std::function<void(int row)> chosen);
    TTreeList* tree(QWidget* page, const QString& name, platform::DataSet* table, bool organisations);
    void projectFiltrSet();
    void projectFiltrReset();
    void contractFiltrSet();
    void contractFiltrReset();
    void openAudit(const platform::DataSet& row, const platform::DataSet& versionRow);
    void showVersions();
    void showActions();
    void openOrCreate(TRegisterView* view, const QString& open, const QString& create);
    void pickPerson();
    void pickParty();
    void BuildBudgReport();
    void BuildCostReport();
    void holdConnection(std::optional<TConnectionBracket>& held, const QString& handler);
    void showBuiltGrid(const QString& name);
    void actProjectBudgSourceInfoExecute();
    void actProjectBudgExportExecute();
    void actProjectCostExportExecute();
    void budgFiltrReset();
    void budgSourcePanels(TFilterPanel* panel);
    TTreeList* sourcePanel(TFilterPanel* panel, TFilterBinding* b, const QString& prefix,
        const QString& caption, platform::DataSet* table, QVBoxLayout*& layout);
    // A list of the rows chosen into a filter (organisational units, sections) whose popup menu
    // removes the current one.
    platform::DataGrid* chosenList(const QString& objectName, platform::DataSet* table,
        const QString& removeName, const QString& removeCaption, const QString& removeHint);
    TTreeList* organisationTree(
        QWidget* page, const QString& objectName, platform::DataSet* table, platform::DataSet& record);
    QAction* addCommand(
        const QString& name, const QString& caption, const QString& hint, void (TfrmProject::*run)());
    // A new project or contract through the project dialog; the list moves to it.
    void newProject(TRegisterView& view, bool contract);

    TdmAppSession& m_app;
    TdmProject* const m_dmData;
    platform::Sheet m_asgBudg;
    platform::Sheet m_asgCost;
    const std::unique_ptr<TProjectBudgReport> m_budgReport;
    const std::unique_ptr<TProjectCostReport> m_costReport;
    QTabWidget* const m_pages;
    TRegisterView* m_projectView = nullptr;
    TRegisterView* m_contractView = nullptr;
    platform::DataGrid* m_dbgProjectVer = nullptr;
    platform::DataGrid* m_dbgProjectAction = nullptr;
    QList<TFilterPanel*> m_panels;
    QList<TFilterBinding*> m_bindings;
    QList<TTreeList*> m_projectTrees;
    TTreeList* m_contractTree = nullptr;
    QList<TTreeList*> m_budgTrees;
    QList<std::function<void()>> m_enablers; // the panels' own enabling rules
};
