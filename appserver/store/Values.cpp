/*
 * Converts the values of requests into what a query can bind, and stored values into the cells and
 * column descriptions of an answer. On the way in, filterValue picks a converter by column type;
 * jsonValueList runs it over a list, and recordValue uses it for values that come as an array of
 * text while checking plain JSON values itself. Input that does not fit its column is thrown as a
 * ServerError with CodeBadRequest, and an invalid QVariant stands for null. On the way out,
 * cellValue and wireColumn switch on the same column types and refuse nothing.
 */
#include "appserver/store/Values.h"

#include "appserver/store/Errors.h"

#include <QRegularExpression>
#include <cmath>
#include <cstdint>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

// Returns the error for the caller to throw. The value is cut to 100 characters so that a long
// input does not fill the message, and both arguments go in one arg() call, so a "%2" inside the
// value is not taken for a placeholder.
ServerError badValue(const QString& field, const QString& value)
{
    return ServerError(CodeBadRequest, u"Hodnota: '%1' se nehodí do pole %2."_s.arg(value.left(100), field));
}

// Blank text gives null. Text with a line break is read as seven numbers, other text as wire text;
// both end as the same wire text, the form cellValue parses back.
QVariant dateValue(const QString& text, const QString& field)
{
    if (text.trimmed().isEmpty())
        return {};
    std::optional<platform::DateTime> dt
        = text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))
        ? linesToDateTime(text)
        : platform::DateTime::fromWireText(text.trimmed());
    if (!dt)
        throw badValue(field, text);
    return dt->toWireText();
}

// Beyond the fifteen digits a result column declares, a number has lost its exact value.
constexpr double NumberLimit = 1e15;

// Accepts a decimal comma and digits grouped by spaces: "1 234,56" becomes "1234.56". Blank text
// is refused here, unlike in dateValue.
QVariant numberValue(const QString& text, const QString& field, bool money)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    t.remove(QLatin1Char(' '));
    t.remove(QChar(0xA0));
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok || !std::isfinite(d) || std::fabs(d) >= (money ? AmountLimit : NumberLimit))
        throw badValue(field, text);
    // Money is kept to hundredths: 12.346 becomes 1234.6, rounds to 1235 and gives 12.35.
    return money ? std::round(d * 100.0) / 100.0 : d;
}

} // namespace

// The first seven lines must each hold a whole number, passed on in their order; further lines are
// ignored. Whether the numbers form a date is left to fromParts.
std::optional<platform::DateTime> linesToDateTime(const QString& text)
{
    // "\r\n" must come first: matched as two breaks, it would leave an empty line between, which
    // toInt refuses.
    static const QRegularExpression lineEnd(u"\r\n|\r|\n"_s);
    const QStringList lines = text.split(lineEnd);
    if (lines.size() < 7)
        return std::nullopt;
    int parts[7];
    for (int i = 0; i < 7; ++i) {
        bool ok = false;
        parts[i] = lines.at(i).trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    return platform::DateTime::fromParts(
        parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], parts[6]);
}

namespace {

// The whole trimmed text must be a number within 64 bits; blank or overflowing text is refused.
qlonglong integerValue(const QString& text, const QString& field)
{
    bool ok = false;
    const qlonglong v = QStringView(text).trimmed().toLongLong(&ok);
    if (!ok)
        throw badValue(field, text);
    return v;
}

} // namespace

// Only a blank date yields null. Text and flags pass unchanged, neither trimmed nor checked.
QVariant filterValue(ColumnType type, const QString& text, const QString& field)
{
    switch (type) {
    case ColumnType::Id:
    case ColumnType::Integer:
        return integerValue(text, field);
    case ColumnType::Money:
    case ColumnType::Number:
        return numberValue(text, field, type == ColumnType::Money);
    case ColumnType::Date:
        return dateValue(text, field);
    case ColumnType::Text:
    case ColumnType::Flag:
        break;
    }
    return text;
}

QString jsonValueList(ColumnType type, const QStringList& items, const QString& field)
{
    if (type == ColumnType::Id || type == ColumnType::Integer) {
        // Numbers written as they are read: a list of ids is the usual long one.
        std::string out = "[";
        for (const QString& item : items) {
            // More than the opening bracket means an item is already there: 4 and 7 give "[4,7]",
            // no items give "[]".
            if (out.size() > 1)
                out += ',';
            out += std::to_string(integerValue(item, field));
        }
        return QString::fromLatin1(out + ']');
    }
    nlohmann::json values = nlohmann::json::array();
    for (const QString& item : items) {
        const QVariant v = filterValue(type, item, field);
        // A blank date stays in the list as a JSON null.
        if (!v.isValid())
            values.push_back(nullptr);
        else if (v.typeId() == QMetaType::LongLong)
            values.push_back(v.toLongLong());
        else if (v.typeId() == QMetaType::Double)
            values.push_back(v.toDouble());
        else
            values.push_back(v.toString().toStdString());
    }
    return QString::fromStdString(values.dump());
}

