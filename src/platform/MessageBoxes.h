#pragma once

#include <QList>
#include <QString>
#include <memory>

namespace platform {

// The shared message boxes of the application. The core only asks; a presenter installed by
// the windows library shows the box. Without a presenter (tests, tools) nothing is shown and
// the box gets its safe answer (OK, No, Back).
class MessageBoxes {
public:
    // Answers as the boxes return them.
    static constexpr int Ok = 1;
    static constexpr int Cancel = 2;
    static constexpr int Yes = 6;
    static constexpr int No = 7;
    static constexpr int Open = 6;
    static constexpr int Save = 7;
    static constexpr int Back = 2;

    enum class Kind { Error, Warning, QuestionYesNo, FileOperation };

    struct Shown {
        Kind kind;
        QString caption;
        QString text;
        int answer;
    };

    class Presenter {
    public:
        virtual ~Presenter() = default;
        virtual int show(Kind kind, const QString& caption, const QString& text) = 0;
    };

    static void error(const QString& text);
    static void warning(const QString& text);
    static int questionYesNo(const QString& text);
    static int fileOperation(const QString& text);

    static QString caption(Kind kind);
    static void setPresenter(std::unique_ptr<Presenter> presenter);

    // Test hook: the next boxes take these answers in turn without being shown.
    static void setNextAnswer(int answer);
    // Every box asked since the last clear, with the answer it got (the latest 256).
    static QList<Shown> shown();
    static void clearShown();
    // Drops queued answers and the record; the presenter stays.
    static void reset();

private:
    static int ask(Kind kind, const QString& text);
};

} // namespace platform
