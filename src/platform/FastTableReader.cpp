#include "platform/FastTableReader.h"

#include "platform/JsonDepth.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace wire {

using namespace platform;

namespace {

// Thrown inside the reader when the text leaves the plain form; never leaves this file.
struct NotPlain { };

class Scanner {
public:
    explicit Scanner(std::string_view text)
        : m_p(text.data())
        , m_end(text.data() + text.size())
    {
    }

    bool atEnd()
    {
        skipSpace();
        return m_p == m_end;
    }
    char peek()
    {
        skipSpace();
        if (m_p == m_end)
            throw NotPlain {};
        return *m_p;
    }
    void expect(char c)
    {
        if (peek() != c)
            throw NotPlain {};
        ++m_p;
    }
    bool accept(char c)
    {
        if (peek() != c)
            return false;
        ++m_p;
        return true;
    }
    bool acceptWord(std::string_view word)
    {
        skipSpace();
        if (size_t(m_end - m_p) < word.size() || std::string_view(m_p, word.size()) != word)
            return false;
        m_p += word.size();
        return true;
    }
    const char* position() const { return m_p; }
    void seek(const char* p) { m_p = p; }

    // A JSON string as UTF-8 bytes, strict as the general reader is: a view into the text
    // when it has no escapes, else into `scratch`.
    std::string_view string(std::string& scratch);
    // The same, for a text that is decoded (and so checked) right after: `checked` (true on
    // entry) turns false when the UTF-8 of an unescaped string is left to the caller.
    std::string_view rawString(std::string& scratch, bool& checked);
    // A number: whole numbers that fit 64 bits as integers, the rest as doubles.
    bool number(qint64& whole, double& real);
    // A value whose own brackets, if it has any, are the depth-th open ones; deeper than the
    // readers take is not plain.
    void skipValue(int depth);

private:
    void skipSpace()
    {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }
    unsigned hex4();
    void validUtf8(const char* from, const char* to);
    // Whether any of the eight bytes at p is a control, a quote, a backslash or above 127.
    static bool hasSpecialByte(const char* p)
    {
        constexpr std::uint64_t ones = 0x0101010101010101ULL;
        constexpr std::uint64_t highs = 0x8080808080808080ULL;
        std::uint64_t x;
        std::memcpy(&x, p, 8);
        const auto zeroByte = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
        const std::uint64_t below20 = (x - ones * 0x20) & ~x & highs;
        return ((x & highs) | below20 | zeroByte(x ^ (ones * '"')) | zeroByte(x ^ (ones * '\\'))) != 0;
    }

