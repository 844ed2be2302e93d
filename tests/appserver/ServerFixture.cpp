#include "ServerFixture.h"

#include "appserver/access/PasswordHash.h"
#include "appserver/demo/DemoData.h"
#include "appserver/store/Clock.h"
#include "appserver/wire/Allocator.h"
#include "support/HangGuard.h"
#include "support/MadeOnce.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <dlfcn.h>
#include <map>

using namespace Qt::StringLiterals;

namespace {

// The server's tests run on the allocator the server program runs on (mimalloc, glibc's in a
// sanitized build), set as the program sets it at its start (appserver/main.cpp), from before
// their first test: what a server in a test keeps of the answers it freed, and what it gives back,
// is the server's.
const bool serverHeapForTheTests = (appserver::tuneAllocator(), true);

} // namespace

void ServerFixture::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    m_config.passwordIterations = 1000;
    // Imports from the accounting system start as soon as they are asked for.
    m_config.importDelayMs = 0;
    // A record of each connection reserved costs a call to the system at every start; a test holds
    // few connections, and those past the reserved ones are made as they come.
    m_config.reservedConnections = 64;
    // The client's kept-alive connection outlives any pause of a loaded machine between two calls:
    // a connection the server closed as idle just as the next call went out failed that call.
    m_config.headerSeconds = HangGuardMs / 1000;
    m_config.accounts = { { u"admin"_s, QString::fromLatin1(adminPassword) },
        { u"novak"_s, QString::fromLatin1(novakPassword) } };
    m_config.downloadLinks = u"private=http://a.example/u.zip;public=http://b.example/u.zip"_s;
    m_config.minClientVersion = u"1.0.0.1"_s;
    // The same demo years and deadlines whatever the day.
    m_config.demoDay = u"2026-06-01"_s;
    configure(m_config);
    const QString path = demoCopy(u"test.sqlite"_s);
    ASSERT_FALSE(path.isEmpty());
    m_storage = std::make_unique<appserver::Storage>(path, m_config.walBytes, m_config.readHelperThreads());
    restart([](appserver::ServerConfig&) {});
}

QString ServerFixture::demoCopy(const QString& name)
{
    const QString path = m_dir.filePath(name);
    if (!QFile::copy(demoDatabase(m_config), path))
        return {};
    // As the server makes it: its owner's alone.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

// Filling the demo takes most of a test's time: each configuration's demo is made once for the
// test programs of a build, by the server library they link, and copied for every test.
QString ServerFixture::demoDatabase(const appserver::ServerConfig& config)
{
    QStringList key = { config.accountProfile, QString::number(config.passwordIterations), config.demoDay,
        config.clock, appserver::serverNow().toWireText().left(10) };
    for (const appserver::ConfigAccount& a : config.accounts)
        key << a.login << a.password;
    Dl_info library {};
    ::dladdr(reinterpret_cast<const void*>(&appserver::fillDemoData), &library);
    const QString folder = madeOnce(u"fixture\n%1"_s.arg(key.join(u'\n')).toUtf8(),
        { QString::fromLocal8Bit(library.dli_fname) }, [&](const QString& into) {
            const QString filling = into + u"/filling.sqlite"_s;
            {
                appserver::Storage storage(filling);
                if (!appserver::fillDemoData(storage, config))
                    return false;
            }
            // A copy of one consistent state, whatever the write-ahead log still holds; on a
            // connection of its own, as the storage reads inside a transaction and VACUUM runs
            // outside any.
            const QString connection = u"demo-copy"_s;
            bool copied = false;
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, connection);
                db.setDatabaseName(filling);
                QSqlQuery q(db);
                copied = db.open() && q.prepare(u"VACUUM INTO ?"_s);
                q.addBindValue(into + u"/demo.sqlite"_s);
                copied = copied && q.exec();
                EXPECT_TRUE(copied) << q.lastError().text().toStdString();
            }
            QSqlDatabase::removeDatabase(connection);
            for (const QString& suffix : { QString(), u"-wal"_s, u"-shm"_s })
                QFile::remove(filling + suffix);
            return copied;
        });
    EXPECT_FALSE(folder.isEmpty()) << "no demo database was made";
    return folder + u"/demo.sqlite"_s;
}

