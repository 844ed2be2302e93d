#include "AppFixture.h"
#include "app/u_WriteFailure.h"
#include "economy/u_EcoDocFiles.h"
#include "lists/u_XLSGridWriter.h"
#include "platform/MessageBoxes.h"
#include "platform/Sheet.h"
#include "platform/SheetXlsx.h"
#include "platform/UserFile.h"
#include "reports/ReportOutput.h"

#include <QFileInfo>
#include <cerrno>
#include <functional>

using namespace Qt::StringLiterals;
using platform::FileWriteError;
using platform::MessageBoxes;
using platform::WriteCause;

namespace {

reports::Layout oneLine()
{
    reports::Layout l;
    l.title = u"Sestava"_s;
    l.pages.emplace_back();
    l.pages.back().runs.push_back({ .rect = QRectF(10, 10, 50, 5), .text = u"Řádek"_s });
    return l;
}

struct Writer {
    const char* name;
    const char* extension;
    std::function<void(const QString& path)> write;
};

std::vector<Writer> writers(const QString& workDir)
{
    platform::Sheet sheet(3, 3);
    sheet.setText(1, 1, u"Buňka"_s);
    return {
        { "report as PDF", "pdf", [](const QString& path) { reports::writePdf(oneLine(), path); } },
        { "report as RTF", "rtf", [](const QString& path) { reports::writeRtf(oneLine(), path); } },
        { "report as a spreadsheet", "xlsx",
            [](const QString& path) { reports::writeXls(oneLine(), path); } },
        { "report grid", "xlsx",
            [sheet, workDir](const QString& path) { platform::writeSheetXlsx(sheet, path, workDir); } },
        { "saved document", "bin", [](const QString& path) { ecodocs::writeChosen(path, "obsah"); } },
    };
}

// Each file writer of the client, into a place that cannot take it, for each cause the system
// can be made to give here: the error names the file and its cause, what the user reads is Czech
// and names both, and the log's text keeps the library's own words.
TEST(WriteFailureTest, EveryWriterTellsTheFileAndTheCauseInCzech)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Cause {
        const char* name;
        std::function<QString(const QString& extension)> path; // empty: not to be had here
        WriteCause cause;
        std::function<QString(const QString& path)> text;
    };
    const Cause causes[] = {
        { "no such folder", [&](const QString& ext) { return dir.filePath(u"chybi/sestava."_s + ext); },
            WriteCause::NoFolder,
            [&](const QString& path) {
                return u"Soubor %1 nelze zapsat. Složka %2 neexistuje."_s.arg(path, dir.filePath(u"chybi"_s));
            } },
        // The kernel's own folders refuse a new file even to the administrator.
        { "no permission",
            [](const QString& ext) {
                return QFileInfo(u"/sys"_s).isDir() ? u"/sys/sestava."_s + ext : QString();
            },
            WriteCause::NoPermission,
            [](const QString& path) {
                return u"Soubor %1 nelze zapsat. Nemáte oprávnění do něj zapisovat."_s.arg(path);
            } },
        // A device that takes nothing: every write finds the disk full.
        { "disk full",
            [](const QString&) { return QFileInfo::exists(u"/dev/full"_s) ? u"/dev/full"_s : QString(); },
            WriteCause::DiskFull,
            [](const QString& path) {
                return u"Soubor %1 nelze zapsat. Na disku není dost místa."_s.arg(path);
            } },
    };
    for (const Writer& w : writers(dir.path())) {
        for (const Cause& c : causes) {
            SCOPED_TRACE(std::string(w.name) + ", " + c.name);
            const QString path = c.path(QString::fromLatin1(w.extension));
            if (path.isEmpty())
                continue;
            try {
                w.write(path);
                ADD_FAILURE() << "written";
            } catch (const FileWriteError& e) {
                EXPECT_EQ(e.path(), path);
                EXPECT_EQ(int(e.cause()), int(c.cause));
                EXPECT_EQ(e.userText(), c.text(path));
                EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(u"cannot write "_s + path + u": "_s))
                    << e.what();
            }
        }
    }
}

// The cause from the system's error number where the folder is there; a missing folder whatever
// the number says.
TEST(WriteFailureTest, TheCauseComesFromTheFolderAndTheErrorNumber)
{
    QTemporaryDir dir;
    const QString there = dir.filePath(u"x.pdf"_s);
    const QString missing = dir.filePath(u"a/b/x.pdf"_s);
    struct Case {
        QString path;
        int error;
        WriteCause cause;
    };
    const Case cases[] = {
        { there, ENOSPC, WriteCause::DiskFull },
        { there, EDQUOT, WriteCause::DiskFull },
        { there, EACCES, WriteCause::NoPermission },
        { there, EPERM, WriteCause::NoPermission },
        { there, EROFS, WriteCause::NoPermission },
        { there, EIO, WriteCause::Unknown },
        { there, 0, WriteCause::Unknown },
        { missing, ENOENT, WriteCause::NoFolder },
        { missing, ENOSPC, WriteCause::NoFolder },
        { missing, 0, WriteCause::NoFolder },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString() + " " + std::to_string(c.error));
        EXPECT_EQ(int(platform::writeCause(c.path, c.error)), int(c.cause));
    }
    EXPECT_EQ(FileWriteError(there, WriteCause::Unknown, u"I/O error"_s).userText(),
        u"Soubor %1 nelze zapsat."_s.arg(there));
}

class WriteFailureShownTest : public AppFixture { };

// The one helper: the user reads the Czech text, the log keeps the library's words under the
// operation's name.
TEST_F(WriteFailureShownTest, TheUserReadsCzechAndTheLogKeepsTheCause)
{
    writeAppConfig("<debugLevel>2</debugLevel>");
    const auto app = makeApp();
    MessageBoxes::reset();
    QTemporaryDir dir;
    const QString path = dir.filePath(u"chybi/sestava.pdf"_s);
    try {
        reports::writePdf(oneLine(), path);
        FAIL() << "written";
    } catch (const FileWriteError& e) {
        showWriteFailure(TLogSource(u"ReportPreview"_s), u"saveAs"_s, e);
    }
    ASSERT_EQ(MessageBoxes::shown().size(), 1);
    EXPECT_EQ(MessageBoxes::shown().front().kind, MessageBoxes::Kind::Error);
    EXPECT_EQ(MessageBoxes::shown().front().text,
        u"Soubor %1 nelze zapsat. Složka %2 neexistuje."_s.arg(path, dir.filePath(u"chybi"_s)));
    const QStringList entries = logEntries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_TRUE(entries.front().startsWith(u"Error>ReportPreview.saveAs>cannot write "_s + path + u": "_s))
        << entries.front().toStdString();
    MessageBoxes::reset();
}

} // namespace
