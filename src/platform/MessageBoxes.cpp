/*
 * Settles the answer to each message box and records it. The four public box calls all go through
 * ask, which takes a queued answer first, then the presenter's, then the safe one for the kind.
 * Queue, presenter and record live in one State, created on first use and shared by all callers.
 */
#include "platform/MessageBoxes.h"

#include <QQueue>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

constexpr qsizetype MaxRecorded = 256;

struct State {
    std::unique_ptr<MessageBoxes::Presenter> presenter;
    QQueue<int> nextAnswers;
    QList<MessageBoxes::Shown> shown;
};

State& state()
{
    static State s;
    return s;
}

int safeAnswer(MessageBoxes::Kind kind)
{
    switch (kind) {
    case MessageBoxes::Kind::QuestionYesNo:
        return MessageBoxes::No;
    case MessageBoxes::Kind::FileOperation:
        return MessageBoxes::Back;
    case MessageBoxes::Kind::Error:
    case MessageBoxes::Kind::Warning:
        break;
    }
    return MessageBoxes::Ok;
}

} // namespace

QString MessageBoxes::caption(Kind kind)
{
    switch (kind) {
    case Kind::Error:
        return u"Chyba akce"_s;
    case Kind::Warning:
        return u"Upozornění"_s;
    case Kind::QuestionYesNo:
    case Kind::FileOperation:
        break;
    }
    return u"Dotaz"_s;
}

void MessageBoxes::error(const QString& text)
{
    ask(Kind::Error, text);
}

void MessageBoxes::warning(const QString& text)
{
    ask(Kind::Warning, text);
}

int MessageBoxes::questionYesNo(const QString& text)
{
    return ask(Kind::QuestionYesNo, text);
}

int MessageBoxes::fileOperation(const QString& text)
{
    return ask(Kind::FileOperation, text);
}

int MessageBoxes::ask(Kind kind, const QString& text)
{
    State& s = state();
    int answer = safeAnswer(kind);
    // A queued answer wins even over an installed presenter and is returned as it stands,
    // unchecked against the kind.
    if (!s.nextAnswers.isEmpty())
        answer = s.nextAnswers.dequeue();
    else if (s.presenter)
        answer = s.presenter->show(kind, caption(kind), text);
    // Recording follows the answer, so a box asked while the presenter shows another is recorded
    // before it. At 256 entries the oldest goes first, which keeps the list at 256.
    if (s.shown.size() >= MaxRecorded)
        s.shown.removeFirst();
    s.shown.append(Shown { kind, caption(kind), text, answer });
    return answer;
}

void MessageBoxes::setPresenter(std::unique_ptr<Presenter> presenter)
{
    // The previous presenter is destroyed here; a null pointer brings the safe answers back.
    state().presenter = std::move(presenter);
}

void MessageBoxes::setNextAnswer(int answer)
{
    state().nextAnswers.enqueue(answer);
}

QList<MessageBoxes::Shown> MessageBoxes::shown()
{
    return state().shown;
}

void MessageBoxes::clearShown()
{
    state().shown.clear();
}

void MessageBoxes::reset()
{
    state().nextAnswers.clear();
    state().shown.clear();
}

} // namespace platform
