#pragma once

#include "platform/ConversionError.h"
#include "platform/DateTime.h"
#include "server/JsonCodec.h"
#include "server/u_globalFunctions.h"

#include <QString>
#include <QStringList>

#include <array>
#include <limits>
#include <string_view>
#include <type_traits>

// How each kind of declared field travels. A record class only names its fields with
// wire::field(); the member's C++ type picks the form here.
namespace wire {

using platform::ConversionError;

// Identifiers of an enumeration's values in declaration order; specialise per enumeration:
// template <> struct EnumNames<TSorting> { static constexpr std::string_view type = "TSorting";
//     static constexpr std::array<std::string_view, 2> names{"srtAscending", "srtDescending"}; };
template <class E>
struct EnumNames;

template <class M>
struct ValueCodec;

inline ConversionError wrongType(const char* expected, const Json& found)
{
    return ConversionError(std::string("expected ") + expected + ", found " + found.type_name());
}

inline const Json& singleString(const Json& value, const char* what)
{
    if (!value.is_array() || value.size() != 1 || !value.front().is_string())
        throw ConversionError(std::string("expected an array holding one ") + what + " text");
    return value.front();
}

inline QString toQString(const Json& value)
{
    const auto& s = value.get_ref<const Json::string_t&>();
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// UTF-16 to UTF-8 straight into the JSON string (one allocation; texts are mostly ASCII).
std::string toUtf8(const QString& text);

inline Json fromQString(const QString& text)
{
    return Json(toUtf8(text));
}

inline std::string_view stringOf(const Json& value)
{
    return value.get_ref<const Json::string_t&>();
}

template <class M>
    requires(std::is_integral_v<M> && !std::is_same_v<M, bool>)
struct ValueCodec<M> {
    static Json write(M value, Writer&) { return Json(value); }
    static void read(const Json& value, M& out, Reader&)
    {
        if (!value.is_number_integer())
            throw wrongType("an integer", value);
        if (value.is_number_unsigned()) {
            const auto v = value.get<std::uint64_t>();
            if (v > std::uint64_t(std::numeric_limits<M>::max()))
                throw ConversionError(std::to_string(v) + " is out of range");
            out = M(v);
            return;
        }
        const auto v = value.get<std::int64_t>();
        if (v < std::int64_t(std::numeric_limits<M>::min())
            || (v > 0 && std::uint64_t(v) > std::uint64_t(std::numeric_limits<M>::max())))
            throw ConversionError(std::to_string(v) + " is out of range");
        out = M(v);
    }
};

template <>
struct ValueCodec<bool> {
    static Json write(bool value, Writer&) { return Json(value); }
    static void read(const Json& value, bool& out, Reader&)
    {
        if (!value.is_boolean())
            throw wrongType("true or false", value);
        out = value.get<bool>();
    }
};

template <>
struct ValueCodec<QString> {
    static Json write(const QString& value, Writer&) { return fromQString(value); }
    static void read(const Json& value, QString& out, Reader&)
    {
        if (!value.is_string())
            throw wrongType("a string", value);
        out = toQString(value);
    }
};

template <>
struct ValueCodec<QChar> {
    static Json write(QChar value, Writer&) { return value.isNull() ? Json("") : fromQString(QString(value)); }
    static void read(const Json& value, QChar& out, Reader&)
    {
        if (!value.is_string())
            throw wrongType("a string", value);
        const QString text = toQString(value);
        if (text.size() > 1)
            throw ConversionError("expected a single character, found \"" + value.get<std::string>() + "\"");
        out = text.isEmpty() ? QChar() : text.front();
    }
};

template <class E>
    requires std::is_enum_v<E>
struct ValueCodec<E> {
    static Json write(E value, Writer&)
    {
        const auto index = size_t(value);
        if (index >= EnumNames<E>::names.size())
            throw ConversionError("value " + std::to_string(index) + " of " + std::string(EnumNames<E>::type)
                                  + " has no identifier");
        return Json(std::string(EnumNames<E>::names[index]));
    }
    static void read(const Json& value, E& out, Reader&)
    {
        if (!value.is_string())
            throw wrongType("a string", value);
        const auto& text = value.get_ref<const Json::string_t&>();
        for (size_t i = 0; i < EnumNames<E>::names.size(); ++i) {
            if (EnumNames<E>::names[i] == text) {
                out = E(i);
                return;
            }
        }
        throw ConversionError("\"" + text + "\" is not a value of " + std::string(EnumNames<E>::type));
    }
};

// A Double without converter: a JSON number carrying the general format's 15 digits.
template <>
struct ValueCodec<double> {
    static Json write(double value, Writer&);
    static void read(const Json& value, double& out, Reader&)
    {
        if (!value.is_number())
            throw wrongType("a number", value);
        out = value.get<double>();
    }
};

// Amounts and hours: an array holding the amount text form.
template <>
struct ValueCodec<Extended> {
    static Json write(Extended value, Writer&);
    static void read(const Json& value, Extended& out, Reader&)
    {
        out = textToAmount(stringOf(singleString(value, "amount")));
    }
};

// Date-times: an array holding the date text form.
template <>
struct ValueCodec<platform::DateTime> {
    static Json write(const platform::DateTime& value, Writer&)
    {
        Json array = Json::array();
        array.push_back(dateTimeToLinesUtf8(value));
        return array;
    }
    static void read(const Json& value, platform::DateTime& out, Reader&)
    {
        out = linesToDateTime(stringOf(singleString(value, "date")));
    }
};

template <>
struct ValueCodec<QStringList> {
    static Json write(const QStringList& value, Writer&)
    {
        Json array = Json::array();
        for (const QString& s : value)
            array.push_back(fromQString(s));
        return array;
    }
    static void read(const Json& value, QStringList& out, Reader&)
    {
        if (!value.is_array())
            throw wrongType("an array of strings", value);
        out.clear();
        out.reserve(qsizetype(value.size()));
        for (size_t i = 0; i < value.size(); ++i) {
            if (!value[i].is_string())
                throw wrongType("a string", value[i]).within("[" + std::to_string(i) + "]");
            out.append(toQString(value[i]));
        }
    }
};

// A nested object of a declared class, or null.
template <class T>
    requires std::is_base_of_v<Record, T>
struct ValueCodec<std::unique_ptr<T>> {
    static Json write(const std::unique_ptr<T>& value, Writer& writer)
    {
        return value ? writer.writeObject(*value) : Json(nullptr);
    }
    static void read(const Json& value, std::unique_ptr<T>& out, Reader& reader)
    {
        if (value.is_null()) {
            out.reset();
            return;
        }
        out.reset(static_cast<T*>(reader.readObject(value, &T::describe()).release()));
    }
};

// A list of owned objects: an array of nested objects in list order.
template <class T>
    requires std::is_base_of_v<Record, T>
struct ValueCodec<std::vector<std::unique_ptr<T>>> {
    static Json write(const std::vector<std::unique_ptr<T>>& value, Writer& writer)
    {
        Json array = Json::array();
        array.get_ref<Json::array_t&>().reserve(value.size());
        for (const auto& item : value)
            array.push_back(item ? writer.writeObject(*item) : Json(nullptr));
        return array;
    }
    static void read(const Json& value, std::vector<std::unique_ptr<T>>& out, Reader& reader)
    {
        if (!value.is_array())
            throw wrongType("an array of objects", value);
        out.clear();
        out.reserve(value.size());
        for (size_t i = 0; i < value.size(); ++i) {
            try {
                out.emplace_back(static_cast<T*>(reader.readObject(value[i], &T::describe()).release()));
            } catch (ConversionError& e) {
                e.within("[" + std::to_string(i) + "]");
                throw;
            }
        }
    }
};

template <class V>
struct ArrayCodec {
    template <class Container>
    static Json write(const Container& value, Writer& writer)
    {
        Json array = Json::array();
        for (const auto& item : value)
            array.push_back(ValueCodec<V>::write(item, writer));
        return array;
    }
    template <class Container>
    static void readInto(const Json& value, Container& out, Reader& reader)
    {
        for (size_t i = 0; i < value.size(); ++i) {
            try {
                ValueCodec<V>::read(value[i], out[i], reader);
            } catch (ConversionError& e) {
                e.within("[" + std::to_string(i) + "]");
                throw;
            }
        }
    }
};

template <class V, size_t N>
struct ValueCodec<std::array<V, N>> {
    static Json write(const std::array<V, N>& value, Writer& writer) { return ArrayCodec<V>::write(value, writer); }
    static void read(const Json& value, std::array<V, N>& out, Reader& reader)
    {
        if (!value.is_array() || value.size() != N)
            throw ConversionError("expected an array of " + std::to_string(N) + " values");
        ArrayCodec<V>::readInto(value, out, reader);
    }
};

template <class V>
struct ValueCodec<std::vector<V>> {
    static Json write(const std::vector<V>& value, Writer& writer) { return ArrayCodec<V>::write(value, writer); }
    static void read(const Json& value, std::vector<V>& out, Reader& reader)
    {
        if (!value.is_array())
            throw wrongType("an array", value);
        out.assign(value.size(), V {});
        ArrayCodec<V>::readInto(value, out, reader);
    }
};

// A record-type value (a plain struct): an array of its members' values in declaration order.
// Specialise: template <> struct ValueCodec<S> : RecordValueCodec<S, &S::a, &S::b> {};
template <class S, auto... Members>
struct RecordValueCodec {
    static Json write(const S& value, Writer& writer)
    {
        Json array = Json::array();
        (array.push_back(ValueCodec<std::remove_cvref_t<decltype(value.*Members)>>::write(value.*Members, writer)),
         ...);
        return array;
    }
    static void read(const Json& value, S& out, Reader& reader)
    {
        constexpr size_t count = sizeof...(Members);
        if (!value.is_array() || value.size() != count)
            throw ConversionError("expected an array of " + std::to_string(count) + " values");
        size_t i = 0;
        ((readOne<Members>(value[i], out, reader, i), ++i), ...);
    }

private:
    template <auto Member>
    static void readOne(const Json& value, S& out, Reader& reader, size_t index)
    {
        try {
            ValueCodec<std::remove_cvref_t<decltype(out.*Member)>>::read(value, out.*Member, reader);
        } catch (ConversionError& e) {
            e.within("[" + std::to_string(index) + "]");
            throw;
        }
    }
};

template <class T, class M>
class MemberField final : public FieldBase {
public:
    MemberField(std::string name, M T::*member)
        : FieldBase(std::move(name))
        , m_member(member)
    {
    }
    Json write(const Record& record, Writer& writer) const override
    {
        return ValueCodec<M>::write(static_cast<const T&>(record).*m_member, writer);
    }
    void read(Record& record, const Json& value, Reader& reader) const override
    {
        ValueCodec<M>::read(value, static_cast<T&>(record).*m_member, reader);
    }

private:
    M T::*m_member;
};

// One declared field; its name on the wire is the member's declared name.
template <class T, class M>
std::unique_ptr<FieldBase> field(std::string name, M T::*member)
{
    return std::make_unique<MemberField<T, M>>(std::move(name), member);
}

} // namespace wire
