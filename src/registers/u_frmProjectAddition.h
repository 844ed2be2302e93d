#pragma once

#include "registers/u_frmRegister.h"
#include "server/u_recProjectAddition.h"

namespace registers {
// The addenda of a contract version: the card's tab "Dodatky".
const Declaration& projectAddition();
} // namespace registers

// "Dodatky" on a contract's card; its writes reload the card.
using TfrmProjectAddition = TRegisterTabOf<TProjectAdditionRecord, &registers::projectAddition>;
