#pragma once

// Puts the parties, obligations and addenda tabs into the window catalogue and their registers
// among the declared ones.
void registerContractWindows();
