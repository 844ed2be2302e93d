#pragma once

#include <QString>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace appserver {

// The answers of the writes a client sent with a key of its own (the request header
// X-Kormid-Request-Key), by account: a call that comes again with a key whose first call was
// answered gets that first answer, and nothing is stored again. The client makes a key once per
// edit and sends it again only when it retries a save whose answer never reached it; it opens a
// session for each operation, so the retry comes in another session of the same account. Only
// answers of calls that went through are kept: a refused call stored nothing, and its retry runs.
class RememberedWrites {
public:
    static constexpr int PerAccount = 64;
    static constexpr std::chrono::minutes KeptFor { 30 };
    static constexpr std::size_t LongestKey = 100;

    // What a keyed call is to do.
    struct Turn {
        enum class Kind { Run, Repeat, Differs, StillRunning };
        Kind kind = Kind::Run;
        std::string body; // of Repeat: the first call's answer as it was made, before any filter
    };

    // The turn of a call with this key; while the key's first call runs, waits for its end at most
    // `wait`. A Run must be followed by finished() with the same key.
    Turn take(qint64 account, const std::string& key, const QString& call, std::size_t bodyHash,
        std::chrono::milliseconds wait);
    // The end of a call that took its turn to Run: its answer kept (went through), or the key forgotten.
    void finished(qint64 account, const std::string& key, std::optional<std::string> answer);

    // A key the client may send: a short token of letters, digits and ".-_".
    static bool validKey(const std::string& key);

private:
    struct Entry {
        QString call;
        std::size_t bodyHash = 0;
        bool running = true;
        std::string answer;
        std::chrono::steady_clock::time_point at;
    };
    using Key = std::pair<qint64, std::string>;
    void dropOld(qint64 account, std::chrono::steady_clock::time_point now);

    std::mutex m_mutex;
    std::condition_variable m_ended;
    std::map<Key, Entry> m_entries;
};

} // namespace appserver
