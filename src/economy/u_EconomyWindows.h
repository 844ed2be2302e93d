#pragma once

// Puts the economy tabs into the window catalogue, for the project card to offer, and the import
// queue's start and stop, for the main window's login and logout.
void registerEconomyWindows();
