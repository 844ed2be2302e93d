#include "appserver/access/Login.h"

#include "appserver/access/LoginGuard.h"
#include "appserver/access/PasswordHash.h"
#include "appserver/store/Errors.h"
#include "appserver/store/PersonName.h"
#include "appserver/store/ServerConfig.h"
#include "appserver/store/Storage.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QStringList>
#include <map>
#include <mutex>
#include <optional>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

ServerError refused()
{
    return ServerError(CodeGeneral, u"Přihlášení: Neplatné přihlašovací jméno, profil nebo heslo."_s);
}

// What an unknown account is checked against, so that it costs the same time as a known one.
QString dummyHash(int iterations)
{
    static std::mutex mutex;
    static std::map<int, QString> hashes;
    std::lock_guard lock(mutex);
    QString& hash = hashes[iterations];
    if (hash.isEmpty())
        hash = hashPassword(randomHex(16), iterations);
    return hash;
}

struct Found {
    UserIdentity id;
    QString hash;
    bool locked = true;
};

// Whether the account found may log in at all: open, with a password.
bool usable(const std::optional<Found>& found)
{
    return found && !found->locked && !found->hash.isEmpty();
}

// The account of a login, with its password's hash, as the storage holds it now.
std::optional<Found> findAccount(Storage& storage, const QString& profile, const QString& login)
{
    // Every operation of a client opens a session: the account is read once until the data
    // changes (any write), not at every opening.
    const QString memoKey = u"login\n"_s + profile + QLatin1Char('\n') + login;
    return storage.read([&](QSqlDatabase& db) -> std::optional<Found> {
        if (const auto known
            = std::static_pointer_cast<const std::optional<Found>>(storage.rememberedValue(memoKey)))
            return *known;
        const quint64 generation = storage.generation();
        const auto remember = [&](std::optional<Found> f) {
            storage.rememberValue(memoKey, std::make_shared<const std::optional<Found>>(f), generation);
            return f;
        };
        Prepared account(db,
            u"SELECT a.ID, a.PASSWORD_HASH, a.LOCKED, a.LOGIN_NAME, pr.NAME, "
            "(SELECT %1 FROM RO_PERSON p WHERE p.ID_AUTH = a.ID) "
            "FROM KM_AUTH a JOIN KM_PROFILE pr ON pr.ID = a.ID_PROFILE "
            "WHERE a.LOGIN_NAME = ? COLLATE NOCASE AND pr.NAME = ? COLLATE NOCASE "
            "AND a.DISABLE = 'N' AND a.STATE = 'A' AND pr.STATE = 'A'"_s.arg(personFullNameSql()),
            { login, profile });
        QSqlQuery& q = account.query();
        if (!q.next())
            return remember(std::nullopt);
        Found f;
        f.id.authId = q.value(0).toLongLong();
        f.hash = q.value(1).toString();
        f.locked = q.value(2).toString() == QLatin1String("A");
        f.id.login = q.value(3).toString();
        f.id.profile = q.value(4).toString();
        f.id.fullName = q.value(5).toString().isEmpty() ? f.id.login : q.value(5).toString();
        Prepared rights(db,
            u"SELECT r.CODE FROM KM_AUTH_RIGHT ar JOIN KM_RIGHT r ON r.ID = ar.ID_RIGHT "
            "WHERE ar.ID_AUTH = ?"_s,
            { f.id.authId });
        while (rights.query().next())
            f.id.rights.insert(rights.query().value(0).toString());
        return remember(std::move(f));
    });
}

} // namespace

QString loginAccount(const QString& user)
{
    const QStringList parts = user.split(QLatin1Char('@'));
    if (parts.size() < 3)
        return {};
    return parts.at(1).trimmed().toLower() + QLatin1Char('@') + parts.at(2).trimmed().toLower();
}

