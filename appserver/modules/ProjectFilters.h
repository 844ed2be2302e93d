#pragma once

#include "appserver/store/Catalogue.h"
#include "appserver/store/ListSpec.h"

#include <vector>

namespace appserver {

// The conditions of the project and contract filters that are not plain columns.
std::vector<FilterRule> projectFilters();

// The organisations of a comma list with every unit below them, as a query of their ids.
QString organisationSubtree(const QString& ids, QVariantList& binds);

// The budget source lines (alias s, with their financial source f) that a budget section's
// filter keeps; "1" when it names no source.
QString sectionLines(const std::vector<FilterCondition>& filter, QVariantList& binds);

} // namespace appserver