// Each type's case returns on success; a break out of the switch means the value does not fit and
// leads to the throw at the end.
QVariant recordValue(
    ColumnType type, const nlohmann::json& value, const QString& field, int size, Controls controls)
{
    if (value.is_null())
        return {};
    const bool converted
        = type == ColumnType::Money || type == ColumnType::Number || type == ColumnType::Date;
    // Converted fields (dates, amounts) travel as one-element arrays of text.
    if (value.is_array()) {
        // So ["12,50"] is read as 12.5 for a money column, while an array for a text, flag or
        // integer column is refused.
        if (!converted || value.size() != 1 || !value[0].is_string())
            throw badValue(field, QString::fromStdString(value.dump()));
        const QString text = QString::fromStdString(value[0].get<std::string>());
        if (text.contains(QChar(0)))
            throw badValue(field, text);
        return filterValue(type, text, field);
    }
    switch (type) {
    case ColumnType::Id:
    case ColumnType::Integer: {
        // An unsigned number past the signed range would wrap round to a negative one.
        if (!value.is_number_integer()
            || (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX)))
            break;
        const qint64 n = value.get<std::int64_t>();
        // An Integer column is declared to the client as Int32 by wireColumn, so a larger number
        // is refused here; an Id keeps the full 64 bits.
        if (type == ColumnType::Integer && (n < INT32_MIN || n > INT32_MAX))
            break;
        return qlonglong(n);
    }
    case ColumnType::Money:
    case ColumnType::Number:
        if (value.is_number()) {
            const double d = value.get<double>();
            if (!std::isfinite(d) || std::fabs(d) >= (type == ColumnType::Money ? AmountLimit : NumberLimit))
                break;
            return type == ColumnType::Money ? std::round(d * 100.0) / 100.0 : d;
        }
        break;
    case ColumnType::Flag:
        // A boolean is stored as the letter A or N; a flag sent as a string goes through the
        // checks of text below.
        if (value.is_boolean())
            return value.get<bool>() ? u"A"_s : u"N"_s;
        [[fallthrough]];
    case ColumnType::Text:
        if (value.is_string()) {
            const QString text = QString::fromStdString(value.get<std::string>());
            // NUL is refused whatever `controls` says, as this test comes before the loop that
            // lets Cleaned text through.
            if (text.contains(QChar(0)))
                throw ServerError(CodeBadRequest, u"Hodnota: text pole %1 obsahuje znak NUL."_s.arg(field));
            const bool memo = controls == Controls::LineBreaks;
            for (const QChar c : text) {
                if (c.unicode() >= 0x20 || controls == Controls::Cleaned
                    || (memo && (c == u'\t' || c == u'\n' || c == u'\r')))
                    continue;
                throw ServerError(CodeBadRequest,
                    u"Hodnota: text pole %1 obsahuje řídicí znak (kód %2)%3."_s.arg(field)
                        .arg(c.unicode())
                        .arg(memo ? u", povoleny jsou jen tabulátor a konce řádků"_s : QString()));
            }
            // A size of zero means no limit. The length counts UTF-16 units, so a character
            // outside the basic plane counts as two.
            if (size > 0 && text.size() > size)
                throw ServerError(
                    CodeBadRequest, u"Hodnota: text pole %1 je delší než %2 znaků."_s.arg(field).arg(size));
            return text;
        }
        break;
    case ColumnType::Date:
        if (value.is_string())
            return dateValue(QString::fromStdString(value.get<std::string>()), field);
        break;
    }
    throw badValue(field, QString::fromStdString(value.dump()));
}

// Null stays null, and a stored date that cannot be parsed becomes an empty cell instead of
// failing the answer.
QVariant cellValue(ColumnType type, const QVariant& stored)
{
    if (!stored.isValid() || stored.isNull())
        return {};
    switch (type) {
    case ColumnType::Id:
    case ColumnType::Integer:
        return stored.toLongLong();
    case ColumnType::Money:
        // Clears the binary remainder of sums: 0.30000000000000004 goes out as 0.3.
        return std::round(stored.toDouble() * 100.0) / 100.0;
    case ColumnType::Number:
        return stored.toDouble();
    case ColumnType::Date: {
        const auto dt = platform::DateTime::fromWireText(stored.toString());
        return dt ? QVariant::fromValue(*dt) : QVariant();
    }
    case ColumnType::Text:
    case ColumnType::Flag:
        break;
    }
    return stored.toString();
}

platform::ResultColumn wireColumn(const QString& name, ColumnType type, int size)
{
    platform::ResultColumn c;
    c.name = name;
    switch (type) {
    case ColumnType::Id:
        c.type = platform::FieldType::Int64;
        break;
    case ColumnType::Integer:
        c.type = platform::FieldType::Int32;
        break;
    case ColumnType::Money:
        c.type = platform::FieldType::BCD;
        c.precision = 15;
        c.scale = 2;
        break;
    case ColumnType::Number:
        c.type = platform::FieldType::Double;
        break;
    case ColumnType::Date:
        c.type = platform::FieldType::DateTime;
        break;
    case ColumnType::Text:
    case ColumnType::Flag:
        c.type = platform::FieldType::WideString;
        // An undeclared size becomes 200. Past 4000 the column keeps its size but is marked as a
        // memo; exactly 4000 is still a plain string.
        c.size = size > 0 ? size : 200;
        if (c.size > 4000)
            c.subType = platform::FieldSubType::WideMemo;
        break;
    }
    return c;
}

} // namespace appserver
