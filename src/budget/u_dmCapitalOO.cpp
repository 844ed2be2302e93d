/*
 * Builds the sectoral departments' pair of registers on first use and keeps it in one
 * function-local static, so both accessors return references into the same object, valid until the
 * program ends.
 */
#include "budget/u_dmCapital.h"
#include "budget/u_frmCapitalOO.h"
#include "budget/u_recCapitalOO.h"
#include "server/u_ServerClass.h"

namespace budget {

namespace {
const CapitalRegisters& departments()
{
    static const CapitalRegisters registers
        = capitalRegistersOf<TdsnCapitalOOClient, TdsnCapitalOOProjectClient, TfrmCapitalOO>(
            true, &TCapitalOORecord::Id);
    return registers;
}
} // namespace

const registers::Declaration& capitalOOProposals()
{
    return departments().proposals;
}

const registers::Declaration& capitalOOProjects()
{
    return departments().projects;
}

} // namespace budget
