#pragma once

#include "server/u_recProjectAddition.h"
#include "toolkit/u_frmRegister.h"

namespace registers {
// The addenda of a contract version: the card's tab "Dodatky".
const Declaration& projectAddition();
} // namespace registers

// "Dodatky" on a contract's card; its writes reload the card.
using TfrmProjectAddition = TRegisterTabOf<TProjectAdditionRecord, &registers::projectAddition>;
