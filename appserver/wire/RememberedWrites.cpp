/*
 * Lets a retried write get its first answer instead of being stored twice. take() looks the
 * account and key up: a new key is entered as running and its caller told to Run, a known one gets
 * the kept answer. finished() stores the answer or forgets the key, then wakes the calls waiting
 * in take(). One mutex guards the map, and the wait releases it.
 */
#include "appserver/wire/RememberedWrites.h"

#include <algorithm>
#include <vector>

namespace appserver {

bool RememberedWrites::validKey(const std::string& key)
{
    return !key.empty() && key.size() <= LongestKey && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.'
            || c == '-' || c == '_';
    });
}

RememberedWrites::Turn RememberedWrites::take(qint64 account, const std::string& key, const QString& call,
    std::size_t bodyHash, std::chrono::milliseconds wait)
{
    const auto now = std::chrono::steady_clock::now();
    std::unique_lock lock(m_mutex);
    dropOld(account, now);
    const Key k { account, key };
    // A retry that comes while the first call still runs waits for its answer.
    const bool ended = m_ended.wait_for(lock, wait, [&] {
        // A missing entry ends the wait too: the first call was refused and forgot its key. Of
        // several waiting retries, the first to get the lock enters the key again and runs; the
        // others find it running and wait on.
        const auto it = m_entries.find(k);
        return it == m_entries.end() || !it->second.running;
    });
    if (!ended)
        return { Turn::Kind::StillRunning, {} };
    const auto it = m_entries.find(k);
    if (it == m_entries.end()) {
        m_entries[k] = Entry { call, bodyHash, true, {}, now };
        return { Turn::Kind::Run, {} };
    }
    // The same key with another method or body is no retry, so it must not get this answer.
    if (it->second.call.compare(call, Qt::CaseInsensitive) != 0 || it->second.bodyHash != bodyHash)
        return { Turn::Kind::Differs, {} };
    return { Turn::Kind::Repeat, it->second.answer };
}

void RememberedWrites::finished(qint64 account, const std::string& key, std::optional<std::string> answer)
{
    {
        const std::lock_guard lock(m_mutex);
        const auto it = m_entries.find({ account, key });
        if (it == m_entries.end())
            return;
        if (answer) {
            it->second.running = false;
            it->second.answer = std::move(*answer);
            it->second.at = std::chrono::steady_clock::now();
        } else {
            m_entries.erase(it);
        }
    }
    // Calls waiting for different keys share this condition, so waking just one could miss the
    // right one.
    m_ended.notify_all();
}

void RememberedWrites::dropOld(qint64 account, std::chrono::steady_clock::time_point now)
{
    std::vector<std::map<Key, Entry>::iterator> kept;
    // The empty string sorts before every key, so this starts at the account's first entry.
    for (auto it = m_entries.lower_bound({ account, std::string() });
         it != m_entries.end() && it->first.first == account;) {
        if (!it->second.running && now - it->second.at > KeptFor) {
            it = m_entries.erase(it);
            continue;
        }
        if (!it->second.running)
            kept.push_back(it);
        ++it;
    }
    // Past the bound, the answers kept longest go first; a call still running stays.
    if (kept.size() < size_t(PerAccount))
        return;
    std::sort(
        kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a->second.at < b->second.at; });
    // Leaves one place below the bound: of 64 kept answers one goes, of 70 seven, and 63 stay.
    for (size_t i = 0; i + PerAccount <= kept.size(); ++i)
        m_entries.erase(kept[i]);
}

} // namespace appserver
