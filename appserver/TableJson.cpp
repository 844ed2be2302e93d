/*
 * Writes a query's rows as the JSON text of a column-major table, such as
 * {"table":[...],"ID":[1,2],"NAME":["a","b"]}. tableJson walks the rows once and lets appendCell
 * add each value to its column's own string, then joins those strings behind the column
 * descriptors. The declared column type, not the type the database returns, decides how a value is
 * written. The helpers only append to the string they are given, so commas and brackets are the
 * caller's task.
 */
#include "appserver/TableJson.h"

#include "appserver/Values.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

namespace appserver {

namespace {

// Spare room for the envelope {"result":[ … ]} an answer puts around a table.
constexpr size_t answerRoom = 16;

// The longest value, -9223372036854775808, takes 20 characters, so the buffer suffices. to_chars
// writes no terminating zero, hence the append by end pointer.
void appendInt(std::string& out, qint64 v)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// Shortest text that reads back as the same double, with ".0" on whole numbers as the JSON
// library writes them; not-a-number and infinities are null.
void appendDouble(std::string& out, double v)
{
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    const std::string_view text(buf, size_t(r.ptr - buf));
    out += text;
    // 5 becomes 5.0, while 0.5 stays as it is. 1e+22 must stay too, since 1e+22.0 would not be
    // valid JSON.
    if (text.find_first_of(".e") == std::string_view::npos)
        out += ".0";
}

void appendCell(std::string& out, ColumnType type, const QVariant& v)
{
    // Comes before the switch because the conversions below would turn an SQL NULL into 0 or an
    // empty string.
    if (!v.isValid() || v.isNull()) {
        out += "null";
        return;
    }
    switch (type) {
    case ColumnType::Id:
    case ColumnType::Integer:
        appendInt(out, v.toLongLong());
        return;
    case ColumnType::Money:
        // Rounds to hundredths, halves away from zero, which removes the residue of binary sums:
        // 0.30000000000000004 goes out as 0.3. Number columns keep it.
        appendDouble(out, std::round(v.toDouble() * 100.0) / 100.0);
        return;
    case ColumnType::Number:
        appendDouble(out, v.toDouble());
        return;
    case ColumnType::Date: {
        // Text that does not parse as a date becomes null instead of failing the table. The length
        // is tested before at(10), which needs an index within the string.
        const QString stored = v.toString();
        const auto dt = platform::DateTime::fromWireText(stored);
        if (!dt)
            out += "null";
        else if (stored.size() == 23 && stored.at(10) == u' ')
            appendJsonString(out, stored); // written by the server in the wire's form already
        else
            appendJsonString(out, dt->toWireText());
        return;
    }
    case ColumnType::Text:
    case ColumnType::Flag:
        break;
    }
    // The cast reads the string in place without a copy, and is valid only because the type was
    // checked just before. Other types go through toString(), so an integer 1 in a Text or Flag
    // column becomes "1".
    if (v.typeId() == QMetaType::QString)
        appendJsonString(out, *static_cast<const QString*>(v.constData()));
    else
        appendJsonString(out, v.toString());
}

} // namespace

void appendJsonString(std::string& out, QStringView text)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    const qsizetype n = text.size();
    const char16_t* s = text.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = s[i];
        if (c < 0x80) {
            switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += char(c);
                }
            }
            continue;
        }
        // Joins the two halves into one code point, D83D and DE00 into 1F600, and skips the
        // second. Encoding each half separately would give invalid UTF-8.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
            c = QChar::surrogateToUcs4(char16_t(c), s[i + 1]);
            ++i;
        } else if (QChar::isSurrogate(c)) {
            c = 0xFFFD; // a lone half of a pair is no character
        }
        // Two bytes below 0x800, three below 0x10000, otherwise four; the last byte is common to
        // all. U+010D gives C4 8D, U+20AC gives E2 82 AC.
        if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
        } else {
            if (c < 0x10000) {
                out += char(0xE0 | (c >> 12));
            } else {
                out += char(0xF0 | (c >> 18));
                out += char(0x80 | ((c >> 12) & 0x3F));
            }
            out += char(0x80 | ((c >> 6) & 0x3F));
        }
        out += char(0x80 | (c & 0x3F));
    }
    out += '"';
}

// The query must have been run and stand before its first row, as next() moves on before reading.
// expectedRows only sizes memory: a first cell of 1234 with 100 rows expected reserves 5 * 100 * 5
// / 4 + 16 = 641 bytes, and a wrong guess does not change the text.
std::string tableJson(const std::vector<TableColumn>& columns, QSqlQuery& q, size_t expectedRows)
{
    // Each column opens its bracket here and gets it closed at the join, so a query without rows
    // yields [] for every column.
    std::vector<std::string> values(columns.size(), std::string(1, '['));
    bool first = true;
    while (q.next()) {
        for (size_t i = 0; i < columns.size(); ++i) {
            std::string& out = values[i];
            if (!first)
                out += ',';
            appendCell(out, columns[i].type, q.value(int(i)));
            // Sized from the first row, so a large answer's columns are not copied as they grow.
            if (first && expectedRows > 1)
                out.reserve(out.size() * expectedRows * 5 / 4 + 16);
        }
        first = false;
    }

    nlohmann::json descriptors = nlohmann::json::array();
    for (size_t i = 0; i < columns.size(); ++i) {
        const platform::ResultColumn c = wireColumn(columns[i].name, columns[i].type, columns[i].size);
        // The descriptor is an array read by position, so the order of these values is part of the
        // format.
        descriptors.push_back({ c.name.toStdString(), int(c.type), int(i), int(c.subType), c.scale, c.size,
            c.precision, 0, c.nullable, false, 0, false, false });
    }
    std::string head = "{\"table\":" + descriptors.dump();
    size_t total = head.size() + 1 + answerRoom;
    // A UTF-16 unit takes at most three bytes in UTF-8, and the 5 covers the comma, two quotes,
    // colon and closing bracket. Escapes in a name may exceed this; the string then simply grows.
    for (size_t i = 0; i < columns.size(); ++i)
        total += values[i].size() + size_t(columns[i].name.size()) * 3 + 5;
    std::string out;
    out.reserve(total);
    out += head;
    for (size_t i = 0; i < columns.size(); ++i) {
        out += ',';
        appendJsonString(out, columns[i].name);
        out += ':';
        out += values[i];
        out += ']';
        std::string().swap(values[i]); // give each column's memory back as soon as it is joined
    }
    out += '}';
    return out;
}

} // namespace appserver
