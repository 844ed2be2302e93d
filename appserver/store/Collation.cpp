#include "appserver/store/Collation.h"

#include "appserver/store/Errors.h"

#include <QSqlDriver>
#include <QVariant>
#include <sqlite3.h>
#include <unicode/ucol.h>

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
    // The text is converted after the pattern, which then stays valid: they are distinct values.
    const QStringView pattern = textArgument(argv[0]);
    const QStringView text = textArgument(argv[1]);
    sqlite3_result_int(ctx, likeFolded(pattern, text, escape) ? 1 : 0);
}

char16_t foldedUnit(QChar c)
{
    return c.toCaseFolded().unicode();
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
    // Greedy match with one backtrack point: the last % seen and the text position it covers.
    qsizetype p = 0, t = 0;
    qsizetype starP = -1, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size()) {
            const QChar pc = pattern.at(p);
            if (pc == u'%' && pc.unicode() != escape) {
                starP = ++p;
                starT = t;
                continue;
            }
            const bool escaped = escape && pc.unicode() == escape && p + 1 < pattern.size();
            const QChar want = escaped ? pattern.at(p + 1) : pc;
            if ((!escaped && want == u'_') || foldedUnit(want) == foldedUnit(text.at(t))) {
                p += escaped ? 2 : 1;
                ++t;
                continue;
            }
        }
        if (starP < 0)
            return false;
        p = starP;
        t = ++starT;
    }
    while (p < pattern.size() && pattern.at(p) == u'%' && pattern.at(p).unicode() != escape)
        ++p;
    return p == pattern.size();
}

} // namespace appserver
