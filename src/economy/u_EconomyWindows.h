#pragma once

// Puts the economy tabs into the window catalogue, for the project card to offer.
void registerEconomyWindows();
