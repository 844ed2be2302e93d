/*
 * Gives the time for the server's rules from one process-wide override, or from the system clock
 * while none is set; a mutex guards the override between threads.
 */
#include "appserver/store/Clock.h"

#include <QDateTime>
#include <mutex>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {
std::mutex clockLock;
std::optional<platform::DateTime> fixedClock;
} // namespace

platform::DateTime serverNow()
{
    const std::lock_guard lock(clockLock);
    return fixedClock ? *fixedClock : platform::DateTime::currentDateTime();
}

void setServerClock(std::optional<platform::DateTime> fixed)
{
    const std::lock_guard lock(clockLock);
    fixedClock = fixed;
}

std::optional<platform::DateTime> parseClock(const QString& text)
{
    const QString t = text.trimmed();
    // The whole text must fit the format, so "2027-03-15" fails here and is read by the date-only
    // one below.
    const QDateTime at = QDateTime::fromString(t, u"yyyy-MM-dd HH:mm"_s);
    if (at.isValid())
        return platform::DateTime::fromDate(at.date(), at.time());
    const QDate day = QDate::fromString(t, u"yyyy-MM-dd"_s);
    if (day.isValid())
        return platform::DateTime::fromDate(day);
    return std::nullopt;
}

} // namespace appserver
