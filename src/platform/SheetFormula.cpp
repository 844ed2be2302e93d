/*
 * Turns formula text into postfix code in one pass. A recursive-descent parser appends an
 * operand's instruction as it reads it and an operator's after its operands, so the code runs on a
 * stack without precedence rules. compile strips the "=" and accepts the result only if the parser
 * used up all the rest, while parseCellName turns a name such as B3 into row and column and bounds
 * both.
 */
#include "platform/SheetFormula.h"

#include <limits>

namespace platform::sheetformula {

namespace {

constexpr int kMaxColumn = 16384; // XFD, the last column of a spreadsheet
constexpr int kMaxRow = 1048576;
// Signs count as well as parentheses, so a long run of "-" or "(" fails to compile instead of
// exhausting the call stack.
constexpr int kMaxDepth = 64; // nesting of parentheses and SUM

class Parser {
public:
    explicit Parser(QStringView text)
        : m_text(text)
    {
    }

    bool formula()
    {
        skip();
        if (!expression(0))
            return false;
        skip();
        // Text left over after a complete expression fails the parse, as in "A1 B2".
        return m_at == m_text.size();
    }

    // Complete only after formula() returned true; a failed parse leaves partial code here.
    Code code;

private:
    void skip()
    {
        while (m_at < m_text.size() && m_text[m_at].isSpace())
            ++m_at;
    }
    bool take(QChar c)
    {
        skip();
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }

    // Emits each operator right after its right operand, so chains group from the left: 5-2-1
    // becomes 5, 2, Sub, 1, Sub and gives 2.
    bool expression(int depth)
    {
        if (!term(depth))
            return false;
        for (;;) {
            if (take(u'+')) {
                if (!term(depth))
                    return false;
                code.push_back({ Instr::Add });
            } else if (take(u'-')) {
                if (!term(depth))
                    return false;
                code.push_back({ Instr::Sub });
            } else {
                return true;
            }
        }
    }

    bool term(int depth)
    {
        if (depth > kMaxDepth)
            return false;
        // A sign applies to the next term alone: -A1+B1 negates only A1.
        if (take(u'-')) {
            if (!term(depth + 1))
                return false;
            code.push_back({ Instr::Neg });
            return true;
        }
        if (take(u'+'))
            return term(depth + 1);
        if (take(u'(')) {
            return expression(depth + 1) && take(u')');
        }
        skip();
        if (m_at < m_text.size() && (m_text[m_at].isDigit() || m_text[m_at] == u'.'))
            return number();
        return name(depth);
    }

    bool number()
    {
        const qsizetype start = m_at;
        while (m_at < m_text.size() && (m_text[m_at].isDigit() || m_text[m_at] == u'.'))
            ++m_at;
        bool ok = false;
        // The scan takes any run of digits and points; the conversion rejects one such as "1.2.3".
        const double v = m_text.mid(start, m_at - start).toDouble(&ok);
        if (!ok)
            return false;
        code.push_back({ Instr::Number, 0, 0, 0, 0, v });
        return true;
    }

    QStringView word()
    {
        skip();
        const qsizetype start = m_at;
        while (m_at < m_text.size() && m_text[m_at].isLetterOrNumber() && m_text[m_at].unicode() < 128)
            ++m_at;
        return m_text.mid(start, m_at - start);
    }

    bool name(int depth)
    {
        const QStringView w = word();
        if (w.isEmpty())
            return false;
        // The whole word must match, so SUM1 is still read as a cell name.
        if (w.compare(u"SUM", Qt::CaseInsensitive) == 0) {
            if (!take(u'('))
                return false;
            int args = 0;
            do {
                if (!argument(depth + 1))
                    return false;
                ++args;
            } while (take(u',') || take(u';'));
            if (!take(u')'))
                return false;
            code.push_back({ Instr::Sum, 0, 0, 0, 0, double(args) });
            return true;
        }
        Instr ref { Instr::Ref };
        if (!parseCellName(w, ref.row1, ref.column1))
            return false;
        code.push_back(ref);
        return true;
    }

    // A range or an expression.
    bool argument(int depth)
    {
        // Only the ":" tells a range from an expression, so the start is kept and A1+B1 is read
        // again from there. Nothing has been emitted by then.
        const qsizetype start = m_at;
        const QStringView first = word();
        int r1 = 0, c1 = 0;
        if (parseCellName(first, r1, c1) && take(u':')) {
            int r2 = 0, c2 = 0;
            if (!parseCellName(word(), r2, c2))
                return false;
            code.push_back(
                { Instr::Range, std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2) });
            return true;
        }
        m_at = start;
        return expression(depth);
    }

    QStringView m_text;
    qsizetype m_at = 0;
};

} // namespace

// Letters count in base 26 with A as 1, so AD is 1 * 26 + 4 = 30. Both bounds are tested at each
// character, which keeps long names from overflowing, and row and column are written only on
// success.
bool parseCellName(QStringView name, int& row, int& column)
{
    qsizetype i = 0;
    long long c = 0;
    while (i < name.size() && name[i].isLetter() && name[i].unicode() < 128) {
        c = c * 26 + (name[i].toUpper().unicode() - u'A' + 1);
        if (c > kMaxColumn)
            return false;
        ++i;
    }
    if (i == 0 || i == name.size())
        return false;
    long long r = 0;
    for (; i < name.size(); ++i) {
        if (!name[i].isDigit() || name[i].unicode() >= 128)
            return false;
        r = r * 10 + name[i].digitValue();
        if (r > kMaxRow)
            return false;
    }
    if (r < 1)
        return false;
    row = int(r);
    column = int(c);
    return true;
}

std::optional<Code> compile(QStringView formula)
{
    if (!formula.startsWith(u'='))
        return std::nullopt;
    Parser p(formula.mid(1));
    if (!p.formula())
        return std::nullopt;
    return std::move(p.code);
}

} // namespace platform::sheetformula
