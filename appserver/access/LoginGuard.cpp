#include "appserver/access/LoginGuard.h"

#include "appserver/access/PasswordHash.h"

#include <QCryptographicHash>
#include <QStringList>
#include <algorithm>
#include <arpa/inet.h>
#include <cryptopp/hmac.h>
#include <cryptopp/sha.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

enum GuardOutcome { GuardUndecided, GuardFailed, GuardSucceeded };

// A name longer than any account is kept as its digest: invented names cost a table entry each,
// not their length.
QString guardedAccount(const QString& account)
{
    if (account.size() <= 128)
        return account;
    return QLatin1Char('#')
        + QString::fromLatin1(QCryptographicHash::hash(account.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace

LoginGuard::Attempt::Attempt(
    LoginGuard* guard, std::pair<QString, QString> pair, bool admitted, bool addressPending)
    : m_guard(guard)
    , m_pair(std::move(pair))
    , m_open(admitted)
    , m_addressPending(addressPending)
{
}

LoginGuard::Attempt::Attempt(Attempt&& other) noexcept
    : m_guard(std::exchange(other.m_guard, nullptr))
    , m_pair(std::move(other.m_pair))
    , m_open(std::exchange(other.m_open, false))
    , m_addressPending(other.m_addressPending)
{
}

LoginGuard::Attempt::~Attempt()
{
    close(GuardUndecided, 0);
}

void LoginGuard::Attempt::failed(qint64 nowMs)
{
    close(GuardFailed, nowMs);
}

void LoginGuard::Attempt::succeeded(qint64 nowMs)
{
    close(GuardSucceeded, nowMs);
}

void LoginGuard::Attempt::close(int outcome, qint64 nowMs)
{
    if (!admitted())
        return;
    m_open = false;
    m_guard->finish(m_pair, m_addressPending, outcome, nowMs);
}

LoginGuard::LoginGuard()
    : LoginGuard(Limits())
{
}

LoginGuard::LoginGuard(Limits limits)
    : m_limits(limits)
    , m_key(QByteArray::fromHex(randomHex(32).toLatin1()))
{
}

QString LoginGuard::clientOf(const QString& address)
{
    const QByteArray text = address.toLatin1();
    unsigned char bytes[16];
    if (::inet_pton(AF_INET6, text.constData(), bytes) != 1)
        return address;
    static const unsigned char mapped[12] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff };
    if (std::equal(mapped, mapped + 12, bytes))
        return u"%1.%2.%3.%4"_s.arg(int(bytes[12]))
            .arg(int(bytes[13]))
            .arg(int(bytes[14]))
            .arg(int(bytes[15]));
    QStringList groups;
    for (int i = 0; i < 8; i += 2)
        groups << QString::number((bytes[i] << 8) | bytes[i + 1], 16);
    return groups.join(QLatin1Char(':')) + u"::/64"_s;
}

void LoginGuard::settle(Failures& f, qint64 nowMs) const
{
    if (f.lastFailMs && nowMs - f.lastFailMs > m_limits.forgetAfterMs)
        f.count = 0;
    // Slips spread over a day (many users behind one address) never add up to a delay.
    if (f.count > 0 && m_limits.forgiveOneAfterMs > 0 && nowMs > f.forgivenMs) {
        const qint64 stretches = (nowMs - f.forgivenMs) / m_limits.forgiveOneAfterMs;
        f.count = int(qMax<qint64>(0, f.count - stretches));
        f.forgivenMs += stretches * m_limits.forgiveOneAfterMs;
    }
}

bool LoginGuard::admits(Failures& f, int freeFailures, qint64 nowMs) const
{
    settle(f, nowMs);
    if (f.blockedUntilMs > nowMs)
        return false;
    // As many checks at once as could still fail freely, past them one at a time, so a guesser on
    // many connections gets no more checks than one on a single one, clean counter or not.
    return f.count + f.pending < freeFailures || f.pending == 0;
}

void LoginGuard::fail(Failures& f, int freeFailures, qint64 nowMs) const
{
    settle(f, nowMs);
    // The count stops where the delay is the longest: more failures would only make the quiet
    // that forgives them longer, and a knocker could count it past any integer.
    if (f.count - freeFailures < overAtLongestDelay())
        ++f.count;
    f.lastFailMs = nowMs;
    f.forgivenMs = nowMs;
    const int over = f.count - freeFailures;
    if (over > 0) {
        qint64 delay = m_limits.firstDelayMs;
        for (int i = 1; i < over && delay < m_limits.maxDelayMs; ++i)
            delay *= 2;
        f.blockedUntilMs = qMax(f.blockedUntilMs, nowMs + qMin(delay, m_limits.maxDelayMs));
    }
}

int LoginGuard::overAtLongestDelay() const
{
    int over = 1;
    for (qint64 delay = m_limits.firstDelayMs; delay > 0 && delay < m_limits.maxDelayMs; delay *= 2)
        ++over;
    return over;
}

bool LoginGuard::trusted(const Pair& pair, qint64 nowMs) const
{
    const auto it = m_trusted.constFind(pair);
    return it != m_trusted.cend() && nowMs - it.value() <= m_limits.trustedForMs;
}

bool LoginGuard::weighsAtAddress(QHash<Pair, Failures>::iterator pairIt, qint64 nowMs)
{
    if (pairIt == m_pairs.end())
        return true;
    settle(*pairIt, nowMs);
    return pairIt->count + pairIt->pendingAtAddress < m_limits.pairFreeFailures;
}

LoginGuard::Failures& LoginGuard::addressFailures(const QString& client, qint64 nowMs)
{
    auto it = m_addresses.find(client);
    if (it == m_addresses.end()) {
        makeRoom(m_addresses, nowMs);
        it = m_addresses.insert(client, Failures());
    }
    return *it;
}

LoginGuard::Attempt LoginGuard::attempt(const QString& account, const QString& address, qint64 nowMs)
{
    Pair pair(guardedAccount(account), clientOf(address));
    std::lock_guard lock(m_mutex);
    const bool vouched = trusted(pair, nowMs);
    auto pairIt = m_pairs.find(pair);
    auto addressIt = m_addresses.find(pair.second);
    const bool pairAdmits = pairIt == m_pairs.end() || admits(*pairIt, m_limits.pairFreeFailures, nowMs);
    const bool addressAdmits = vouched || addressIt == m_addresses.end()
        || admits(*addressIt, m_limits.addressFreeFailures, nowMs);
    const bool weighs = weighsAtAddress(pairIt, nowMs);
    if (pairAdmits && addressAdmits) {
        if (pairIt == m_pairs.end()) {
            makeRoom(m_pairs, nowMs);
            pairIt = m_pairs.insert(pair, Failures());
        }
        ++pairIt->pending;
        // An account the address vouches for neither waits for the address nor makes others wait;
        // one that weighs its most there already makes nobody wait either.
        const bool atAddress = !vouched && weighs;
        if (atAddress) {
            ++pairIt->pendingAtAddress;
            ++addressFailures(pair.second, nowMs).pending;
        }
        return Attempt(this, std::move(pair), true, atAddress);
    }
    // Knocking while held up: the account waits longer there, and so does the address, unless the
    // account has had its weight there. A try that only waits for others undecided is no knock.
    if (pairIt != m_pairs.end() && pairIt->blockedUntilMs > nowMs)
        fail(*pairIt, m_limits.pairFreeFailures, nowMs);
    if (weighs)
        fail(addressFailures(pair.second, nowMs), m_limits.addressFreeFailures, nowMs);
    return Attempt(this, std::move(pair), false, false);
}

bool LoginGuard::knows(const QString& account, const QString& address, qint64 nowMs)
{
    const Pair pair(guardedAccount(account), clientOf(address));
    std::lock_guard lock(m_mutex);
    return trusted(pair, nowMs);
}

bool LoginGuard::vouched(const QString& address, qint64 nowMs)
{
    const QString client = clientOf(address);
    std::lock_guard lock(m_mutex);
    const auto it = m_vouched.constFind(client);
    return it != m_vouched.cend() && nowMs - it.value() <= m_limits.trustedForMs;
}

void LoginGuard::finish(const Pair& pair, bool addressPending, int outcome, qint64 nowMs)
{
    std::lock_guard lock(m_mutex);
    auto pairIt = m_pairs.find(pair);
    if (pairIt != m_pairs.end()) {
        if (pairIt->pending > 0)
            --pairIt->pending;
        if (addressPending && pairIt->pendingAtAddress > 0)
            --pairIt->pendingAtAddress;
    }
    auto addressIt = m_addresses.find(pair.second);
    if (addressPending && addressIt != m_addresses.end() && addressIt->pending > 0)
        --addressIt->pending;
    if (outcome == GuardFailed) {
        if (pairIt == m_pairs.end()) {
            makeRoom(m_pairs, nowMs);
            pairIt = m_pairs.insert(pair, Failures());
        }
        const bool weighs = weighsAtAddress(pairIt, nowMs);
        fail(*pairIt, m_limits.pairFreeFailures, nowMs);
        if (weighs)
            fail(addressFailures(pair.second, nowMs), m_limits.addressFreeFailures, nowMs);
        return;
    }
    if (outcome == GuardSucceeded) {
        // The right password lifts nothing: a guesser behind the same address would otherwise get
        // its free failures again at each of the owner's logins. Time forgives the owner's slips.
        if (!m_trusted.contains(pair))
            makeRoomForLogins(m_trusted, nowMs);
        m_trusted.insert(pair, nowMs);
        if (!m_vouched.contains(pair.second))
            makeRoomForLogins(m_vouched, nowMs);
        m_vouched.insert(pair.second, nowMs);
    }
    const auto clear
        = [nowMs](const Failures& f) { return f.pending == 0 && f.count == 0 && f.blockedUntilMs <= nowMs; };
    if (pairIt != m_pairs.end() && clear(*pairIt))
        m_pairs.erase(pairIt);
    if (addressIt != m_addresses.end() && clear(*addressIt))
        m_addresses.erase(addressIt);
}

template <typename Key> void LoginGuard::makeRoom(QHash<Key, Failures>& table, qint64 nowMs)
{
    if (table.size() < m_limits.maxEntries)
        return;
    // Down to three quarters at once, so that a table kept full costs a sweep now and then, not at
    // every insert. Counters that still matter go last: first those time has cleared, then those
    // that hold nothing up now, then those whose delay ends soonest. Undecided ones stay.
    const qsizetype target = qsizetype(m_limits.maxEntries) * 3 / 4;
    const auto sweep = [&](auto drop) {
        for (auto it = table.begin(); it != table.end() && table.size() > target;) {
            if (it->pending == 0 && it->blockedUntilMs <= nowMs && drop(*it))
                it = table.erase(it);
            else
                ++it;
        }
    };
    sweep([&](Failures& f) {
        settle(f, nowMs);
        return f.count == 0;
    });
    sweep([](const Failures&) { return true; });
    if (table.size() <= target)
        return;
    std::vector<std::pair<qint64, Key>> ending;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        if (it->pending == 0)
            ending.emplace_back(it->blockedUntilMs, it.key());
    }
    const std::size_t drop = std::min(ending.size(), std::size_t(table.size() - target));
    std::nth_element(ending.begin(), ending.begin() + drop, ending.end(),
        [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < drop; ++i)
        table.remove(ending[i].second);
}

template <typename Key> void LoginGuard::makeRoomForLogins(QHash<Key, qint64>& table, qint64 nowMs)
{
    if (table.size() < m_limits.maxEntries)
        return;
    table.removeIf([&](const auto& it) { return nowMs - it.value() > m_limits.trustedForMs; });
    const qsizetype target = qsizetype(m_limits.maxEntries) * 3 / 4;
    if (table.size() <= target)
        return;
    // The logins longest ago go first.
    std::vector<std::pair<qint64, Key>> logins;
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        logins.emplace_back(it.value(), it.key());
    const std::size_t drop = std::size_t(table.size() - target);
    std::nth_element(logins.begin(), logins.begin() + drop, logins.end(),
        [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < drop; ++i)
        table.remove(logins[i].second);
}

LoginGuard::Sizes LoginGuard::sizes()
{
    std::lock_guard lock(m_mutex);
    return { m_pairs.size(), m_addresses.size(), m_trusted.size(), m_vouched.size(), m_credentials.size() };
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
    if (m_credentials.size() >= m_limits.maxEntries)
        m_credentials.removeIf([nowMs](const auto& it) { return it.value() <= nowMs; });
    if (m_credentials.size() < m_limits.maxEntries)
        m_credentials.insert(digest, nowMs + m_limits.credentialTtlMs);
}

} // namespace appserver
