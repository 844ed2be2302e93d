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

// What the basic load showed of its progress.
struct RecordedProgress : TDictionaryProgress {
    QStringList calls;
    void start(const QString& caption, int minimum, int maximum) override
    {
        calls << QStringLiteral("start %1 %2..%3").arg(caption).arg(minimum).arg(maximum);
    }
    void step() override { calls << QStringLiteral("step"); }
    void finish() override { calls << QStringLiteral("finish"); }
};

// The substitute server on a free loopback port, a client program folder pointing at it, an
// application module logged in, and the server's database open for changes behind its back.
class DictionaryFixture : public testing::Test {
protected:
    void SetUp() override
    {
        server = std::make_unique<AppServerProcess>();
        QDir(m_root.path()).mkpath(QStringLiteral("prog/configs"));
        QDir(m_root.path()).mkpath(QStringLiteral("tmp"));
        const QByteArray address = "<dsnConnection><hostName>127.0.0.1</hostName><port>"
            + QByteArray::number(server->port()) + "</port><commProtocol>http</commProtocol></dsnConnection>";
        QFile config(exeDir() + QStringLiteral("configs/config.xml"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<appConfig><serverLocal>" + address
            + "</serverLocal><app><langPath>lang\\</langPath><defLang>czech</defLang><debugLevel>2</"
              "debugLevel>"
              "</app></appConfig>\n");
        config.close();
        QFile::copy(qEnvironmentVariable("KORMID_SOURCE_DIR") + QStringLiteral("/lang/czech.lng"),
            exeDir() + QStringLiteral("czech.lng"));
        QSettings::setPath(
            QSettings::NativeFormat, QSettings::UserScope, m_root.filePath(QStringLiteral("settings")));
        app = std::make_unique<TdmApp>(
            nullptr, TdmApp::Folders { exeDir(), m_root.filePath(QStringLiteral("tmp/")) });
        app->setDisconnectPause(std::chrono::milliseconds(0));
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dictionary-test"));
        m_db.setDatabaseName(server->databasePath());
        ASSERT_TRUE(m_db.open());
        platform::MessageBoxes::reset();
    }

    void TearDown() override
    {
        cache.reset();
        m_db.close();
        m_db = {};
        QSqlDatabase::removeDatabase(QStringLiteral("dictionary-test"));
        platform::MessageBoxes::reset();
    }

    void login(const char* user = AppServerProcess::AdminLogin,
        const char* password = AppServerProcess::AdminPassword)
    {
        app->Connect(QLatin1String(AppServerProcess::Profile), QLatin1String(user), QLatin1String(password),
            TdmAppSession::PrivateServer);
        ASSERT_TRUE(app->ServerConnected());
    }

    void createCache(TDictionaryProgress* progress = nullptr)
    {
        cache = std::make_unique<TdmDictionary>(*app, nullptr, progress);
    }

    // Runs SQL on the server's database; the server learns nothing of it unless told.
    void sql(const QString& statement, const QVariantList& binds = {})
    {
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
        return q.exec() && q.next() ? q.value(0) : QVariant();
    }

    // Sets the server's change time of a table, as a write on the server would.
    void setChangeTime(const QString& table, const QString& wireTime)
    {
        sql(QStringLiteral("INSERT OR REPLACE INTO SYS_TABLE_CHANGE (TABLE_NAME, CHANGED) VALUES (?, ?)"),
            { table, wireTime });
    }

    QStringList logText() const
    {
        QStringList lines;
        const QDir logs(m_root.filePath(QStringLiteral("tmp/logs")));
        for (const QString& name : logs.entryList(QDir::Files)) {
            QFile file(logs.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                lines << QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        }
        return lines;
    }

    QString exeDir() const { return m_root.filePath(QStringLiteral("prog")) + QLatin1Char('/'); }

    std::unique_ptr<AppServerProcess> server;
    std::unique_ptr<TdmApp> app;
    std::unique_ptr<TdmDictionary> cache;

private:
    QTemporaryDir m_root;
    QSqlDatabase m_db;
};
