#pragma once

#include "app/ClientOnServer.h"
#include "lists/u_dmDictionary.h"
#include "platform/MessageBoxes.h"
#include "support/WindowShots.h"
#include "toolkit/u_ModalRunner.h"
#include "toolkit/u_RegisterView.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTabWidget>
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

    QVariant sql(const QString& statement) const { return behindTheClient(statement); }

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
template <class Account> class BudgetSuiteOf : public TestOnServer<> {
protected:
    static void SetUpTestSuite() { env = new BudgetEnvironment(Account::login, Account::password); }
    static void TearDownTestSuite()
    {
        delete env;
        env = nullptr;
    }
    void SetUp() override { startClean(*env->app); }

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

// Both pages of a register as a user sees them, for looking at.
inline void grabPages(QDialog& window, QTabWidget* pages, const QString& name)
{
    if (shotFolder().isEmpty())
        return;
    window.resize(1000, 700);
    window.show();
    for (int page = pages->count() - 1; page >= 0; --page) {
        pages->setCurrentIndex(page);
        saveShot(window, u"%1-%2"_s.arg(name).arg(page + 1));
    }
}
