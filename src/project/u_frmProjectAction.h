#pragma once

#include "server/u_recProjectAction.h"
#include "toolkit/u_frmRegister.h"

namespace registers {
// The investment actions of a project version: the card's tab and the budget's action picker.
const Declaration& projectAction();
} // namespace registers

// "Akce projektu" on the card and, with the card's ids and rights, the budget's action picker,
// whose Selected carries the action's ID and name.
using TfrmProjectAction = TRegisterTabOf<TProjectActionRecord, &registers::projectAction>;
using TfrmProjectActionPicker = TRegisterPickerOf<TProjectActionRecord, &registers::projectAction>;
