/*
 * Follows a log entry from the AddToLog calls of the application module to the line in the file.
 * The static fileName() and line() are checked alone first; the other tests set a debug level in
 * the configuration, make the module, log through it and compare what logEntries() reads back.
 * Folder rights, the date format in force and a folder that cannot be made are covered as well.
 */
#include "AppFixture.h"
#include "app/u_LogFile.h"
#include "platform/FormatSettings.h"
#include "platform/ServerError.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <functional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Q_OBJECT gives the class its own name at run time, which the log takes for the title; without it
// the entries would say QObject. As the class lives in a .cpp file, the moc output is included at
// the end.
class Reporter : public QObject {
    Q_OBJECT
};

TEST(LogFileTest, FileNameCarriesTheStartTime)
{
    const QDateTime start(QDate(2024, 3, 7), QTime(9, 5, 4, 32));
    EXPECT_EQ(TLogFile::fileName(start), u"AppLog-2024-03-07-09-05-04-032.log"_s);
}

TEST(LogFileTest, LineFormat)
{
    EXPECT_EQ(
        TLogFile::line(u"7.3.2024 9:05:04"_s, TLogFile::Level::Error, u"TdmApp._loadConfig"_s, u"no file"_s),
        u"[7.3.2024 9:05:04]Error>TdmApp._loadConfig>no file"_s);
    // A ">" inside the title is doubled to tell it from the separators. The message is the last
    // field and keeps its ">" as it is.
    EXPECT_EQ(TLogFile::line(u"d"_s, TLogFile::Level::Warning, u"a>b"_s, u"x>y"_s), u"[d]Warning>a>>b>x>y"_s);
    EXPECT_EQ(
        TLogFile::line(u"d"_s, TLogFile::Level::Information, QString(), QString()), u"[d]Information>>"_s);
}

class LogTest : public AppFixture {
protected:
    std::unique_ptr<TdmApp> appWithDebugLevel(const char* level)
    {
        // The configuration has to be written before makeApp(), which reads the level from it.
        writeAppConfig(QByteArray("<debugLevel>") + level + "</debugLevel>");
        return makeApp();
    }
};

TEST_F(LogTest, TitleAndMessageAreBuiltAndEscaped)
{
    const auto app = appWithDebugLevel("2");
    Reporter reporter;
    // A carriage return becomes "#" and a line feed "\", which keeps an entry on one line: "first
    // line\r\nsecond" is logged as "first line#\second".
    app->AddToLogError(&reporter, u"btnOkClick"_s, u"first line\r\nsecond\nthird\r"_s);
    app->AddToLogWarning(TLogSource(u"TdmProject>Old"_s), u"load>Page"_s, u"a>b"_s);
    // A null source leaves out the class name and its dot, and the fourth argument goes in
    // brackets before the function.
    app->AddToLogInformation(nullptr, u"StartConnection"_s, u"Otevření spojení"_s, u"client 1"_s);
    app->AddToLogInformation(app.get(), u"_loadRights"_s, QString());

    EXPECT_EQ(logEntries(),
        (QStringList { u"Error>Reporter.btnOkClick>first line#\\second\\third#"_s,
            u"Warning>TdmProject>>Old.load>>Page>a>b"_s,
            u"Information>[client 1] StartConnection>Otevření spojení"_s,
            u"Information>TdmApp._loadRights>"_s }));
}

// A handler logs what it caught under its own name, whatever was thrown: a refusal with the
// server's text, another exception with its own, and something that is no exception at all.
TEST_F(LogTest, WhatWasCaughtIsLoggedUnderTheHandlersName)
{
    const auto app = appWithDebugLevel("2");
    Reporter reporter;
    const std::vector<std::pair<std::function<void()>, QString>> cases = {
        { [] { throw platform::ServerError(3, u"Oprávnění: Nemáte oprávnění k této akci."_s); },
            u"Error>Reporter.actSaveExecute>Oprávnění: Nemáte oprávnění k této akci."_s },
        { [] { throw std::runtime_error("disk full"); }, u"Error>Reporter.actSaveExecute>disk full"_s },
        { [] { throw 42; }, u"Error>Reporter.actSaveExecute>unknown exception"_s },
    };
    QStringList expected;
    for (const auto& [raise, entry] : cases) {
        try {
            raise();
        } catch (...) {
            // The exception is not passed on, so the call has to stand inside the catch block,
            // where the exception is still the current one.
            app->AddToLogCaught(&reporter, u"actSaveExecute"_s);
        }
        expected << entry;
    }
    // Where no session is at hand, the one application module logs it.
    try {
        throw std::out_of_range("row 7");
    } catch (...) {
        logCaught(TLogSource(u"TfrmChain"_s), u"~TfrmChain"_s);
    }
    expected << u"Error>TfrmChain.~TfrmChain>row 7"_s;
    EXPECT_EQ(logEntries(), expected);
}

