#pragma once

#include "appserver/store/Catalogue.h"

#include <QString>
#include <QVariant>
#include <map>
#include <nlohmann/json.hpp>

namespace appserver {

// A module's record as the server reads it, once: every field matched to the one declared column
// it names (case and underscores ignored, as the record classes spell them), its value converted
// to what the column stores. The module's rules and the writer read this one decoding, so a field
// cannot mean one thing to the rules and another to the row written.
class RecordFields {
public:
    // Refuses a record not in object form, a field the module does not declare, a column named
    // twice (also under two spellings), a value of the wrong type and a null parent.
    RecordFields(const Module& module, const nlohmann::json& record);

    bool has(const QString& column) const { return m_values.contains(column); }
    // The value sent for the column; an invalid QVariant when it was not sent or was null.
    QVariant value(const QString& column) const;
    // An id or whole number sent for the column; `otherwise` when it was not sent, 0 when null.
    qint64 number(const QString& column, qint64 otherwise) const;
    QString text(const QString& column, const QString& otherwise) const;
    // The record's ID; refused when the record has none.
    qint64 recordId() const;
    // Column name to value, for every declared column the record sent.
    const std::map<QString, QVariant>& values() const { return m_values; }
    // A whole number sent in a field the server does not keep (the module's other fields), for
    // the work a write does besides its row; `otherwise` when not sent or not a number.
    qint64 otherNumber(const QString& field, qint64 otherwise) const;

private:
    std::map<QString, QVariant> m_values;
    std::map<QString, qint64> m_otherNumbers; // by folded field name
};

} // namespace appserver
