/*
 * Keeps one cursor shape for the whole program and hands each change to the driver, if one is
 * installed. A new driver is given the current shape at once. WaitCursor scopes can nest, as each
 * puts back the shape it found.
 */
#include "platform/ScreenCursor.h"

namespace platform {

namespace {

struct CursorState {
    ScreenCursor::Shape shape = ScreenCursor::Shape::Default;
    std::unique_ptr<ScreenCursor::Driver> driver;
};

CursorState& cursorState()
{
    static CursorState s;
    return s;
}

} // namespace

ScreenCursor::Shape ScreenCursor::current()
{
    return cursorState().shape;
}

void ScreenCursor::set(Shape shape)
{
    CursorState& s = cursorState();
    s.shape = shape;
    if (s.driver)
        s.driver->apply(shape);
}

void ScreenCursor::setDriver(std::unique_ptr<Driver> driver)
{
    CursorState& s = cursorState();
    // This destroys the previous driver; passing null leaves only the recorded shape.
    s.driver = std::move(driver);
    if (s.driver)
        s.driver->apply(s.shape);
}

WaitCursor::WaitCursor(ScreenCursor::Shape wait)
    : m_recorded(ScreenCursor::current())
{
    ScreenCursor::set(wait);
}

WaitCursor::~WaitCursor()
{
    ScreenCursor::set(m_recorded);
}

} // namespace platform
