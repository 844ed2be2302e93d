#pragma once

#include <QtGlobal>
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace appserver {

class BoundShare;

// An amount (bytes, calls) held per account and over the whole server, each bounded: what one
// account holds cannot keep the others out, nor what all hold together exhaust the server.
class AccountBound : public std::enable_shared_from_this<AccountBound> {
public:
    // Shared fairly, the total keeps room for whoever holds nothing yet (max-min fair shares): while
    // other accounts hold some, an account takes only while an equal part of the total among them
    // and one more stays free, and one holding nothing besides up to that part. So the accounts that
    // hold room never keep a newcomer out, however many they are, and while the total is mostly free
    // a newcomer takes what it needs. Alone, an account takes up to its own bound, below the total.
    enum class Sharing { Plain, Fair };

    AccountBound(qint64 perAccount, qint64 total, Sharing sharing = Sharing::Plain);

    // Shared fairly, what an account holding some may take: only while a newcomer's part stays free,
    // or besides up to its own equal part (the rest of a piece of work already under way).
    enum class Within { PartLeft, Part };

    // Takes n for the account; false, taking nothing, when either bound would be passed.
    bool take(qint64 account, qint64 n, Within within = Within::PartLeft);
    // Takes n whatever the bounds: what is made already and can only be given back.
    void add(qint64 account, qint64 n);
    void giveBack(qint64 account, qint64 n);
    qint64 held(qint64 account) const;
    qint64 held() const;
    // The most take() would give the account now, were `own` of what it holds given back first: the
    // room a piece of work finds besides its own share, measured alike before and after it takes one.
    qint64 room(qint64 account, qint64 own = 0) const;
    qint64 perAccount() const { return m_perAccount; }
    // Whether an account could take n were nothing held by it or by anyone: past it, a piece of work
    // of that size is refused however often it is asked again.
    bool fitsAlone(qint64 n) const { return n <= std::min(m_perAccount, m_total); }
    // take() as a token that gives it back when it goes; null when take() fails. The bound must be
    // held by a shared_ptr: a token keeps it.
    std::shared_ptr<void> hold(qint64 account, qint64 n);
    // hold() as a share that may grow and shrink while it is held; shareAnyway() as add(): what is
    // made already is counted, whatever the bounds.
    std::shared_ptr<BoundShare> share(qint64 account, qint64 n);
    std::shared_ptr<BoundShare> shareAnyway(qint64 account, qint64 n);

private:
    std::shared_ptr<void> token(qint64 account, qint64 n);

    const qint64 m_perAccount;
    const qint64 m_total;
    const Sharing m_sharing;
    mutable std::mutex m_mutex;
    std::map<qint64, qint64> m_held;
    qint64 m_all = 0;
};

// What one piece of work holds of a bound: taken before what it counts is made, grown before each
// further part of it is made, and fitted to what the work keeps once it is done; all of it goes
// back with the share. A share may be grown from several threads at once.
class BoundShare {
public:
    BoundShare(std::shared_ptr<AccountBound> bound, qint64 account);
    ~BoundShare();
    BoundShare(const BoundShare&) = delete;
    BoundShare& operator=(const BoundShare&) = delete;

    // Takes n more; false, taking nothing, when either bound would be passed.
    bool grow(qint64 n);
    // grow(), and besides while the account holds no more than its equal part of a fairly shared
    // total after it: the rest of the work the share was taken for, which must not wait for others.
    bool growWithinPart(qint64 n);
    // Holds n from now on: gives back what is above it, takes what is missing; false, unchanged,
    // when what is missing does not fit.
    bool fit(qint64 n);
    void growAnyway(qint64 n);
    qint64 held() const;
    // The most grow() would take now.
    qint64 room() const { return m_bound->room(m_account); }
    // AccountBound::fitsAlone() of the bound the share is of.
    bool fitsAlone(qint64 n) const { return m_bound->fitsAlone(n); }

private:
    const std::shared_ptr<AccountBound> m_bound;
    const qint64 m_account;
    mutable std::mutex m_mutex;
    qint64 m_held = 0;
};

} // namespace appserver
