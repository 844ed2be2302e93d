#pragma once

#include <memory>

namespace platform {

// The one settable screen cursor of the application. The core records and sets it; a driver
// installed by the windows library makes it visible. Without a driver only the value is kept.
class ScreenCursor {
public:
    enum class Shape { Default, Arrow, Wait, SqlWait };

    class Driver {
    public:
        virtual ~Driver() = default;
        virtual void apply(Shape shape) = 0;
    };

    static Shape current();
    static void set(Shape shape);
    static void setDriver(std::unique_ptr<Driver> driver);
};

// Records the cursor, shows the wait cursor and restores the recorded one on every path out.
class WaitCursor {
public:
    explicit WaitCursor(ScreenCursor::Shape wait = ScreenCursor::Shape::SqlWait);
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

    ScreenCursor::Shape recorded() const { return m_recorded; }

private:
    const ScreenCursor::Shape m_recorded;
};

} // namespace platform
