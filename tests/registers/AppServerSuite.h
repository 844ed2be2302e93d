#pragma once

#include "app/AppServerProcess.h"
#include "app/u_dmApp.h"
#include "lists/u_frmXLSReport.h"
#include "platform/MessageBoxes.h"
#include "registers/u_RegisterView.h"
#include "registers/u_frmRegister.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The substitute server and a client logged in to it as the administrator, for the whole suite.
class Environment {
public:
    Environment()
        : server()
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
        app->Connect(QLatin1String(AppServerProcess::Profile), QLatin1String(AppServerProcess::AdminLogin),
            QLatin1String(AppServerProcess::AdminPassword), 0);
    }

    QTemporaryDir root;
    AppServerProcess server;
    std::unique_ptr<TdmApp> app;
};

Environment* env = nullptr;

// Runs a statement on the server's database behind the client; the first value it answers.
QVariant behindTheClient(const QString& sql)
{
    QVariant first;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"behind"_s);
        db.setDatabaseName(env->server.databasePath());
        EXPECT_TRUE(db.open());
        QSqlQuery query(db);
        EXPECT_TRUE(query.exec(sql)) << qPrintable(sql);
        if (query.next())
            first = query.value(0);
    }
    QSqlDatabase::removeDatabase(u"behind"_s);
    return first;
}

// A suite on the server: started once, logged in, no message boxes left from before.
template <class Base> class OnServer : public Base {
protected:
    static void SetUpTestSuite() { env = new Environment; }
    static void TearDownTestSuite()
    {
        delete env;
        env = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(env->app->ServerConnected());
        platform::MessageBoxes::reset();
    }
    void TearDown() override
    {
        TRegisterView::setDialogRunner({});
        registers::setModalRunner({});
    }
};

// Runs a list's export, saving the sheet at `path` in place of the user's choice.
inline void exportTo(QAction* exportAction, const QString& path)
{
    TfrmXLSReport::setDesktop({ [&](const QString&) { return path; }, [](const QString&) {} });
    platform::MessageBoxes::setNextAnswer(platform::MessageBoxes::Save);
    exportAction->trigger();
    TfrmXLSReport::setDesktop(TfrmXLSReport::systemDesktop());
}

} // namespace
