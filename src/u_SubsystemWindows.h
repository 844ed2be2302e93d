#pragma once

// Every subsystem's registers, card tabs and windows into the window catalogue, then the menu
// entries of the declared registers: what the program registers when it starts, besides the
// session windows and the code-list cache.
void registerSubsystemWindows();
