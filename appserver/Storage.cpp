/*
 * Gives each thread its own SQLite connection, because Qt allows a connection to be used only in
 * the thread that created it. The constructor creates the file and the schema over a temporary
 * connection; connection() then opens one per thread on first use and it is closed when the thread
 * ends. Statements go through run(), which turns database failures into ServerError, and touch()
 * with lastChange() records when a table was last changed.
 */
#include "appserver/Storage.h"

#include "appserver/Errors.h"
#include "appserver/Schema.h"

#include <QAtomicInt>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QThread>
#include <map>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

// Numbers the Storage objects, so that two in one process do not share connection names.
QAtomicInt g_storageCount;

// Closes this thread's connections when the thread ends.
struct ThreadConnections {
    // Used as a set of names; the bool has no meaning.
    std::map<QString, bool> names;
    ~ThreadConnections()
    {
        for (const auto& [name, unused] : names) {
            // The temporary connection object is gone at the end of this statement, as
            // removeDatabase() needs: no copy may still be in use. The false keeps a closed
            // connection from being reopened.
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
    }
};
thread_local ThreadConnections t_connections;

QSqlDatabase open(const QString& name, const QString& path)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
    db.setDatabaseName(path);
    // A connection that meets a lock waits up to 10 seconds before its statement fails.
    db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=10000"_s);
    if (!db.open())
        throw ServerError(CodeGeneral, u"Databáze: nelze otevřít %1: %2"_s.arg(path, db.lastError().text()));
    // With a write-ahead log, readers go on while another thread writes.
    run(db, u"PRAGMA journal_mode=WAL"_s);
    run(db, u"PRAGMA synchronous=NORMAL"_s);
    return db;
}

} // namespace

Storage::Storage(const QString& path)
    : m_path(path)
    , m_name(u"kormid-appserver-%1"_s.arg(g_storageCount.fetchAndAddOrdered(1)))
{
    // The database holds password hashes: create it readable by its owner only. SQLite gives the
    // journal files the same permissions.
    if (!path.isEmpty() && path != QLatin1String(":memory:") && !QFileInfo::exists(path)) {
        QFile file(path);
        // NewOnly fails if the file has appeared since the check above. SQLite takes the empty
        // file for a new database.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
            throw ServerError(CodeGeneral, u"Databáze: nelze založit %1: %2"_s.arg(path, file.errorString()));
    }
    const QString setupName = m_name + u"-setup"_s;
    {
        QSqlDatabase db = open(setupName, path);
        createSchema(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(setupName);
}

Storage::~Storage() = default;

QSqlDatabase Storage::connection()
{
    // Joins the object's name with the thread id, so one thread using two Storage objects holds
    // two connections.
    const QString name = m_name + u"-%1"_s.arg(quintptr(QThread::currentThreadId()));
    if (t_connections.names.count(name))
        return QSqlDatabase::database(name, false);
    QSqlDatabase db = open(name, m_path);
    t_connections.names[name] = true;
    return db;
}

void Storage::begin(QSqlDatabase& db)
{
    if (!db.transaction())
        throw ServerError(CodeGeneral, u"Databáze: transakci nelze zahájit."_s);
}

void Storage::commit(QSqlDatabase& db)
{
    if (!db.commit())
        throw ServerError(CodeGeneral, u"Databáze: změny nelze uložit."_s);
}

void Storage::touch(QSqlDatabase& db, const QString& table)
{
    // Strictly later than the last change, so a reader never misses a write in the same millisecond.
    platform::DateTime now = platform::DateTime::currentDateTime();
    const platform::DateTime last = lastChange(db, table);
    // Also covers a clock that was set back: if the last change is 1000 ms and the clock says 990,
    // 1001 is stored.
    if (now <= last)
        now = platform::DateTime::fromMsecs(last.msecs() + 1);
    // Upper case here and in lastChange() makes the table's name match however the caller writes
    // it.
    run(db, u"INSERT OR REPLACE INTO SYS_TABLE_CHANGE (TABLE_NAME, CHANGED) VALUES (?, ?)"_s,
        { table.toUpper(), now.toWireText() });
}

platform::DateTime Storage::lastChange(QSqlDatabase& db, const QString& table)
{
    const QVariant v
        = scalar(db, u"SELECT CHANGED FROM SYS_TABLE_CHANGE WHERE TABLE_NAME = ?"_s, { table.toUpper() });
    // A table with no recorded change gives a default DateTime, and so does text that cannot be
    // read.
    if (!v.isValid())
        return {};
    return platform::DateTime::fromWireText(v.toString()).value_or(platform::DateTime());
}

// Binds values by position, the first to the first question mark. The log receives the SQL text
// without the values, and the caller gets a general error.
QSqlQuery run(QSqlDatabase& db, const QString& sql, const QVariantList& binds)
{
    QSqlQuery q(db);
    // Must be set before exec(). Rows are not cached, so the result can be walked with next() once
    // and not back.
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        qWarning("SQL prepare failed: %s [%s]", qPrintable(q.lastError().text()), qPrintable(sql));
        throw ServerError(CodeGeneral, u"Databáze: dotaz nelze připravit."_s);
    }
    for (int i = 0; i < binds.size(); ++i)
        q.bindValue(i, binds.at(i));
    if (!q.exec()) {
        qWarning("SQL failed: %s [%s]", qPrintable(q.lastError().text()), qPrintable(sql));
        throw ServerError(CodeGeneral, u"Databáze: dotaz selhal."_s);
    }
    return q;
}

QVariant scalar(QSqlDatabase& db, const QString& sql, const QVariantList& binds)
{
    QSqlQuery q = run(db, sql, binds);
    // No row gives an invalid QVariant, which is what lastChange() tests for.
    return q.next() ? q.value(0) : QVariant();
}

} // namespace appserver
