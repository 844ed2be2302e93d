#include "platform/DateTime.h"

#include <gtest/gtest.h>

using platform::DateTime;

TEST(DateTime, DaysFormAgreesWithThePlatformEpoch)
{
    struct Case {
        double days;
        const char* wire;
    } cases[] = {
        { 0.0, "1899-12-30 00:00:00.000" },
        { 1.5, "1899-12-31 12:00:00.000" },
        { -1.25, "1899-12-29 06:00:00.000" },
        { 45000.0, "2023-03-15 00:00:00.000" },
        { 2.0 + 0.001 / 86400, "1900-01-01 00:00:00.001" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wire);
        const DateTime dt = DateTime::fromDays(c.days);
        EXPECT_EQ(dt.toWireText(), QString::fromLatin1(c.wire));
        EXPECT_NEAR(dt.toDays(), c.days, 1e-9);
        EXPECT_EQ(DateTime::fromWireText(QString::fromLatin1(c.wire)), dt);
    }
}

TEST(DateTime, MalformedWireTextIsRejected)
{
    for (const char* bad : { "", "2023-13-01", "2023-02-30 00:00:00.000", "2023-01-01 24:00", "abcd-01-01",
             "2023-01-01 10:00:00.00", "2023-01-01 10:00:00.0000", "2023-1-01" }) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(DateTime::fromWireText(QString::fromLatin1(bad)).has_value());
    }
}
