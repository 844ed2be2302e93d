#pragma once

#include <QByteArray>
#include <QString>

namespace appserver {

// Salted PBKDF2-HMAC-SHA256, stored as "pbkdf2-sha256$iterations$salt-hex$hash-hex".
QString hashPassword(const QString& password, int iterations);
bool verifyPassword(const QString& password, const QString& stored);

// Random bytes as lower-case hex, for salts and session ids.
QString randomHex(int bytes);

} // namespace appserver
