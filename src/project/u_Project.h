#pragma once

// Puts the project list into the window catalogue of the main window.
void registerProjectWindows();