    const char* m_p;
    const char* m_end;
};

unsigned Scanner::hex4()
{
    if (m_end - m_p < 4)
        throw NotPlain {};
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = *m_p++;
        v <<= 4;
        if (c >= '0' && c <= '9')
            v |= unsigned(c - '0');
        else if (c >= 'a' && c <= 'f')
            v |= unsigned(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            v |= unsigned(c - 'A' + 10);
        else
            throw NotPlain {};
    }
    return v;
}

void Scanner::validUtf8(const char* from, const char* to)
{
    if (decodeUtf8(std::string_view(from, size_t(to - from))) < 0)
        throw NotPlain {};
}

std::string_view Scanner::string(std::string& out)
{
    bool checked = true;
    const std::string_view text = rawString(out, checked);
    if (!checked)
        validUtf8(text.data(), text.data() + text.size());
    return text;
}

std::string_view Scanner::rawString(std::string& out, bool& checked)
{
    expect('"');
    out.clear();
    const char* run = m_p;
    bool escaped = false;
    bool wide = false; // a byte above 127 in the run: check the UTF-8
    for (;;) {
        // Plain ASCII runs are most of every answer: eight bytes a step while none of them
        // is special, then byte by byte.
        while (m_end - m_p >= 8 && !hasSpecialByte(m_p))
            m_p += 8;
        while (m_p != m_end) {
            const auto a = static_cast<unsigned char>(*m_p);
            if (a < 0x20 || a >= 0x80 || a == '"' || a == '\\')
                break;
            ++m_p;
        }
        if (m_p == m_end)
            throw NotPlain {};
        const auto c = static_cast<unsigned char>(*m_p);
        if (c == '"') {
            if (!escaped) {
                checked = !wide;
                ++m_p;
                return std::string_view(run, size_t(m_p - 1 - run));
            }
            if (wide)
                validUtf8(run, m_p);
            ++m_p;
            out.append(run, m_p - 1);
            return out;
        }
        if (c < 0x20)
            throw NotPlain {};
        if (c != '\\') {
            wide = wide || c >= 0x80;
            ++m_p;
            continue;
        }
        if (wide)
            validUtf8(run, m_p);
        wide = false;
        escaped = true;
        out.append(run, m_p);
        ++m_p;
        if (m_p == m_end)
            throw NotPlain {};
        const char e = *m_p++;
        switch (e) {
        case '"':
            out += '"';
            break;
        case '\\':
            out += '\\';
            break;
        case '/':
            out += '/';
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            unsigned cp = hex4();
            if (cp >= 0xd800 && cp <= 0xdbff) {
                if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u')
                    throw NotPlain {};
                m_p += 2;
                const unsigned low = hex4();
                if (low < 0xdc00 || low > 0xdfff)
                    throw NotPlain {};
                cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
            } else if (cp >= 0xdc00 && cp <= 0xdfff) {
                throw NotPlain {};
            }
            if (cp < 0x80) {
                out += char(cp);
            } else if (cp < 0x800) {
                out += char(0xc0 | (cp >> 6));
                out += char(0x80 | (cp & 0x3f));
            } else if (cp < 0x10000) {
                out += char(0xe0 | (cp >> 12));
                out += char(0x80 | ((cp >> 6) & 0x3f));
                out += char(0x80 | (cp & 0x3f));
            } else {
                out += char(0xf0 | (cp >> 18));
                out += char(0x80 | ((cp >> 12) & 0x3f));
                out += char(0x80 | ((cp >> 6) & 0x3f));
                out += char(0x80 | (cp & 0x3f));
            }
            break;
        }
        default:
            throw NotPlain {};
        }
        run = m_p;
    }
}

bool Scanner::number(qint64& whole, double& real)
{
    skipSpace();
    const char* start = m_p;
    const char* p = m_p;
    if (p != m_end && *p == '-')
        ++p;
    if (p == m_end || *p < '0' || *p > '9')
        throw NotPlain {};
    if (*p == '0' && p + 1 != m_end && p[1] >= '0' && p[1] <= '9')
        throw NotPlain {};
    const char* digits = p;
    std::uint64_t magnitude = 0;
    while (p != m_end && *p >= '0' && *p <= '9')
        magnitude = magnitude * 10 + std::uint64_t(*p++ - '0'); // exact up to 19 digits
    const auto integerDigits = p - digits;
    bool isWhole = true;
    std::uint64_t mantissa = magnitude;
    int decimals = 0;
    if (p != m_end && *p == '.') {
        isWhole = false;
        ++p;
        if (p == m_end || *p < '0' || *p > '9')
            throw NotPlain {};
        const char* fraction = p;
        while (p != m_end && *p >= '0' && *p <= '9')
            ++p;
        decimals = int(p - fraction);
        if (integerDigits + decimals <= 15) {
            for (const char* d = fraction; d != p; ++d)
                mantissa = mantissa * 10 + std::uint64_t(*d - '0');
        }
    }
    bool exponent = false;
    if (p != m_end && (*p == 'e' || *p == 'E')) {
        exponent = true;
        isWhole = false;
        ++p;
        if (p != m_end && (*p == '+' || *p == '-'))
            ++p;
        if (p == m_end || *p < '0' || *p > '9')
            throw NotPlain {};
        while (p != m_end && *p >= '0' && *p <= '9')
            ++p;
    }
    m_p = p;
    if (isWhole && p - digits <= 18) {
        whole = *start == '-' ? -qint64(magnitude) : qint64(magnitude);
        return true;
    }
    if (isWhole) {
        const auto r = std::from_chars(start, p, whole);
        if (r.ec != std::errc() || r.ptr != p)
            throw NotPlain {}; // beyond 64 bits: the general reader decides
        return true;
    }
    // Up to 15 digits are exact in a double, and so is a power of ten up to 1e22: their quotient
    // is the correctly rounded value, as a full conversion would give it. Amounts are like that.
    static constexpr double powers[]
        = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15 };
    if (!exponent && integerDigits + decimals <= 15) {
        const double value = double(mantissa) / powers[decimals];
        real = *start == '-' ? -value : value;
        return false;
    }
    const auto r = std::from_chars(start, p, real);
    if (r.ec != std::errc() || r.ptr != p)
        throw NotPlain {};
    return false;
}

