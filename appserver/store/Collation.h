#pragma once

#include <QSqlDatabase>
#include <QStringView>

struct sqlite3;

namespace appserver {

// Text order and search in Czech, installed on every SQLite connection of the server:
// the collation CZECH (the Czech alphabet: "ch" after "h", háček letters after their base
// letter, length marks and case only where all else is equal) and a LIKE that folds the case
// of every letter, not of ASCII alone.
void installCzech(QSqlDatabase& db);

// QtSql's own SQLite connection behind db (a sqlite3*); throws ServerError for another driver.
sqlite3* sqliteHandle(QSqlDatabase& db);

// The collation's order: negative, zero or positive like strcmp.
int compareCzech(QStringView a, QStringView b);

// LIKE with % and _ and an optional escape character, case folded for all letters.
bool likeFolded(QStringView pattern, QStringView text, char16_t escape = 0);

} // namespace appserver
