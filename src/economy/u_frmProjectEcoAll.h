#pragma once

#include "app/u_ProjectDetailForm.h"

class TdmAppSession;
class TRegisterView;

// The read-only overview of every accounting document of a project, all kinds together, in the
// server's order; it has no actions and ignores the rights the card hands down.
class TfrmProjectEcoAll : public TProjectDetailForm {
    Q_OBJECT
public:
    TfrmProjectEcoAll(TdmAppSession& app, QWidget* Owner, qint64 ID, qint64 IDVer);
    ~TfrmProjectEcoAll() override;

    // Back to the first page.
    void ReloadData() override;
    void UpdateControls() override { }

    TRegisterView* view() const { return m_view; }

private:
    TRegisterView* const m_view;
};