TEST_F(LogTest, DebugLevelFiltersTheEntries)
{
    // An entry is written when its level is not above the configured one, counting Error as 0,
    // Warning as 1 and Information as 2. A negative level or one that is no number writes nothing.
    const struct {
        const char* debugLevel;
        QStringList written;
    } cases[] = {
        { "-1", {} },
        { "0", { u"Error"_s } },
        { "1", { u"Error"_s, u"Warning"_s } },
        { "2", { u"Error"_s, u"Warning"_s, u"Information"_s } },
        { "7", { u"Error"_s, u"Warning"_s, u"Information"_s } },
        { "verbose", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.debugLevel);
        QDir(tempDir() + u"logs"_s).removeRecursively();
        const auto app = appWithDebugLevel(c.debugLevel);
        app->AddToLogInformation(nullptr, u"f"_s, u"m"_s);
        app->AddToLogWarning(nullptr, u"f"_s, u"m"_s);
        app->AddToLogError(nullptr, u"f"_s, u"m"_s);
        // The calls above log the least severe entry first; prepending turns the order round to
        // match the table. The level is what stands before the first ">".
        QStringList levels;
        for (const QString& entry : logEntries())
            levels.prepend(entry.section(u'>', 0, 0));
        EXPECT_EQ(levels, c.written);
    }
}

TEST_F(LogTest, TheFileIsPrivateAndNamedAfterTheStart)
{
    const auto app = appWithDebugLevel("0");
    const QFileInfo folder(tempDir() + u"logs"_s);
    // Qt reports the rights of the owner and of the current user separately, so both sets appear.
    // Comparing for equality also rules out any right for group and others.
    EXPECT_EQ(folder.permissions(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser
            | QFileDevice::WriteUser | QFileDevice::ExeUser);
    const QFileInfo file(app->log().filePath());
    EXPECT_TRUE(file.fileName().contains(QRegularExpression(u"^AppLog-\\d{4}(-\\d\\d){5}-\\d{3}\\.log$"_s)));
    EXPECT_FALSE(file.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup));
}

// After a login the server's format settings are in force, also for the dates of the log.
TEST_F(LogTest, TheDateTimeFollowsTheFormatSettingsInForce)
{
    const platform::FormatSettings own = platform::FormatSettings::current();
    platform::FormatSettings server = own;
    // The separators stand in for "/" and ":" in the formats, so a date reads 2024-03-07 and a
    // time 09.05.04.
    server.dateSeparator = u'-';
    server.shortDateFormat = u"yyyy/mm/dd"_s;
    server.timeSeparator = u'.';
    server.longTimeFormat = u"hh:nn:ss"_s;
    platform::FormatSettings::replace(server);
    const auto app = appWithDebugLevel("0");
    app->AddToLogError(nullptr, u"f"_s, u"m"_s);
    // The settings hold for the whole process. They are put back before the first ASSERT, which
    // would leave the function and pass them on to later tests.
    platform::FormatSettings::replace(own);

    QFile log(app->log().filePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(content.contains(
        QRegularExpression(u"^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d\\.\\d\\d\\.\\d\\d\\]Error>f>m\r\n$"_s)))
        << content.toStdString();
}

TEST_F(LogTest, AFolderThatCannotBeMadeDropsTheEntries)
{
    // A plain file takes the folder's name, so the folder cannot be created.
    writeFile(tempDir() + u"logs"_s, "a file where the folder should be");
    const auto app = makeApp();
    EXPECT_FALSE(app->log().isOpen());
    EXPECT_NO_THROW(app->AddToLogError(nullptr, u"f"_s, u"m"_s));
}

} // namespace

#include "test_log.moc"
