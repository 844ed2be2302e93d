#pragma once

#include "registers/u_frmRegister.h"
#include "server/u_RecExtOrganization.h"

namespace registers {
// Firms and other outside bodies: the register and its picker.
const Declaration& extOrganization();
} // namespace registers

// The register "Externí Organizace"; with Dialog true the external-organization picker.
using TfrmExtOrganization = TfrmRegisterOf<TExtOrganizationRecord, &registers::extOrganization>;
