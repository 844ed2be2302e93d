#pragma once

#include "platform/ConnectionParams.h"
#include "platform/EditKey.h"
#include "platform/MethodValue.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

// The connection to the application server on which server methods run. Every failure is a
// ServerError; code 0 when the server could not be reached or its answer could not be read.
class ServerChannel {
public:
    virtual ~ServerChannel() = default;

    virtual void open(const ConnectionParams& params) = 0;
    // Never throws: a session that cannot be closed is left to expire on the server.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // Runs "Module.method" with the parameters in declaration order and reads the answer as
    // `result`. An Object answer of null comes back as NoValue.
    virtual MethodValue call(const QString& method, const std::vector<MethodValue>& params, ResultKind result)
        = 0;
    // The largest document an upload may carry, as the server announced it at the opening; 0 when
    // it announced none.
    virtual qint64 maxDocumentBytes() const { return 0; }

    // The edit whose save runs now, whose key its write calls carry; null: each write a key of its
    // own. It outlives the openings and closings of the channel, as a retry comes in a new session.
    void setEditKey(std::shared_ptr<EditKey> key) { m_editKey = std::move(key); }
    const std::shared_ptr<EditKey>& editKey() const { return m_editKey; }

private:
    std::shared_ptr<EditKey> m_editKey;
};

// Sees every call of the HTTP channel that the server answered: the method, its parameters and the
// answer. The tests that hold the client's reads against the real server's answers watch the
// program's own calls through it; nothing watches by default.
using CallObserver = std::function<void(
    const QString& method, const std::vector<MethodValue>& params, const MethodValue& answer)>;
void observeCalls(CallObserver observer);

} // namespace platform
