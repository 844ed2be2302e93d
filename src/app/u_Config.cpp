/*
 * Wraps one hash table: writing a key again replaces its value, and reading or removing an absent
 * key is harmless.
 */
#include "app/u_Config.h"

void TConfig::setItem(const QString& sKey, const QVariant& vValue)
{
    if (sKey.isEmpty())
        return;
    _dtConfigDict.insert(sKey, vValue);
}

QVariant TConfig::getItem(const QString& sKey) const
{
    return _dtConfigDict.value(sKey, QVariant(QString()));
}

bool TConfig::existItem(const QString& sKey) const
{
    return _dtConfigDict.contains(sKey);
}

void TConfig::removeItem(const QString& sKey)
{
    _dtConfigDict.remove(sKey);
}
