#pragma once

#include "appserver/store/Catalogue.h"

#include <QString>
#include <vector>

namespace appserver {

// An economy document kind as the catalogue declares it: one writable TdsnProjectEco<Kind> module.
struct EconomyKind {
    QString infix; // Con: the module's name after TdsnProjectEco
    QString code; // CON: the kind in the accounting system, the import jobs and the import times
    const Module* module;
    QString mark; // the column holding the accounting system's key of an imported row
};

// In the catalogue's order; read once, after every module is declared.
const std::vector<EconomyKind>& economyKinds();

} // namespace appserver
