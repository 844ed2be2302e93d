#pragma once

#include "AppServerProcess.h"
#include "app/u_dmApp.h"
#include "lists/u_dmDictionary.h"
#include "platform/MessageBoxes.h"
#include "toolkit/u_ModalRunner.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

// The first value of every row a statement answers on the server's database, in its order.
inline QVariantList rowsOnServer(const AppServerProcess& server, const QString& statement)
{
    QVariantList values;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"behind"_s);
        db.setDatabaseName(server.databasePath());
        EXPECT_TRUE(db.open());
        QSqlQuery query(db);
        EXPECT_TRUE(query.exec(statement)) << qPrintable(statement);
        while (query.next())
            values << query.value(0);
    }
    QSqlDatabase::removeDatabase(u"behind"_s);
    return values;
}

// The substitute server on a free loopback port, a client program folder pointing at it and an
// application module logged in to it.
class ClientOnServer {
public:
    // What stands between the client and the server: the port the client calls (the server's by
    // default) and the channel's settings.
    struct Front {
        std::function<int(const AppServerProcess&)> port;
        platform::ChannelSettings channel;
    };

    explicit ClientOnServer(const QByteArray& extraServerLines = {},
        const char* login = AppServerProcess::AdminLogin,
        const char* password = AppServerProcess::AdminPassword, const Front& front = {})
        : server(extraServerLines)
    {
        const int port = front.port ? front.port(server) : server.port();
        QDir(root.path()).mkpath(u"prog/configs"_s);
        QDir(root.path()).mkpath(u"tmp"_s);
        QFile config(root.filePath(u"prog/configs/config.xml"_s));
        config.open(QIODevice::WriteOnly);
        const QByteArray connection = "<dsnConnection><hostName>127.0.0.1</hostName><port>"
            + QByteArray::number(port) + "</port><commProtocol>http</commProtocol></dsnConnection>";
        config.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<appConfig><serverLocal>" + connection
            + "</serverLocal><app><langPath></langPath><defLang>czech</defLang></app></appConfig>\n");
        config.close();
        QFile::copy(qEnvironmentVariable("KORMID_SOURCE_DIR") + u"/lang/czech.lng"_s,
            root.filePath(u"prog/czech.lng"_s));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root.filePath(u"settings"_s));
        app = std::make_unique<TdmApp>(nullptr,
            TdmApp::Folders { root.filePath(u"prog"_s) + u'/', root.filePath(u"tmp"_s) + u'/' },
            front.channel);
        app->setDisconnectPause(std::chrono::milliseconds(0));
        app->Connect(
            QLatin1String(AppServerProcess::Profile), QLatin1String(login), QLatin1String(password), 0);
    }

    // The client logged in as that user (again only when another one is).
    void logIn(const char* login, const char* password) const
    {
        const qint64 identity
            = behindTheClient(u"SELECT ID FROM KM_AUTH WHERE LOGIN_NAME = '%1'"_s.arg(QLatin1String(login)))
                  .toLongLong();
        if (app->ServerConnected() && app->Identity() == identity)
            return;
        app->Disconnect();
        app->Connect(
            QLatin1String(AppServerProcess::Profile), QLatin1String(login), QLatin1String(password), 0);
        ASSERT_TRUE(app->ServerConnected()) << login;
    }

    // Runs a statement on the server's database behind the client; the first value it answers.
    QVariant behindTheClient(const QString& statement) const
    {
        const QVariantList values = behindTheClientRows(statement);
        return values.isEmpty() ? QVariant() : values.first();
    }

    // The first value of every row the statement answers, in its order.
    QVariantList behindTheClientRows(const QString& statement) const
    {
        return rowsOnServer(server, statement);
    }

    QTemporaryDir root;
    AppServerProcess server;
    std::unique_ptr<TdmApp> app;
};

// A test on a suite's running server: it starts with the client connected and no message boxes
// left from the test before, and leaves no dialog answers behind.
template <class Base = testing::Test> class TestOnServer : public Base {
protected:
    // From SetUp, with the suite's client.
    static void startClean(const TdmApp& app)
    {
        ASSERT_TRUE(app.ServerConnected());
        platform::MessageBoxes::reset();
    }
    void TearDown() override { registers::setModalRunner({}); }
};

// A logged-in client with its code-list cache, for the windows that read the cache.
struct ClientWithCache {
    ClientOnServer client;
    std::unique_ptr<TdmDictionary> cache = std::make_unique<TdmDictionary>(*client.app);

    // An active folder of the organisation tree below a root: only the pickers that take any
    // node offer it.
    qint64 folderBelowRoot() const
    {
        return client
            .behindTheClient(u"SELECT ID FROM RO_SUBJ WHERE ID_TYPE = 1 AND ID_PARENT > 0 AND STATE = 'A' "
                             "ORDER BY ID LIMIT 1"_s)
            .toLongLong();
    }
};

// A window opened afresh for each test on one logged-in client with its cache, shared by the
// suite; a test fails when an error box reached the user.
template <class W> class WindowOnServer : public testing::Test {
public:
    inline static std::unique_ptr<ClientWithCache> env;

protected:
    static void SetUpTestSuite() { env = std::make_unique<ClientWithCache>(); }
    static void TearDownTestSuite() { env.reset(); }
    void SetUp() override
    {
        ASSERT_TRUE(env->client.app->ServerConnected());
        platform::MessageBoxes::reset();
        window = std::make_unique<W>(*env->client.app, nullptr);
        window->resize(1500, 900);
    }
    void TearDown() override
    {
        window.reset();
        for (const auto& box : platform::MessageBoxes::shown())
            if (box.kind == platform::MessageBoxes::Kind::Error)
                ADD_FAILURE() << "error box: " << box.text.toStdString();
    }

    std::unique_ptr<W> window;
};
