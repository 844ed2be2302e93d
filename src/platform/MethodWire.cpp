/*
 * Turns typed method values into the JSON bodies of calls and answers, and reads such bodies back.
 * encodeCall and decodeCall are the two ends of a request; encodeResult and encodeError write an
 * answer, which decodeAnswer and decodeError read. The general JSON readers get a text only after
 * its nesting depth has been checked. No state is kept between calls: a body that cannot be read
 * ends in a ServerError, thrown by decodeCall and decodeAnswer but returned by decodeError.
 */
#include "platform/MethodWire.h"

#include "platform/FastTableReader.h"
#include "platform/JsonDepth.h"
#include "platform/JsonText.h"
#include "platform/StreamedAnswer.h"
#include "platform/Utf8.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace wire {

using namespace platform;

using Json = nlohmann::ordered_json;

namespace {

[[noreturn]] void unreadable(const QString& shown, const QString& detail = {})
{
    throw ServerError::unreadableAnswer(shown, detail);
}

// A value that is not what the method answers, in Czech for the user and as it came for the log.
[[noreturn]] void unexpected(const QString& shown, const Json& v)
{
    unreadable(shown, u"unexpected value "_s + loggedJson(v));
}

QString fromStd(const std::string& s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// A stream travels as an array of numbers from 0 to 255. The cast through unsigned char makes byte
// 0xFF 255; where char is signed it would otherwise come out as -1.
Json bytesToJson(const QByteArray& bytes)
{
    Json out = Json::array();
    out.get_ref<Json::array_t&>().reserve(size_t(bytes.size()));
    for (char c : bytes)
        out.push_back(int(static_cast<unsigned char>(c)));
    return out;
}

[[noreturn]] void tooDeep()
{
    unreadable(u"JSON je zanořen hlouběji než %1 úrovní"_s.arg(MaxJsonDepth));
}

// A value the streamed reader took as JSON, read as the expected kind.
MethodValue readValue(const Json& v, ResultKind kind)
{
    // None, Table and Stream are finished in decodeAnswer before this call, so here they end in
    // the error at the bottom. Each failing case ends in a [[noreturn]] function and needs no
    // return of its own.
    switch (kind) {
    case ResultKind::None:
    case ResultKind::Table:
    case ResultKind::Stream:
        break;
    case ResultKind::Json:
        return v;
    case ResultKind::Object:
        if (v.is_null())
            return NoValue {};
        if (!v.is_object())
            unexpected(u"objekt není objekt JSON"_s, v);
        return v;
    case ResultKind::Int64:
        // The library counts unsigned numbers as integers too, so 9223372036854775808, one above
        // the qint64 maximum, passes the first test and would turn negative in the conversion; the
        // second test refuses it. 1.0 is a float to the library and is refused as well.
        if (!v.is_number_integer()
            || (v.is_number_unsigned()
                && v.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max())))
            unexpected(u"číslo není celé 64bitové"_s, v);
        return qint64(v.get<std::int64_t>());
    case ResultKind::Text:
        if (!v.is_string())
            unexpected(u"text není řetězec"_s, v);
        return fromStd(v.get_ref<const std::string&>());
    case ResultKind::Boolean:
        if (!v.is_boolean())
            unexpected(u"hodnota není logická"_s, v);
        return v.get<bool>();
    case ResultKind::DateTime:
        // A string that fromWireText cannot read falls through to the same error as a value that
        // is no string.
        if (v.is_string()) {
            if (const auto dt = DateTime::fromWireText(fromStd(v.get_ref<const std::string&>())))
                return *dt;
        }
        unreadable(u"datum a čas nemá očekávaný tvar"_s,
            u"unexpected value %1, yyyy-MM-dd HH:mm:ss.zzz expected"_s.arg(loggedJson(v)));
    }
    unreadable(u"neznámý druh výsledku"_s);
}

// The descriptors first and the columns in their order, so a reader meets each column's type
// before its values.
Json tableToJson(const ResultTable& table)
{
    // nlohmann::json keeps its keys sorted, so the members are moved one by one into the ordered
    // object, which keeps the order of insertion.
    nlohmann::json wire = table.toWire();
    Json out = Json::object();
    out["table"] = Json(std::move(wire["table"]));
    for (const ResultColumn& col : table.columns) {
        const std::string name = col.name.toStdString();
        out[name] = Json(std::move(wire[name]));
    }
    return out;
}

} // namespace

Json valueJson(const MethodValue& value)
{
    return std::visit(
        [](const auto& v) -> Json {
            using T = std::decay_t<decltype(v)>;
            // Numbers, booleans and ready JSON reach the last branch and convert by themselves.
            // With if constexpr, just the branch for the held type is compiled, so the branches
            // need not fit the other types.
            if constexpr (std::is_same_v<T, NoValue>)
                return nullptr;
            else if constexpr (std::is_same_v<T, QString>)
                return v.toStdString();
            else if constexpr (std::is_same_v<T, QByteArray>)
                return bytesToJson(v);
            else if constexpr (std::is_same_v<T, ResultTable>)
                return tableToJson(v);
            else if constexpr (std::is_same_v<T, DateTime>)
                return v.toWireText().toStdString();
            else
                return v;
        },
        value);
}

