#pragma once

#include "server/u_recProjectSubj.h"
#include "toolkit/u_frmRegister.h"

namespace registers {
// The contracting parties of a contract version: the card's tab and the party picker.
const Declaration& projectSubj();
} // namespace registers

// "Smluvní strany" on a contract's card and, created with Dialog true, the party picker whose
// Selected carries the party's ID, IDSubj, name, contacts and address.
using TfrmProjectSubj = TRegisterTabOf<TProjectSubjRecord, &registers::projectSubj>;
using TfrmProjectSubjPicker = TRegisterPickerOf<TProjectSubjRecord, &registers::projectSubj>;
