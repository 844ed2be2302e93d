/*
 * Registers the project code lists by handing over their static declarations.
 */
#include "codelists/u_CodeListWindows.h"

#include "codelists/u_ProjectCodeLists.h"
#include "toolkit/u_Registers.h"

void registerCodeListWindows()
{
    registers::addDeclaredRegisters(registers::projectCodeLists());
}
