/*
 * Runs SQL on a connection, either once through run() or through Prepared, which keeps statements
 * per thread for reuse. A Prepared takes a free kept statement or makes its own, binds and runs
 * it, and on destruction ends the read and frees the slot. Its stepped form bypasses QtSql's
 * binding and fetching and drives the sqlite3 statement directly. Failures surface as ServerError,
 * with an interrupted statement told apart from one refused for room and from any other failure.
 */
#include "appserver/sched/TimeBound.h"
#include "appserver/store/Errors.h"
#include "appserver/store/Storage.h"
#include "appserver/store/StorageState.h"
#include "appserver/store/TooLong.h"

#include <QSqlError>
#include <QSqlResult>
#include <atomic>
#include <mutex>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

std::mutex g_observerLock;
std::function<void(const QString&)> g_observer;
// Lets prepare() skip the lock while nobody observes; the function itself is read and replaced
// only under g_observerLock.
std::atomic<bool> g_observed = false;

void prepare(QSqlQuery& q, const QString& sql)
{
    // The flag is read outside the lock, so the function is tested again under it, as it may have
    // been removed in between. The observer runs with the lock held: it must not prepare
    // statements through here or call observeStatements(), or it would deadlock.
    if (g_observed) {
        const std::lock_guard lock(g_observerLock);
        if (g_observer)
            g_observer(sql);
    }
    // Forward-only has to be set before the statement is prepared; it spares QtSql from caching
    // the rows already passed.
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        qWarning("SQL prepare failed: %s [%s]", qPrintable(q.lastError().text()), qPrintable(sql));
        throw ServerError(CodeGeneral, u"Databáze: dotaz nelze připravit."_s);
    }
}

void exec(QSqlQuery& q, const QString& sql, const QVariantList& binds)
{
    for (int i = 0; i < binds.size(); ++i)
        q.bindValue(i, binds.at(i));
    if (!q.exec()) {
        // An interrupted statement fails like any other, so this is asked first; otherwise running
        // out of time would be logged and reported as a broken query.
        if (TimeBound::interruptedHere())
            throw tooLong();
        if (refusedForRoom(q.lastError().nativeErrorCode().toInt()))
            throw ServerError(CodeGeneral, u"Databáze: změny nelze uložit."_s);
        qWarning("SQL failed: %s [%s]", qPrintable(q.lastError().text()), qPrintable(sql));
        throw ServerError(CodeGeneral, u"Databáze: dotaz selhal."_s);
    }
}

// The driver's statement of a query, or null: Qt's documented way to reach it
// (QSqlResult::handle()), by its type name.
sqlite3_stmt* statementOf(QSqlQuery& q)
{
    const QVariant handle = q.result()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
        return nullptr;
    // The variant holds the statement pointer itself, so data() is a pointer to that pointer.
    return *static_cast<sqlite3_stmt* const*>(handle.data());
}

// A kept statement keeps no value of its last run, in SQLite's copy or in QtSql's: one bound
// megabytes long (a long list of ids) stayed with its thread's connection until the statement ran
// again, a few megabytes on each worker after a load.
void letGoOfValues(QSqlQuery& q)
{
    if (sqlite3_stmt* statement = statementOf(q))
        sqlite3_clear_bindings(statement);
    const qsizetype bound = q.boundValues().size();
    for (qsizetype i = 0; i < bound; ++i)
        q.bindValue(int(i), QVariant());
}

} // namespace

// An empty function switches observing off.
void observeStatements(std::function<void(const QString& sql)> observer)
{
    const std::lock_guard lock(g_observerLock);
    g_observer = std::move(observer);
    g_observed = bool(g_observer);
}

// Prepares anew on each call and hands the query to the caller, who can still read its rows or
// lastInsertId().
QSqlQuery run(QSqlDatabase& db, const QString& sql, const QVariantList& binds)
{
    QSqlQuery q(db);
    prepare(q, sql);
    exec(q, sql, binds);
    return q;
}

Prepared::Prepared(QSqlDatabase& db, const QString& sql, const QVariantList& binds)
{
    take(db, sql);
    // A constructor that throws gets no destructor call, so the slot must be released here; left
    // busy, it would never be reused on this thread.
    try {
        exec(*m_query, sql, binds);
    } catch (...) {
        m_query->finish();
        if (m_slot) {
            letGoOfValues(*m_query);
            m_slot->busy = false;
        }
        throw;
    }
}

