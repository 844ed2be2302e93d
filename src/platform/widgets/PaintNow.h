#pragma once

class QWidget;

namespace platform::widgets {

// Lays out and paints the window of widget now, before a long operation that follows in the same
// call, without running the event loop: no click or key press is handled, so the user cannot
// start a second action inside the first.
void paintNow(QWidget* widget);

} // namespace platform::widgets
