#pragma once

#include "server/u_RecProjectIndicator.h"
#include "toolkit/u_frmRegister.h"

namespace registers {
// The monitoring indicators of a project version: the card's tab "Monitorovací indikátory".
const Declaration& projectIndicator();
} // namespace registers

using TfrmProjectIndicator = TRegisterTabOf<TProjectIndicatorRecord, &registers::projectIndicator>;
