#pragma once

#include "server/u_RecProjectTeam.h"
#include "toolkit/u_frmRegister.h"

class QTabWidget;
class TTeamSheetPage;

namespace registers {
// The team of a project version: the card's tab "Tým" and the team-member picker.
const Declaration& projectTeam();
// Writes to the team: the version editable and the team or project edit right.
bool teamEditor(const RightsContext& c);
// The current member row is the logged-in user himself.
bool ownTeamRow(const RightsContext& c);
} // namespace registers

// The card's tab: the members and, on the page "Výkazy", the chosen member's work reports.
class TfrmProjectTeam : public TRegisterTab {
    Q_OBJECT
public:
    TfrmProjectTeam(TdmAppSession& app, QWidget* Owner, qint64 ID, qint64 IDVer, bool Dialog);
    const TProjectSourceRecord* Selected() const
    {
        return static_cast<const TProjectSourceRecord*>(TRegisterTab::Selected());
    }
    void UpdateControls() override;
    QTabWidget* pageControl() const { return m_pages; }
    TTeamSheetPage* sheetPage() const { return m_sheets; }

private:
    QTabWidget* const m_pages;
    TTeamSheetPage* m_sheets = nullptr;
};

// The picker, whose Selected carries the member's ID, IDAuth and FullName.
using TfrmProjectTeamPicker = TRegisterPickerOf<TProjectSourceRecord, &registers::projectTeam>;
