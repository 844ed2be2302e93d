#pragma once

#include "toolkit/u_RegisterDecl.h"

// The financial sources register's two lists: donors, and the sources of the current donor.
namespace budget {
const registers::Declaration& financialDonators();
const registers::Declaration& financialSources();
// The register's own window, modal; defined beside the window.
void openFinancialWindow(QWidget* owner);
} // namespace budget
