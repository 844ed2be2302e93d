#include "platform/ScreenCursor.h"

namespace platform {

namespace {

struct State {
    ScreenCursor::Shape shape = ScreenCursor::Shape::Default;
    std::unique_ptr<ScreenCursor::Driver> driver;
};

State& state()
{
    static State s;
    return s;
}

} // namespace

ScreenCursor::Shape ScreenCursor::current()
{
    return state().shape;
}

void ScreenCursor::set(Shape shape)
{
    State& s = state();
    s.shape = shape;
    if (s.driver)
        s.driver->apply(shape);
}

void ScreenCursor::setDriver(std::unique_ptr<Driver> driver)
{
    State& s = state();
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