void Scanner::skipValue(int depth)
{
    const char c = peek();
    if (c == '"') {
        std::string scratch;
        string(scratch);
    } else if (c == '[' || c == '{') {
        if (depth > MaxJsonDepth)
            throw NotPlain {};
        const char close = c == '[' ? ']' : '}';
        ++m_p;
        if (accept(close))
            return;
        do {
            if (close == '}') {
                std::string key;
                string(key);
                expect(':');
            }
            skipValue(depth + 1);
        } while (accept(','));
        expect(close);
    } else if (!acceptWord("true") && !acceptWord("false") && !acceptWord("null")) {
        qint64 w;
        double d;
        number(w, d);
    }
}

QVariant readCell(Scanner& s, FieldType t, std::string& text)
{
    if (s.acceptWord("null"))
        return {};
    const char c = s.peek();
    if (isIntegerType(t) || isFloatingType(t)) {
        qint64 whole = 0;
        double real = 0;
        const bool isWhole = s.number(whole, real);
        if (isFloatingType(t))
            return QVariant(isWhole ? double(whole) : real);
        if (isWhole)
            return QVariant(qlonglong(whole));
        if (real != std::floor(real) || !(std::fabs(real) < 9.2e18))
            throw NotPlain {};
        return QVariant(qlonglong(real));
    }
    if (t == FieldType::Boolean) {
        if (s.acceptWord("true"))
            return QVariant(true);
        if (s.acceptWord("false"))
            return QVariant(false);
        throw NotPlain {};
    }
    if (c != '"') {
        if (!isBlobType(t) || c != '[')
            throw NotPlain {};
        s.expect('[');
        QByteArray bytes;
        if (!s.accept(']')) {
            do {
                qint64 b = 0;
                double d = 0;
                if (!s.number(b, d) || b < 0 || b > 255)
                    throw NotPlain {};
                bytes.append(char(b));
            } while (s.accept(','));
            s.expect(']');
        }
        return QVariant(bytes);
    }
    if (t == FieldType::JsonValue)
        throw NotPlain {};
    bool checked = true;
    const std::string_view str = s.rawString(text, checked);
    const bool textCell = !isBlobType(t) && !isDateType(t);
    if (!checked && !textCell && decodeUtf8(str) < 0)
        throw NotPlain {};
    if (isBlobType(t))
        return QVariant(QByteArray(str.data(), qsizetype(str.size())));
    if (isDateType(t)) {
        if (str.size() > 32)
            throw NotPlain {};
        char16_t wide[32];
        for (size_t i = 0; i < str.size(); ++i)
            wide[i] = char16_t(static_cast<unsigned char>(str[i]));
        const auto dt = DateTime::fromWireText(QStringView(wide, qsizetype(str.size())));
        if (!dt)
            throw NotPlain {};
        return QVariant::fromValue(*dt);
    }
    // Checked while it is decoded: one pass instead of two.
    QString decoded(qsizetype(str.size()), Qt::Uninitialized);
    const qsizetype units = decodeUtf8(str, reinterpret_cast<char16_t*>(decoded.data()));
    if (units < 0)
        throw NotPlain {};
    decoded.truncate(units);
    return QVariant(std::move(decoded));
}

