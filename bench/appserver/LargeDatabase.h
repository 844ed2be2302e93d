#pragma once

// A city's database of many projects, made in seconds: the demo data's projects with everything
// that hangs on them (versions, budgets, operating costs, actions, economy documents and the
// accounting system's documents) copied by bulk SQL until the count is reached, each copy's ids
// moved by a fixed step. Names and project ids get the copy's number, so sorting and searching
// meet many distinct texts.

#include "appserver/demo/DemoData.h"
#include "appserver/store/ServerConfig.h"
#include "appserver/store/Storage.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <QStringList>
#include <cstdio>
#include <ctime>

namespace bench {

using namespace Qt::StringLiterals;

// The ids of copy k are the demo row's plus k times this step: far below the step between the
// economy kinds' id spaces, far above any demo table's ids.
constexpr qint64 CopyStep = 10'000'000;
// The economy kinds' tables share one id space, each kind from its own multiple of this.
constexpr qint64 KindStep = 1'000'000'000'000;

// Columns that point at rows of the project-owned tables, which move with their copy.
inline bool movesWithCopy(const QString& table, const QString& column)
{
    static const QStringList always
        = { u"ID"_s, u"ID_PROJ"_s, u"ID_VER"_s, u"ID_BUDG"_s, u"ID_POL"_s, u"ID_ACTION"_s, u"ID_PARENT"_s };
    if (always.contains(column))
        return true;
    // An item's source line is the budget's or the operating costs' own; elsewhere ID_SRC is a
    // financial source of the code list.
    return column == QLatin1String("ID_SRC")
        && (table == QLatin1String("PP_BILL_POL") || table == QLatin1String("PP_COST_POL"));
}

inline bool projectOwned(const QStringList& columns, const QString& table)
{
    for (const char* c : { "ID_PROJ", "ID_VER", "ID_BUDG" }) {
        if (columns.contains(QLatin1String(c)))
            return true;
    }
    return table == QLatin1String("PP_PROJ") || table == QLatin1String("PP_BILL_POL")
        || table == QLatin1String("PP_BILL_COV") || table == QLatin1String("PP_COST_POL");
}

// Copies the projects of the database `copies` times over; returns the number of projects.
inline qint64 growProjects(QSqlDatabase& db, int copies)
{
    using appserver::run;
    using appserver::scalar;
    QStringList tables;
    {
        QSqlQuery q = run(db,
            u"SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' "
            "AND name NOT LIKE 'KM\\_%' ESCAPE '\\' AND name NOT LIKE 'SYS\\_%' ESCAPE '\\' "
            "AND name <> 'EC_IMPORT_JOB'"_s);
        while (q.next())
            tables << q.value(0).toString();
    }
    run(db, u"CREATE TEMP TABLE IF NOT EXISTS copy_no (K INTEGER PRIMARY KEY)"_s);
    run(db, u"DELETE FROM copy_no"_s);
    run(db,
        u"INSERT INTO copy_no WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n "
        "WHERE k < ?) SELECT k FROM n"_s,
        { copies });
    for (const QString& table : tables) {
        QStringList columns;
        QStringList types;
        {
            QSqlQuery q = run(db, u"SELECT name, type FROM pragma_table_info(?)"_s, { table });
            while (q.next()) {
                columns << q.value(0).toString().toUpper();
                types << q.value(1).toString().toUpper();
            }
        }
        if (!columns.contains(QLatin1String("ID")) || !projectOwned(columns, table))
            continue;
        QStringList values;
        for (qsizetype i = 0; i < columns.size(); ++i) {
            const QString& c = columns[i];
            const QString step = u"c.K * %1"_s.arg(CopyStep);
            if (movesWithCopy(table, c))
                values << u"CASE WHEN t.%1 > 0 THEN t.%1 + %2 ELSE t.%1 END"_s.arg(c, step);
            else if (c == QLatin1String("ID_DOC"))
                values << u"t.ID_DOC + %1"_s.arg(step); // the accounting system's own keys
            else if (c == QLatin1String("SOURCE_KEY") && table == QLatin1String("EC_SOURCE_DOC"))
                values << u"CASE WHEN t.SOURCE_KEY GLOB '[0-9]*' THEN CAST(CAST(t.SOURCE_KEY "
                          "AS INTEGER) + %1 AS TEXT) ELSE t.SOURCE_KEY || '-' || c.K END"_s.arg(step);
            else if (c == QLatin1String("HASH_MD5"))
                values << u"CASE WHEN COALESCE(t.HASH_MD5, '') <> '' THEN t.HASH_MD5 || '-' || c.K "
                          "ELSE t.HASH_MD5 END"_s;
            else if (c == QLatin1String("PROJECT_ID")
                || (c == QLatin1String("NAME") && table == QLatin1String("PP_PROJ")))
                values << u"t.%1 || ' ' || c.K"_s.arg(c);
            else if (c.endsWith(QLatin1String("_CZKEY")) || c.endsWith(QLatin1String("_CZFOLD")))
                values << u"NULL"_s; // of the new name: the server computes them as it commits
            else
                values << u"t."_s + c;
        }
        run(db,
            u"INSERT INTO %1 (%2) SELECT %3 FROM copy_no c CROSS JOIN %1 t WHERE t.ID % %4 < %5"_s
                .arg(table, columns.join(u", "_s), values.join(u", "_s))
                .arg(KindStep)
                .arg(CopyStep));
    }
    return scalar(db, u"SELECT COUNT(*) FROM PP_PROJ"_s).toLongLong();
}

// The demo data grown to at least `projects` projects in a file of its own.
struct LargeDatabase {
    std::unique_ptr<appserver::Storage> storage;
    qint64 projects = 0;
    double seconds = 0;

