#pragma once

class QMdiSubWindow;
class QWidget;

namespace platform::widgets {

// A window opens wholly on the screen it opens on, from 1024 x 700 up: at most the size of the
// screen's free area, moved back from its right and bottom edges. A content that needs more
// scrolls or squeezes inside it. Its size is taken now, and its frame once it is shown.
void fitToScreen(QWidget& window);

// An MDI child wholly inside its area, at most the area's size: for a child sized after the area
// placed it. Placement is done once the child is sized, also when it is shown later.
void fitToArea(QMdiSubWindow& child);

} // namespace platform::widgets
