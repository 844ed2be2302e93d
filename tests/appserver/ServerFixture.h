#pragma once

#include "appserver/store/Errors.h"
#include "appserver/store/Storage.h"
#include "appserver/wire/AppServer.h"
#include "support/JsonPrint.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <httplib.h>
#include <map>
#include <memory>
#include <string>

using Json = nlohmann::json;

struct Reply {
    int status = 0;
    Json body;
    std::string raw;
    std::string pragma;
    int errorCode() const { return body.is_object() && body.contains("code") ? body["code"].get<int>() : 0; }
    std::string error() const
    {
        return body.is_object() && body.contains("error") ? body["error"].get<std::string>() : "";
    }
};

// A refusal as the server words it: HTTP 500 with the refusal's code and a message holding `message`.
// A statement that fails answers 500 too, but with the general code and a text of its own: a check
// of the status alone would take it for a refusal.
::testing::AssertionResult refused(const Reply& r, int code, const std::string& message);
// A refusal for a rule or a right, whichever the server checks first: HTTP 500 with a message and a
// code of its own, never the general code of a failed statement.
::testing::AssertionResult refusedByARule(const Reply& r);
// The threads of that name of a process (0: this one), by their ids.
QStringList threadsNamed(const char* name, qint64 pid = 0);
// The processor time the threads of that name of a process (0: this one) have used, in clock ticks.
long threadTicks(const char* name, qint64 pid = 0);

// A server on a free loopback port over a fresh demo database, and a raw HTTP client.
class ServerFixture : public ::testing::Test {
public:
    // A record as the wire carries it: its class, and its fields.
    static Json record(const std::string& type, const Json& fields);

protected:
    void SetUp() override;
    void TearDown() override;
    // Changes the configuration the demo database is made with.
    virtual void configure(appserver::ServerConfig&) { }
    // Runs the server with a changed configuration.
    void restart(const std::function<void(appserver::ServerConfig&)>& change);
    // Methods of a test's own, added to every server the fixture starts from then on.
    std::function<void(appserver::AppServer&)> m_testMethods;

    Reply open(const std::string& login, const std::string& password, const std::string& version = "1.0.0.1");
    std::string session(
        const std::string& login); // opens with the configured password; fails the test on refusal
    Reply call(
        const std::string& sid, const std::string& module, const std::string& method, const Json& params);
    Reply post(const std::string& path, const std::string& body, const httplib::Headers& headers = {});
    Json result(
        const std::string& sid, const std::string& module, const std::string& method, const Json& params);

    // The demo accounts vesely, svobodova and cerna log in with novak's password.
    void shareNovaksPassword();
    // One session a login, opened on first use.
    std::string as(const std::string& login);
    // Everything a table holds, to tell that a refused call wrote nothing.
    std::string contents(const char* table);
    // The rows a query gives, a line each, its values separated by "|".
    std::string rowsOf(const QString& sql, const QVariantList& binds = {});
    // A number the query's first row starts with (0 when none), and the last id a statement inserted.
    qint64 value(const QString& sql, const QVariantList& binds = {});
    QString text(const QString& sql, const QVariantList& binds = {});
    qint64 exec(const QString& sql, const QVariantList& binds);
    // Runs a statement as another program does (the sqlite3 shell): on a connection of its own,
    // without the server's collation and functions. The rows it changed, or -1 (a failed check).
    int execElsewhere(const QString& sql, const QVariantList& binds = {});
    // An active version with a folder of documents, managed by vesely: novak may put documents
    // there and cerna may not. Its id and its folder's (version 0 when the demo has none).
    std::pair<qint64, qint64> documentFolder();
    // A new document's record for the folder.
    static Json documentRecord(qint64 version, qint64 folder);
    // The identity of a login.
    qint64 auth(const char* login);
    // The roles the rule tables expect on a version: novak founded its project and it, svobodova is
    // its one editor, `manager` (a login, or nobody) manages it, and its team is left empty.
    void castRoles(qint64 version, const char* manager);
    // Waits until the server has run every import job asked for (a minute at most); false if not.
    bool waitForImports();
    // A write that the server takes, or refuses (for a rule or a right) leaving the table as it was.
    void expectWrite(const std::string& sid, const std::string& module, const std::string& method,
        const Json& params, const char* table, bool accepted);

    // A date field as the record classes send it: seven lines, year first.
    static Json dateField(int year, int month, int day);
    static Json filter(std::initializer_list<std::tuple<std::string, std::string, std::string>> conditions);
    static Json order(std::initializer_list<std::pair<std::string, bool>> keys);
    static std::vector<std::string> column(const Json& table, const std::string& name);

    static QString demoDatabase(const appserver::ServerConfig& config);
    // A copy of the demo database in the test's folder, its owner's alone as the server makes it;
    // empty when it could not be made.
    QString demoCopy(const QString& name);

    static constexpr const char* adminPassword = "Admin-Test-1";
    static constexpr const char* novakPassword = "Novak-Test-1";

    QTemporaryDir m_dir;
    appserver::ServerConfig m_config;
    std::unique_ptr<appserver::Storage> m_storage;
    std::unique_ptr<appserver::AppServer> m_server;
    std::unique_ptr<httplib::Client> m_client;
    int m_port = 0;
    std::map<std::string, std::string> m_sessions;
};
