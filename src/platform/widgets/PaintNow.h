#pragma once

class QDialog;
class QWidget;

namespace platform::widgets {

// Lays out and paints the window of widget now, before a long operation that follows in the same
// call, without running the event loop: no click or key press is handled, so the user cannot
// start a second action inside the first.
void paintNow(QWidget* widget);

// Runs the pending events while an application-modal dialog (a progress with its cancel button)
// stands over a long operation: the dialog alone takes the user's input, so no second action
// starts inside the first. Besides the pause after a close of the connection, the one place the
// client runs the event loop inside an operation (tools/check-event-loop.sh).
void runModalEvents(QDialog& dialog);

} // namespace platform::widgets