Json ServerFixture::dateField(int year, int month, int day)
{
    return Json::array({ std::to_string(year) + "\r\n" + std::to_string(month) + "\r\n" + std::to_string(day)
        + "\r\n0\r\n0\r\n0\r\n0\r\n" });
}

void ServerFixture::shareNovaksPassword()
{
    m_storage->write([](QSqlDatabase& db) {
        appserver::run(db,
            u"UPDATE KM_AUTH SET PASSWORD_HASH = ? WHERE LOGIN_NAME IN ('vesely', 'svobodova', 'cerna', 'dvorak', 'kucerova')"_s,
            { appserver::hashPassword(QString::fromLatin1(novakPassword), 1000) });
    });
}

std::string ServerFixture::as(const std::string& login)
{
    auto it = m_sessions.find(login);
    if (it == m_sessions.end())
        it = m_sessions.emplace(login, session(login)).first;
    return it->second;
}

qint64 ServerFixture::value(const QString& sql, const QVariantList& binds)
{
    return m_storage->read([&](QSqlDatabase& db) { return appserver::scalar(db, sql, binds).toLongLong(); });
}

bool ServerFixture::waitForImports()
{
    // The server's job thread runs them; a test looks behind the server, as the client's queue
    // check would through it, until none is left.
    for (int i = 0; i < 3000; ++i) {
        if (value(u"SELECT COUNT(*) FROM EC_IMPORT_JOB WHERE RESULT = 'RUN'"_s) == 0)
            return true;
        QThread::msleep(20);
    }
    return false;
}

qint64 ServerFixture::exec(const QString& sql, const QVariantList& binds)
{
    return m_storage->write(
        [&](QSqlDatabase& db) { return appserver::run(db, sql, binds).lastInsertId().toLongLong(); });
}

int ServerFixture::execElsewhere(const QString& sql, const QVariantList& binds)
{
    const QString name = u"other-program"_s;
    int changed = -1;
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        other.setDatabaseName(m_dir.filePath(u"test.sqlite"_s));
        if (other.open()) {
            QSqlQuery q(other);
            q.prepare(sql);
            for (const QVariant& v : binds)
                q.addBindValue(v);
            if (q.exec())
                changed = q.numRowsAffected();
            else
                ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
        } else {
            ADD_FAILURE() << "another connection: " << other.lastError().text().toStdString();
        }
        other.close();
    }
    QSqlDatabase::removeDatabase(name);
    return changed;
}

QString ServerFixture::text(const QString& sql, const QVariantList& binds)
{
    return m_storage->read([&](QSqlDatabase& db) { return appserver::scalar(db, sql, binds).toString(); });
}

qint64 ServerFixture::auth(const char* login)
{
    return value(u"SELECT ID FROM KM_AUTH WHERE LOGIN_NAME = ?"_s, { QString::fromLatin1(login) });
}

std::pair<qint64, qint64> ServerFixture::documentFolder()
{
    shareNovaksPassword();
    const qint64 version = value(u"SELECT v.ID FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = v.ID_PROJ WHERE "
                                 "p.ACTIVE_VERSION = v.VERSION AND p.STATE = 'A' AND v.STATE = 'A' AND "
                                 "v.ID_DMS IS NOT NULL ORDER BY v.ID LIMIT 1"_s);
    if (version <= 0)
        return { 0, 0 };
    castRoles(version, "vesely");
    return { version, value(u"SELECT ID_DMS FROM PP_PROJ_VER WHERE ID = ?"_s, { version }) };
}

Json ServerFixture::documentRecord(qint64 version, qint64 folder)
{
    return record("u_RecProjectDocs.TProjectDocsRecord",
        { { "VerId", version }, { "DocId", 0 }, { "ParentObjectId", folder }, { "DisplayName", "Plán" },
            { "FileName", "plan.pdf" }, { "Extension", "PDF" }, { "Revision", 0 }, { "DeletedFlag", "" },
            { "CreationDate", Json::array({ "" }) } });
}

