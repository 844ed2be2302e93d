#pragma once

#include "registers/u_RegisterDecl.h"

#include <vector>

namespace registers {

// Every declared register, for the main window's catalogue and the common checks.
const std::vector<const Declaration*>& declaredRegisters();
// The registers of the subsystems above the toolkit join the catalogue here, before the windows
// are registered.
void addDeclaredRegisters(const std::vector<const Declaration*>& more);

} // namespace registers

// Puts every register that has a menu action into the main window's catalogue.
void registerRegisterWindows();
