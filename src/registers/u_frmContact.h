#pragma once

#include "registers/u_frmRegister.h"
#include "server/u_RecContact.h"

namespace registers {
// The address book's persons: the register "Kontakty" and the contact picker.
const Declaration& contact();
} // namespace registers

// "Kontakty"; with Dialog true the contact picker.
class TfrmContact : public TfrmRegisterOf<TContactRecord> {
public:
    TfrmContact(TdmAppSession& app, QWidget* Owner, bool Dialog)
        : TfrmRegisterOf(registers::contact(), app, Owner, Dialog)
    {
    }
};
