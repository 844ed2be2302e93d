/*
 * Stands in for a server channel entirely in memory. open() keeps the parameters, and call()
 * records each call and then looks for its answer in a handler, then in the fallback. Nothing here
 * is locked, so one thread at a time may use it.
 */
#include "support/FakeServerChannel.h"

using namespace Qt::StringLiterals;

using namespace platform;

void FakeServerChannel::open(const ConnectionParams& params)
{
    ++m_opens;
    m_params = params;
    // A failed open still counts and keeps its parameters. The error is cleared before the throw,
    // so the next open succeeds.
    if (m_openError) {
        const ServerError error = *m_openError;
        m_openError.reset();
        throw error;
    }
    m_open = true;
}

void FakeServerChannel::close()
{
    if (m_open)
        ++m_closes;
    m_open = false;
}

MethodValue FakeServerChannel::call(
    const QString& method, const std::vector<MethodValue>& params, ResultKind result)
{
    // Calls on a closed channel are not recorded.
    if (!m_open)
        throw ServerError::noConnection(u"spojení se serverem není otevřené"_s);
    m_calls.push_back({ method, params, result });
    const auto it = m_handlers.find(method.toLower());
    if (it == m_handlers.end()) {
        if (m_fallback)
            return m_fallback(method, params, result);
        // Calls that expect no result need no script.
        if (result == ResultKind::None)
            return NoValue {};
        throw ServerError(ServerError::Unspecified, u"Test: no answer for %1"_s.arg(method));
    }
    MethodValue value = it->second(params);
    // A scripted JSON null becomes NoValue when an object was asked for; fallback answers are
    // returned unchanged.
    if (result == ResultKind::Object) {
        if (const auto* json = std::get_if<nlohmann::ordered_json>(&value); json && json->is_null())
            return NoValue {};
    }
    return value;
}

void FakeServerChannel::on(const QString& method, Handler handler)
{
    m_handlers[method.toLower()] = std::move(handler);
}

void FakeServerChannel::answer(const QString& method, MethodValue value)
{
    on(method, [value](const std::vector<MethodValue>&) { return value; });
}

void FakeServerChannel::fail(const QString& method, int code, const QString& message)
{
    on(method, [code, message](const std::vector<MethodValue>&) -> MethodValue {
        throw ServerError(code, message);
    });
}

QStringList FakeServerChannel::methods() const
{
    QStringList out;
    for (const Call& c : m_calls)
        out << c.method;
    return out;
}
