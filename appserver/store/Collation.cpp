#include "appserver/store/Collation.h"

#include "appserver/store/Errors.h"

#include <QCollator>
#include <QSqlDriver>
#include <sqlite3.h>

namespace appserver {

namespace {

QCollator* newCollator()
{
    auto* c = new QCollator(QLocale(QLocale::Czech, QLocale::CzechRepublic));
    c->setCaseSensitivity(Qt::CaseSensitive);
    return c;
}

QStringView utf16(const void* data, int bytes)
{
    return QStringView(static_cast<const char16_t*>(data), qsizetype(bytes) / 2);
}

int collate(void* collator, int aBytes, const void* a, int bBytes, const void* b)
{
    return static_cast<QCollator*>(collator)->compare(utf16(a, aBytes), utf16(b, bBytes));
}

void dropCollator(void* collator)
{
    delete static_cast<QCollator*>(collator);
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

char16_t folded(QChar c)
{
    return c.toCaseFolded().unicode();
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
    if (sqlite3_create_collation_v2(h, "CZECH", SQLITE_UTF16, newCollator(), collate, dropCollator)
            != SQLITE_OK
        || sqlite3_create_function_v2(h, "like", 2, flags, nullptr, like, nullptr, nullptr, nullptr)
            != SQLITE_OK
        || sqlite3_create_function_v2(h, "like", 3, flags, nullptr, like, nullptr, nullptr, nullptr)
            != SQLITE_OK)
        throw ServerError(CodeGeneral, u"Databáze: české řazení nelze zavést."_s);
}

int compareCzech(QStringView a, QStringView b)
{
    thread_local std::unique_ptr<QCollator> collator(newCollator());
    return collator->compare(a, b);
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
            if ((!escaped && want == u'_') || folded(want) == folded(text.at(t))) {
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
