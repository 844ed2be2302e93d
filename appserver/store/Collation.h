#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QStringView>

struct sqlite3;

namespace appserver {

// Text order and search in Czech, installed on every SQLite connection of the server:
// the collation CZECH (the Czech alphabet: "ch" after "h", háček letters after their base
// letter, length marks and case only where all else is equal) and a LIKE that folds the case
// of every letter, not of ASCII alone; the functions czech_key(text) (its sort key, a blob) and
// czech_fold(text) (foldCase).
void installCzech(QSqlDatabase& db);

// QtSql's own SQLite connection behind db (a sqlite3*); throws ServerError for another driver.
sqlite3* sqliteHandle(QSqlDatabase& db);

// The collation's order: negative, zero or positive like strcmp.
int compareCzech(QStringView a, QStringView b);

// The text's sort key: keys compared as bytes order as compareCzech orders their texts.
QByteArray czechKey(QStringView text);
// Every UTF-16 unit's case folded, as likeFolded compares them: a text folded so contains the
// folded search text exactly where likeFolded finds it between two %.
QString foldCase(QStringView text);

// LIKE with % and _ and an optional escape character, case folded for all letters.
bool likeFolded(QStringView pattern, QStringView text, char16_t escape = 0);

} // namespace appserver
