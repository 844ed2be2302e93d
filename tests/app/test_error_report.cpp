/*
 * Opens the modal error report by raising exceptions and checks what it shows, copies and mails. A
 * dialog test first calls onOpenReport, which leaves a polling timer behind, and then raises the
 * exception. The report holds up the thread that shows it until that timer, running in the
 * dialog's own event loop, finds the window, runs the check and accepts it. Results therefore
 * travel through captured locals that are read once the report has closed. The fixture installs
 * the dialog for each of its tests and gathers the plain error box's messages in plainBoxes.
 */
#include "app/u_ErrorDialog.h"
#include "platform/FormatSettings.h"
#include "support/HangGuard.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Has no std::exception base and so no what() text; the report has to fall back on the type's
// name.
struct NotAnException {
    int code = 7;
};

// Runs the check on the report once it is open with its details built, then closes it.
void onOpenReport(std::function<void(TExceptionDialog*)> check)
{
    // Without a parent, the timer lives until it has handled one report. If none opens it goes on
    // polling, so a call must be followed by an exception.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, check] {
        auto* dialog = qobject_cast<TExceptionDialog*>(QApplication::activeModalWidget());
        // The cast gives null both when no modal window is up and when it is some other one. The
        // details may be built after the window appears, so the poll waits for them too.
        if (!dialog || !dialog->detailsBuilt())
            return;
        // Stopped before the check, since a check that processes events could otherwise re-enter
        // this slot. The timer is still emitting its signal here, hence deleteLater instead of
        // delete.
        poll->stop();
        poll->deleteLater();
        check(dialog);
        // Ends the modal loop; without it the call that opened the report would not return.
        dialog->accept();
    });
    poll->start(5);
}

// Throws inside guarded, which reports the exception instead of passing it on to the test. The
// true comes from a thrower that returns normally; after a throw the tests expect false.
bool raise(const std::function<void()>& thrower)
{
    return platform::Application::guarded([&] {
        thrower();
        return true;
    });
}

// The name must be the object name of a QPlainTextEdit in the dialog, as the pointer found is used
// directly.
QString memoText(TExceptionDialog* dialog, const char* name)
{
    return dialog->findChild<QPlainTextEdit*>(QLatin1String(name))->toPlainText();
}

class ErrorReportTest : public testing::Test {
protected:
    void SetUp() override
    {
        installExceptionDialog();
        TExceptionDialog::setPlainErrorBox([this](const QString& message) { plainBoxes << message; });
    }
    void TearDown() override
    {
        // The handler set in SetUp captures this fixture, so it must be gone before the fixture is
        // destroyed.
        TExceptionDialog::setPlainErrorBox({});
        removeExceptionDialog();
    }
    QStringList plainBoxes;
};

