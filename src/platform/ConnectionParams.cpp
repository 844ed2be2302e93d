/*
 * Looks names up by a linear scan that keeps order and duplicates, and converts the list to text
 * lines and back. The round trip keeps the entries as long as no name contains "=".
 */
#include "platform/ConnectionParams.h"

namespace platform {

QString ConnectionParams::value(const QString& name) const
{
    for (const auto& [n, v] : m_entries) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    }
    return {};
}

QStringList ConnectionParams::values(const QString& name) const
{
    QStringList out;
    for (const auto& [n, v] : m_entries) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            out << v;
    }
    return out;
}

QStringList ConnectionParams::lines() const
{
    QStringList out;
    for (const auto& [n, v] : m_entries)
        out << n + QLatin1Char('=') + v;
    return out;
}

ConnectionParams ConnectionParams::fromLines(const QStringList& lines)
{
    ConnectionParams params;
    for (const QString& line : lines) {
        // Only the first "=" splits, so "Filter=a=b" gives the name "Filter" and the value "a=b".
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            params.add(line, QString());
        else
            params.add(line.left(eq), line.mid(eq + 1));
    }
    return params;
}

} // namespace platform
