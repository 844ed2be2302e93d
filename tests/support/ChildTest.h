#pragma once

#include <QProcessEnvironment>

// The environment of a child that runs one test of this program (--gtest_filter): this one's,
// without GoogleTest's sharding, which would leave that test to a single shard and the child of
// every other shard running none.
inline QProcessEnvironment childTestEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* sharding : { "GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE" })
        environment.remove(QString::fromLatin1(sharding));
    return environment;
}
