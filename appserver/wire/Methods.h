#pragma once

#include "appserver/store/Errors.h"
#include "appserver/store/ListSpec.h"
#include "appserver/store/TableJson.h"
#include "appserver/wire/Sessions.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace appserver {

class JobRunner;
class Storage;
struct ServerConfig;

// What a method sees of its call: the server's parts and who called.
struct CallContext {
    Storage& storage;
    Sessions& sessions;
    const ServerConfig& config;
    const UserIdentity& user;
    Session& session; // the caller's; a call that brought its password has one for itself alone
    JobRunner& jobs; // work that goes on after the answer

    // Throws unless the user holds the right (or "Role_Admin"); an empty code needs "Role_Admin".
    void require(const QString& right) const;
    // Throws unless the user holds one of the rights (or "Role_Admin"); an empty list lets everyone.
    void requireAny(const QStringList& rights) const;
};

enum class ParamType { Int32, Int64, Text, Boolean, Json, Bytes };

// One input parameter of a method's signature, in the order the client sends them.
struct Param {
    const char* name;
    ParamType type;
    bool optional = false; // an optional Boolean reads false when the client leaves it out
};
using Signature = std::vector<Param>;

// The "_parameters" array of a request, read by the names of the method's signature.
class Params {
public:
    Params(const Signature& signature, const nlohmann::json& array, const QByteArray* bytes = nullptr)
        : m_signature(signature)
        , m_array(array)
        , m_bytes(bytes)
    {
    }
    qint64 int64(const char* name) const;
    int int32(const char* name) const;
    QString text(const char* name) const; // missing or null reads as empty
    bool boolean(const char* name) const;
    const nlohmann::json& value(const char* name) const;
    // The byte array the request carried (a stream), taken out of the text before the parse.
    const QByteArray& bytes(const char* name) const;

private:
    // The position of a declared parameter; asking for an undeclared one is our own fault.
    size_t index(const char* name, ParamType type) const;
    const nlohmann::json& at(const char* name, ParamType type) const;
    const Signature& m_signature;
    const nlohmann::json& m_array;
    const QByteArray* m_bytes;
};

// The position of a method's byte-array parameter; none when it has no such parameter.
std::optional<size_t> bytesParameter(const Signature& signature);

// A method's answer: the "result" array, or raw bytes for a stream-only result. A large value
// may come as JSON text already written (`written`, the array's only member).
struct Answer {
    nlohmann::ordered_json result = nlohmann::ordered_json::array();
    std::string written;
    // Or produced block by block as the answer is sent, after the method returned, by the
    // connection: from what the answer holds (its spill file), never from the database.
    // Of a stream, its bytes past what is held in `stream`: copied into a spill file within the
    // method's read, and sent from there.
    TextBlocks blocks;
    bool isStream = false;
    std::string stream;

    // Whether the value comes in blocks, to be sent without joining it.
    bool streamed() const { return bool(blocks); }
    // The body {"result":[…]} whole; takes the written text.
    std::string body();
    // The body block by block, whatever form the value took; takes the written text.
    TextBlocks bodyBlocks();
};

using Handler = std::function<Answer(CallContext&, const Params&)>;
// A check of an upload's first parameter (the record naming where its bytes go), run as soon as
// that much of the body has arrived and before its bytes are read; throws its refusal. The
// handler checks everything again with the whole call.
using Precheck = std::function<void(CallContext&, const nlohmann::json& first)>;

struct Method {
    Signature signature;
    Handler handler;
    Precheck precheck;
};

// Module.method to its signature and handler, names matched case-insensitively; a later add of the
// same name replaces the earlier one, so deviating methods override the uniform set.
class MethodTable {
public:
    void add(const QString& module, const QString& method, Signature signature, Handler handler,
        Precheck precheck = {});
    const Method* find(const QString& module, const QString& method) const;

private:
    std::map<QString, Method> m_methods;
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
inline Answer writtenAnswer(TextBlocks blocks)
{
    Answer a;
    a.blocks = std::move(blocks);
    return a;
}
// A table answer: written whole, or produced as it is sent.
inline Answer writtenAnswer(TableAnswer table)
{
    return table.blocks ? writtenAnswer(std::move(table.blocks)) : writtenAnswer(std::move(table.whole));
}

// A catalogue module's rows under the conditions, whole and in its order, for a caller holding its
// read right (the lists a card reads for one parent).
Answer wholeList(CallContext& ctx, const QString& module, std::vector<FilterCondition> filter);

// The uniform set of every catalogue module, then each area's own methods.
void addAllMethods(MethodTable& table);

} // namespace appserver
