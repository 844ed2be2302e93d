/*
 * Converts single values between C++ members and JSON, with one ValueCodec specialisation per type
 * or family of types, chosen at compile time. Each read checks the kind of JSON value before
 * converting it and throws ConversionError on a mismatch. The readers of single values assign
 * `out` only after the checks have passed, so a failure leaves it as it was; the list reader fills
 * it step by step. The string helpers near the top expect a JSON string, which their callers check
 * first.
 */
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

// How each kind of single value travels; the member's C++ type picks the form.
namespace wire {

using platform::ConversionError;

// Identifiers of an enumeration's values in declaration order; specialise per enumeration:
// template <> struct EnumNames<TSorting> { static constexpr std::string_view type = "TSorting";
//     static constexpr std::array<std::string_view, 2> names{"srtAscending", "srtDescending"}; };
template <class E> struct EnumNames;

// Left undefined, so a member whose type has no specialisation fails to compile.
template <class M> struct ValueCodec;

// Returns the error instead of throwing it, so that a caller can add the position with within()
// before the throw.
inline ConversionError wrongType(const char* expected, const Json& found)
{
    return ConversionError(std::string("expected ") + expected + ", found " + found.type_name());
}

// Accepts ["x"] but not [], ["x", "y"] or [1]. The result refers into `value` and lives no longer
// than it does.
inline const Json& singleString(const Json& value, const char* what)
{
    if (!value.is_array() || value.size() != 1 || !value.front().is_string())
        throw ConversionError(std::string("expected an array holding one ") + what + " text");
    return value.front();
}

inline QString toQString(const Json& value)
{
    // get_ref throws the JSON library's own type error, not ConversionError, when the value is no
    // string.
    const auto& s = value.get_ref<const Json::string_t&>();
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// UTF-16 to UTF-8 straight into the JSON string (one allocation; texts are mostly ASCII).
std::string toUtf8(const QString& text);

inline Json fromQString(const QString& text)
{
    return Json(toUtf8(text));
}

// The view points into `value`, so it must not outlive or survive a change of it.
inline std::string_view stringOf(const Json& value)
{
    return value.get_ref<const Json::string_t&>();
}

// bool is an integral type too; it is excluded here so that it gets its own form, true or false,
// below.
template <class M>
requires(std::is_integral_v<M> && !std::is_same_v<M, bool>) struct ValueCodec<M> {
    static Json write(M value, Writer&) { return Json(value); }
    static void read(const Json& value, M& out, Reader&)
    {
        // A number stored as floating point is refused even when it is whole, such as 3.0.
        if (!value.is_number_integer())
            throw wrongType("an integer", value);
        // The JSON parser stores non-negative integers as unsigned, so this branch takes the usual
        // values: 300 for an 8-bit unsigned member exceeds 255 and is refused.
        if (value.is_number_unsigned()) {
            const auto v = value.get<std::uint64_t>();
            if (v > std::uint64_t(std::numeric_limits<M>::max()))
                throw ConversionError(std::to_string(v) + " is out of range");
            out = M(v);
            return;
        }
        const auto v = value.get<std::int64_t>();
        // The upper limit is compared as unsigned because int64_t cannot hold the maximum of
        // uint64_t; the test v > 0 keeps a negative value from turning into a huge one. For an
        // unsigned member the minimum is 0, so -1 fails the first test.
        if (v < std::int64_t(std::numeric_limits<M>::min())
            || (v > 0 && std::uint64_t(v) > std::uint64_t(std::numeric_limits<M>::max())))
            throw ConversionError(std::to_string(v) + " is out of range");
        out = M(v);
    }
};

template <> struct ValueCodec<bool> {
    static Json write(bool value, Writer&) { return Json(value); }
    static void read(const Json& value, bool& out, Reader&)
    {
        if (!value.is_boolean())
            throw wrongType("true or false", value);
        out = value.get<bool>();
    }
};

template <> struct ValueCodec<QString> {
    static Json write(const QString& value, Writer&) { return fromQString(value); }
    static void read(const Json& value, QString& out, Reader&)
    {
        if (!value.is_string())
            throw wrongType("a string", value);
        out = toQString(value);
    }
};

template <> struct ValueCodec<QChar> {
    static Json write(QChar value, Writer&)
    {
        // The null character travels as an empty string, and read turns an empty string back into
        // the null character.
        return value.isNull() ? Json("") : fromQString(QString(value));
    }
    static void read(const Json& value, QChar& out, Reader&)
    {
        if (!value.is_string())
            throw wrongType("a string", value);
        const QString text = toQString(value);
        // The size counts UTF-16 units, not bytes: an accented letter of two UTF-8 bytes passes,
        // while a character that needs a surrogate pair has size 2 and is refused.
        if (text.size() > 1)
            throw ConversionError("expected a single character, found \"" + value.get<std::string>() + "\"");
        out = text.isEmpty() ? QChar() : text.front();
    }
};

// The numeric value is the index into EnumNames<E>::names, so the enumerators must run from 0
// without gaps, in the order of the names.
template <class E>
requires std::is_enum_v<E>
struct ValueCodec<E> {
    static Json write(E value, Writer&)
    {
        // A negative value becomes a very large index here, so the one comparison below catches
        // both ends of the range.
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
        // The match is exact, including case, and its position becomes the value: with the names
        // {"srtAscending", "srtDescending"}, "srtDescending" gives E(1).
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
template <> struct ValueCodec<double> {
    static Json write(double value, Writer&);
    static void read(const Json& value, double& out, Reader&)
    {
        // Integers count as numbers too, so 3 reads as 3.0.
        if (!value.is_number())
            throw wrongType("a number", value);
        out = value.get<double>();
    }
};

// Amounts and hours: an array holding the amount text form.
template <> struct ValueCodec<Extended> {
    static Json write(Extended value, Writer&);
    static void read(const Json& value, Extended& out, Reader&)
    {
        out = textToAmount(stringOf(singleString(value, "amount")));
    }
};

// Date-times: an array holding the date text form.
template <> struct ValueCodec<platform::DateTime> {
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

template <> struct ValueCodec<QStringList> {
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
        // Earlier contents are replaced, not extended. When element 2 turns out not to be a
        // string, the list is left holding elements 0 and 1.
        out.clear();
        out.reserve(qsizetype(value.size()));
        for (size_t i = 0; i < value.size(); ++i) {
            if (!value[i].is_string())
                throw wrongType("a string", value[i]).within("[" + std::to_string(i) + "]");
            out.append(toQString(value[i]));
        }
    }
};

} // namespace wire
