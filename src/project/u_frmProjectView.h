#pragma once

#include "app/u_NamedActions.h"
#include "app/u_ProjectDetailForm.h"

#include <QString>
#include <functional>
#include <vector>

class QAction;
class QFormLayout;
class QTabWidget;
class QToolBar;
class QWidget;
class TdlgProject;
class TdmAppSession;
class TdmProjectView;

// The card's first tab: the version and its project read-only, with new version, edit, archive,
// renew and the state moves.
class TfrmProjectView : public TProjectDetailForm {
    Q_OBJECT
public:
    TfrmProjectView(TdmAppSession& app, QWidget* owner, qint64 ID, qint64 IDVer);

    void ReloadData() override;
    void UpdateControls() override;
    Q_INVOKABLE void LookAsContract();
    // Only the card switches renewing on, when it opens an archived project.
    void setRenewEnabled(bool enabled);

    TdmProjectView* dmData() const { return m_dmData; }
    QAction* action(const QString& name) const { return m_actions[name]; }
    QTabWidget* pages() const { return m_pages; }
    // The text a field of the pages shows (by its column; a lookup's shown name).
    QString fieldText(const QString& column, bool contractPage = false) const;

private:
    struct Shown {
        QString column;
        QWidget* edit;
        QString lookupTable; // the code list whose NAME it shows
    };
    QAction* addAction(
        const char* name, const QString& caption, const QString& hint, void (TfrmProjectView::*handler)());
    void field(QFormLayout* form, const QString& label, const QString& column, bool memo = false,
        const QString& lookupTable = {}, bool contractPage = false);
    QWidget* personGroup(const QString& title, const QString& person, bool contractPage);
    void showData();
    bool versionMayChange() const;
    // The dialog loop of a new version and of an edit.
    void runDialog(bool newVersion);
    void archive(bool renew);
    void changeState(qint64 state, const QString& questionKey, const QString& logName);
    void actProjectVerNewExecute() { runDialog(true); }
    void actProjectVerEditExecute() { runDialog(false); }
    void actProjectVerDelExecute() { archive(false); }
    void actProjectVerUndelExecute() { archive(true); }
    void actProjectVerPrepareExecute();
    void actProjectVerRunExecute();
    void actProjectVerFinishExecute();
    void actProjectPreviewExecute();
    void actContractPreviewExecute();

    TdmAppSession& m_app;
    TdmProjectView* const m_dmData;
    bool _bContractType = false;
    QToolBar* m_toolbar = nullptr;
    QTabWidget* m_pages = nullptr;
    TNamedActions m_actions;
    std::vector<Shown> m_fields;
    std::vector<Shown> m_contractFields;
    bool m_built = false;
};
