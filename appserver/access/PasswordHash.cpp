/*
 * Turns passwords into self-describing salted PBKDF2 strings and checks passwords against them.
 * Hashing and checking share one derivation, and the stored string carries its own iteration count
 * and salt, so hashes made with different counts stay verifiable side by side.
 */
#include "appserver/access/PasswordHash.h"

#include <QStringList>
#include <cryptopp/hmac.h>
#include <cryptopp/misc.h>
#include <cryptopp/osrng.h>
#include <cryptopp/pwdbased.h>
#include <cryptopp/sha.h>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

QByteArray derive(const QByteArray& password, const QByteArray& salt, int iterations)
{
    QByteArray out(32, '\0');
    CryptoPP::PKCS5_PBKDF2_HMAC<CryptoPP::SHA256> kdf;
    kdf.DeriveKey(reinterpret_cast<CryptoPP::byte*>(out.data()), size_t(out.size()), 0,
        reinterpret_cast<const CryptoPP::byte*>(password.constData()), size_t(password.size()),
        reinterpret_cast<const CryptoPP::byte*>(salt.constData()), size_t(salt.size()), unsigned(iterations));
    return out;
}

} // namespace

QString randomHex(int bytes)
{
    // One generator per thread: callers share no generator state, so no lock is needed, and
    // seeding is paid once per thread.
    thread_local CryptoPP::AutoSeededRandomPool rng;
    QByteArray buf(bytes, '\0');
    rng.GenerateBlock(reinterpret_cast<CryptoPP::byte*>(buf.data()), size_t(buf.size()));
    return QString::fromLatin1(buf.toHex());
}

QString hashPassword(const QString& password, int iterations)
{
    // 16 random bytes, passed through 32 hex digits; a fresh salt gives equal passwords different
    // strings.
    const QByteArray salt = QByteArray::fromHex(randomHex(16).toLatin1());
    return u"pbkdf2-sha256$%1$%2$%3"_s.arg(iterations)
        .arg(QString::fromLatin1(salt.toHex()),
            QString::fromLatin1(derive(password.toUtf8(), salt, iterations).toHex()));
}

bool verifyPassword(const QString& password, const QString& stored)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts.at(0) != QLatin1String("pbkdf2-sha256"))
        return false;
    // A count that is no number, or below 1, is refused before any derivation runs.
    bool ok = false;
    const int iterations = parts.at(1).toInt(&ok);
    if (!ok || iterations < 1)
        return false;
    const QByteArray expected = QByteArray::fromHex(parts.at(3).toLatin1());
    const QByteArray actual
        = derive(password.toUtf8(), QByteArray::fromHex(parts.at(2).toLatin1()), iterations);
    // Sizes are compared first because the buffer comparison reads the same length from both; its
    // time does not depend on where they differ.
    return expected.size() == actual.size()
        && CryptoPP::VerifyBufsEqual(reinterpret_cast<const CryptoPP::byte*>(expected.constData()),
            reinterpret_cast<const CryptoPP::byte*>(actual.constData()), size_t(actual.size()));
}

} // namespace appserver
