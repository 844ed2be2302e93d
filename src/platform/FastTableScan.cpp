/*
 * Reads the body of a JSON string, with run() finding each stretch between escapes. A string
 * without escapes comes back as a view of the text itself; otherwise the bytes gather in
 * m_unescaped, which the next escaped string overwrites. A malformed escape throws NotPlain, while
 * bad UTF-8 in the raw bytes is left for callers to check.
 */
#include "platform/FastTableScan.h"

namespace wire::tablescan {

unsigned JsonScan::hex4()
{
    if (m_end - p < 4)
        throw NotPlain {};
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = *p++;
        // Setting bit 0x20 folds A-F onto a-f, and 16 marks a byte that is no hex digit. "20ac"
        // builds up as 2, 32, 522, 8364.
        const unsigned d = isDigit(c)                ? unsigned(c - '0')
            : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? unsigned((c | 0x20) - 'a' + 10)
                                                     : 16;
        if (d > 15)
            throw NotPlain {};
        v = v * 16 + d;
    }
    return v;
}

std::string_view JsonScan::stringBytes()
{
    std::string_view bytes = run();
    if (*p == '"') {
        ++p;
        return bytes;
    }
    m_unescaped.assign(bytes);
    for (;;) {
        if (*p == '"') {
            ++p;
            return m_unescaped;
        }
        if (*p != '\\' || ++p == m_end)
            throw NotPlain {}; // a control byte, or the text ends
        switch (*p++) {
        case '"':
            m_unescaped += '"';
            break;
        case '\\':
            m_unescaped += '\\';
            break;
        case '/':
            m_unescaped += '/';
            break;
        case 'b':
            m_unescaped += '\b';
            break;
        case 'f':
            m_unescaped += '\f';
            break;
        case 'n':
            m_unescaped += '\n';
            break;
        case 'r':
            m_unescaped += '\r';
            break;
        case 't':
            m_unescaped += '\t';
            break;
        case 'u': {
            unsigned cp = hex4();
            if (cp >= 0xdc00 && cp <= 0xdfff)
                throw NotPlain {}; // a low surrogate alone
            if (cp >= 0xd800 && cp <= 0xdbff) {
                if (m_end - p < 2 || p[0] != '\\' || p[1] != 'u')
                    throw NotPlain {};
                p += 2;
                const unsigned low = hex4();
                if (low < 0xdc00 || low > 0xdfff)
                    throw NotPlain {};
                // Each half carries ten bits: d83d and de00 give 0x10000 + 0xf400 + 0x200 =
                // 0x1f600.
                cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
            }
            appendUtf8(m_unescaped, cp);
            break;
        }
        default:
            throw NotPlain {};
        }
        // run() throws at the text's end, so the loop may read *p again without a check.
        m_unescaped.append(run());
    }
}

} // namespace wire::tablescan