void ServerFixture::castRoles(qint64 version, const char* manager)
{
    const qint64 project = value(u"SELECT ID_PROJ FROM PP_PROJ_VER WHERE ID = ?"_s, { version });
    exec(u"UPDATE PP_PROJ SET CREATE_ID_AUTH = ? WHERE ID = ?"_s, { auth("novak"), project });
    exec(u"UPDATE PP_PROJ_VER SET CREATE_ID_AUTH = ?, ID_MANAGER = (SELECT ID FROM RO_PERSON WHERE "
         "ID_AUTH = ?) WHERE ID = ?"_s,
        { auth("novak"), manager ? QVariant(auth(manager)) : QVariant(), version });
    exec(u"DELETE FROM PP_PROJ_EDITOR WHERE ID_VER = ?"_s, { version });
    exec(u"INSERT INTO PP_PROJ_EDITOR (ID_VER, ID_AUTH, STATE) VALUES (?, ?, 'A')"_s,
        { version, auth("svobodova") });
    exec(u"DELETE FROM PP_PROJ_TEAM WHERE ID_VER = ?"_s, { version });
}

QStringList threadsNamed(const char* name, qint64 pid)
{
    QStringList named;
    const QString tasks = pid ? u"/proc/%1/task"_s.arg(pid) : u"/proc/self/task"_s;
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + u"/%1/comm"_s.arg(task));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            named.append(task);
    }
    return named;
}

long threadTicks(const char* name, qint64 pid)
{
    long ticks = 0;
    const QString tasks = pid ? u"/proc/%1/task"_s.arg(pid) : u"/proc/self/task"_s;
    for (const QString& task : threadsNamed(name, pid)) {
        QFile stat(tasks + u"/%1/stat"_s.arg(task));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ...": utime and stime are the 12th and 13th fields after the name.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            ticks += fields[11].toLong() + fields[12].toLong();
    }
    return ticks;
}

::testing::AssertionResult refused(const Reply& r, int code, const std::string& message)
{
    if (r.status == 500 && r.errorCode() == code && r.error().find(message) != std::string::npos)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected a refusal with code " << code << " and \"" << message
                                         << "\", got status " << r.status << ": " << r.raw;
}

