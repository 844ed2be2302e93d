#pragma once

#include <QString>

namespace platform {

// The key of one edit's save. Each write call made under it carries "<key>.<n>", n counting the
// writes of one attempt, in the request header X-Kormid-Request-Key; a server that knows the header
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

    // The channel's side: the key of the next write call, and what became of it.
    QString nextWrite();
    void written() { m_last = Last::Written; }
    void refused() { m_last = Last::Refused; }
    void unanswered() { m_unanswered = true; }
    // A write of the last attempt went without an answer: it may have been done.
    bool wasUnanswered() const { return m_unanswered; }
    const QString& text() const { return m_text; }

private:
    enum class Last { None, Written, Refused };
    QString m_text;
    int m_writes = 0;
    Last m_last = Last::None;
    bool m_unanswered = false;
};

// A key for a write made outside any edit (a delete, a lock): new every call.
QString singleWriteKey();
// Whether a server method changes what the server stores: every method but the reads (get…, load…,
// test…, lastTableChange) and the list state a store keeps (setFiltr, setOrder).
bool isWriteMethod(const QString& method);

} // namespace platform
