/*
 * Sets up a dictionary test against a real server process: a temporary client folder with its
 * configuration, the application module, and a second connection straight to the server's
 * database. SetUp neither logs in nor builds the cache, so a test calls login and createCache
 * itself. It can then change data through sql and setChangeTime and compare what the cache, the
 * recorded progress and the logs show.
 */
#pragma once

#include "../app/AppServerProcess.h"
#include "app/u_dmApp.h"
#include "lists/u_dmDictionary.h"
#include "platform/MessageBoxes.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

// What the basic load showed of its progress.
struct RecordedProgress : TDictionaryProgress {
    QStringList calls;
    void start(const QString& caption, int minimum, int maximum) override
    {
        // For example, a caption "Load" with the range 0 to 3 is kept as "start Load 0..3", so a
        // test can compare the whole sequence as strings.
        calls << u"start %1 %2..%3"_s.arg(caption).arg(minimum).arg(maximum);
    }
    void step() override { calls << u"step"_s; }
    void finish() override { calls << u"finish"_s; }
};

// The substitute server on a free loopback port, a client program folder pointing at it, an
// application module logged in, and the server's database open for changes behind its back.
class DictionaryFixture : public testing::Test {
protected:
    void SetUp() override
    {
        // The server comes first because its port is written into the configuration below.
        server = std::make_unique<AppServerProcess>();
        QDir(m_root.path()).mkpath(u"prog/configs"_s);
        QDir(m_root.path()).mkpath(u"tmp"_s);
        const QByteArray address = "<dsnConnection><hostName>127.0.0.1</hostName><port>"
            + QByteArray::number(server->port()) + "</port><commProtocol>http</commProtocol></dsnConnection>";
        QFile config(exeDir() + u"configs/config.xml"_s);
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<appConfig><serverLocal>" + address
            + "</serverLocal><app><langPath>lang\\</langPath><defLang>czech</defLang><debugLevel>2</"
              "debugLevel>"
              "</app></appConfig>\n");
        config.close();
        QFile::copy(
            qEnvironmentVariable("KORMID_SOURCE_DIR") + u"/lang/czech.lng"_s, exeDir() + u"czech.lng"_s);
        // Keeps user settings inside the temporary folder. It has to precede the application
        // module, as setPath does not affect QSettings objects that already exist.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_root.filePath(u"settings"_s));
        app = std::make_unique<TdmApp>(nullptr, TdmApp::Folders { exeDir(), m_root.filePath(u"tmp/"_s) });
        app->setDisconnectPause(std::chrono::milliseconds(0));
        // A named connection leaves Qt's default connection alone; TearDown removes it under the
        // same name so that the next test can add it again.
        m_db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"dictionary-test"_s);
        m_db.setDatabaseName(server->databasePath());
        ASSERT_TRUE(m_db.open());
        platform::MessageBoxes::reset();
    }

    void TearDown() override
    {
        // The cache was built on a reference to the application module, so it goes while the
        // module still exists.
        cache.reset();
        m_db.close();
        // Drops the fixture's handle first: removeDatabase expects no QSqlDatabase object to be
        // using the connection any more.
        m_db = {};
        QSqlDatabase::removeDatabase(u"dictionary-test"_s);
        platform::MessageBoxes::reset();
    }

    void login(const char* user = AppServerProcess::AdminLogin,
        const char* password = AppServerProcess::AdminPassword)
    {
        app->Connect(QLatin1String(AppServerProcess::Profile), QLatin1String(user), QLatin1String(password),
            TdmAppSession::PrivateServer);
        // A failed ASSERT leaves only this helper, not the test that called it; the same holds in
        // sql.
        ASSERT_TRUE(app->ServerConnected());
    }

    void createCache(TDictionaryProgress* progress = nullptr)
    {
        // On a second call the new cache is built before the old one is destroyed.
        cache = std::make_unique<TdmDictionary>(*app, nullptr, progress);
    }

    // Runs SQL on the server's database; the server learns nothing of it unless told.
    void sql(const QString& statement, const QVariantList& binds = {})
    {
        // Values are bound by position, one for each question mark in the statement.
        QSqlQuery q(m_db);
        ASSERT_TRUE(q.prepare(statement)) << q.lastError().text().toStdString();
        for (const QVariant& v : binds)
            q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }

    QVariant scalar(const QString& statement, const QVariantList& binds = {})
    {
        QSqlQuery q(m_db);
        q.prepare(statement);
        for (const QVariant& v : binds)
            q.addBindValue(v);
        // A failed statement and an empty result both give an invalid QVariant, which toLongLong
        // would turn into 0.
        return q.exec() && q.next() ? q.value(0) : QVariant();
    }

    // Sets the server's change time of a table, as a write on the server would.
    void setChangeTime(const QString& table, const QString& wireTime)
    {
        sql(u"INSERT OR REPLACE INTO SYS_TABLE_CHANGE (TABLE_NAME, CHANGED) VALUES (?, ?)"_s,
            { table, wireTime });
    }

    // Joins the lines of all log files, file by file in name order; empty lines and files that
    // cannot be opened are left out.
    QStringList logText() const
    {
        QStringList lines;
        const QDir logs(m_root.filePath(u"tmp/logs"_s));
        for (const QString& name : logs.entryList(QDir::Files)) {
            QFile file(logs.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                lines << QString::fromUtf8(file.readAll()).split(u"\r\n"_s, Qt::SkipEmptyParts);
        }
        return lines;
    }

    // Ends with a slash because callers append relative paths directly.
    QString exeDir() const { return m_root.filePath(u"prog"_s) + QLatin1Char('/'); }

    // Declared before the application module, so the server is destroyed after it.
    std::unique_ptr<AppServerProcess> server;
    std::unique_ptr<TdmApp> app;
    std::unique_ptr<TdmDictionary> cache;

private:
    QTemporaryDir m_root;
    QSqlDatabase m_db;
};
