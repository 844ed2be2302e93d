#pragma once

#include "registers/u_frmRegister.h"
#include "server/u_recProjectInci.h"

namespace registers {
// The incidents of a project version: the card's tab "Incidenty".
const Declaration& projectInci();
} // namespace registers

using TfrmProjectInci = TRegisterTabOf<TProjectInciRecord, &registers::projectInci>;
