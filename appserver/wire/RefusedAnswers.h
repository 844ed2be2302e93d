#pragma once

#include "appserver/store/Errors.h"

#include <QString>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace appserver {

// Calls whose answers found no room, by account and call (its method and body, and what else the
// answer depended on: the list filter and order it read): such an answer is not made again in vain.
// The room its account could take besides the call's own share is kept; the same call needs more
// than that, so while its account could take no more it is refused at once, before a worker makes
// any of it again. A narrowed filter makes another answer, which runs. Only a while: the data may
// change.
class RefusedAnswers {
public:
    using Bound = NoAnswerRoom::Bound;
    using Clock = std::chrono::steady_clock;
    // The room of the account in a bound, now, measured as when it was refused.
    using Room = std::function<qint64(Bound)>;
    // What an answer depended on besides its call, each by its name with a fingerprint of its value
    // then; and an input's fingerprint now.
    using Inputs = std::vector<std::pair<QString, size_t>>;
    using Current = std::function<size_t(const QString&)>;

    static constexpr std::chrono::seconds Kept { 5 };
    static constexpr size_t MostPerAccount = 16;

    // The key of a call: its method and its body.
    static size_t callKey(const QString& module, const QString& method, std::string_view body);

    // The call's answer, made of `inputs`, found no room in `bound`, where its account could take
    // `roomLeft` besides the call's own share.
    void refused(qint64 account, size_t call, Inputs inputs, Bound bound, qint64 roomLeft,
        const QString& message, Clock::time_point now = Clock::now());
    // The refusal that stands for the call while its inputs are as they were and its account's room
    // is no larger than when it was refused; none when the call may run.
    std::optional<QString> standing(qint64 account, size_t call, const Room& room, const Current& current,
        Clock::time_point now = Clock::now());

private:
    struct Mark {
        size_t call = 0;
        Inputs inputs;
        Bound bound = Bound::Answers;
        qint64 roomLeft = 0;
        QString message;
        Clock::time_point until;
    };
    std::mutex m_mutex;
    std::map<qint64, std::vector<Mark>> m_marks;
};

} // namespace appserver
