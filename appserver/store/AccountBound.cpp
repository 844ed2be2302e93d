/*
 * Counts what accounts hold against a bound for each and one for all together, under one mutex.
 * take() judges a request and records it, room() foretells its answer, and giveBack() undoes it.
 * Tokens and BoundShare objects tie an amount to a lifetime: each keeps the bound alive and
 * returns its amount when it goes. The map's size serves as the number of holders, so an account
 * at zero must not stay in it.
 */
#include "appserver/store/AccountBound.h"

#include <algorithm>
#include <utility>

namespace appserver {

AccountBound::AccountBound(qint64 perAccount, qint64 total, Sharing sharing)
    : m_perAccount(perAccount)
    , m_total(total)
    , m_sharing(sharing)
{
}

bool AccountBound::take(qint64 account, qint64 n, Within within)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_held.find(account);
    const qint64 mine = it == m_held.end() ? 0 : it->second;
    if (mine + n > m_perAccount || m_all + n > m_total)
        return false;
    if (n == 0)
        return true; // holding nothing, the account is no holder
    // With a total of 90, A holding 50 and B asking for 30, two holders make the part 30. Only 10
    // would stay free, but B held nothing and 30 is within its part, so it gets them. If B held 10
    // and A asked for 10 more, 20 would stay free, below 30, and A would be refused.
    if (m_sharing == Sharing::Fair) {
        const bool newcomer = mine == 0;
        const qint64 holders = qint64(m_held.size()) + (it == m_held.end() ? 1 : 0);
        const qint64 part = m_total / (holders + 1);
        const bool withinPart = mine + n <= part;
        const bool partLeft = m_total - (m_all + n) >= part;
        if (holders > 1 && !partLeft && !(withinPart && (newcomer || within == Within::Part)))
            return false;
    }
    m_held[account] = mine + n;
    m_all += n;
    return true;
}

void AccountBound::add(qint64 account, qint64 n)
{
    std::lock_guard lock(m_mutex);
    if (n == 0)
        return;
    m_held[account] += n;
    m_all += n;
}

void AccountBound::giveBack(qint64 account, qint64 n)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_held.find(account);
    if (it == m_held.end())
        return;
    // Capped at what the account holds, so neither its entry nor the sum falls below zero.
    n = std::min(it->second, n);
    it->second -= n;
    m_all -= n;
    if (it->second == 0)
        m_held.erase(it);
}

qint64 AccountBound::held(qint64 account) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_held.find(account);
    return it == m_held.end() ? 0 : it->second;
}

qint64 AccountBound::held() const
{
    std::lock_guard lock(m_mutex);
    return m_all;
}

qint64 AccountBound::room(qint64 account, qint64 own) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_held.find(account);
    const qint64 holding = it == m_held.end() ? 0 : it->second;
    // Clamped so that the amount set aside is no more than the account really holds.
    own = std::clamp<qint64>(own, 0, holding);
    const qint64 mine = holding - own;
    const qint64 all = m_all - own;
    qint64 room = std::min(m_perAccount - mine, m_total - all);
    // As take() judges it: while a part stays free, and a newcomer besides up to its part.
    const qint64 holders = qint64(m_held.size()) + (it == m_held.end() ? 1 : 0);
    // The account counts as a holder even when all it holds is set aside, which keeps the part the
    // same before and after it takes a share.
    if (m_sharing == Sharing::Fair && holders > 1) {
        const qint64 part = m_total / (holders + 1);
        room = std::min(room, mine == 0 ? std::max(part, m_total - all - part) : m_total - all - part);
    }
    return std::max<qint64>(room, 0);
}

std::shared_ptr<void> AccountBound::hold(qint64 account, qint64 n)
{
    return take(account, n) ? token(account, n) : nullptr;
}

std::shared_ptr<BoundShare> AccountBound::share(qint64 account, qint64 n)
{
    auto s = std::make_shared<BoundShare>(shared_from_this(), account);
    // A refused share holds 0, so its destructor gives nothing back.
    return s->grow(n) ? s : nullptr;
}

std::shared_ptr<BoundShare> AccountBound::shareAnyway(qint64 account, qint64 n)
{
    auto s = std::make_shared<BoundShare>(shared_from_this(), account);
    s->growAnyway(n);
    return s;
}

// The deleter frees no memory: it returns n to the bound once the last copy of the token is gone.
std::shared_ptr<void> AccountBound::token(qint64 account, qint64 n)
{
    // Not null even for nothing held: null means refused.
    return std::shared_ptr<void>(
        this, [self = shared_from_this(), account, n](void*) { self->giveBack(account, n); });
}

BoundShare::BoundShare(std::shared_ptr<AccountBound> bound, qint64 account)
    : m_bound(std::move(bound))
    , m_account(account)
{
}

BoundShare::~BoundShare()
{
    m_bound->giveBack(m_account, m_held);
}

bool BoundShare::grow(qint64 n)
{
    // The share's lock is held across the bound's, in that order throughout, so that m_held and
    // the bound's record change together.
    std::lock_guard lock(m_mutex);
    if (!m_bound->take(m_account, n))
        return false;
    m_held += n;
    return true;
}

bool BoundShare::growWithinPart(qint64 n)
{
    std::lock_guard lock(m_mutex);
    if (!m_bound->take(m_account, n, AccountBound::Within::Part))
        return false;
    m_held += n;
    return true;
}

bool BoundShare::fit(qint64 n)
{
    std::lock_guard lock(m_mutex);
    // Asks for the difference alone: going from 4 to 10 takes 6, and a refusal leaves the 4 as
    // they were.
    if (n > m_held && !m_bound->take(m_account, n - m_held))
        return false;
    if (n < m_held)
        m_bound->giveBack(m_account, m_held - n);
    m_held = n;
    return true;
}

void BoundShare::growAnyway(qint64 n)
{
    std::lock_guard lock(m_mutex);
    m_bound->add(m_account, n);
    m_held += n;
}

qint64 BoundShare::held() const
{
    std::lock_guard lock(m_mutex);
    return m_held;
}

} // namespace appserver