std::string encodeCall(const std::vector<MethodValue>& params)
{
    // Every call goes out this way, mostly with a few numbers and texts: those are written
    // directly, the rest by the JSON writer.
    std::string body = "{\"_parameters\":[";
    for (const MethodValue& p : params) {
        // The address tells the first parameter from the rest, which is why the loop takes
        // references. The values 5, true and the bytes 01 FF give
        // {"_parameters":[5,true,[1,255]]}.
        if (&p != params.data())
            body += ',';
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, NoValue>)
                    body += "null";
                else if constexpr (std::is_same_v<T, qint32> || std::is_same_v<T, qint64>)
                    body += std::to_string(v);
                else if constexpr (std::is_same_v<T, bool>)
                    body += v ? "true" : "false";
                else if constexpr (std::is_same_v<T, QString>)
                    appendJsonString(body, v);
                else
                    body += valueJson(p).dump();
            },
            p);
    }
    body += "]}";
    return body;
}

Json decodeCall(const std::string& body)
{
    if (!jsonDepthWithin(body))
        throw ServerError(ServerError::Unspecified,
            u"Chyba volání: JSON je zanořen hlouběji než %1 úrovní"_s.arg(MaxJsonDepth));
    Json j = parseWhole<Json>(body);
    // The order of the tests matters: contains comes before the lookup because operator[] on a
    // non-const object would add the missing member.
    if (j.is_discarded() || !j.is_object() || !j.contains("_parameters") || !j["_parameters"].is_array())
        throw ServerError(ServerError::Unspecified, u"Chyba volání: tělo není {\"_parameters\":[…]}"_s);
    // The member is no local variable, so without std::move the whole parameter array would be
    // copied.
    return std::move(j["_parameters"]);
}

std::string encodeResult(const MethodValue& value)
{
    // No value gives an empty array, {"result":[]}, while the number 5 gives {"result":[5]}.
    Json result = Json::array();
    if (!std::holds_alternative<NoValue>(value))
        result.push_back(valueJson(value));
    Json body = Json::object();
    body["result"] = std::move(result);
    return body.dump();
}

std::string encodeError(int code, const QString& message)
{
    Json body = Json::object();
    body["error"] = message.toStdString();
    body["code"] = code;
    return body.dump();
}

MethodValue decodeAnswer(const std::string& body, bool octetStream, ResultKind kind)
{
    if (octetStream) {
        if (kind != ResultKind::Stream)
            unreadable(u"čekán JSON, přišel proud bajtů"_s);
        return QByteArray(body.data(), qsizetype(body.size()));
    }
    if (kind == ResultKind::Table) {
        // An empty result from the table reader is not yet an error: the body goes on to the depth
        // check and the streamed reader, which has the final word.
        if (auto table = readTableAnswer(body))
            return std::move(*table);
    }
    if (!jsonDepthWithin(body))
        tooDeep();
    // Read event by event, never as a tree of the whole answer: its size is the server's to choose.
    MethodValue value = readAnswerStreamed(body, kind);
    // For these kinds the streamed reader's value is already final. For the others it must hold
    // Json, or std::get below throws std::bad_variant_access.
    if (kind == ResultKind::None || kind == ResultKind::Table || kind == ResultKind::Stream)
        return value;
    return readValue(std::get<Json>(value), kind);
}

ServerError decodeError(int httpStatus, const std::string& body)
{
    // An error's body is a sentence or two; a larger one is read as no error body at all.
    constexpr size_t LargestError = 1 << 20;
    // A body of exactly 1048576 bytes is still read; a larger one is reported by its HTTP status
    // alone.
    if (body.size() > LargestError)
        return ServerError::noConnection(u"neočekávaná odpověď serveru (HTTP %1)"_s.arg(httpStatus));
    if (!jsonDepthWithin(body))
        return ServerError::noConnection(
            u"chybová odpověď serveru je zanořena hlouběji než %1 úrovní"_s.arg(MaxJsonDepth));
    const Json j = parseWhole<Json>(body);
    // The object is const, so operator[] must not meet a missing key; each lookup therefore
    // follows a contains test.
    if (!j.is_discarded() && j.is_object()) {
        if (j.contains("error") && j["error"].is_string()) {
            // A code outside int, such as 3000000000, is replaced by Unspecified before any
            // narrowing, and the server's message is kept.
            const int code = j.contains("code") && j["code"].is_number_integer()
                    && j["code"].get<std::int64_t>() >= std::numeric_limits<int>::min()
                    && j["code"].get<std::int64_t>() <= std::numeric_limits<int>::max()
                ? j["code"].get<int>()
                : ServerError::Unspecified;
            return ServerError(code, fromStd(j["error"].get_ref<const std::string&>()));
        }
        if (j.contains("SessionExpired") && j["SessionExpired"].is_string())
            return ServerError::noConnection(
                u"relace vypršela (%1)"_s.arg(fromStd(j["SessionExpired"].get_ref<const std::string&>())));
    }
    // Reached when the body gave neither an error text nor an expired session, so a 401 that
    // carries its own "error" keeps the server's words.
    if (httpStatus == 401)
        return ServerError::noConnection(u"server odmítl přihlášení bez jména a hesla"_s);
    return ServerError::noConnection(u"neočekávaná odpověď serveru (HTTP %1)"_s.arg(httpStatus));
}

} // namespace wire
