#pragma once

#include "app/ClientOnServer.h"
#include "lists/u_dmDictionary.h"
#include "platform/MessageBoxes.h"
#include "registers/u_RegisterView.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

// The substitute server with its clock at 1 March 2027, a client logged in to it with its
// code-list cache, for a whole suite.
class BudgetEnvironment : public ClientOnServer {
public:
    explicit BudgetEnvironment(const char* login, const char* password)
        : ClientOnServer("clock = 2027-03-01\n", login, password)
    {
        dictionary = std::make_unique<TdmDictionary>(*app);
        dictionary->loadOrganizationsOOAuth();
        dictionary->loadFinancialDonatorAndSource();
    }
    ~BudgetEnvironment()
    {
        dictionary.reset();
        app.reset();
    }

    // Runs a statement on the server's database behind the client; the first value it answers.
    QVariant sql(const QString& statement) const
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

    std::unique_ptr<TdmDictionary> dictionary;
};

struct AdminAccount {
    static constexpr const char* login = AppServerProcess::AdminLogin;
    static constexpr const char* password = AppServerProcess::AdminPassword;
};
// Works in Odbor investic and acts for that department only.
struct NovakAccount {
    static constexpr const char* login = "novak";
    static constexpr const char* password = "Kormid-Novak-2026";
};

// A suite against one environment, logged in to the account; no boxes or dialog answers left
// from the test before.
template <class Account> class BudgetSuiteOf : public testing::Test {
protected:
    static void SetUpTestSuite() { env = new BudgetEnvironment(Account::login, Account::password); }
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
    void TearDown() override { TRegisterView::setDialogRunner({}); }

    // Makes the row with that NAME current; false when the list has none.
    static bool showName(platform::DataSet& rows, const QString& name)
    {
        for (int row = 1; row <= rows.recordCount(); ++row) {
            rows.setRecNo(row);
            if (rows.value(u"NAME"_s).toString() == name)
                return true;
        }
        return false;
    }

    static inline BudgetEnvironment* env = nullptr;
};
using BudgetSuite = BudgetSuiteOf<AdminAccount>;

// Screenshots go beside the other scratch files of the work, never into the repository.
inline QString screenshotPath(const QString& name)
{
    const QString dir = qEnvironmentVariable("KORMID_SCREENSHOTS", QDir::tempPath());
    QDir().mkpath(dir);
    return dir + u'/' + name + u".png"_s;
}
