#include "appserver/ListQuery.h"
#include "appserver/Schema.h"
#include "appserver/Storage.h"

#include <QCryptographicHash>
#include <QSet>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

// Texts up to this size are the ones a list shows and sorts by; longer ones are notes.
constexpr int sortableTextSize = 200;

// Each index ends with the default order, so a list filtered or sorted by its first column
// pages straight from the index; the table's rowid ends every index, the tie-break on ID.
std::vector<QStringList> wantedIndexes(const Module& m)
{
    QStringList order;
    for (const OrderTerm& t : defaultOrder(m)) {
        if (t.column.isEmpty())
            break; // an expression no index can follow
        order << t.sql.mid(2) + (t.descending ? u" DESC"_s : QString());
    }
    std::vector<QStringList> out;
    if (!order.isEmpty())
        out.push_back(order);
    auto lead = [&](const QString& first) {
        if (!order.isEmpty() && order.first() == first)
            return;
        out.push_back(QStringList { first } + order);
    };
    for (const QString& scope : m.scopeFields) {
        if (const Column* c = m.column(scope))
            lead(c->name);
    }
    for (const FilterRule& r : m.filters) {
        if (!r.condition && r.sql.startsWith(QLatin1String("t.")) && m.column(r.sql.mid(2)))
            lead(m.column(r.sql.mid(2))->name);
    }
    for (const Column& c : m.columns) {
        if (c.type == ColumnType::Text && c.size > 0 && c.size <= sortableTextSize)
            lead(c.name + u" COLLATE CZECH"_s);
    }
    return out;
}

} // namespace

void createListIndexes(QSqlDatabase& db)
{
    for (const auto& m : Catalogue::instance().modules()) {
        if (!m->ownsTable || m->table.isEmpty() || !m->viewSql.isEmpty())
            continue;
        QSet<QString> wanted;
        for (const QStringList& columns : wantedIndexes(*m)) {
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
