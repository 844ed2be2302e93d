/*
 * Builds the errors of a server call. The factories for an unanswered write and an unreadable
 * answer both go through noConnection, so they share its message prefix and code 0, and one helper
 * composes the text of what() and logText().
 */
#include "platform/ServerError.h"

using namespace Qt::StringLiterals;

namespace platform {

namespace {

QString logLine(const QString& message, const QString& detail)
{
    return detail.isEmpty() ? message : message + u" ["_s + detail + u']';
}

} // namespace

ServerError::ServerError(int code, const QString& message, const QString& detail)
    : std::runtime_error(logLine(message, detail).toStdString())
    , m_code(code)
    , m_message(message)
    , m_detail(detail)
{
}

QString ServerError::logText() const
{
    return logLine(m_message, m_detail);
}

ServerError ServerError::noConnection(const QString& shown, const QString& detail)
{
    // The text after the first colon is what the user sees.
    return ServerError(NoConnection, u"Chyba spojení: "_s + shown, detail);
}

ServerError ServerError::unansweredWrite(const QString& shown, const QString& detail)
{
    ServerError e = noConnection(shown, detail);
    // Only this flag tells the error from a plain noConnection one.
    e.m_writeUnanswered = true;
    return e;
}

ServerError ServerError::unreadableAnswer(const QString& shown, const QString& detail)
{
    // With shown "x" the message becomes "Chyba spojení: odpověď serveru nelze přečíst (x)".
    return noConnection(u"odpověď serveru nelze přečíst (%1)"_s.arg(shown), detail);
}

} // namespace platform