// One descriptor: [name, type, ordinal, subType, scale, size, precision, childPosition, nullable, ...]
ResultColumn readDescriptor(Scanner& s, std::string& text)
{
    ResultColumn col;
    s.expect('[');
    int index = 0;
    if (!s.accept(']')) {
        do {
            if (index == 0) {
                const std::string_view name = s.string(text);
                col.name = QString::fromUtf8(name.data(), qsizetype(name.size()));
            } else if (s.acceptWord("true")) {
                if (index == 1)
                    throw NotPlain {};
            } else if (s.acceptWord("false")) {
                if (index == 1)
                    throw NotPlain {};
                if (index == 8)
                    col.nullable = false;
            } else if (s.acceptWord("null")) {
                if (index == 1)
                    throw NotPlain {};
            } else if (s.peek() == '"') {
                if (index == 1)
                    throw NotPlain {};
                s.string(text);
            } else {
                qint64 v = 0;
                double d = 0;
                if (!s.number(v, d) || v < std::numeric_limits<int>::min()
                    || v > std::numeric_limits<int>::max())
                    throw NotPlain {};
                switch (index) {
                case 1:
                    col.type = FieldType(v);
                    break;
                case 3:
                    col.subType = FieldSubType(v);
                    break;
                case 4:
                    col.scale = int(v);
                    break;
                case 5:
                    col.size = int(v);
                    break;
                case 6:
                    col.precision = int(v);
                    break;
                default:
                    break;
                }
            }
            ++index;
        } while (s.accept(','));
        s.expect(']');
    }
    if (index < 6)
        throw NotPlain {};
    return col;
}

ResultTable readTable(Scanner& s)
{
    // The answer's object, its result list and the table's object are open around a member.
    constexpr int memberDepth = 4;
    ResultTable table;
    std::string keyScratch;
    std::string text;
    bool haveDescriptors = false;
    bool haveRows = false;
    std::vector<bool> seen;
    std::vector<std::pair<std::string, const char*>> early; // columns met before "table"

    auto columnOf = [&](std::string_view name) -> int {
        if (name == "table")
            throw NotPlain {};
        const QUtf8StringView key(name.data(), qsizetype(name.size()));
        for (size_t i = 0; i < table.columns.size(); ++i) {
            if (QAnyStringView::equal(table.columns[i].name, key))
                return int(i);
        }
        return -1;
    };
    // The first column read fixes the row count; every other must have as many values.
    auto readColumn = [&](size_t c) {
        if (seen[c])
            throw NotPlain {};
        seen[c] = true;
        const FieldType type = table.columns[c].type;
        s.expect('[');
        size_t r = 0;
        if (!s.accept(']')) {
            do {
                if (!haveRows)
                    table.rows.emplace_back(table.columns.size());
                else if (r >= table.rows.size())
                    throw NotPlain {};
                table.rows[r][c] = readCell(s, type, text);
                ++r;
            } while (s.accept(','));
            s.expect(']');
        }
        if (haveRows && r != table.rows.size())
            throw NotPlain {};
        haveRows = true;
    };

    s.expect('{');
    if (s.accept('}'))
        throw NotPlain {};
    do {
        const std::string key(s.string(keyScratch));
        s.expect(':');
        if (key == "table") {
            if (haveDescriptors)
                throw NotPlain {};
            haveDescriptors = true;
            s.expect('[');
            if (!s.accept(']')) {
                do
                    table.columns.push_back(readDescriptor(s, text));
                while (s.accept(','));
                s.expect(']');
            }
            seen.assign(table.columns.size(), false);
        } else if (!haveDescriptors) {
            early.emplace_back(key, s.position());
            s.skipValue(memberDepth);
        } else if (const int c = columnOf(key); c >= 0) {
            readColumn(size_t(c));
        } else {
            s.skipValue(memberDepth);
        }
    } while (s.accept(','));
    s.expect('}');
    if (!haveDescriptors)
        throw NotPlain {};

    const char* after = s.position();
    for (const auto& [name, pos] : early) {
        if (const int c = columnOf(name); c >= 0) {
            s.seek(pos);
            readColumn(size_t(c));
        }
    }
    s.seek(after);
    if (std::find(seen.begin(), seen.end(), false) != seen.end())
        throw NotPlain {};
    return table;
}

} // namespace

std::optional<ResultTable> readTableAnswer(std::string_view body)
{
    try {
        Scanner s(body);
        s.expect('{');
        std::string scratch;
        if (s.string(scratch) != "result")
            return std::nullopt;
        s.expect(':');
        s.expect('[');
        ResultTable table = readTable(s);
        s.expect(']');
        s.expect('}');
        if (!s.atEnd())
            return std::nullopt;
        return table;
    } catch (const NotPlain&) {
        return std::nullopt;
    }
}

} // namespace wire