TEST_F(ErrorReportTest, ShowsShortTextAndDetailsAndSendsSecondExceptionToPlainBox)
{
    // Set at the end of the callback: if the report never opened, the expectations inside would be
    // skipped and the test would pass without it.
    bool checked = false;
    onOpenReport([&](TExceptionDialog* dialog) {
        EXPECT_TRUE(TExceptionDialog::reportShowing());
        EXPECT_TRUE(dialog->windowTitle().endsWith(u" - chyba aplikace"_s));
        // The message is thrown without a final stop; the short text and the details both show it
        // with one.
        EXPECT_EQ(memoText(dialog, "TextMemo"),
            u"Vyskytla se chyba v běhu programu.\nAplikace může být nestabilní.\n"
            "Uložte si data a uzavřete aplikaci.\n\nSpojení se serverem selhalo."_s);
        const QString details = memoText(dialog, "DetailsMemo");
        EXPECT_TRUE(details.contains(u"Třída výjimky: std::runtime_error"_s));
        EXPECT_TRUE(details.contains(u"Chybová zpráva: Spojení se serverem selhalo."_s));
        EXPECT_TRUE(details.contains(u"Adresa výjimky: "_s));
        EXPECT_TRUE(details.contains(u"Seznam modulů:"_s));
        // On Linux the main thread's id equals the process id, and this exception is thrown on the
        // main thread, so both lines carry the same number.
        const QString pid = QString::number(QCoreApplication::applicationPid());
        EXPECT_TRUE(details.contains(u"Hlavní vlákno ID = "_s + pid));
        EXPECT_TRUE(details.contains(u"Vlákno výjimky ID = "_s + pid));
        EXPECT_TRUE(dialog->findChild<QPushButton*>(u"SendBtn"_s)->isEnabled());

        // A second exception while the report is open gets the plain box; the report stays.
        EXPECT_FALSE(raise([] { throw std::logic_error("Druhá chyba"); }));
        // The plain box gets the message as thrown, without the stop the report adds.
        EXPECT_EQ(plainBoxes, QStringList { u"Druhá chyba"_s });
        EXPECT_TRUE(dialog->isVisible());
        checked = true;
    });
    EXPECT_FALSE(raise([] { throw std::runtime_error("Spojení se serverem selhalo"); }));
    EXPECT_TRUE(checked);
    EXPECT_FALSE(TExceptionDialog::reportShowing());
}

TEST_F(ErrorReportTest, ShortTextEndsWithOnePointAndNamesForeignObjects)
{
    struct Case {
        std::function<void()> thrower;
        QString lastLine;
    };
    // A stop is added where it is missing: "Bez tečky" gains one, "S tečkou." keeps its own. Of
    // "Dva\nřádky" the part after the last line feed is compared, which is "řádky.".
    const Case cases[] = {
        { [] { throw std::runtime_error("Bez tečky"); }, u"Bez tečky."_s },
        { [] { throw std::runtime_error("S tečkou."); }, u"S tečkou."_s },
        { [] { throw std::runtime_error("Dva\nřádky"); }, u"řádky."_s },
        { [] { throw NotAnException {}; }, u"(anonymous namespace)::NotAnException."_s },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lastLine.toStdString());
        QString shown;
        QString report;
        onOpenReport([&](TExceptionDialog* dialog) {
            shown = memoText(dialog, "TextMemo");
            report = dialog->ReportAsText();
        });
        raise(c.thrower);
        EXPECT_EQ(shown.split(QLatin1Char('\n')).last(), c.lastLine);
        EXPECT_FALSE(shown.endsWith(u".."_s));
        // Copy and mail carry CR LF line ends: the short text, an empty line, the details.
        EXPECT_TRUE(report.contains(c.lastLine + u"\r\n\r\n---"_s));
        // Finds a line feed that follows something other than a carriage return, so one bare line
        // end in the report is enough to fail.
        EXPECT_FALSE(report.contains(QRegularExpression(u"[^\r]\n"_s)));
    }
    EXPECT_TRUE(plainBoxes.isEmpty());
}

TEST_F(ErrorReportTest, CtrlCCopiesTheWholeReport)
{
    QString copied;
    QString report;
    onOpenReport([&](TExceptionDialog* dialog) {
        // Emptied first, so that text left from earlier cannot pass for the copy.
        QGuiApplication::clipboard()->clear();
        // The key goes to the memo, which by itself would copy just its selection; the whole
        // report is expected instead.
        QTest::keyClick(dialog->findChild<QPlainTextEdit*>(u"TextMemo"_s), Qt::Key_C, Qt::ControlModifier);
        copied = QGuiApplication::clipboard()->text();
        report = dialog->ReportAsText();
    });
    raise([] { throw std::runtime_error("Kopie"); });
    EXPECT_FALSE(report.isEmpty());
    EXPECT_EQ(copied, report);
}

