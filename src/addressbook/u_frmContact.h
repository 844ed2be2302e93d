#pragma once

#include "server/u_RecContact.h"
#include "toolkit/u_frmRegister.h"

namespace registers {
// The address book's persons: the register "Kontakty" and the contact picker.
const Declaration& contact();
} // namespace registers

// "Kontakty"; with Dialog true the contact picker.
using TfrmContact = TfrmRegisterOf<TContactRecord, &registers::contact>;
