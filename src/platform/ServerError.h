#pragma once

#include <QString>
#include <stdexcept>

namespace platform {

// The one error of a server-method call: the server's code and message, or code 0 when the
// server could not be reached or its answer could not be read. The message is what the user
// reads, in Czech; the detail, where there is one, is the reader's or the library's own words
// for the log (a column, a value, a parser's position), never shown.
class ServerError : public std::runtime_error {
public:
    static constexpr int NoConnection = 0;
    // A server error body without a code still means a failure on the server.
    static constexpr int Unspecified = -1;

    ServerError(int code, const QString& message, const QString& detail = {});

    int code() const { return m_code; }
    QString message() const { return m_message; }
    const QString& detail() const { return m_detail; }
    // A write went out and its answer never came: it may have been done.
    bool writeUnanswered() const { return m_writeUnanswered; }
    // The one log line (also what()): the message, then the detail where there is one.
    QString logText() const;

    static ServerError noConnection(const QString& shown, const QString& detail = {});
    // No answer to a write that went out (code 0 as well).
    static ServerError unansweredWrite(const QString& shown, const QString& detail = {});
    // "odpověď serveru nelze přečíst (shown)": an answer that came but is not what the call answers.
    static ServerError unreadableAnswer(const QString& shown, const QString& detail = {});

private:
    int m_code;
    QString m_message;
    QString m_detail;
    bool m_writeUnanswered = false;
};

} // namespace platform
