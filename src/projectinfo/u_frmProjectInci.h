#pragma once

#include "server/u_recProjectInci.h"
#include "toolkit/u_frmRegister.h"

namespace registers {
// The incidents of a project version: the card's tab "Incidenty".
const Declaration& projectInci();
} // namespace registers

using TfrmProjectInci = TRegisterTabOf<TProjectInciRecord, &registers::projectInci>;
