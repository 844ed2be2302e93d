#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

// The configuration store: keys (exact, case-sensitive) to a text or a whole number.
class TConfig {
public:
    TConfig() = default;

    // The empty key is never stored.
    void setItem(const QString& sKey, const QVariant& vValue);
    // Empty text for a key that is not stored.
    QVariant getItem(const QString& sKey) const;
    bool existItem(const QString& sKey) const;
    void removeItem(const QString& sKey);

private:
    QHash<QString, QVariant> _dtConfigDict;
};
