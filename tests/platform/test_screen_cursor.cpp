/*
 * Checks that a WaitCursor shows its shape for the length of its scope and then puts back the one
 * it recorded, also after an exception and when brackets are nested.
 */
#include "platform/ScreenCursor.h"

#include <gtest/gtest.h>
#include <stdexcept>

using platform::ScreenCursor;
using platform::WaitCursor;

namespace {

TEST(ScreenCursorTest, WaitCursorRestoresTheRecordedCursorAlsoAfterAFailure)
{
    ScreenCursor::set(ScreenCursor::Shape::Arrow);
    try {
        WaitCursor wait;
        EXPECT_EQ(ScreenCursor::current(), ScreenCursor::Shape::SqlWait);
        throw std::runtime_error("server down");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(ScreenCursor::current(), ScreenCursor::Shape::Arrow);
    // The current shape outlives the test, and the next one expects to end at Default without
    // setting it first.
    ScreenCursor::set(ScreenCursor::Shape::Default);
}

TEST(ScreenCursorTest, NestedBracketsUnwindInOrder)
{
    {
        WaitCursor outer(ScreenCursor::Shape::Wait);
        {
            WaitCursor inner;
            EXPECT_EQ(inner.recorded(), ScreenCursor::Shape::Wait);
        }
        EXPECT_EQ(ScreenCursor::current(), ScreenCursor::Shape::Wait);
    }
    EXPECT_EQ(ScreenCursor::current(), ScreenCursor::Shape::Default);
}

} // namespace
