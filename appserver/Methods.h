#pragma once

#include "appserver/Errors.h"
#include "appserver/Sessions.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>

namespace appserver {

class Storage;
struct ServerConfig;

// What a method sees of its call: the server's parts and who called.
struct CallContext {
    Storage& storage;
    Sessions& sessions;
    const ServerConfig& config;
    const UserIdentity& user;

    // Throws unless the user holds the right (or "Role_Admin"); an empty code needs "Role_Admin".
    void require(const QString& right) const;
};

// The "_parameters" array of a request, read by declared type.
class Params {
public:
    explicit Params(const nlohmann::json& array)
        : m_array(array)
    {
    }
    size_t size() const { return m_array.size(); }
    qint64 int64(size_t i, const char* name) const;
    int int32(size_t i, const char* name) const;
    QString text(size_t i, const char* name) const; // null reads as empty
    bool boolean(size_t i, const char* name) const;
    const nlohmann::json& value(size_t i, const char* name) const;

private:
    const nlohmann::json& at(size_t i, const char* name) const;
    const nlohmann::json& m_array;
};

// A method's answer: the "result" array, or raw bytes for a stream-only result. A large value
// may come as JSON text already written (`written`, the array's only member).
struct Answer {
    nlohmann::ordered_json result = nlohmann::ordered_json::array();
    std::string written;
    bool isStream = false;
    QByteArray stream;

    // The body {"result":[…]}.
    std::string body() const;
};

using Handler = std::function<Answer(CallContext&, const Params&)>;

// Module.method to handler, names matched case-insensitively.
class MethodTable {
public:
    void add(const QString& module, const QString& method, Handler handler);
    const Handler* find(const QString& module, const QString& method) const;

private:
    std::map<QString, Handler> m_handlers;
};

// One-value answers.
template <typename T> Answer answer(T&& value)
{
    Answer a;
    a.result.push_back(std::forward<T>(value));
    return a;
}
inline Answer noAnswer()
{
    return {};
}
// An answer whose one value is JSON text written already.
inline Answer writtenAnswer(std::string json)
{
    Answer a;
    a.written = std::move(json);
    return a;
}

void addUniformMethods(MethodTable& table);
void addSystemMethods(MethodTable& table);
void addTreeMethods(MethodTable& table);
void addProjectMethods(MethodTable& table);
void addContactRightMethods(MethodTable& table);

} // namespace appserver