    LargeDatabase(const QString& path, int projectCount, const appserver::ServerConfig& config)
    {
        // A file made by an earlier run with the same settings is used as it is (it takes a while
        // to make): the bench's caller names one to keep.
        const bool made = QFileInfo::exists(path);
        storage = std::make_unique<appserver::Storage>(path);
        if (made) {
            projects = storage->read([](QSqlDatabase& db) {
                return appserver::scalar(db, u"SELECT COUNT(*) FROM PP_PROJ"_s).toLongLong();
            });
            std::fprintf(stderr, "large database: %lld projects, kept from an earlier run\n",
                static_cast<long long>(projects));
            return;
        }
        appserver::fillDemoData(*storage, config);
        timespec a {}, b {};
        clock_gettime(CLOCK_MONOTONIC, &a);
        const qint64 demo = storage->read([](QSqlDatabase& db) {
            return appserver::scalar(db, u"SELECT COUNT(*) FROM PP_PROJ"_s).toLongLong();
        });
        const int copies = int((projectCount + demo - 1) / demo) - 1;
        projects
            = storage->write([&](QSqlDatabase& db) { return copies > 0 ? growProjects(db, copies) : demo; });
        // The copies went into the write-ahead log in one transaction; a server's log is
        // checkpointed as it goes, so the file is read as a server reads its own.
        {
            QSqlDatabase direct = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"large-checkpoint"_s);
            direct.setDatabaseName(path);
            if (direct.open())
                QSqlQuery(direct).exec(u"PRAGMA wal_checkpoint(TRUNCATE)"_s);
            direct.close();
        }
        QSqlDatabase::removeDatabase(u"large-checkpoint"_s);
        clock_gettime(CLOCK_MONOTONIC, &b);
        seconds = double(b.tv_sec - a.tv_sec) + double(b.tv_nsec - a.tv_nsec) / 1e9;
        std::fprintf(
            stderr, "large database: %lld projects in %.1f s\n", static_cast<long long>(projects), seconds);
    }
};

} // namespace bench
