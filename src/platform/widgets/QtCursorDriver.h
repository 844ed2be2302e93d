#pragma once

#include "platform/ScreenCursor.h"

namespace platform::widgets {

// Shows the screen cursor as the application's override cursor.
class QtCursorDriver final : public ScreenCursor::Driver {
public:
    ~QtCursorDriver() override;
    void apply(ScreenCursor::Shape shape) override;

private:
    bool m_overridden = false;
};

} // namespace platform::widgets
