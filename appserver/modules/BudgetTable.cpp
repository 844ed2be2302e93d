#include "appserver/Methods.h"
#include "appserver/modules/BudgetRules.h"

namespace appserver {

void addBudgetTableMethods(MethodTable&) { }

} // namespace appserver