int compareVersions(const QString& a, const QString& b, bool* ok)
{
    const QStringList pa = a.trimmed().split(QLatin1Char('.'));
    const QStringList pb = b.trimmed().split(QLatin1Char('.'));
    *ok = true;
    for (qsizetype i = 0; i < qMax(pa.size(), pb.size()); ++i) {
        bool okA = true;
        bool okB = true;
        const qlonglong va = i < pa.size() ? pa.at(i).toLongLong(&okA) : 0;
        const qlonglong vb = i < pb.size() ? pb.at(i).toLongLong(&okB) : 0;
        if (!okA || !okB || va < 0 || vb < 0) {
            *ok = false;
            return 0;
        }
        if (va != vb)
            return va < vb ? -1 : 1;
    }
    return 0;
}

namespace {

// Whether the client's version is one the server takes: numeric and not below the configured least.
bool versionTaken(const QString& version, const ServerConfig& config)
{
    bool ok = false;
    return compareVersions(version, config.minClientVersion, &ok) >= 0 && ok;
}

} // namespace

UserIdentity authenticate(Storage& storage, const ServerConfig& config, const QString& user,
    const QString& password, LoginGuard* guard, const QString& address)
{
    const QStringList parts = user.split(QLatin1Char('@'));
    if (parts.size() < 3)
        throw refused();
    const QString version = parts.at(0).trimmed();
    const QString profile = parts.at(1).trimmed();
    const QString login = parts.at(2).trimmed();

    const QString account = loginAccount(user);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Refused at once when it must wait: the wait holds no thread, the client asks again later.
    std::optional<LoginGuard::Attempt> attempt;
    if (guard) {
        attempt.emplace(guard->attempt(account, address, now));
        if (!attempt->admitted())
            throw ServerError(CodeGeneral,
                u"Přihlášení: Příliš mnoho neúspěšných pokusů o přihlášení, zkuste to prosím později."_s);
    }

    if (!versionTaken(version, config)) {
        // Two lines after the prefix: the text to show, then the download links.
        throw ServerError(CodeVersion,
            u"Verze klienta: %1\n%2"_s.arg(
                config.versionMessage.arg(version.left(40)), config.downloadLinks));
    }

    const std::optional<Found> found = findAccount(storage, profile, login);
    // The hash is checked outside the database lock: it is slow on purpose. Every refusal runs it
    // too, so the answer time does not tell which accounts exist.
    const QString hash = found && !found->hash.isEmpty() ? found->hash : dummyHash(config.passwordIterations);
    const QByteArray digest = guard ? guard->credentialDigest(account, password, hash) : QByteArray();
    const bool open = usable(found);
    const bool verified
        = (open && guard && guard->knownCredential(digest, now)) || verifyPassword(password, hash);
    if (!open || !verified) {
        if (attempt)
            attempt->failed(QDateTime::currentMSecsSinceEpoch());
        throw refused();
    }
    if (guard) {
        attempt->succeeded(now);
        guard->rememberCredential(digest, now);
    }
    return found->id;
}

std::optional<UserIdentity> rememberedLogin(Storage& storage, const ServerConfig& config, const QString& user,
    const QString& password, LoginGuard& guard, const QString& address)
{
    const QStringList parts = user.split(QLatin1Char('@'));
    if (parts.size() < 3)
        return std::nullopt;
    if (!versionTaken(parts.at(0).trimmed(), config))
        return std::nullopt;
    const QString account = loginAccount(user);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (!guard.knows(account, address, now))
        return std::nullopt;
    LoginGuard::Attempt attempt = guard.attempt(account, address, now);
    if (!attempt.admitted())
        return std::nullopt;
    const std::optional<Found> found = findAccount(storage, parts.at(1).trimmed(), parts.at(2).trimmed());
    if (!usable(found) || !guard.knownCredential(guard.credentialDigest(account, password, found->hash), now))
        return std::nullopt; // left undecided: the slow check decides it
    attempt.succeeded(now);
    return found->id;
}

} // namespace appserver
