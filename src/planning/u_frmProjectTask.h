#pragma once

#include "platform/DateTime.h"
#include "server/u_recProjectTask.h"
#include "toolkit/u_dlgRegister.h"
#include "toolkit/u_frmRegister.h"

#include <optional>

namespace registers {
// The tasks of a project version: the card's tab "Úkoly" and the task picker.
const Declaration& projectTask();

// The due date of a repeating task's next occurrence: the base moved by `period` days
// (`periodType` 1), calendar months (2: the same day, or the month's last where it has none)
// or years (3); any other type keeps the base.
platform::DateTime nextTaskDate(const platform::DateTime& base, int period, int periodType);
} // namespace registers

// The card's tab and, created with Dialog true, the picker whose Selected carries the task's ID,
// IDVer, Name, SubmissionDate and SolutionDate.
using TfrmProjectTask = TRegisterTabOf<TProjectTaskRecord, &registers::projectTask>;
using TfrmProjectTaskPicker = TRegisterPickerOf<TProjectTaskRecord, &registers::projectTask>;

// "Karta úkolu": in solving mode only the solution state changes; solving a repeating task
// stores its next occurrence first, once however often the save of the task itself is retried.
class TdlgProjectTask : public TdlgRegister {
    Q_OBJECT
public:
    TdlgProjectTask(TdmAppSession& app, QWidget* owner, bool bSolving);

    // The obligation the card is opened for; 0 from the tasks tab.
    void setBond(qint64 iIDBond) { _iIDBond = iIDBond; }
    void UpdateControls() override;
    qint64 SaveRecord(bool _bGetPosition) override;

private:
    TdmAppSession& m_app;
    const bool _bSolving;
    qint64 _iIDBond = 0;
    std::optional<qint64> m_occurrencePosition; // the next occurrence, once stored
};
