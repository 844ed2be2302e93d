#pragma once

// Puts the project list, the project card and its own tabs (detail, editors, actions) into the
// window catalogue of the main window.
void registerProjectWindows();
