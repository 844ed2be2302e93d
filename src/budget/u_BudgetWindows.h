#pragma once

// Puts the windows of the budgets subsystem into the window catalogue (at program start).
void registerBudgetWindows();
