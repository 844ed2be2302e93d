/*
 * Makes an SQLite file by hand with a three-column PP_PROJ_PLACE and one row, then opens it
 * through Storage and fills it with demo data. The old row must survive beside the new columns,
 * and a fill after the first must return false, even once the projects are deleted.
 */
#include "appserver/demo/DemoData.h"
#include "appserver/store/ServerConfig.h"
#include "appserver/store/Storage.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(SchemaTest, AnOlderDatabaseGetsNewColumnsAndDemoParts)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"old.sqlite"_s);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"old"_s);
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery(db).exec(u"CREATE TABLE PP_PROJ_PLACE (ID INTEGER PRIMARY KEY, NAME TEXT, STATE TEXT)"_s);
        QSqlQuery(db).exec(u"INSERT INTO PP_PROJ_PLACE (NAME, STATE) VALUES ('Staré místo', 'A')"_s);
        db.close();
    }
    // The block above has ended, so no QSqlDatabase copy still refers to the connection; Qt warns
    // when a connection is removed while in use.
    QSqlDatabase::removeDatabase(u"old"_s);

    appserver::Storage storage(path);
    appserver::ServerConfig config;
    config.passwordIterations = 1000;
    EXPECT_TRUE(appserver::fillDemoData(storage, config));
    EXPECT_FALSE(appserver::fillDemoData(storage, config));
    storage.read([](QSqlDatabase& db) {
        // The table kept its row and gained the columns declared since.
        EXPECT_EQ(
            appserver::scalar(db, u"SELECT COUNT(*) FROM PP_PROJ_PLACE WHERE NAME = 'Staré místo'"_s).toInt(),
            1);
        EXPECT_GT(appserver::scalar(db,
                      u"SELECT COUNT(*) FROM PP_PROJ_PLACE WHERE CODE IS NOT NULL "
                      "AND CREATE_TIME IS NOT NULL"_s)
                      .toInt(),
            0);
    });
    // Empties the project tables alone. The other demo rows stay, and fillDemoData must still
    // count the database as filled.
    storage.write([](QSqlDatabase& db) {
        appserver::run(db, u"DELETE FROM PP_PROJ_VER"_s);
        appserver::run(db, u"DELETE FROM PP_PROJ"_s);
    });
    EXPECT_FALSE(appserver::fillDemoData(storage, config));
    storage.read([](QSqlDatabase& db) {
        EXPECT_GT(appserver::scalar(db, u"SELECT COUNT(*) FROM PP_PROJ_LIST"_s).toInt(), 100);
    });
}
