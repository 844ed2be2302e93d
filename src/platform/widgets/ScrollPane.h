#pragma once

#include <QScrollArea>

namespace platform::widgets {

// A form taller than the screen scrolls inside its window instead of growing past the screen's edge:
// a scroll area that asks for its content's whole size, so that the window opens at it where the
// screen has room, and that scrolls up and down only, its content never narrower than it needs.
class ScrollPane : public QScrollArea {
    Q_OBJECT
public:
    // Takes the content.
    explicit ScrollPane(QWidget* content, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

} // namespace platform::widgets
