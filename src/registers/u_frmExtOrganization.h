#pragma once

#include "registers/u_frmRegister.h"
#include "server/u_RecExtOrganization.h"

namespace registers {
// Firms and other outside bodies: the register and its picker.
const Declaration& extOrganization();
} // namespace registers

// The register "Externí Organizace"; with Dialog true the external-organization picker.
class TfrmExtOrganization : public TfrmRegister {
    Q_OBJECT
public:
    TfrmExtOrganization(TdmAppSession& app, QWidget* Owner, bool Dialog);

    const TExtOrganizationRecord* Selected() const
    {
        return static_cast<const TExtOrganizationRecord*>(TfrmRegister::Selected());
    }
};
