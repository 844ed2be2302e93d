#pragma once

#include "app/u_ProjectDetailForm.h"
#include "toolkit/u_ModalRunner.h"
#include "toolkit/u_RegisterView.h"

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

// A stand-alone register whose picker hands back its own record class; given its declaration,
// the register's window is this type alone (TfrmRegisterOf<TContactRecord, &registers::contact>).
template <class Rec, const registers::Declaration& (*Decl)() = nullptr>
class TfrmRegisterOf : public TfrmRegister {
public:
    using TfrmRegister::TfrmRegister;
    TfrmRegisterOf(TdmAppSession& app, QWidget* Owner, bool Dialog) requires(Decl != nullptr)
        : TfrmRegister(Decl(), app, Owner, Dialog)
    {
    }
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
    // How the tab looks on a contract's card, as its declaration says; the card calls it right
    // after making the tab.
    Q_INVOKABLE void LookAsContract();
    TRegisterView* view() const { return m_view; }
    // The picked record of a tab in picker mode, owned by the tab.
    const wire::Record* Selected() const { return m_view->Selected(); }
    // Takes over the card's rights, state, type and project texts (a picker opened from a tab).
    void takeRights(const TProjectDetailForm& card);

private:
    const registers::Declaration& m_decl;
    TRegisterView* m_view = nullptr; // set once the base is built; its setters run UpdateControls
};

// A project tab's register as its own record class's tab: TRegisterTabOf<Rec, &declaration>.
template <class Rec, const registers::Declaration& (*Decl)()> class TRegisterTabOf : public TRegisterTab {
public:
    TRegisterTabOf(TdmAppSession& app, QWidget* Owner, qint64 ID, qint64 IDVer, bool Dialog)
        : TRegisterTab(Decl(), app, Owner, ID, IDVer, Dialog)
    {
    }
    const Rec* Selected() const { return static_cast<const Rec*>(TRegisterTab::Selected()); }
};

// A project tab's register as a modal picker: the tab in picker mode with the project's and the
// version's ids and, from the window that opens it, the card's rights. Select answers OK.
class TRegisterPicker : public QDialog {
    Q_OBJECT
public:
    TRegisterPicker(const registers::Declaration& declaration, TdmAppSession& app, QWidget* Owner, qint64 ID,
        qint64 IDVer, const TProjectDetailForm* card = nullptr);
    TRegisterTab* tab() const { return m_tab; }
    // The picked record after OK, owned by the picker.
    const wire::Record* Selected() const { return m_tab->Selected(); }

private:
    TRegisterTab* const m_tab;
};

template <class Rec, const registers::Declaration& (*Decl)()>
class TRegisterPickerOf : public TRegisterPicker {
public:
    TRegisterPickerOf(
        TdmAppSession& app, QWidget* Owner, qint64 ID, qint64 IDVer, const TProjectDetailForm* card = nullptr)
        : TRegisterPicker(Decl(), app, Owner, ID, IDVer, card)
    {
    }
    const Rec* Selected() const { return static_cast<const Rec*>(TRegisterPicker::Selected()); }
};
