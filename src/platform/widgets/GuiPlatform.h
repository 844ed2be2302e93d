#pragma once

namespace platform::widgets {

// Installs the visible message boxes and the screen cursor; called once by the program.
void installGuiPlatform();

} // namespace platform::widgets
