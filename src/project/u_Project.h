#pragma once

// Puts the project list, the project card and the card tabs of the project register into the
// window catalogue of the main window.
void registerProjectWindows();
