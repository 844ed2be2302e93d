#include "app/u_ErrorDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <stdexcept>
#include <thread>

namespace {

struct NotAnException {
    int code = 7;
};

// Runs the check on the report once it is open with its details built, then closes it.
void onOpenReport(std::function<void(TExceptionDialog*)> check)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, check] {
        auto* dialog = qobject_cast<TExceptionDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->detailsBuilt())
            return;
        poll->stop();
        poll->deleteLater();
        check(dialog);
        dialog->accept();
    });
    poll->start(5);
}

bool raise(const std::function<void()>& thrower)
{
    return platform::Application::guarded([&] {
        thrower();
        return true;
    });
}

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
        TExceptionDialog::setPlainErrorBox({});
        removeExceptionDialog();
    }
    QStringList plainBoxes;
};

TEST_F(ErrorReportTest, ShowsShortTextAndDetailsAndSendsSecondExceptionToPlainBox)
{
    bool checked = false;
    onOpenReport([&](TExceptionDialog* dialog) {
        EXPECT_TRUE(TExceptionDialog::reportShowing());
        EXPECT_TRUE(dialog->windowTitle().endsWith(QStringLiteral(" - chyba aplikace")));
        EXPECT_EQ(memoText(dialog, "TextMemo"),
                  QStringLiteral("Vyskytla se chyba v běhu programu.\nAplikace může být nestabilní.\n"
                                 "Uložte si data a uzavřete aplikaci.\n\nSpojení se serverem selhalo."));
        const QString details = memoText(dialog, "DetailsMemo");
        EXPECT_TRUE(details.contains(QStringLiteral("Třída výjimky: std::runtime_error")));
        EXPECT_TRUE(details.contains(QStringLiteral("Chybová zpráva: Spojení se serverem selhalo.")));
        EXPECT_TRUE(details.contains(QStringLiteral("Adresa výjimky: ")));
        EXPECT_TRUE(details.contains(QStringLiteral("Seznam modulů:")));
        const QString pid = QString::number(QCoreApplication::applicationPid());
        EXPECT_TRUE(details.contains(QStringLiteral("Hlavní vlákno ID = ") + pid));
        EXPECT_TRUE(details.contains(QStringLiteral("Vlákno výjimky ID = ") + pid));
        EXPECT_TRUE(dialog->findChild<QPushButton*>(QStringLiteral("SendBtn"))->isEnabled());

        // A second exception while the report is open gets the plain box; the report stays.
        EXPECT_FALSE(raise([] { throw std::logic_error("Druhá chyba"); }));
        EXPECT_EQ(plainBoxes, QStringList{QStringLiteral("Druhá chyba")});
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
    const Case cases[] = {
        {[] { throw std::runtime_error("Bez tečky"); }, QStringLiteral("Bez tečky.")},
        {[] { throw std::runtime_error("S tečkou."); }, QStringLiteral("S tečkou.")},
        {[] { throw std::runtime_error("Dva\nřádky"); }, QStringLiteral("řádky.")},
        {[] { throw NotAnException{}; }, QStringLiteral("(anonymous namespace)::NotAnException.")},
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
        EXPECT_FALSE(shown.endsWith(QStringLiteral("..")));
        // Copy and mail carry CR LF line ends: the short text, an empty line, the details.
        EXPECT_TRUE(report.contains(c.lastLine + QStringLiteral("\r\n\r\n---")));
        EXPECT_FALSE(report.contains(QRegularExpression(QStringLiteral("[^\r]\n"))));
    }
    EXPECT_TRUE(plainBoxes.isEmpty());
}

TEST_F(ErrorReportTest, CtrlCCopiesTheWholeReport)
{
    QString copied;
    QString report;
    onOpenReport([&](TExceptionDialog* dialog) {
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(dialog->findChild<QPlainTextEdit*>(QStringLiteral("TextMemo")), Qt::Key_C,
                        Qt::ControlModifier);
        copied = QGuiApplication::clipboard()->text();
        report = dialog->ReportAsText();
    });
    raise([] { throw std::runtime_error("Kopie"); });
    EXPECT_FALSE(report.isEmpty());
    EXPECT_EQ(copied, report);
}

TEST_F(ErrorReportTest, DetailsButtonTogglesCaptionAndHeight)
{
    onOpenReport([](TExceptionDialog* dialog) {
        auto* button = dialog->findChild<QPushButton*>(QStringLiteral("DetailsBtn"));
        auto* bevel = dialog->findChild<QWidget*>(QStringLiteral("BevelDetails"));
        EXPECT_EQ(button->text(), QStringLiteral("&Detail >>"));
        EXPECT_EQ(dialog->height(), bevel->y());
        button->click();
        EXPECT_EQ(button->text(), QStringLiteral("<< &Detail"));
        EXPECT_TRUE(dialog->DetailsVisible());
        EXPECT_EQ(dialog->height(), 283);
        dialog->resize(dialog->width(), 400);
        button->click();
        EXPECT_EQ(button->text(), QStringLiteral("&Detail >>"));
        EXPECT_EQ(dialog->height(), bevel->y());
        button->click();
        EXPECT_EQ(dialog->height(), 400);
    });
    raise([] { throw std::runtime_error("Detail"); });
}

TEST_F(ErrorReportTest, WorkerThreadExceptionIsReportedOnTheUserInterfaceThread)
{
    qint64 workerId = 0;
    QString details;
    onOpenReport([&](TExceptionDialog* dialog) { details = memoText(dialog, "DetailsMemo"); });
    std::thread worker([&] {
        workerId = platform::currentThreadId();
        try {
            throw std::runtime_error("Chyba ve vlákně");
        } catch (...) {
            platform::Application::handOver(std::current_exception(),
                                             {workerId, QStringLiteral("fronta importů")});
        }
    });
    worker.join();
    QTRY_VERIFY_WITH_TIMEOUT(!details.isEmpty(), 20000);
    EXPECT_TRUE(details.contains(QStringLiteral("Vlákno výjimky ID = %1").arg(workerId)));
    EXPECT_TRUE(details.contains(QStringLiteral("Vlákno: fronta importů")));
    EXPECT_FALSE(details.contains(QStringLiteral("Adresa výjimky")));
}

TEST(ErrorReportTerminate, ExceptionThatEndsTheProgramLeavesItsReport)
{
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_DEATH(
        {
            installExceptionDialog();
            try {
                throw std::runtime_error("Chyba v destruktoru");
            } catch (...) {
                std::terminate();
            }
        },
        "Chyba v destruktoru\\.(.|\n)*Třída výjimky: std::runtime_error");
}

TEST(ErrorReportMail, ReportTravelsWholeInTheBody)
{
    const QString body = QStringLiteral("Chyba & spol.\r\ncc=x@y&bcc=z@w?subject=jiný");
    const QUrl url = ErrorReport::mailUrl(QStringLiteral("podpora@kormid.example"), body);
    EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(url.path(), QStringLiteral("podpora@kormid.example"));
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItems(QUrl::FullyDecoded).size(), 2);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), QStringLiteral("Kormid chyba"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), body);
}

} // namespace
