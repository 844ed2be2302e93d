#include "appserver/store/Collation.h"

#include "appserver/store/Errors.h"

#include <QSqlDriver>
#include <QVariant>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <unicode/ucol.h>
#include <vector>

namespace appserver {

namespace {

// One collator for comparisons and sort keys, so an order by keys is the order of the
// collation. Czech, case told apart only where all else is equal; only read once made, which
// ICU allows from several threads at once.
const UCollator* czechCollator()
{
    static UCollator* const collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCollator* c = ucol_open("cs_CZ", &status);
        if (U_FAILURE(status))
            throw ServerError(CodeGeneral, u"Databáze: české řazení není k dispozici."_s);
        ucol_setAttribute(c, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
        ucol_setStrength(c, UCOL_DEFAULT_STRENGTH);
        ucol_setAttribute(c, UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
        ucol_setAttribute(c, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
        return c;
    }();
    return collator;
}

const UChar* uchars(QStringView text)
{
    return reinterpret_cast<const UChar*>(text.utf16());
}

QStringView utf16(const void* data, int bytes)
{
    return QStringView(static_cast<const char16_t*>(data), qsizetype(bytes) / 2);
}

int collate(void*, int aBytes, const void* a, int bBytes, const void* b)
{
    return compareCzech(utf16(a, aBytes), utf16(b, bBytes));
}

QStringView textArgument(sqlite3_value* v)
{
    const void* data = sqlite3_value_text16(v);
    return data ? utf16(data, sqlite3_value_bytes16(v)) : QStringView();
}

char16_t foldedUnit(QChar c)
{
    // Most units of a Czech text are ASCII: folded here without the Unicode tables' lookup.
    const char16_t u = c.unicode();
    if (u < 0x80)
        return u >= u'A' && u <= u'Z' ? char16_t(u + (u'a' - u'A')) : u;
    return c.toCaseFolded().unicode();
}

// A run of the pattern between two %: its units folded, and which of them are _ (any one unit).
struct LikePiece {
    std::u16string units;
    std::vector<bool> any;
    bool anyUnit = false;
    std::vector<qsizetype> border; // of a piece of letters alone: Knuth, Morris and Pratt's table

    void prepare()
    {
        if (anyUnit || units.empty())
            return;
        border.assign(units.size(), 0);
        for (size_t i = 1, k = 0; i < units.size(); ++i) {
            while (k > 0 && units[i] != units[k])
                k = size_t(border[k - 1]);
            if (units[i] == units[k])
                ++k;
            border[i] = qsizetype(k);
        }
    }

    qsizetype size() const { return qsizetype(units.size()); }

    bool matchesAt(QStringView text, qsizetype at) const
    {
        for (size_t i = 0; i < units.size(); ++i) {
            if (!any[i] && units[i] != foldedUnit(text.at(at + qsizetype(i))))
                return false;
        }
        return true;
    }

    // The first place at or after `from` where the piece matches, or -1. A piece of letters alone
    // is found in one pass over the text: a search text of n letters in a row of them, which costs
    // n at each place tried in turn, costs one.
    qsizetype findIn(QStringView text, qsizetype from) const
    {
        const qsizetype n = size();
        if (n == 0)
            return from <= text.size() ? from : -1;
        if (anyUnit) {
            for (qsizetype at = from; at + n <= text.size(); ++at) {
                if (matchesAt(text, at))
                    return at;
            }
            return -1;
        }
        for (qsizetype t = from, k = 0; t < text.size(); ++t) {
            const char16_t unit = foldedUnit(text.at(t));
            while (k > 0 && unit != units[size_t(k)])
                k = border[size_t(k - 1)];
            if (unit == units[size_t(k)])
                ++k;
            if (k == n)
                return t - n + 1;
        }
        return -1;
    }
};

// A LIKE pattern made ready once for the rows it is tried on.
class FoldedLike {
public:
    FoldedLike(QStringView pattern, char16_t escape)
        : m_escape(escape)
        , m_pieces(1)
    {
        for (qsizetype p = 0; p < pattern.size(); ++p) {
            const QChar pc = pattern.at(p);
            if (pc == u'%' && pc.unicode() != escape) {
                m_pieces.emplace_back();
                continue;
            }
            const bool escaped = escape && pc.unicode() == escape && p + 1 < pattern.size();
            const QChar unit = escaped ? pattern.at(++p) : pc;
            const bool any = !escaped && unit == u'_';
            LikePiece& piece = m_pieces.back();
            piece.units.push_back(foldedUnit(unit));
            piece.any.push_back(any);
            piece.anyUnit = piece.anyUnit || any;
        }
        for (LikePiece& piece : m_pieces)
            piece.prepare();
    }

    char16_t escape() const { return m_escape; }

    // Each piece found at the first place it fits after the one before (a piece that fits earlier
    // leaves more of the text to the rest): a row costs its text's length and the pattern's, never
    // their product.
    bool matches(QStringView text) const
    {
        const LikePiece& first = m_pieces.front();
        if (m_pieces.size() == 1)
            return text.size() == first.size() && first.matchesAt(text, 0);
        if (text.size() < first.size() || !first.matchesAt(text, 0))
            return false;
        qsizetype at = first.size();
        for (size_t i = 1; i + 1 < m_pieces.size(); ++i) {
            const qsizetype found = m_pieces[i].findIn(text, at);
            if (found < 0)
                return false;
            at = found + m_pieces[i].size();
        }
        const LikePiece& last = m_pieces.back();
        const qsizetype lastAt = text.size() - last.size();
        return lastAt >= at && last.matchesAt(text, lastAt);
    }

private:
    char16_t m_escape;
    std::vector<LikePiece> m_pieces;
};

// like(pattern, text[, escape]); SQL's "x LIKE p ESCAPE e" calls like(p, x, e).
void like(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
    }
    char16_t escape = 0;
    if (argc == 3) {
        const QStringView e = textArgument(argv[2]);
        if (e.size() != 1) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = e.at(0).unicode();
    }
    // The pattern is made ready once for a statement's rows, kept by SQLite with its value.
    auto* ready = static_cast<FoldedLike*>(sqlite3_get_auxdata(ctx, 0));
    std::unique_ptr<FoldedLike> made;
    if (!ready || ready->escape() != escape) {
        made = std::make_unique<FoldedLike>(textArgument(argv[0]), escape);
        ready = made.get();
    }
    sqlite3_result_int(ctx, ready->matches(textArgument(argv[1])) ? 1 : 0);
    if (made)
        sqlite3_set_auxdata(ctx, 0, made.release(), [](void* p) { delete static_cast<FoldedLike*>(p); });
}

// czech_key(text): the text's sort key, bytes that order as the collation orders the texts.
void sortKey(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QByteArray key = czechKey(textArgument(argv[0]));
    sqlite3_result_blob(ctx, key.constData(), int(key.size()), SQLITE_TRANSIENT);
}

// czech_fold(text): the text with every letter's case folded, as the server's LIKE compares.
void foldText(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString text = foldCase(textArgument(argv[0]));
    sqlite3_result_text16(ctx, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
}

} // namespace

sqlite3* sqliteHandle(QSqlDatabase& db)
{
    // Qt's documented way to reach the driver's connection (QSqlDriver::handle()): the handle,
    // checked by its type name.
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0 || !*static_cast<sqlite3* const*>(v.data()))
        throw ServerError(CodeGeneral, u"Databáze: ovladač SQLite nevydal své spojení."_s);
    return *static_cast<sqlite3* const*>(v.data());
}

void installCzech(QSqlDatabase& db)
{
    sqlite3* h = sqliteHandle(db);
    const int flags = SQLITE_UTF16 | SQLITE_DETERMINISTIC;
    if (sqlite3_create_collation_v2(h, "CZECH", SQLITE_UTF16, nullptr, collate, nullptr) != SQLITE_OK
        || sqlite3_create_function_v2(h, "like", 2, flags, nullptr, like, nullptr, nullptr, nullptr)
            != SQLITE_OK
        || sqlite3_create_function_v2(h, "like", 3, flags, nullptr, like, nullptr, nullptr, nullptr)
            != SQLITE_OK
        || sqlite3_create_function_v2(h, "czech_key", 1, flags, nullptr, sortKey, nullptr, nullptr, nullptr)
            != SQLITE_OK
        || sqlite3_create_function_v2(h, "czech_fold", 1, flags, nullptr, foldText, nullptr, nullptr, nullptr)
            != SQLITE_OK)
        throw ServerError(CodeGeneral, u"Databáze: české řazení nelze zavést."_s);
}

int compareCzech(QStringView a, QStringView b)
{
    const UCollationResult r
        = ucol_strcoll(czechCollator(), uchars(a), int32_t(a.size()), uchars(b), int32_t(b.size()));
    return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

QByteArray czechKey(QStringView text)
{
    QByteArray key(text.size() * 3 + 16, Qt::Uninitialized);
    for (;;) {
        const int32_t length = ucol_getSortKey(czechCollator(), uchars(text), int32_t(text.size()),
            reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
        if (length <= 0)
            return {};
        if (length <= key.size()) {
            key.truncate(length - 1); // the closing zero byte orders nothing
            return key;
        }
        key.resize(length);
    }
}

QString foldCase(QStringView text)
{
    QString out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = QChar(foldedUnit(text.at(i)));
    return out;
}

bool likeFolded(QStringView pattern, QStringView text, char16_t escape)
{
    return FoldedLike(pattern, escape).matches(text);
}

} // namespace appserver
