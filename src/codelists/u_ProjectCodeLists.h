#pragma once

#include "toolkit/u_RegisterDecl.h"

#include <vector>

// The four project code lists: places, sustainability, share, integrated development plan.
namespace registers {

const std::vector<const Declaration*>& projectCodeLists();

} // namespace registers
