#pragma once

#include "app/u_ProjectDetailForm.h"
#include "registers/u_ModalRunner.h"
#include "registers/u_RegisterView.h"

#include <QDialog>

// A stand-alone register: a modal window that the main window opens from its menu, or a
// picker (Dialog true) that another dialog opens to choose one record.
class TfrmRegister : public QDialog {
    Q_OBJECT
public:
    TfrmRegister(
        const registers::Declaration& declaration, TdmAppSession& app, QWidget* Owner, bool Dialog = false);
    // Refreshes what the register keeps elsewhere (its code-list copy) before the list goes.
    ~TfrmRegister() override;

    TRegisterView* view() const { return m_view; }
    void UpdateControls() { m_view->UpdateControls(); }
    // The picked record, valid after OK until the window is freed.
    const wire::Record* Selected() const { return m_view->Selected(); }

private:
    const registers::Declaration& m_decl;
    TRegisterView* const m_view;
};

// A stand-alone register whose picker hands back its own record class.
template <class Rec> class TfrmRegisterOf : public TfrmRegister {
public:
    using TfrmRegister::TfrmRegister;
    const Rec* Selected() const { return static_cast<const Rec*>(TfrmRegister::Selected()); }
};

// A register on a project card: a tab created with the project's and version's ids, whose
// actions follow the rights the card hands down.
class TRegisterTab : public TProjectDetailForm {
    Q_OBJECT
public:
    TRegisterTab(const registers::Declaration& declaration, TdmAppSession& app, QWidget* Owner, qint64 ID,
        qint64 IDVer, bool Dialog = false);
    ~TRegisterTab() override;

    void ReloadData() override;
    void UpdateControls() override;
    TRegisterView* view() const { return m_view; }
    // The picked record of a tab in picker mode, owned by the tab.
    const wire::Record* Selected() const { return m_view->Selected(); }

private:
    TRegisterView* m_view = nullptr; // set once the base is built; its setters run UpdateControls
};
