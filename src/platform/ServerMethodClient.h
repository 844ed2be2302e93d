#pragma once

#include "platform/ServerChannel.h"
#include "platform/ServerError.h"

#include <QString>
#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

// The mechanism of the typed server-module proxies: a proxy is a ServerMethodClient whose
// members are ServerMethod objects, declared once each with the method's name, result and
// parameters. The declarations are also the catalogue that tests read back.
namespace platform {

// A name given as a template argument.
template <std::size_t N> struct MethodName {
    char text[N];
    constexpr MethodName(const char (&s)[N]) { std::copy_n(s, N, text); }
};

struct ParamDecl {
    QString name;
    QString type;
};

struct MethodDecl {
    QString name;
    std::vector<ParamDecl> params;
    QString resultType;
};

// The wire type name of a record class that travels as an object; specialised per class.
template <class Record> struct RecordTypeName;

// Parameter kinds: each knows its C++ argument type and its wire value.
namespace param {

template <MethodName Name, MethodName Type, class Value, class ArgType = Value> struct Plain {
    using Arg = ArgType;
    static constexpr const char* name = Name.text;
    static constexpr const char* type = Type.text;
    static MethodValue wire(Arg v) { return Value(v); }
};

template <MethodName Name> using Int32 = Plain<Name, "Integer", qint32>;
template <MethodName Name> using Int64 = Plain<Name, "Int64", qint64>;
template <MethodName Name> using Boolean = Plain<Name, "Boolean", bool>;
template <MethodName Name>
using Json = Plain<Name, "TJSONValue", nlohmann::ordered_json, const nlohmann::ordered_json&>;
template <MethodName Name> using Stream = Plain<Name, "TStream", QByteArray, const QByteArray&>;
template <MethodName Name> using Table = Plain<Name, "TDataSet", ResultTable, const ResultTable&>;

// A text; std::nullopt sends it without a value (null), as some code-list reads do.
template <MethodName Name> struct String {
    using Arg = const std::optional<QString>&;
    static constexpr const char* name = Name.text;
    static constexpr const char* type = "string";
    static MethodValue wire(Arg v)
    {
        if (!v)
            return NoValue {};
        return *v;
    }
};

// A record object that the proxy writes in the object form; no record goes as null.
template <MethodName Name, class Record> struct Object {
    using Arg = const Record*;
    static constexpr const char* name = Name.text;
    static inline const char* type = RecordTypeName<Record>::name;
    static MethodValue wire(const Record* v)
    {
        if (!v)
            return NoValue {};
        return Record::ToJSON(v);
    }
};

} // namespace param

// Result kinds: what the answer is read into.
template <class Result> struct ResultOf;

#define KORMID_PLAIN_RESULT(Type, Kind, Name, Alternative)                                                   \
    template <> struct ResultOf<Type> {                                                                      \
        static constexpr ResultKind kind = ResultKind::Kind;                                                 \
        static const char* type() { return Name; }                                                           \
        static Type take(MethodValue&& v) { return std::get<Alternative>(std::move(v)); }                    \
    };
KORMID_PLAIN_RESULT(ResultTable, Table, "table", ResultTable)
KORMID_PLAIN_RESULT(nlohmann::ordered_json, Json, "TJSONValue", nlohmann::ordered_json)
KORMID_PLAIN_RESULT(QByteArray, Stream, "TStream", QByteArray)
KORMID_PLAIN_RESULT(qint64, Int64, "Int64", qint64)
KORMID_PLAIN_RESULT(QString, Text, "string", QString)
KORMID_PLAIN_RESULT(bool, Boolean, "Boolean", bool)
KORMID_PLAIN_RESULT(DateTime, DateTime, "TDateTime", DateTime)
#undef KORMID_PLAIN_RESULT

template <> struct ResultOf<void> {
    static constexpr ResultKind kind = ResultKind::None;
    static const char* type() { return "none"; }
    static void take(MethodValue&&) { }
};

// A record object answer; null when the server answers null.
template <class Record> struct ResultOf<std::unique_ptr<Record>> {
    static constexpr ResultKind kind = ResultKind::Object;
    static const char* type() { return RecordTypeName<Record>::name; }
    static std::unique_ptr<Record> take(MethodValue&& v)
    {
        if (std::holds_alternative<NoValue>(v))
            return nullptr;
        try {
            return Record::FromJSON(std::get<nlohmann::ordered_json>(v));
        } catch (const std::exception& e) {
            throw ServerError::unreadableAnswer(u"záznam nemá očekávaný tvar"_s,
                QLatin1String(type()) + u": "_s + QString::fromUtf8(e.what()));
        }
    }
};

// Base of every proxy: the module's name on one open channel.
class ServerMethodClient {
public:
    // Refuses a channel that is not open.
    ServerMethodClient(ServerChannel& channel, QString module);
    ServerMethodClient(const ServerMethodClient&) = delete;
    ServerMethodClient& operator=(const ServerMethodClient&) = delete;

    const QString& module() const { return m_module; }
    // The module's methods in declaration order.
    const std::vector<MethodDecl>& methods() const { return m_methods; }

    void declare(MethodDecl decl) { m_methods.push_back(std::move(decl)); }
    MethodValue run(const char* method, std::vector<MethodValue> params, ResultKind result) const;

private:
    ServerChannel& m_channel;
    QString m_module;
    std::vector<MethodDecl> m_methods;
};

// One server method of a proxy, callable as the proxy's operation of the same name.
template <MethodName Name, class Result, class... Params> class ServerMethod {
public:
    explicit ServerMethod(ServerMethodClient* owner)
        : m_owner(owner)
    {
        owner->declare({ QString::fromLatin1(Name.text),
            { ParamDecl { QString::fromLatin1(Params::name), QString::fromLatin1(Params::type) }... },
            QString::fromLatin1(ResultOf<Result>::type()) });
    }
    ServerMethod(const ServerMethod&) = delete;
    ServerMethod& operator=(const ServerMethod&) = delete;

    Result operator()(typename Params::Arg... args) const
    {
        return ResultOf<Result>::take(
            m_owner->run(Name.text, { Params::wire(args)... }, ResultOf<Result>::kind));
    }

private:
    ServerMethodClient* const m_owner;
};

} // namespace platform

// One proxy operation: the member is named as the server method it runs.
#define KORMID_METHOD(name, Result, ...)                                                                     \
    ::platform::ServerMethod<#name, Result __VA_OPT__(, ) __VA_ARGS__> name { this };
