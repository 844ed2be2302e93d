#include "platform/BuildInfo.h"

#include <gtest/gtest.h>

#include <QStringList>

TEST(BuildInfo, FileVersionHasFourParts)
{
    EXPECT_EQ(platform::fileVersion().split(QLatin1Char('.')).size(), 4);
}
