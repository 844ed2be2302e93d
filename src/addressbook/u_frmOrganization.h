#pragma once

#include "server/u_RecOrganization.h"

#include <QDialog>
#include <QIcon>
#include <map>
#include <memory>

class QAction;
class QLineEdit;
class QCheckBox;
class QToolBar;
class TdmAppSession;
class TdlgOrganization;
class TdmOrganization;
class TTreeList;

// "Organizace a organizační struktury": the tree of folders, organizations and departments with
// the selected subject's detail; with Dialog true the organization picker.
class TfrmOrganization : public QDialog {
    Q_OBJECT
public:
    TfrmOrganization(
        TdmAppSession& app, QWidget* Owner, bool Dialog = false, bool EnableSelectAllType = false);
    ~TfrmOrganization() override;

    // Shows the picker modally and answers its choice (nothing when cancelled); the cached
    // organisation list is moved back to the row it stood on.
    static std::unique_ptr<TOrganizationRecord> pick(
        TdmAppSession& app, QWidget* owner, bool EnableSelectAllType);
    // The picker of a card's investor (organisations and departments): its choice, and the cached
    // organisations reloaded whatever the answer, since the user may have changed the tree in it.
    static std::unique_ptr<TOrganizationRecord> pickInvestor(TdmAppSession& app, QWidget* owner);
    // A picture per subject kind by the cache's image index: a root folder 0, folders 1 and 2,
    // organizations 3 and 4, departments 5 and 6, the even ones archived.
    static QIcon subjectIcon(int imageIndex);

    void UpdateControls();
    // The chosen subject after OK, owned by the window.
    const TOrganizationRecord* Selected() const { return _oSelected.get(); }
    TdmOrganization* dmData() const { return m_dmData; }
    TTreeList* tree() const { return m_tree; }
    QAction* action(const QString& name) const;
    // The selected node's id; -1 without one.
    qint64 selectedId() const;

private:
    struct Node {
        qint64 id = -1;
        int level = 0;
        bool active = false;
        bool archived = false;
        qint64 type = 0;
        qint64 parent = 0;
    };
    Node node() const;
    QAction* addAction(const QString& name, const QString& caption, void (TfrmOrganization::*handler)());
    void refillTree();
    void tvOrganizationChange();
    void showDetail();
    void doubleClicked();
    void newSubject(qint64 type);
    void actOrgNewUnknownExecute() { newSubject(1); }
    void actOrgNewOrgExecute() { newSubject(2); }
    void actOrgNewDeptExecute() { newSubject(3); }
    void actOrgEditExecute();
    void runCard(TdlgOrganization& card, const QString& logName, bool getPosition);
    void actOrgDelExecute();
    void actOrgRenewExecute();
    void archive(bool renew);
    void actSelectExecute();

    TdmAppSession& m_app;
    TdmOrganization* const m_dmData;
    const bool _bAsDialog;
    const bool _bEnableSelectAllType;
    QToolBar* const m_toolbar;
    TTreeList* const m_tree;
    std::map<QString, QAction*> m_actions;
    std::map<QString, QLineEdit*> m_detail;
    std::map<QString, QCheckBox*> m_detailChecks;
    std::unique_ptr<TOrganizationRecord> _oSelected;
};
