#pragma once

#include "server/u_RecExtOrganization.h"
#include "toolkit/u_frmRegister.h"

namespace registers {
// Firms and other outside bodies: the register and its picker.
const Declaration& extOrganization();
} // namespace registers

// The register "Externí Organizace"; with Dialog true the external-organization picker.
using TfrmExtOrganization = TfrmRegisterOf<TExtOrganizationRecord, &registers::extOrganization>;
