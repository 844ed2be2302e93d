#pragma once

#include <QString>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace appserver {

// Codes the client reads (wire: 101 version, 113 duplicate profile) and our own for the rest.
enum ErrorCode : int {
    CodeGeneral = 1,
    CodeBadRequest = 2,
    CodeRights = 3,
    CodeNotFound = 4,
    CodeUnknownMethod = 5,
    CodeVersion = 101,
    CodeDuplicateProfile = 113,
};

// A method that fails; travels as HTTP 500 {"error": message, "code": code}.
class ServerError : public std::runtime_error {
public:
    ServerError(int code, const QString& message)
        : std::runtime_error(message.toStdString())
        , m_code(code)
    {
    }
    int code() const { return m_code; }
    QString message() const { return QString::fromStdString(what()); }

private:
    int m_code;
};

// The server has no room for the call now (a bound of what it holds for its clients); travels as
// HTTP 503, and the client may try again later.
class ServerBusy : public ServerError {
public:
    using ServerError::ServerError;
};

// An answer being made finds no room: in what its account's answers, or all, may hold, or in the
// temporary folder its spill files go to.
class NoAnswerRoom : public ServerBusy {
public:
    enum class Bound { Answers, Spill };
    NoAnswerRoom(Bound bound, const QString& message)
        : ServerBusy(CodeGeneral, message)
        , m_bound(bound)
    {
    }
    Bound bound() const { return m_bound; }

private:
    Bound m_bound;
};

// The message keeps the "Prefix: text" form; the client shows the text after the colon.
inline ServerError badRequest(const QString& text)
{
    return ServerError(CodeBadRequest, u"Chybný požadavek: "_s + text);
}
inline ServerError noRight(const QString& right)
{
    return ServerError(CodeRights, u"Oprávnění: Nemáte oprávnění k této akci (%1)."_s.arg(right));
}
inline ServerError notFound(const QString& text)
{
    return ServerError(CodeNotFound, u"Záznam: "_s + text);
}

} // namespace appserver
