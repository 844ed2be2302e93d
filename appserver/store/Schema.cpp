#include "appserver/store/Schema.h"

#include "appserver/store/Catalogue.h"
#include "appserver/store/Storage.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

QString sqlType(ColumnType t)
{
    switch (t) {
    case ColumnType::Id:
    case ColumnType::Integer:
        return u"INTEGER"_s;
    case ColumnType::Money:
    case ColumnType::Number:
        return u"REAL"_s;
    case ColumnType::Text:
    case ColumnType::Flag:
    case ColumnType::Date:
        break;
    }
    return u"TEXT"_s;
}

const char* const systemTables[] = {
    "CREATE TABLE IF NOT EXISTS SYS_TABLE_CHANGE (TABLE_NAME TEXT PRIMARY KEY, CHANGED TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS SYS_PARAM (NAME TEXT PRIMARY KEY, VALUE TEXT)",
    "CREATE TABLE IF NOT EXISTS KM_PROFILE (ID INTEGER PRIMARY KEY AUTOINCREMENT, NAME TEXT NOT NULL, "
    "TYPE TEXT, STATE TEXT DEFAULT 'A', DEFAULT_VALUE TEXT DEFAULT 'N')",
    "CREATE TABLE IF NOT EXISTS KM_AUTH (ID INTEGER PRIMARY KEY AUTOINCREMENT, ID_PROFILE INTEGER, "
    "LOGIN_NAME TEXT, PASSWORD_HASH TEXT, LOCKED TEXT DEFAULT 'N', DISABLE TEXT DEFAULT 'A', STATE TEXT "
    "DEFAULT 'A')",
    "CREATE UNIQUE INDEX IF NOT EXISTS KM_AUTH_LOGIN ON KM_AUTH (ID_PROFILE, LOGIN_NAME COLLATE NOCASE) "
    "WHERE DISABLE = 'N'",
    "CREATE TABLE IF NOT EXISTS KM_RIGHT_GROUP (ID INTEGER PRIMARY KEY AUTOINCREMENT, NAME TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS KM_RIGHT (ID INTEGER PRIMARY KEY AUTOINCREMENT, CODE TEXT NOT NULL UNIQUE, "
    "NAME TEXT, ID_GROUP INTEGER)",
    "CREATE TABLE IF NOT EXISTS KM_AUTH_RIGHT (ID INTEGER PRIMARY KEY AUTOINCREMENT, ID_AUTH INTEGER NOT "
    "NULL, "
    "ID_RIGHT INTEGER NOT NULL, UNIQUE (ID_AUTH, ID_RIGHT))",
    "CREATE INDEX IF NOT EXISTS KM_AUTH_RIGHT_AUTH ON KM_AUTH_RIGHT (ID_AUTH)",
    "CREATE TABLE IF NOT EXISTS KM_NOTIFICATION (ID INTEGER PRIMARY KEY AUTOINCREMENT, ID_AUTH_FROM INTEGER, "
    "MESSAGE TEXT, ADDRESS_LIST TEXT, CREATED TEXT)",
};

// A database made by an older server gets the columns declared since, empty.
void addMissingColumns(QSqlDatabase& db, const Module& m)
{
    QSqlQuery q = run(db, u"SELECT name FROM pragma_table_info(?)"_s, { m.table });
    QStringList present;
    while (q.next())
        present << q.value(0).toString().toUpper();
    for (const Column& c : m.columns) {
        if (!present.contains(c.name.toUpper()))
            run(db, u"ALTER TABLE %1 ADD COLUMN %2 %3"_s.arg(m.table, c.name, sqlType(c.type)));
    }
}

// The tables' columns with collation keys: (table, column).
const std::vector<std::pair<QString, QString>>& keyedColumns()
{
    static const std::vector<std::pair<QString, QString>> keyed = [] {
        std::vector<std::pair<QString, QString>> out;
        for (const auto& m : Catalogue::instance().modules()) {
            if (m->ownsTable && !m->table.isEmpty() && m->viewSql.isEmpty()) {
                for (const QString& c : m->collationKeys)
                    out.emplace_back(m->table, c);
            }
        }
        return out;
    }();
    return keyed;
}

// Every table's rows written, counted by triggers (plain SQL, so that another program's writes are
// counted too): the server tells from them which tables another program's commit changed, and keeps
// what it keeps of the others. Answers the tables counted and the views, as createSchema().
std::set<QString> countWrites(QSqlDatabase& db)
{
    const QString writes = QLatin1String(WritesTable);
    run(db,
        u"CREATE TABLE IF NOT EXISTS %1 (TABLE_NAME TEXT PRIMARY KEY, WRITES INTEGER NOT NULL)"_s.arg(
            writes));
    QSqlQuery q = run(db,
        u"SELECT name, type FROM sqlite_master WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite%' "
        "AND name <> ?"_s,
        { writes });
    QStringList tables;
    std::set<QString> counted;
    while (q.next()) {
        const QString name = q.value(0).toString();
        counted.insert(name.toUpper());
        if (q.value(1).toString() == QLatin1String("table"))
            tables << name;
    }
    q.finish();
    // The names are the file's own: quoted, whatever another program named a table of its own.
    const auto identifier = [](QString name) { return u"\""_s + name.replace(u"\""_s, u"\"\""_s) + u"\""_s; };
    for (const QString& table : tables) {
        QString text = table.toUpper();
        text.replace(u"'"_s, u"''"_s);
        for (const char* event : { "INSERT", "UPDATE", "DELETE" }) {
            run(db,
                u"CREATE TRIGGER IF NOT EXISTS %1 AFTER %2 ON %3 BEGIN INSERT INTO %4 (TABLE_NAME, WRITES) "
                "VALUES ('%5', 1) ON CONFLICT (TABLE_NAME) DO UPDATE SET WRITES = WRITES + 1; END"_s.arg(
                    identifier(table + u"_WRITES_"_s + QLatin1String(event)), QLatin1String(event),
                    identifier(table), writes, text));
        }
    }
    return counted;
}

