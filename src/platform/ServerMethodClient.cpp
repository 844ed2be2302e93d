/*
 * Sends a proxy's calls through one channel, each addressed as module, dot, method.
 */
#include "platform/ServerMethodClient.h"

using namespace Qt::StringLiterals;

namespace platform {

// The channel is kept by reference, so it must outlive this object.
ServerMethodClient::ServerMethodClient(ServerChannel& channel, QString module)
    : m_channel(channel)
    , m_module(std::move(module))
{
    if (!channel.isOpen())
        throw ServerError::noConnection(u"spojení se serverem není otevřené"_s);
}

MethodValue ServerMethodClient::run(
    const char* method, std::vector<MethodValue> params, ResultKind result) const
{
    return m_channel.call(m_module + QLatin1Char('.') + QLatin1String(method), params, result);
}

} // namespace platform
