#pragma once

#include "app/u_ProjectDetailForm.h"
#include "contracts/u_dmProjectBond.h"
#include "toolkit/u_dlgRegister.h"

class QPlainTextEdit;
class QTabWidget;
class TRegisterView;

// "Karta závazku": the content, the two terms, the state and the notification of one obligation.
// The description has no control: what was stored goes back as it was read.
class TdlgProjectBond : public TdlgRegister {
    Q_OBJECT
public:
    TdlgProjectBond(TdmAppSession& app, QWidget* owner);
};

// "Závazky" on a contract's card: the obligations of the version on the first page and, for the
// current obligation, its obliged subjects and its linked tasks and steps on the other two, each
// read when its page is shown; the obligation's content under every page.
class TfrmProjectBond : public TProjectDetailForm {
    Q_OBJECT
public:
    TfrmProjectBond(TdmAppSession& app, QWidget* Owner, qint64 ID, qint64 IDVer);
    ~TfrmProjectBond() override;

    void ReloadData() override;
    void UpdateControls() override;
    // Reloads the whole card, this tab with it; a failure is ignored.
    void RefreshProject();

    TdmProjectBond* dmData() const { return m_dmData; }
    TRegisterView* bondView() const { return m_bond; }
    TRegisterView* subjView() const { return m_subj; }
    TRegisterView* taskView() const { return m_task; }
    QTabWidget* pageControl() const { return m_pages; }
    QPlainTextEdit* contentMemo() const { return m_content; }

    // The tab that shows `view`; null for a list elsewhere.
    static TfrmProjectBond* of(const QWidget& view);

    // The operations of the subjects and links pages; each raises what its caller reports.
    void newBondSubj();
    void delBondSubj();
    void newTask();
    void editTask();
    void workTask();
    void delTask();
    void attachTask();
    void detachTask();

private:
    void runTaskCard(const QString& logName, bool solving, qint64 taskId, bool refresh);
    // The links list after a task operation: the page it showed, on the link it was on, or on the
    // link of a new task.
    void showLink(int recNo, qint64 linkId, qint64 taskId);
    void showContent();

    TdmAppSession& m_app;
    TdmProjectBond* const m_dmData;
    QTabWidget* const m_pages;
    TRegisterView* m_bond = nullptr;
    TRegisterView* m_subj = nullptr;
    TRegisterView* m_task = nullptr;
    QPlainTextEdit* m_content = nullptr;
};