TEST_F(ErrorReportTest, DetailsButtonTogglesCaptionAndHeight)
{
    bool checked = false;
    onOpenReport([&checked](TExceptionDialog* dialog) {
        auto* button = dialog->findChild<QPushButton*>(u"DetailsBtn"_s);
        auto* bevel = dialog->findChild<QWidget*>(u"BevelDetails"_s);
        EXPECT_EQ(button->text(), u"&Detail >>"_s);
        // Collapsed, the dialog ends where the bevel begins, so whatever lies from there down is
        // outside the window.
        EXPECT_EQ(dialog->height(), bevel->y());
        button->click();
        EXPECT_EQ(button->text(), u"<< &Detail"_s);
        EXPECT_TRUE(dialog->DetailsVisible());
        EXPECT_EQ(dialog->height(), 283);
        // The expanded height is remembered: it starts at 283, becomes 400 here, and must be 400
        // again after a collapse and a second expansion.
        dialog->resize(dialog->width(), 400);
        button->click();
        EXPECT_EQ(button->text(), u"&Detail >>"_s);
        EXPECT_EQ(dialog->height(), bevel->y());
        button->click();
        EXPECT_EQ(dialog->height(), 400);
        checked = true;
    });
    raise([] { throw std::runtime_error("Detail"); });
    EXPECT_TRUE(checked);
}

TEST_F(ErrorReportTest, DatesOfTheDetailReportFollowTheFormatSettingsInForce)
{
    const platform::FormatSettings saved = platform::FormatSettings::current();
    platform::FormatSettings settings = saved;
    settings.dateSeparator = QLatin1Char('-');
    // The slash stands for the date separator, so with '-' set the report must write
    // year-month-day joined by '-', the form in which today is built below.
    settings.shortDateFormat = u"yyyy/mm/dd"_s;
    settings.timeSeparator = QLatin1Char(':');
    settings.longTimeFormat = u"hh:nn:ss"_s;
    platform::FormatSettings::replace(settings);
    QStringList dated;
    onOpenReport([&](TExceptionDialog* dialog) {
        const QStringList lines = memoText(dialog, "DetailsMemo").split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            if (line.startsWith(u"Log výjimky"_s) || line.startsWith(u"Výpis zásobníku"_s))
                dated << line;
        }
    });
    raise([] { throw std::runtime_error("Datum"); });
    // Put back ahead of the first ASSERT, which on failure leaves the test and would keep the
    // changed settings in force for later ones.
    platform::FormatSettings::replace(saved);

    ASSERT_FALSE(dated.isEmpty());
    const QString today = QDate::currentDate().toString(u"yyyy-MM-dd"_s);
    const QRegularExpression time(u" \\d\\d:\\d\\d:\\d\\d"_s);
    for (const QString& line : dated) {
        SCOPED_TRACE(line.toStdString());
        const qsizetype at = line.indexOf(today);
        ASSERT_GE(at, 0);
        // Anchored just past the date, 10 characters after at, so the time must follow it directly
        // and not merely occur later in the line.
        EXPECT_TRUE(time.match(line, at + today.size(), QRegularExpression::NormalMatch,
                            QRegularExpression::AnchorAtOffsetMatchOption)
                        .hasMatch());
    }
}

