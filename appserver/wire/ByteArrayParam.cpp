#include "appserver/wire/ByteArrayParam.h"

#include "appserver/store/Errors.h"
#include "appserver/wire/Allocator.h"

#include <string_view>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

class Scanner {
public:
    explicit Scanner(std::string_view text)
        : m_text(text)
    {
    }

    void blanks()
    {
        while (m_at < m_text.size()
            && (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\n' || m_text[m_at] == '\r'))
            ++m_at;
    }
    bool take(char c)
    {
        blanks();
        if (m_at >= m_text.size() || m_text[m_at] != c)
            return false;
        ++m_at;
        return true;
    }
    char peek()
    {
        blanks();
        return m_at < m_text.size() ? m_text[m_at] : '\0';
    }
    // A string's raw text between its quotes; escapes are left as they stand.
    bool string(std::string_view* raw)
    {
        if (!take('"'))
            return false;
        const size_t start = m_at;
        while (m_at < m_text.size() && m_text[m_at] != '"')
            m_at += m_text[m_at] == '\\' ? 2 : 1;
        if (m_at >= m_text.size())
            return false;
        if (raw)
            *raw = m_text.substr(start, m_at - start);
        ++m_at;
        return true;
    }
    // Any value, passed over up to the comma or bracket after it; nesting is counted, strings
    // skipped whole.
    bool skipValue()
    {
        blanks();
        int depth = 0;
        while (m_at < m_text.size()) {
            const char c = m_text[m_at];
            if (c == '"') {
                if (!string(nullptr))
                    return false;
            } else if (c == '[' || c == '{') {
                ++depth;
                ++m_at;
            } else if (c == ']' || c == '}') {
                if (depth == 0)
                    return true;
                --depth;
                ++m_at;
            } else if (c == ',' && depth == 0) {
                return true;
            } else {
                ++m_at;
            }
        }
        return false;
    }
    size_t at() const { return m_at; }
    size_t m_at = 0;

    // Past the object's members up to "_parameters" and its opening bracket.
    bool toParameters()
    {
        if (!take('{'))
            return false;
        for (;;) {
            std::string_view key;
            if (!string(&key) || !take(':'))
                return false;
            if (key == "_parameters")
                return take('[');
            if (!skipValue() || !take(','))
                return false;
        }
    }

private:
    std::string_view m_text;
};

} // namespace

bool takeByteArray(std::string& body, size_t index, qint64 most, QByteArray& bytes)
{
    Scanner s(body);
    if (!s.toParameters())
        return false;
    for (size_t i = 0; i < index; ++i) {
        if (!s.skipValue() || !s.take(','))
            return false;
    }
    s.blanks();
    const size_t start = s.at();
    if (!s.take('['))
        return false;
    bytes.clear();
    // A digit and a comma at least a byte: the text tells how many there can be. Written in
    // place, each page touched once as the bytes reach it.
    bytes.resize(qsizetype(std::min<size_t>(size_t(most), (body.size() - start) / 2 + 1)));
    preferHugePages(bytes.data(), size_t(bytes.size()));
    char* const out = bytes.data();
    const char* const text = body.data();
    const size_t size = body.size();
    qint64 n = 0;
    const auto tooLarge = [most] {
        return ServerError(CodeBadRequest,
            u"Dokument: Soubor je větší než povolených %1 MB."_s.arg(
                QString::number(double(most) / (1024.0 * 1024.0), 'g', 4)));
    };
    if (s.peek() == ']') {
        s.take(']');
    } else {
        size_t at = s.at();
        for (;;) {
            // The usual form, one to three digits and a comma or the bracket, read without the
            // scanner; blanks anywhere take the scanner's way.
            int value = 0;
            int digits = 0;
            while (at < size && digits < 4 && text[at] >= '0' && text[at] <= '9') {
                value = value * 10 + (text[at] - '0');
                ++digits;
                ++at;
            }
            if (digits == 0) {
                s.m_at = at;
                if (s.peek() >= '0' && s.peek() <= '9') {
                    at = s.at();
                    continue; // blanks before the number
                }
                throw badRequest(u"pole bajtů smí obsahovat jen celá čísla 0 až 255."_s);
            }
            if (digits > 3 || value > 255)
                throw badRequest(u"pole bajtů smí obsahovat jen celá čísla 0 až 255."_s);
            if (n >= most)
                throw tooLarge();
            out[n++] = char(value);
            if (at < size && text[at] == ',') {
                ++at;
                continue;
            }
            s.m_at = at;
            if (s.take(',')) {
                at = s.at();
                continue;
            }
            if (s.take(']'))
                break;
            throw badRequest(u"pole bajtů není uzavřeno."_s);
        }
    }
    bytes.truncate(qsizetype(n));
    const size_t end = s.at();
    body.replace(start, end - start, "null");
    body.shrink_to_fit();
    return true;
}

std::optional<std::string_view> leadingParameter(std::string_view body)
{
    Scanner s(body);
    if (!s.toParameters())
        return std::nullopt;
    s.blanks();
    const size_t start = s.at();
    if (start >= body.size() || body[start] == ']' || !s.skipValue())
        return std::nullopt;
    return body.substr(start, s.at() - start);
}

} // namespace appserver
