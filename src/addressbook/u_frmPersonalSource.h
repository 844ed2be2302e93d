#pragma once

#include "server/u_RecPersonalSource.h"
#include "toolkit/u_frmRegister.h"

namespace registers {
// The city's employees as the personnel database knows them, read only.
const Declaration& personalSource();
} // namespace registers

// "Seznam zaměstnanců", always opened as the contact card's employee picker.
class TfrmPersonalSource : public TfrmRegisterOf<TPersonalSourceRecord> {
public:
    TfrmPersonalSource(TdmAppSession& app, QWidget* Owner, bool Dialog = true)
        : TfrmRegisterOf(registers::personalSource(), app, Owner, Dialog)
    {
    }
};
