#pragma once

#include "toolkit/u_RegisterDecl.h"

#include <vector>

namespace registers {

// Every declared register, for the main window's catalogue and the common checks.
const std::vector<const Declaration*>& declaredRegisters();
// Each subsystem declares its registers here when the program starts (its register...Windows()),
// before the windows are registered.
void addDeclaredRegisters(const std::vector<const Declaration*>& more);

} // namespace registers

// Puts every declared register that has a menu action into the main window's catalogue.
void registerRegisterWindows();