::testing::AssertionResult refusedByARule(const Reply& r)
{
    if (r.status == 500 && r.errorCode() > appserver::CodeGeneral && !r.error().empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
        << "expected a refusal for a rule or a right, got status " << r.status << ": " << r.raw;
}

void ServerFixture::expectWrite(const std::string& sid, const std::string& module, const std::string& method,
    const Json& params, const char* table, bool accepted)
{
    const std::string before = contents(table);
    const Reply r = call(sid, module, method, params);
    if (accepted) {
        EXPECT_EQ(r.status, 200) << r.raw;
    } else {
        EXPECT_TRUE(refusedByARule(r));
        EXPECT_EQ(contents(table), before) << "written on refusal";
    }
}

std::string ServerFixture::contents(const char* table)
{
    return rowsOf(u"SELECT * FROM %1 ORDER BY ID"_s.arg(QLatin1String(table)));
}

std::string ServerFixture::rowsOf(const QString& sql, const QVariantList& binds)
{
    return m_storage->read([&](QSqlDatabase& db) {
        QSqlQuery q = appserver::run(db, sql, binds);
        // Asked once: a record is built anew each time, and whole tables are read this way.
        const int columns = q.record().count();
        std::string out;
        while (q.next()) {
            for (int i = 0; i < columns; ++i)
                out += q.value(i).toString().toStdString() + '|';
            out += '\n';
        }
        return out;
    });
}

void ServerFixture::TearDown()
{
    m_client.reset();
    m_server.reset();
}

void ServerFixture::restart(const std::function<void(appserver::ServerConfig&)>& change)
{
    m_client.reset();
    m_server.reset();
    change(m_config);
    m_server = std::make_unique<appserver::AppServer>(m_config, *m_storage);
    if (m_testMethods)
        m_testMethods(*m_server);
    m_port = m_server->bind(u"127.0.0.1"_s, 0);
    m_server->start();
    m_client = std::make_unique<httplib::Client>("127.0.0.1", m_port);
    // An answer is waited for as long as a hang allows, never less: a loaded machine is slow, not wrong.
    m_client->set_read_timeout(std::chrono::milliseconds(HangGuard));
    m_client->set_write_timeout(std::chrono::milliseconds(HangGuard));
    // One connection for the calls, as the client keeps it: a connection a call was most of the
    // system time of the server's tests.
    m_client->set_keep_alive(true);
    m_client->set_tcp_nodelay(true);
}

Reply ServerFixture::post(const std::string& path, const std::string& body, const httplib::Headers& headers)
{
    Reply r;
    auto res = m_client->Post(path, headers, body, "text/plain;charset=UTF-8");
    if (!res)
        return r;
    r.status = res->status;
    r.raw = res->body;
    r.pragma = res->get_header_value("Pragma");
    r.body = Json::parse(res->body, nullptr, false);
    return r;
}

Reply ServerFixture::open(const std::string& login, const std::string& password, const std::string& version)
{
    const std::string user = version + "@kormid@" + login;
    const std::string credentials = QByteArray::fromStdString(user + ":" + password).toBase64().toStdString();
    return post("/datasnap/rest/DSAdmin/%22GetPlatformName%22/", R"({"_parameters":[]})",
        { { "Authorization", "Basic " + credentials } });
}

std::string ServerFixture::session(const std::string& login)
{
    const Reply r = open(login, login == "admin" ? adminPassword : novakPassword);
    EXPECT_EQ(r.status, 200) << r.raw;
    const auto at = r.pragma.find("dssession=");
    const auto end = r.pragma.find(',', at);
    return at == std::string::npos ? std::string() : r.pragma.substr(at + 10, end - at - 10);
}

Reply ServerFixture::call(
    const std::string& sid, const std::string& module, const std::string& method, const Json& params)
{
    const Json body = { { "_parameters", params } };
    return post("/datasnap/rest/" + module + "/%22" + method + "%22/", body.dump(),
        { { "Pragma", "dssession=" + sid } });
}

Json ServerFixture::result(
    const std::string& sid, const std::string& module, const std::string& method, const Json& params)
{
    const Reply r = call(sid, module, method, params);
    EXPECT_EQ(r.status, 200) << module << "." << method << ": " << r.raw;
    if (r.status != 200 || !r.body.contains("result"))
        return Json();
    const Json& res = r.body["result"];
    return res.empty() ? Json() : res.back();
}

Json ServerFixture::filter(
    std::initializer_list<std::tuple<std::string, std::string, std::string>> conditions)
{
    Json fields = Json::array();
    int id = 2;
    for (const auto& [field, op, value] : conditions)
        fields.push_back({ { "type", "u_Filtr.TFiltrField" }, { "id", id++ },
            { "fields",
                { { "Field", field }, { "ConditionOperator", op }, { "StringValue", "" },
                    { "IntegerValue", 0 }, { "Value", value }, { "IsNot", false } } } });
    return { { "type", "u_Filtr.TFiltrList" }, { "id", 1 }, { "fields", { { "Fields", fields } } } };
}

Json ServerFixture::order(std::initializer_list<std::pair<std::string, bool>> keys)
{
    Json fields = Json::array();
    int id = 2;
    for (const auto& [field, descending] : keys)
        fields.push_back({ { "type", "u_Sort.TSortField" }, { "id", id++ },
            { "fields",
                { { "Field", field }, { "Sorting", descending ? "srtDescending" : "srtAscending" } } } });
    return { { "type", "u_Sort.TSortList" }, { "id", 1 }, { "fields", { { "Fields", fields } } } };
}

Json ServerFixture::record(const std::string& type, const Json& fields)
{
    return { { "type", type }, { "id", 1 }, { "fields", fields } };
}

std::vector<std::string> ServerFixture::column(const Json& table, const std::string& name)
{
    std::vector<std::string> out;
    if (!table.is_object() || !table.contains(name))
        return out;
    for (const auto& v : table[name])
        out.push_back(v.is_string() ? v.get<std::string>() : v.dump());
    return out;
}
