#pragma once

#include <QString>
#include <map>

namespace platform {

// The key of one edit's save. Each write call made under it carries "<key>.<Module.method>.<n>", n
// counting that method's calls in one attempt, in the request header X-Kormid-Request-Key (a retry
// that leaves out a write done before keeps the keys of the others); a server that knows the header
// answers a key it has answered before with that first answer and stores nothing again, and any
// other peer ignores it. So a retry of a save whose answer never came sends the same keys, and a
// save the server did the first time is not done twice.
class EditKey {
public:
    EditKey();

    // Before each attempt at saving: the same key while the last attempt left a write unanswered or
    // refused (its retry must find the writes it did), a new one once a save went through.
    void beginAttempt();
    // The window shows the server's data again: what is saved next is a new edit.
    void renew();

    // The channel's side: the key of the next write call of the method, and what became of it.
    QString nextWrite(const QString& method);
    void written() { m_last = Last::Written; }
    void refused() { m_last = Last::Refused; }
    void unanswered() { m_unanswered = true; }
    // A write of the last attempt went without an answer: it may have been done.
    bool wasUnanswered() const { return m_unanswered; }
    const QString& text() const { return m_text; }

private:
    enum class Last { None, Written, Refused };
    QString m_text;
    std::map<QString, int> m_writes; // of this attempt, by method
    Last m_last = Last::None;
    bool m_unanswered = false;
};

// A key for a write made outside any edit (a delete, a lock): new every call.
QString singleWriteKey();
// Whether a server method changes what the server stores, by the verb its name starts with (add…,
// upd…, del…, set…, lock…, update…); the reads (get…, load…, test…) and the list state a store keeps
// (setFiltr, setOrder) carry no key.
bool isWriteMethod(const QString& method);

} // namespace platform