TEST_F(ErrorReportTest, TextMemoScrollsOnlyWhenItsTextDoesNotFit)
{
    const struct {
        const char* message;
        bool scrollBar;
    } cases[] = {
        { "Krátká zpráva", false },
        { "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16\n17\n18\n19\n20", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Stays empty until the callback runs, which tells a report that never opened from one
        // without a scroll bar.
        std::optional<bool> shown;
        onOpenReport([&](TExceptionDialog* dialog) {
            shown = dialog->findChild<QPlainTextEdit*>(u"TextMemo"_s)->verticalScrollBar()->isVisible();
        });
        raise([&] { throw std::runtime_error(c.message); });
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(*shown, c.scrollBar);
    }
}

// A style whose message icons are larger than the room left of the text.
class LargeIconStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        // 48 is more than the 41 pixels (56 - 15) free for an icon beside the text, so an icon
        // sized by this metric would not fit.
        if (metric == PM_MessageBoxIconSize)
            return 48;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

TEST_F(ErrorReportTest, ErrorIconStandsWholeLeftOfTheText)
{
    QStyle* const previous = QApplication::style();
    // The name is kept for the way back because setStyle takes ownership of the new style and may
    // delete the old one, leaving the pointer dangling.
    const QString previousName = previous->name();
    QApplication::setStyle(new LargeIconStyle);
    std::optional<QRect> icon;
    onOpenReport(
        [&](TExceptionDialog* dialog) { icon = dialog->findChild<QLabel*>(u"ErrorIcon"_s)->geometry(); });
    raise([] { throw std::runtime_error("Ikona"); });
    QApplication::setStyle(previousName);
    ASSERT_TRUE(icon.has_value());
    // The system icon (32 pixels), 15 pixels left of the text at 56, level with its top.
    EXPECT_EQ(*icon, QRect(56 - 32 - 15, 8, 32, 32));
}

TEST_F(ErrorReportTest, WorkerThreadExceptionIsReportedOnTheUserInterfaceThread)
{
    // Written by the worker and read here after join, which orders the two accesses.
    qint64 workerId = 0;
    QString details;
    onOpenReport([&](TExceptionDialog* dialog) { details = memoText(dialog, "DetailsMemo"); });
    std::thread worker([&] {
        workerId = platform::currentThreadId();
        try {
            throw std::runtime_error("Chyba ve vlákně");
        } catch (...) {
            // The exception_ptr keeps the exception alive after this handler and the worker have
            // ended.
            platform::Application::handOver(std::current_exception(), { workerId, u"fronta importů"_s });
        }
    });
    // Works because handOver does not wait for the report: this thread is blocked until the worker
    // ends, and shows the report once the wait below runs the event loop.
    worker.join();
    QTRY_VERIFY_WITH_TIMEOUT(!details.isEmpty(), HangGuardMs);
    EXPECT_TRUE(details.contains(u"Vlákno výjimky ID = %1"_s.arg(workerId)));
    EXPECT_TRUE(details.contains(u"Vlákno: fronta importů"_s));
    // Unlike an exception caught by guarded, one handed over has no address line.
    EXPECT_FALSE(details.contains(u"Adresa výjimky"_s));
}

TEST(ErrorReportTerminate, ExceptionThatEndsTheProgramLeavesItsReport)
{
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The statement runs in a child process, so the dialog installed there needs no removal here.
    // The child's error output must hold the message, completed with a stop, and later the class
    // line; (.|\n)* spans the lines between.
    EXPECT_DEATH(
        {
            installExceptionDialog();
            try {
                throw std::runtime_error("Chyba v destruktoru");
            } catch (...) {
                // Called inside the handler, while the exception is still the current one and can
                // be reported.
                std::terminate();
            }
        },
        "Chyba v destruktoru\\.(.|\n)*Třída výjimky: std::runtime_error");
}

TEST(ErrorReportMail, ReportTravelsWholeInTheBody)
{
    // Holds characters that have a meaning in a mailto link. Left unescaped, "&bcc=" would start a
    // field of its own; the count of 2 below, subject and body, rules that out.
    const QString body = u"Chyba & spol.\r\ncc=x@y&bcc=z@w?subject=jiný"_s;
    const QUrl url = ErrorReport::mailUrl(u"podpora@kormid.example"_s, body);
    EXPECT_EQ(url.scheme(), u"mailto"_s);
    EXPECT_EQ(url.path(), u"podpora@kormid.example"_s);
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItems(QUrl::FullyDecoded).size(), 2);
    EXPECT_EQ(query.queryItemValue(u"subject"_s, QUrl::FullyDecoded), u"Kormid chyba"_s);
    EXPECT_EQ(query.queryItemValue(u"body"_s, QUrl::FullyDecoded), body);
}

} // namespace
