#pragma once

#include "app/u_NamedActions.h"
#include "app/u_ProjectDetailForm.h"

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QTabWidget;
class QWidget;
class TdmAppSession;
class TdmProjectTimeSheet;
namespace platform {
class DataGrid;
class DataSet;
} // namespace platform

// The card's tab "Harmonogram": the version's steps with their resources and dependencies, the
// key dates and the overview of resources by team member.
class TfrmProjectTimeSheet : public TProjectDetailForm {
    Q_OBJECT
public:
    TfrmProjectTimeSheet(TdmAppSession& app, QWidget* Owner, qint64 ID, qint64 IDVer);
    ~TfrmProjectTimeSheet() override;

    void ReloadData() override;
    void UpdateControls() override;
    Q_INVOKABLE void LookAsContract();

    TdmProjectTimeSheet* dmData() const { return m_dm; }
    QAction* action(const QString& name) const { return m_actions[name]; }
    QTabWidget* pageControl() const { return pgcMain; }
    platform::DataGrid* stepGrid() const { return grdSteps; }
    platform::DataGrid* sourceGrid() const { return grdSources; }
    platform::DataGrid* relationGrid() const { return grdRelations; }
    platform::DataGrid* previewGrid() const { return grdPreview; }
    platform::DataGrid* msProjectGrid() const { return grdMSProject; }
    QWidget* msProjectPage() const { return tshMSProject; }
    QLabel* notLoadedLabel() const { return lblNotLoaded; }

    // The handlers of the actions.
    void actMainEditExecute();
    void actStepNewExecute();
    void actStepNewSubExecute();
    void actStepEditExecute();
    void actStepDelExecute();
    void actSourceAddExecute();
    void actSourceDelExecute();
    void actSourceEditExecute();
    void actTimeSheetSaveExecute();
    void actTimeSheetExportExecute();
    void actSourceExportExecute();
    void actMSProjectListExecute();
    void actMSProjectAttachExecute();
    void actUpdateFromServerExecute();
    void actUpdateToServerExecute();
    void actClearGUIDExecute();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    bool mayEdit() const; // the version open and the user allowed to change its schedule
    bool cardHidden() const; // the card around the tab is hidden with it
    void buildHarmonogram(QWidget* page);
    void buildSources(QWidget* page);
    void buildMSProject(QWidget* page);
    // A change of the link on the server, then the schedule as the server holds it now.
    void changeLink(const QString& where, const std::function<void()>& change);
    bool confirmed(const QString& question) const; // the question of the language key answered Yes
    std::optional<bool> chosenStart(); // the start-date dialog: StartPrepare, nothing when cancelled
    void showSummary();
    void runStepCard(int kind);
    void report(const std::exception& e, const QString& where);
    void stepDoubleClicked(int row);
    void exportCopy(const platform::DataSet& table, const QString& fileName, const QString& where);

    TdmAppSession& m_app;
    TdmProjectTimeSheet* m_dm = nullptr;
    TNamedActions m_actions;
    bool m_contract = false;
    QTabWidget* pgcMain = nullptr;
    QWidget* tshSources = nullptr;
    QWidget* tshMSProject = nullptr;
    platform::DataGrid* grdMSProject = nullptr;
    platform::DataGrid* grdSteps = nullptr;
    platform::DataGrid* grdSources = nullptr;
    platform::DataGrid* grdRelations = nullptr;
    platform::DataGrid* grdPreview = nullptr;
    QLabel* lblNotLoaded = nullptr;
    QLineEdit* edtSTART_DATE_PREP = nullptr;
    QLineEdit* edtSTART_DATE_RUN = nullptr;
    QLineEdit* edtSTOP_DATE = nullptr;
    QLineEdit* edtBILL_DATE = nullptr;
    QLabel* lblSTART_DATE_PREP = nullptr;
    QLabel* lblSTART_DATE_RUN = nullptr;
    QLabel* lblSTOP_DATE = nullptr;
    QLabel* lblBILL_DATE = nullptr;
};
