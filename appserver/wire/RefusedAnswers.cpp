#include "appserver/wire/RefusedAnswers.h"

#include <QHash>
#include <algorithm>

namespace appserver {

size_t RefusedAnswers::callKey(const QString& module, const QString& method, std::string_view body)
{
    return qHashBits(body.data(), body.size(), qHashMulti(0, module, method));
}

void RefusedAnswers::refused(qint64 account, size_t call, Inputs inputs, Bound bound, qint64 roomLeft,
    const QString& message, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    std::vector<Mark>& marks = m_marks[account];
    std::erase_if(marks, [&](const Mark& m) { return m.call == call || m.until <= now; });
    if (marks.size() >= MostPerAccount) // the one that would go first makes room
        marks.erase(std::min_element(
            marks.begin(), marks.end(), [](const Mark& a, const Mark& b) { return a.until < b.until; }));
    marks.push_back({ call, std::move(inputs), bound, roomLeft, message, now + Kept });
}

std::optional<QString> RefusedAnswers::standing(
    qint64 account, size_t call, const Room& room, const Current& current, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_marks.find(account);
    if (it == m_marks.end())
        return std::nullopt;
    std::vector<Mark>& marks = it->second;
    std::erase_if(marks, [&](const Mark& m) { return m.until <= now; });
    const auto mark = std::find_if(marks.begin(), marks.end(), [&](const Mark& m) { return m.call == call; });
    // Another filter or order makes another answer: the mark stays for the one it was made for.
    const auto asThen = [&](const Mark& m) {
        return std::all_of(m.inputs.begin(), m.inputs.end(),
            [&](const std::pair<QString, size_t>& in) { return current(in.first) == in.second; });
    };
    std::optional<QString> refusal;
    if (mark != marks.end() && asThen(*mark)) {
        if (room(mark->bound) <= mark->roomLeft)
            refusal = mark->message;
        else
            marks.erase(mark); // room has come: the call runs, and is judged as it goes
    }
    if (marks.empty())
        m_marks.erase(it);
    return refusal;
}

} // namespace appserver
