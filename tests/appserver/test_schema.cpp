#include "appserver/DemoData.h"
#include "appserver/ServerConfig.h"
#include "appserver/Storage.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(SchemaTest, AnOlderDatabaseGetsNewColumnsAndDemoParts)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.sqlite"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery(db).exec(QStringLiteral("CREATE TABLE PP_PROJ_PLACE (ID INTEGER PRIMARY KEY, NAME TEXT, STATE TEXT)"));
        QSqlQuery(db).exec(QStringLiteral("INSERT INTO PP_PROJ_PLACE (NAME, STATE) VALUES ('Staré místo', 'A')"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("old"));

    appserver::Storage storage(path);
    appserver::ServerConfig config;
    config.passwordIterations = 1000;
    EXPECT_TRUE(appserver::fillDemoData(storage, config));
    EXPECT_FALSE(appserver::fillDemoData(storage, config));
    storage.read([](QSqlDatabase& db) {
        // The table kept its row and gained the columns declared since.
        EXPECT_EQ(appserver::scalar(db, QStringLiteral("SELECT COUNT(*) FROM PP_PROJ_PLACE WHERE NAME = 'Staré místo'")).toInt(), 1);
        EXPECT_GT(appserver::scalar(db, QStringLiteral("SELECT COUNT(*) FROM PP_PROJ_PLACE WHERE CODE IS NOT NULL "
                                                       "AND CREATE_TIME IS NULL")).toInt(), 0);
    });
    storage.write([](QSqlDatabase& db) { appserver::run(db, QStringLiteral("DELETE FROM PP_PROJ_VER")); appserver::run(db, QStringLiteral("DELETE FROM PP_PROJ")); });
    EXPECT_FALSE(appserver::fillDemoData(storage, config));
    storage.read([](QSqlDatabase& db) { EXPECT_GT(appserver::scalar(db, QStringLiteral("SELECT COUNT(*) FROM PP_PROJ_LIST")).toInt(), 100); });
}
