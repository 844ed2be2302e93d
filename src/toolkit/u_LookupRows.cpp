/*
 * Copies a cache table's rows once, at construction, and answers from that copy, so later changes
 * to the table do not show here; a null cache leaves it with no rows.
 */
#include "toolkit/u_LookupRows.h"

#include "platform/DataSet.h"

using namespace Qt::StringLiterals;

namespace registers {

TLookupRows::TLookupRows(
    const platform::DataSet* cache, const QString& textColumn, const QString& matchColumn)
{
    if (!cache)
        return;
    // Without a STATE column every row counts as active; without DEFAULT_VALUE none is a default.
    const bool hasState = cache->columnIndex(u"STATE"_s) >= 0;
    const bool hasDefault = cache->columnIndex(u"DEFAULT_VALUE"_s) >= 0;
    for (int row = 0; row < cache->recordCount(); ++row)
        m_rows.push_back({ cache->value(row, u"ID"_s).toLongLong(), cache->value(row, textColumn).toString(),
            !hasState || cache->value(row, u"STATE"_s).toString() == QLatin1String("A"),
            hasDefault && cache->value(row, u"DEFAULT_VALUE"_s).toString() == QLatin1String("A"),
            matchColumn.isEmpty() ? QString() : cache->value(row, matchColumn).toString() });
}

std::vector<TLookupRows::Item> TLookupRows::items(qint64 kept, const QVariant& match) const
{
    std::vector<Item> out;
    const bool matching = match.isValid();
    // The match test comes first, so a kept row with another match value is left out. With kept 7
    // an archived row 7 stays in its place; kept 0 or -1 adds nothing.
    for (const Row& r : m_rows)
        if (matching && r.match != match.toString())
            continue;
        else if (r.active || (kept > 0 && r.id == kept))
            out.push_back({ r.id, r.name });
    return out;
}

qint64 TLookupRows::defaultId() const
{
    for (const Row& r : m_rows)
        if (r.active && r.isDefault)
            return r.id;
    return -1;
}

} // namespace registers
