#pragma once

#include "registers/u_frmRegister.h"
#include "server/u_RecContact.h"

namespace registers {
// The address book's persons: the register "Kontakty" and the contact picker.
const Declaration& contact();
} // namespace registers

// "Kontakty"; with Dialog true the contact picker.
class TfrmContact : public TfrmRegister {
    Q_OBJECT
public:
    TfrmContact(TdmAppSession& app, QWidget* Owner, bool Dialog);

    const TContactRecord* Selected() const
    {
        return static_cast<const TContactRecord*>(TfrmRegister::Selected());
    }
};
