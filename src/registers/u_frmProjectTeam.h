#pragma once

#include "registers/u_frmRegister.h"
#include "server/u_RecProjectTeam.h"

namespace registers {
// The team of a project version: the card's tab "Tým" and the team-member picker.
const Declaration& projectTeam();
} // namespace registers

// The card's tab and, created with Dialog true, the picker whose Selected carries the member's
// ID, IDAuth and FullName.
using TfrmProjectTeam = TRegisterTabOf<TProjectSourceRecord, &registers::projectTeam>;
using TfrmProjectTeamPicker = TRegisterPickerOf<TProjectSourceRecord, &registers::projectTeam>;
