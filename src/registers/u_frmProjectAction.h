#pragma once

#include "registers/u_frmRegister.h"
#include "server/u_recProjectAction.h"

namespace registers {
// The investment actions of a project version: the card's tab and the budget's action picker.
const Declaration& projectAction();
} // namespace registers

// "Akce projektu"; with Dialog true the action picker, whose Selected carries ID and Name.
class TfrmProjectAction : public TRegisterTab {
    Q_OBJECT
public:
    TfrmProjectAction(TdmAppSession& app, QWidget* Owner, qint64 ID, qint64 IDVer, bool Dialog);

    const TProjectActionRecord* Selected() const
    {
        return static_cast<const TProjectActionRecord*>(TRegisterTab::Selected());
    }
};

// The picker as a modal window of its own: the tab in picker mode with its own OK.
class TfrmProjectActionPicker : public QDialog {
    Q_OBJECT
public:
    TfrmProjectActionPicker(TdmAppSession& app, QWidget* Owner, qint64 ID, qint64 IDVer);
    TfrmProjectAction* tab() const { return m_tab; }
    const TProjectActionRecord* Selected() const { return m_tab->Selected(); }

private:
    TfrmProjectAction* const m_tab;
};
