#include "appserver/store/ListQuery.h"
#include "appserver/store/Schema.h"
#include "appserver/store/Storage.h"

#include <QCryptographicHash>
#include <QSet>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

// Each index ends with the default order's leading columns, so a list filtered by its first
// column, or in its default order, pages from the index; the rowid ends every index, the
// tie-break on ID. Texts are compared in Czech, a collation only the server's own connections
// know: an index over one would stop every other connection (the sqlite3 shell, a repair
// script) from writing the table, so text terms are sorted when a list is first read instead.
std::vector<QStringList> wantedIndexes(const Module& m)
{
    QStringList order;
    for (const OrderTerm& t : defaultOrder(m)) {
        if (t.column.isEmpty() || t.sql.contains(u"COLLATE"_s))
            break;
        order << t.sql.mid(2) + (t.descending ? u" DESC"_s : QString());
    }
    std::vector<QStringList> out;
    if (!order.isEmpty())
        out.push_back(order);
    auto lead = [&](const QString& first) {
        QStringList rest = order;
        rest.removeAll(first);
        if (const QStringList index = QStringList { first } + rest; index != order)
            out.push_back(index);
    };
    for (const QString& scope : m.scopeFields) {
        if (const Column* c = m.column(scope))
            lead(c->name);
    }
    for (const FilterRule& r : m.filters) {
        if (!r.isCondition() && r.sql.startsWith(QLatin1String("t.")) && m.column(r.sql.mid(2)))
            lead(m.column(r.sql.mid(2))->name);
    }
    return out;
}

// A column holding another row's id is what reads filter and join on (a card's rows by their
// project or version, a budget's items by their source, the import's "already there" test):
// each gets an index it leads, unless one exists; so does each of the module's lookup columns.
std::vector<QStringList> referenceIndexes(
    const Module& m, const std::vector<QStringList>& listIndexes, const QSet<QString>& ledElsewhere)
{
    QSet<QString> led = ledElsewhere;
    for (const QStringList& index : listIndexes)
        led << index.first().section(QLatin1Char(' '), 0, 0).toUpper();
    std::vector<QStringList> out;
    for (const Column& c : m.columns) {
        const bool reference = c.type == ColumnType::Id
            || (c.type == ColumnType::Integer && c.name.startsWith(QLatin1String("ID_")));
        if (!reference && !m.lookupColumns.contains(c.name, Qt::CaseInsensitive))
            continue;
        if (c.name == QLatin1String("ID") || led.contains(c.name.toUpper()))
            continue;
        led << c.name.toUpper();
        out.push_back({ c.name });
    }
    return out;
}

// The first columns of the table's indexes that the server does not manage itself.
QSet<QString> otherIndexLeads(QSqlDatabase& db, const QString& table)
{
    QSet<QString> leads;
    QSqlQuery q = run(db,
        u"SELECT ii.name FROM pragma_index_list(?) il, pragma_index_info(il.name) ii "
        "WHERE ii.seqno = 0 AND il.name NOT LIKE 'KX\\_%' ESCAPE '\\'"_s,
        { table });
    while (q.next())
        leads << q.value(0).toString().toUpper();
    return leads;
}

} // namespace

void createListIndexes(QSqlDatabase& db)
{
    for (const auto& m : Catalogue::instance().modules()) {
        if (!m->ownsTable || m->table.isEmpty() || !m->viewSql.isEmpty())
            continue;
        QSet<QString> wanted;
        std::vector<QStringList> indexes = wantedIndexes(*m);
        for (QStringList& columns : referenceIndexes(*m, indexes, otherIndexLeads(db, m->table)))
            indexes.push_back(std::move(columns));
        for (const QStringList& columns : indexes) {
            const QString list = columns.join(u", "_s);
            const QString name = u"KX_%1_%2"_s.arg(m->table,
                QString::fromLatin1(
                    QCryptographicHash::hash(list.toUtf8(), QCryptographicHash::Md5).toHex().left(10)));
            wanted << name;
            run(db, u"CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)"_s.arg(name, m->table, list));
        }
        // Indexes of an older declaration only slow the writes down.
        QSqlQuery q = run(db,
            u"SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ? AND name LIKE 'KX\\_%' "
            "ESCAPE '\\'"_s,
            { m->table });
        QStringList stale;
        while (q.next()) {
            if (!wanted.contains(q.value(0).toString()))
                stale << q.value(0).toString();
        }
        q.finish();
        for (const QString& name : stale)
            run(db, u"DROP INDEX IF EXISTS %1"_s.arg(name));
    }
}

} // namespace appserver
