#pragma once

#include "platform/ServerChannel.h"
#include "platform/ServerError.h"

#include <QStringList>
#include <functional>
#include <map>
#include <optional>

// A channel without a server: tests script the answer of each "Module.method" and read back
// the calls in order. A method without an answer fails with a ServerError naming it.
class FakeServerChannel : public platform::ServerChannel {
public:
    struct Call {
        QString method;
        std::vector<platform::MethodValue> params;
        platform::ResultKind result;
    };
    using Handler = std::function<platform::MethodValue(const std::vector<platform::MethodValue>&)>;
    // Answers every method without a handler of its own (a suite over many modules).
    using Fallback = std::function<platform::MethodValue(
        const QString& method, const std::vector<platform::MethodValue>&, platform::ResultKind)>;

    void open(const platform::ConnectionParams& params) override;
    void close() override;
    bool isOpen() const override { return m_open; }
    platform::MethodValue call(const QString& method, const std::vector<platform::MethodValue>& params,
        platform::ResultKind result) override;

    // Method names compare case-insensitively, as the server matches them.
    void on(const QString& method, Handler handler);
    void answer(const QString& method, platform::MethodValue value);
    void otherwise(Fallback fallback) { m_fallback = std::move(fallback); }
    void fail(const QString& method, int code, const QString& message);
    // The next open fails with this error.
    void failOpen(platform::ServerError error) { m_openError = std::move(error); }

    const std::vector<Call>& calls() const { return m_calls; }
    QStringList methods() const;
    void clearCalls() { m_calls.clear(); }
    const platform::ConnectionParams& lastParams() const { return m_params; }
    int openCount() const { return m_opens; }
    int closeCount() const { return m_closes; }

private:
    bool m_open = false;
    int m_opens = 0;
    int m_closes = 0;
    platform::ConnectionParams m_params;
    std::optional<platform::ServerError> m_openError;
    std::map<QString, Handler> m_handlers;
    Fallback m_fallback;
    std::vector<Call> m_calls;
};
