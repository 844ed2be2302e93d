#pragma once

// Puts the import queue's start and stop into the window catalogue, for the main window's
// login and logout.
void registerEconomyWindows();
