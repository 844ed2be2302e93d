#pragma once

namespace platform::widgets {

// Installs the visible message boxes, the screen cursor, Qt's own Czech texts (the file dialogs'
// buttons and questions) and the fields' names for screen readers; called once by the program.
void installGuiPlatform();

// Loads Qt's Czech translation into the application; false when the distribution's file is
// missing, and the dialogs stay in English.
bool installQtCzech();

} // namespace platform::widgets
