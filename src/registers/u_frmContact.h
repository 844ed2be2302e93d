#pragma once

#include "registers/u_frmRegister.h"
#include "server/u_RecContact.h"

namespace registers {
// The address book's persons: the register "Kontakty" and the contact picker.
const Declaration& contact();
} // namespace registers

// "Kontakty"; with Dialog true the contact picker.
using TfrmContact = TfrmRegisterOf<TContactRecord, &registers::contact>;
