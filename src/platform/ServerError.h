#pragma once

#include <QString>
#include <stdexcept>

namespace platform {

// The one error of a server-method call: the server's code and message, or code 0 when the
// server could not be reached or its answer could not be read.
class ServerError : public std::runtime_error {
public:
    static constexpr int NoConnection = 0;
    // A server error body without a code still means a failure on the server.
    static constexpr int Unspecified = -1;

    ServerError(int code, const QString& message);

    int code() const { return m_code; }
    QString message() const { return m_message; }

    static ServerError noConnection(const QString& detail);

private:
    int m_code;
    QString m_message;
};

} // namespace platform
