/*
 * Decodes a client's record into values keyed by column name, checking it against the module's
 * declaration. The constructor does all the matching and refusing in one pass over the sent
 * fields; the accessors then only look up the result. Fields known to the module but not stored
 * are accepted and dropped, except that their whole numbers are kept apart for otherNumber().
 */
#include "appserver/store/RecordFields.h"

#include "appserver/store/Errors.h"
#include "appserver/store/Values.h"

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

// The name a record class gives a column, folded: case and underscores do not count.
QString folded(const QString& name)
{
    // For example, ID_SUBJ_DEPT and IdSubjDept both become idsubjdept.
    QString s = name.toLower();
    s.remove(QLatin1Char('_'));
    return s;
}

} // namespace

RecordFields::RecordFields(const Module& m, const nlohmann::json& record)
{
    if (!record.is_object() || !record.contains("fields") || !record["fields"].is_object())
        throw badRequest(u"záznam nemá tvar objektu se členem fields."_s);
    // The record's own field name wins over the column name where one is declared. The request
    // fields are entered second, so one that folds to the same name as a column replaces it in the
    // lookup.
    std::map<QString, const Column*> columns;
    for (const std::vector<Column>* declared : { &m.columns, &m.requestFields }) {
        for (const Column& c : *declared)
            columns[folded(c.field.isEmpty() ? c.name : c.field)] = &c;
    }
    // Display data the client sends back as it read it, and fields the server does not keep.
    std::map<QString, bool> dropped;
    // The flag turns true once the field has been met, so a second spelling of it is refused just
    // as for a stored column.
    for (const Joined& j : m.joined)
        dropped[folded(j.name)] = false;
    for (const QString& name : m.otherFields)
        dropped[folded(name)] = false;

    for (auto it = record["fields"].begin(); it != record["fields"].end(); ++it) {
        const QString name = QString::fromStdString(it.key());
        const QString key = folded(name);
        const auto c = columns.find(key);
        if (c == columns.end()) {
            const auto d = dropped.find(key);
            // The echoed name comes from the client, so it is cut to 100 characters.
            if (d == dropped.end())
                throw badRequest(u"záznam modulu %1 nemá pole %2."_s.arg(m.name, name.left(100)));
            if (d->second)
                throw badRequest(u"pole %1 je v záznamu dvakrát."_s.arg(name.left(100)));
            d->second = true;
            // Other kinds of value are dropped without a check, and otherNumber() then answers as
            // if the field had not been sent.
            if (it.value().is_number_integer())
                m_otherNumbers[key] = it.value().get<qint64>();
            continue;
        }
        const Column& column = *c->second;
        if (m_values.contains(column.name))
            throw badRequest(u"pole %1 je v záznamu dvakrát."_s.arg(name.left(100)));
        // A column both cleaned and memo is treated as cleaned; one that is neither refuses
        // control characters.
        const QVariant v = recordValue(column.type, it.value(), column.name, column.size,
            column.cleaned    ? Controls::Cleaned
                : column.memo ? Controls::LineBreaks
                              : Controls::Refused);
        // Catches only a parent sent as null. One not sent at all passes here, and writeRecord()
        // refuses it when adding.
        if (column.parent && v.isNull())
            throw badRequest(u"pole %1 nesmí být prázdné."_s.arg(column.name));
        m_values[column.name] = v;
    }
}

// A column not sent and one sent as null look alike here; has() tells them apart.
QVariant RecordFields::value(const QString& column) const
{
    const auto it = m_values.find(column);
    return it == m_values.end() ? QVariant() : it->second;
}

qint64 RecordFields::number(const QString& column, qint64 otherwise) const
{
    const auto it = m_values.find(column);
    return it == m_values.end() ? otherwise : it->second.toLongLong();
}

QString RecordFields::text(const QString& column, const QString& otherwise) const
{
    const auto it = m_values.find(column);
    return it == m_values.end() ? otherwise : it->second.toString();
}

qint64 RecordFields::otherNumber(const QString& field, qint64 otherwise) const
{
    const auto it = m_otherNumbers.find(folded(field));
    return it == m_otherNumbers.end() ? otherwise : it->second;
}

// A null ID is refused like a missing one, but 0 passes and is left for the caller's row check.
qint64 RecordFields::recordId() const
{
    const auto it = m_values.find(u"ID"_s);
    if (it == m_values.end() || it->second.isNull())
        throw badRequest(u"záznam nemá ID."_s);
    return it->second.toLongLong();
}

} // namespace appserver
