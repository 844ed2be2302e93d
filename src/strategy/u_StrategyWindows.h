#pragma once

// Puts the strategic plan into the main window's menu, the measures tab into the window catalogue
// and their registers among the declared ones.
void registerStrategyWindows();
