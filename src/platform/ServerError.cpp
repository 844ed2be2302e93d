#include "platform/ServerError.h"

using namespace Qt::StringLiterals;

namespace platform {

ServerError::ServerError(int code, const QString& message)
    : std::runtime_error(message.toStdString())
    , m_code(code)
    , m_message(message)
{
}

ServerError ServerError::noConnection(const QString& detail)
{
    // The text after the first colon is what the user sees.
    return ServerError(NoConnection, u"Chyba spojení: "_s + detail);
}

} // namespace platform
