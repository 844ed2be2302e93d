#pragma once

// Puts the budget subsystem's registers (financial sources, capital budget proposals) into the
// register catalogue, before the register windows are registered, and the capital budget report
// window and the budget tab into the window catalogue.
void registerBudgetWindows();
