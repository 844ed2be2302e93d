#pragma once

#include "registers/u_RegisterDecl.h"

#include <vector>

// The four project code lists: places, sustainability, share, integrated development plan.
namespace registers {

struct CodeListEntry {
    QString menuAction; // the main window's action that opens it
    QString cacheLoader; // the code-list cache's loader of its copy
    const Declaration* declaration;
};

const std::vector<CodeListEntry>& projectCodeLists();

} // namespace registers

// Puts the four windows into the main window's catalogue.
void registerCodeListWindows();