// Key columns, emptied by a trigger whenever the text changes (plain SQL, so that any program's
// write keeps them honest), and an index of the rows whose keys are to be computed.
void createCollationKeys(QSqlDatabase& db)
{
    for (const auto& [table, column] : keyedColumns()) {
        QSqlQuery q = run(db, u"SELECT name FROM pragma_table_info(?)"_s, { table });
        QStringList present;
        while (q.next())
            present << q.value(0).toString().toUpper();
        q.finish();
        const QString key = sortKeyColumn(column);
        const QString fold = foldedColumn(column);
        if (!present.contains(key))
            run(db, u"ALTER TABLE %1 ADD COLUMN %2 BLOB"_s.arg(table, key));
        if (!present.contains(fold))
            run(db, u"ALTER TABLE %1 ADD COLUMN %2 TEXT"_s.arg(table, fold));
        run(db,
            u"CREATE TRIGGER IF NOT EXISTS %1_%2_KEYS AFTER UPDATE OF %2 ON %1 BEGIN UPDATE %1 SET %3 = "
            u"NULL, "
            "%4 = NULL WHERE ID = NEW.ID; END"_s.arg(table, column, key, fold));
        run(db,
            u"CREATE INDEX IF NOT EXISTS KY_%1_%2 ON %1 (ID) WHERE %3 IS NULL AND %2 IS NOT NULL"_s.arg(
                table, column, key));
    }
    refreshCollationKeys(db);
}

} // namespace

QString sortKeyColumn(const QString& column)
{
    return column + u"_CZKEY"_s;
}

QString foldedColumn(const QString& column)
{
    return column + u"_CZFOLD"_s;
}

void refreshCollationKeys(QSqlDatabase& db)
{
    for (const auto& [table, column] : keyedColumns()) {
        const Prepared update(db,
            u"UPDATE %1 SET %3 = czech_key(%2), %4 = czech_fold(%2) WHERE %3 IS NULL AND %2 IS NOT NULL"_s
                .arg(table, column, sortKeyColumn(column), foldedColumn(column)));
    }
}

std::set<QString> createSchema(QSqlDatabase& db)
{
    for (const char* sql : systemTables)
        run(db, QString::fromLatin1(sql));
    for (const auto& m : Catalogue::instance().modules()) {
        if (!m->ownsTable || m->table.isEmpty() || !m->viewSql.isEmpty())
            continue;
        QStringList cols;
        for (const Column& c : m->columns) {
            if (c.name == QLatin1String("ID"))
                cols << u"ID INTEGER PRIMARY KEY AUTOINCREMENT"_s;
            else
                cols << c.name + QLatin1Char(' ') + sqlType(c.type);
        }
        run(db, u"CREATE TABLE IF NOT EXISTS %1 (%2)"_s.arg(m->table, cols.join(u", "_s)));
        addMissingColumns(db, *m);
        if (m->idsAbove > 0)
            run(db,
                u"INSERT INTO sqlite_sequence (name, seq) SELECT ?, ? WHERE NOT EXISTS "
                "(SELECT 1 FROM sqlite_sequence WHERE name = ?) AND NOT EXISTS (SELECT 1 FROM %1)"_s.arg(
                    m->table),
                { m->table, m->idsAbove, m->table });
    }
    createCollationKeys(db);
    // Views hold no data: define them afresh, so a changed declaration takes effect; after every
    // table, whichever area declares it, and in declared order, as a view may read an earlier one.
    for (const auto& m : Catalogue::instance().modules()) {
        if (m->ownsTable && !m->viewSql.isEmpty())
            run(db, u"DROP VIEW IF EXISTS %1"_s.arg(m->table));
    }
    for (const auto& m : Catalogue::instance().modules()) {
        if (m->ownsTable && !m->viewSql.isEmpty())
            run(db, u"CREATE VIEW %1 AS %2"_s.arg(m->table, m->viewSql));
    }
    for (const auto& m : Catalogue::instance().modules()) {
        for (const QString& sql : m->schemaSql)
            run(db, sql);
    }
    std::set<QString> counted = countWrites(db);
    // Display columns look people up by login identity.
    run(db, u"CREATE INDEX IF NOT EXISTS RO_PERSON_AUTH ON RO_PERSON (ID_AUTH)"_s);
    // The list finds a project's active version by its number from the index alone
    run(db, u"CREATE INDEX IF NOT EXISTS IX_PP_PROJ_VER_ID_PROJ_VERSION ON PP_PROJ_VER (ID_PROJ, VERSION)"_s);
    // The project and contract lists, filtered by their category and state, in the order of their
    // ids and searched by name, from this index alone with the active version's number: the rows
    // themselves, with their long descriptions, are read only for a page.
    run(db,
        u"CREATE INDEX IF NOT EXISTS IX_PP_PROJ_LIST ON PP_PROJ (ID_CAT, STATE, ID, ACTIVE_VERSION, "
        "NAME_CZFOLD, NAME)"_s);
    // A single-column index that a list or reference index now stands for only slows writes down.
    run(db, u"DROP INDEX IF EXISTS PP_PROJ_VER_PROJ"_s);
    createListIndexes(db);
    return counted;
}

} // namespace appserver
