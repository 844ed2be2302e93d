/*
 * Builds the keys that mark a repeated write as the same write, and tells writing methods from
 * reading ones by name.
 */
#include "platform/EditKey.h"

#include <QUuid>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

QString newKey()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

EditKey::EditKey()
    : m_text(newKey())
{
}

void EditKey::beginAttempt()
{
    // One unanswered write keeps the key, even if a later write succeeded.
    if (!m_unanswered && m_last == Last::Written)
        m_text = newKey();
    // Counting restarts under a kept key too, so a retry's first call of a method ends in ".1"
    // again and matches the earlier one.
    m_writes.clear();
    m_last = Last::None;
    m_unanswered = false;
}

void EditKey::renew()
{
    m_text = newKey();
    m_writes.clear();
    m_last = Last::None;
    m_unanswered = false;
}

QString EditKey::nextWrite(const QString& method)
{
    return m_text + u'.' + method + u'.' + QString::number(++m_writes[method]);
}

QString singleWriteKey()
{
    return newKey() + u".1"_s;
}

bool isWriteMethod(const QString& method)
{
    // Without a dot indexOf gives -1, and the whole name is taken.
    const QString name = method.mid(method.indexOf(u'.') + 1);
    // The list state a store keeps is set again as a whole: sending it twice does no harm.
    if (name.compare("setFiltr"_L1, Qt::CaseInsensitive) == 0
        || name.compare("setOrder"_L1, Qt::CaseInsensitive) == 0)
        return false;
    // Tested after the list state methods, which "set" would otherwise match.
    static const QLatin1StringView writes[]
        = { "add"_L1, "upd"_L1, "del"_L1, "undel"_L1, "set"_L1, "new"_L1, "lock"_L1, "unlock"_L1, "enable"_L1,
              "disable"_L1, "change"_L1, "attach"_L1, "detach"_L1, "push"_L1, "pop"_L1, "save"_L1, "reset"_L1,
              "remove"_L1, "send"_L1, "commit"_L1, "start"_L1, "import"_L1, "actual"_L1 };
    for (const QLatin1StringView write : writes)
        if (name.startsWith(write, Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace platform
