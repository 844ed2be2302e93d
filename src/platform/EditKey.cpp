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
    if (!m_unanswered && m_last == Last::Written)
        m_text = newKey();
    m_writes = 0;
    m_last = Last::None;
    m_unanswered = false;
}

void EditKey::renew()
{
    m_text = newKey();
    m_writes = 0;
    m_last = Last::None;
    m_unanswered = false;
}

QString EditKey::nextWrite()
{
    return m_text + u'.' + QString::number(++m_writes);
}

QString singleWriteKey()
{
    return newKey() + u".1"_s;
}

bool isWriteMethod(const QString& method)
{
    const QString name = method.mid(method.indexOf(u'.') + 1);
    for (const QLatin1StringView read : { "get"_L1, "load"_L1, "test"_L1 })
        if (name.startsWith(read, Qt::CaseInsensitive))
            return false;
    for (const QLatin1StringView state : { "lastTableChange"_L1, "setFiltr"_L1, "setOrder"_L1 })
        if (name.compare(state, Qt::CaseInsensitive) == 0)
            return false;
    return true;
}

} // namespace platform
