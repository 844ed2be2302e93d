#pragma once

#include "app/ClientOnServer.h"
#include "app/u_dmApp.h"
#include "lists/u_frmXLSReport.h"
#include "platform/MessageBoxes.h"
#include "toolkit/u_RegisterView.h"
#include "toolkit/u_frmRegister.h"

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
using Environment = ClientOnServer;

Environment* env = nullptr;

// Runs a statement on the server's database behind the client; the first value it answers.
QVariant behindTheClient(const QString& sql)
{
    return env->behindTheClient(sql);
}

// A suite on the server: started once, logged in, no message boxes left from before.
template <class Base> class OnServer : public TestOnServer<Base> {
protected:
    static void SetUpTestSuite() { env = new Environment; }
    static void TearDownTestSuite()
    {
        delete env;
        env = nullptr;
    }
    void SetUp() override { this->startClean(*env->app); }
};

// Runs a list's export, saving the sheet at `path` in place of the user's choice.
inline void exportTo(QAction* exportAction, const QString& path)
{
    TfrmXLSReport::setDesktop({ [&](const QString&, bool) { return path; }, [](const QString&) {} });
    platform::MessageBoxes::setNextAnswer(platform::MessageBoxes::Save);
    exportAction->trigger();
    TfrmXLSReport::setDesktop(TfrmXLSReport::systemDesktop());
}

} // namespace