Prepared::Prepared(QSqlDatabase& db, const QString& sql, const QVariantList& binds, Stepped)
    : m_sql(sql)
{
    take(db, sql);
    m_stepped = statementOf(*m_query);
    // Without a driver statement the loop is skipped and the misuse code leads to the common
    // failure path below.
    int bound = m_stepped ? SQLITE_OK : SQLITE_MISUSE;
    for (int i = 0; i < binds.size() && bound == SQLITE_OK; ++i) {
        const QVariant& v = binds.at(i);
        // A null of any type is sent to the first case, so a typed null is bound as NULL and not
        // as 0 or an empty text. SQLite counts parameters from 1, hence i + 1.
        switch (v.isNull() ? QMetaType::UnknownType : v.typeId()) {
        case QMetaType::UnknownType:
            bound = sqlite3_bind_null(m_stepped, i + 1);
            break;
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            bound = sqlite3_bind_int64(m_stepped, i + 1, v.toLongLong());
            break;
        case QMetaType::Double:
            bound = sqlite3_bind_double(m_stepped, i + 1, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = v.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, which are gone at the end of this
            // block, before the first step.
            bound = sqlite3_bind_blob64(
                m_stepped, i + 1, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray text = v.toString().toUtf8();
            bound = sqlite3_bind_text64(m_stepped, i + 1, text.constData(), sqlite3_uint64(text.size()),
                SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        }
    }
    // The destructor will not run after this throw, so the bindings and the slot are let go by
    // hand.
    if (bound != SQLITE_OK) {
        qWarning("SQL bind failed: %d [%s]", bound, qPrintable(sql));
        if (m_stepped)
            sqlite3_clear_bindings(m_stepped);
        if (m_slot)
            m_slot->busy = false;
        throw ServerError(CodeGeneral, u"Databáze: dotaz selhal."_s);
    }
}

// True while there is a row to read, false at the end; column values are valid only until the next
// step.
bool Prepared::step()
{
    const int stepped = sqlite3_step(m_stepped);
    if (stepped == SQLITE_ROW)
        return true;
    if (stepped == SQLITE_DONE)
        return false;
    if (TimeBound::interruptedHere())
        throw tooLong();
    if (refusedForRoom(sqlite3_extended_errcode(sqlite3_db_handle(m_stepped))))
        throw ServerError(CodeGeneral, u"Databáze: změny nelze uložit."_s);
    qWarning("SQL failed: %s [%s]", sqlite3_errmsg(sqlite3_db_handle(m_stepped)), qPrintable(m_sql));
    throw ServerError(CodeGeneral, u"Databáze: dotaz selhal."_s);
}

qint64 Prepared::int64(int column) const
{
    return sqlite3_column_int64(m_stepped, column);
}

// The last argument resets the counter, so each call gives the steps since the previous one.
qint64 Prepared::stepsTaken() const
{
    return sqlite3_stmt_status(m_stepped, SQLITE_STMTSTATUS_VM_STEP, 1);
}

void Prepared::take(QSqlDatabase& db, const QString& sql)
{
    auto& statements = t_connections.statements;
    // A statement belongs to the connection it was prepared on, so the same SQL on two connections
    // needs two entries.
    const QString key = db.connectionName() + QLatin1Char('\n') + sql;
    auto it = statements.find(key);
    // Nothing is evicted at the limit: statements already kept stay, and new SQL gets a statement
    // of its own. Preparing comes before emplace, so SQL that fails leaves no entry behind.
    if (it == statements.end() && statements.size() < maxStatements) {
        auto slot = std::make_unique<Slot>();
        slot->query = QSqlQuery(db);
        prepare(slot->query, sql);
        it = statements.emplace(key, std::move(slot)).first;
    }
    if (it != statements.end() && !it->second->busy) {
        m_slot = it->second.get();
        m_slot->busy = true;
        m_query = &m_slot->query;
    } else {
        // The same statement is in use further up this thread's stack, or too many are kept.
        m_own = std::make_unique<QSqlQuery>(db);
        prepare(*m_own, sql);
        m_query = m_own.get();
    }
}

Prepared::~Prepared()
{
    // Its reset leaves the read ended; a kept statement's values go below, one of its own goes with it.
    if (m_stepped)
        sqlite3_reset(m_stepped);
    // finish() ends the read but leaves the statement prepared for the next use of the same SQL.
    m_query->finish();
    if (m_slot) {
        letGoOfValues(*m_query);
        m_slot->busy = false;
    }
}

// No row gives an invalid QVariant, which the existence checks in writeRecord() test with
// isValid().
QVariant scalar(QSqlDatabase& db, const QString& sql, const QVariantList& binds)
{
    Prepared p(db, sql, binds);
    return p.query().next() ? p.query().value(0) : QVariant();
}

} // namespace appserver
