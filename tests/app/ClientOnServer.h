#pragma once

#include "AppServerProcess.h"
#include "app/u_dmApp.h"
#include "lists/u_dmDictionary.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

// The substitute server on a free loopback port, a client program folder pointing at it and an
// application module logged in to it.
class ClientOnServer {
public:
    explicit ClientOnServer(const QByteArray& extraServerLines = {},
        const char* login = AppServerProcess::AdminLogin,
        const char* password = AppServerProcess::AdminPassword)
        : server(extraServerLines)
    {
        QDir(root.path()).mkpath(u"prog/configs"_s);
        QDir(root.path()).mkpath(u"tmp"_s);
        QFile config(root.filePath(u"prog/configs/config.xml"_s));
        config.open(QIODevice::WriteOnly);
        const QByteArray connection = "<dsnConnection><hostName>127.0.0.1</hostName><port>"
            + QByteArray::number(server.port()) + "</port><commProtocol>http</commProtocol></dsnConnection>";
        config.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<appConfig><serverLocal>" + connection
            + "</serverLocal><app><langPath></langPath><defLang>czech</defLang></app></appConfig>\n");
        config.close();
        QFile::copy(qEnvironmentVariable("KORMID_SOURCE_DIR") + u"/lang/czech.lng"_s,
            root.filePath(u"prog/czech.lng"_s));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root.filePath(u"settings"_s));
        app = std::make_unique<TdmApp>(
            nullptr, TdmApp::Folders { root.filePath(u"prog"_s) + u'/', root.filePath(u"tmp"_s) + u'/' });
        app->setDisconnectPause(std::chrono::milliseconds(0));
        app->Connect(
            QLatin1String(AppServerProcess::Profile), QLatin1String(login), QLatin1String(password), 0);
    }

    // Runs a statement on the server's database behind the client; the first value it answers.
    QVariant behindTheClient(const QString& statement) const
    {
        QVariant first;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"behind"_s);
            db.setDatabaseName(server.databasePath());
            EXPECT_TRUE(db.open());
            QSqlQuery query(db);
            EXPECT_TRUE(query.exec(statement)) << qPrintable(statement);
            if (query.next())
                first = query.value(0);
        }
        QSqlDatabase::removeDatabase(u"behind"_s);
        return first;
    }

    QTemporaryDir root;
    AppServerProcess server;
    std::unique_ptr<TdmApp> app;
};

// A logged-in client with its code-list cache, for the windows that read the cache.
struct ClientWithCache {
    ClientOnServer client;
    std::unique_ptr<TdmDictionary> cache = std::make_unique<TdmDictionary>(*client.app);
};
