#include "appserver/access/LoginGuard.h"

#include "appserver/access/PasswordHash.h"

#include <cryptopp/hmac.h>
#include <cryptopp/sha.h>

namespace appserver {

LoginGuard::LoginGuard()
    : LoginGuard(Limits())
{
}

LoginGuard::LoginGuard(Limits limits)
    : m_limits(limits)
    , m_key(QByteArray::fromHex(randomHex(32).toLatin1()))
{
}

bool LoginGuard::allowed(const QString& account, const QString& address, qint64 nowMs)
{
    std::lock_guard lock(m_mutex);
    for (const auto* entry : { &m_accounts, &m_addresses }) {
        const auto it = entry->constFind(entry == &m_accounts ? account : address);
        if (it != entry->cend() && it->blockedUntilMs > nowMs)
            return false;
    }
    return true;
}

void LoginGuard::fail(QHash<QString, Failures>& table, const QString& key, int freeFailures, qint64 nowMs)
{
    Failures& f = table[key];
    if (f.lastMs && nowMs - f.lastMs > m_limits.forgetAfterMs)
        f = Failures();
    // Slips spread over a day (many users behind one address) never add up to a delay.
    if (f.lastMs && m_limits.forgiveOneAfterMs > 0)
        f.count = int(qMax<qint64>(0, f.count - (nowMs - f.lastMs) / m_limits.forgiveOneAfterMs));
    ++f.count;
    f.lastMs = nowMs;
    const int over = f.count - freeFailures;
    if (over > 0) {
        const qint64 delay = over >= 30 ? m_limits.maxDelayMs
                                        : qMin(m_limits.maxDelayMs, m_limits.firstDelayMs << (over - 1));
        f.blockedUntilMs = nowMs + delay;
    }
}

void LoginGuard::failed(const QString& account, const QString& address, qint64 nowMs)
{
    std::lock_guard lock(m_mutex);
    prune(nowMs);
    fail(m_accounts, account, m_limits.accountFreeFailures, nowMs);
    fail(m_addresses, address, m_limits.addressFreeFailures, nowMs);
}

void LoginGuard::succeeded(const QString& account, qint64 nowMs)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_accounts.find(account);
    // A right password does not lift a running delay: the guesser may have found it meanwhile.
    if (it != m_accounts.end() && it->blockedUntilMs <= nowMs)
        m_accounts.erase(it);
}

QByteArray LoginGuard::credentialDigest(
    const QString& account, const QString& password, const QString& storedHash) const
{
    QByteArray message = account.toUtf8();
    for (const QString& part : { password, storedHash }) {
        const QByteArray bytes = part.toUtf8();
        message += '\0' + QByteArray::number(bytes.size()) + '\0' + bytes;
    }
    QByteArray out(CryptoPP::SHA256::DIGESTSIZE, '\0');
    CryptoPP::HMAC<CryptoPP::SHA256> mac(
        reinterpret_cast<const CryptoPP::byte*>(m_key.constData()), size_t(m_key.size()));
    mac.CalculateDigest(reinterpret_cast<CryptoPP::byte*>(out.data()),
        reinterpret_cast<const CryptoPP::byte*>(message.constData()), size_t(message.size()));
    return out;
}

bool LoginGuard::knownCredential(const QByteArray& digest, qint64 nowMs)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_credentials.find(digest);
    if (it == m_credentials.end())
        return false;
    if (it.value() <= nowMs) {
        m_credentials.erase(it);
        return false;
    }
    return true;
}

void LoginGuard::rememberCredential(const QByteArray& digest, qint64 nowMs)
{
    std::lock_guard lock(m_mutex);
    prune(nowMs);
    if (m_credentials.size() < m_limits.maxEntries)
        m_credentials.insert(digest, nowMs + m_limits.credentialTtlMs);
}

void LoginGuard::prune(qint64 nowMs)
{
    if (m_credentials.size() >= m_limits.maxEntries)
        m_credentials.removeIf([nowMs](const auto& it) { return it.value() <= nowMs; });
    for (auto* table : { &m_accounts, &m_addresses }) {
        if (table->size() < m_limits.maxEntries)
            continue;
        table->removeIf([&](const auto& it) {
            return it.value().blockedUntilMs <= nowMs && nowMs - it.value().lastMs > m_limits.forgetAfterMs;
        });
        // Still full of fresh counters: keep only those that block now.
        if (table->size() >= m_limits.maxEntries)
            table->removeIf([nowMs](const auto& it) { return it.value().blockedUntilMs <= nowMs; });
    }
}

} // namespace appserver
