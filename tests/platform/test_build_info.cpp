/*
 * Holds the file version to four dot-separated parts.
 */
#include "platform/BuildInfo.h"

#include <QStringList>
#include <gtest/gtest.h>

TEST(BuildInfo, FileVersionHasFourParts)
{
    // Empty parts count too: "1.2.3." gives four.
    EXPECT_EQ(platform::fileVersion().split(QLatin1Char('.')).size(), 4);
}
