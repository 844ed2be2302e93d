#pragma once

#include "toolkit/u_frmRegister.h"

namespace registers {
// The people who may edit a project version besides its creators.
const Declaration& projectEditor();
} // namespace registers

// The card's tab "Editoři": adds a person from the contacts, removes (archives) one, exports.
class TfrmProjectEditor : public TRegisterTab {
    Q_OBJECT
public:
    TfrmProjectEditor(TdmAppSession& app, QWidget* Owner, qint64 ID, qint64 IDVer);
};
