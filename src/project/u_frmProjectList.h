#pragma once

#include "app/u_ProjectDetailForm.h"
#include "platform/widgets/FlowToolBar.h"

#include <QString>
#include <map>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QTabWidget;
class TdmAppSession;
class TdmProjectList;
class TfrmProjectView;

// The project card: one version of one project (or contract) with its header, the two tab
// toolbars and the tabs, which get the user's rights on the version from here.
class TfrmProjectList : public TProjectDetailForm {
    Q_OBJECT
public:
    TfrmProjectList(TdmAppSession& app, QWidget* owner, qint64 ID, qint64 IDVer);
    ~TfrmProjectList() override;

    void ReloadData() override;
    void UpdateControls() override;
    Q_INVOKABLE void LookAsContract();

    TdmProjectList* dmData() const { return m_dmData; }
    QTabWidget* tabs() const { return fpgcMain; }
    platform::widgets::FlowToolBar* projectToolbar() const { return tlbMainProject; }
    platform::widgets::FlowToolBar* contractToolbar() const { return tlbMainContract; }
    // A tab button's action by its name ("actProjectEditor"); null when there is none.
    QAction* action(const QString& name) const;
    // The tab of a kind ("TfrmProjectView"); null until it is opened.
    TProjectDetailForm* tab(const QString& kind) const;
    bool contractLook() const { return _bContractType; }

private:
    struct TabButton {
        const char* action;
        const char* caption;
        const char* hint;
        const char* kind;
        bool project; // on the project toolbar
        bool contract; // on the contract toolbar
        bool contractLook; // the tab takes the contract look on a contract card
    };
    static const std::vector<TabButton>& tabButtons();
    void createToolbars();
    void openTab(const TabButton& button);
    // A new tab of the kind in front, with the card's rights; null when no subsystem offers it.
    TProjectDetailForm* addTab(const QString& kind, bool contractLook);
    void ComputeRights();
    void PassRights(TProjectDetailForm& form) const;
    void showHeader();

    TdmAppSession& m_app;
    TdmProjectList* const m_dmData;
    bool _bContractType = false;
    platform::widgets::FlowToolBar* tlbMainProject = nullptr;
    platform::widgets::FlowToolBar* tlbMainContract = nullptr;
    QTabWidget* fpgcMain = nullptr;
    std::map<QString, QAction*> m_actions; // by object name, both toolbars
    std::map<QString, QLabel*> m_headerLabels;
    std::map<QString, QLineEdit*> m_header;
};
