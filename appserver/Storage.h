#pragma once

#include "platform/DateTime.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <mutex>
#include <shared_mutex>

namespace appserver {

// The SQLite file behind the server. QtSql connections belong to one thread, so every thread
// gets its own; writers take the lock exclusively so SQLite never answers "busy".
class Storage {
public:
    explicit Storage(const QString& path);
    ~Storage();
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    template <typename F> auto read(F&& f)
    {
        std::shared_lock lock(m_lock);
        QSqlDatabase db = connection();
        return f(db);
    }

    // Runs f in one transaction; an exception rolls it back.
    template <typename F> auto write(F&& f)
    {
        std::unique_lock lock(m_lock);
        QSqlDatabase db = connection();
        begin(db);
        try {
            if constexpr (std::is_void_v<decltype(f(db))>) {
                f(db);
                commit(db);
            } else {
                auto result = f(db);
                commit(db);
                return result;
            }
        } catch (...) {
            db.rollback();
            throw;
        }
    }

    // Records a write to a table for lastTableChange; inside write().
    static void touch(QSqlDatabase& db, const QString& table);
    static platform::DateTime lastChange(QSqlDatabase& db, const QString& table);

    const QString& path() const { return m_path; }

private:
    QSqlDatabase connection();
    static void begin(QSqlDatabase& db);
    static void commit(QSqlDatabase& db);

    QString m_path;
    QString m_name;
    std::shared_mutex m_lock;
};

// Prepares, binds every value positionally and runs; throws ServerError on failure.
QSqlQuery run(QSqlDatabase& db, const QString& sql, const QVariantList& binds = {});
// The first column of the first row, or an invalid value.
QVariant scalar(QSqlDatabase& db, const QString& sql, const QVariantList& binds = {});

} // namespace appserver
