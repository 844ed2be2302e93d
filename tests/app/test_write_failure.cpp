#include "AppFixture.h"
#include "app/u_WriteFailure.h"
#include "economy/u_frmProjectEcoDocs.h"
#include "lists/u_frmXLSReport.h"
#include "platform/DataSet.h"
#include "platform/MessageBoxes.h"
#include "platform/Sheet.h"
#include "platform/SheetXlsx.h"
#include "platform/TempFolder.h"
#include "platform/UserFile.h"
#include "reports/ReportOutput.h"
#include "reports/ReportPreview.h"
#include "support/WithoutModule.h"
#include "toolkit/u_RegisterErrors.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cerrno>
#include <csignal>
#include <functional>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using platform::FileWriteError;
using platform::MessageBoxes;
using platform::WriteCause;

namespace {

// Past this size every write fails, as on a file system filled to its last block. Every writer's
// file is larger (checked first), the log of one case smaller; most files are smaller than the
// write buffers, so that their failure comes only when those are flushed.
constexpr rlim_t kFullAt = 1024;

// Text that packs badly, so that each file outgrows kFullAt also when compressed.
QString noise(QRandomGenerator& random, int length)
{
    QString text;
    for (int i = 0; i < length; ++i)
        text += QChar(u'a' + char16_t(random.bounded(26)));
    return text;
}

reports::Layout bigReport()
{
    QRandomGenerator random(7);
    reports::Layout l;
    l.title = u"Sestava"_s;
    constexpr int kLinesPerPage = 50;
    for (int i = 0; i < 100; ++i) {
        if (i % kLinesPerPage == 0)
            l.pages.emplace_back();
        const double top = 10 + 5 * (i % kLinesPerPage);
        l.pages.back().runs.push_back({ .rect = QRectF(10, top, 180, 5), .text = noise(random, 48) });
    }
    return l;
}

void oneLineReport(reports::Layout& l)
{
    l.title = u"Sestava"_s;
    l.pages.emplace_back();
    l.pages.back().runs.push_back({ .rect = QRectF(10, 10, 50, 5), .text = u"Řádek"_s });
}

// The file size limit of the whole process, with the signal that would end it ignored.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit { bytes, m_old.rlim_max };
        m_set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_signal);
    }
    bool set() const { return m_set; }

private:
    rlimit m_old {};
    void (*m_signal)(int) = nullptr;
    bool m_set = false;
};

// The tests run as root, whom no folder's rights stop: for its span this thread meets the file
// system as another user, as the clerk does, and gets its rights back after.
class AsAnotherUser {
public:
    AsAnotherUser()
        : m_root(::geteuid() == 0)
    {
        if (m_root) {
            ::setfsgid(65534);
            ::setfsuid(65534);
        }
    }
    ~AsAnotherUser()
    {
        if (m_root) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
    }
    // Whether the folder's rights now bind this thread.
    bool bound() const { return !m_root || ::setfsuid(uid_t(-1)) == 65534; }

private:
    bool m_root;
};

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

class WriteFailureTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        // Another user must reach the folders of the cases.
        QFile::setPermissions(m_dir.path(),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
                | QFileDevice::ExeOther);
        writeAppConfig("<debugLevel>0</debugLevel>");
        m_app = makeApp();
        QRandomGenerator random(11);
        for (int i = 0; i < 100; ++i)
            m_list.appendRecord({ { u"NAME"_s, noise(random, 48) } });
        for (int r = 1; r < m_sheet.rowCount(); ++r)
            m_sheet.setText(r, 1, noise(random, 48));
        m_document = noise(random, 8 * 1024).toUtf8();
        TfrmProjectEcoDocs::setDesktop({ [this](const QString&, const QString&) { return m_chosen; },
            [this](const QString& path) { m_opened = path; } });
        TfrmXLSReport::setDesktop({ [this](const QString&, bool) { return m_chosen; },
            [this](const QString& path) { m_opened = path; } });
        MessageBoxes::reset();
    }
    void TearDown() override
    {
        TfrmProjectEcoDocs::setDesktop(TfrmProjectEcoDocs::systemDesktop());
        TfrmXLSReport::setDesktop(TfrmXLSReport::systemDesktop());
        MessageBoxes::reset();
        m_app.reset();
    }

    // A writer as the user starts it, from its window's handler: the report preview's "Uložit",
    // a list's export, a report's spreadsheet, a document of the server saved or opened.
    struct Writer {
        const char* name;
        const char* extension;
        bool opens; // answers "Otevřít": the file goes to the private temporary folder
        std::function<void(WriteFailureTest& t)> run;
    };

    std::vector<Writer> writers() const
    {
        const auto preview
            = [](WriteFailureTest& t) { reports::ReportPreview(t.m_report).saveAs(t.m_chosen); };
        const auto listExport = [](WriteFailureTest& t) {
            MessageBoxes::setNextAnswer(t.m_answer);
            // As the register's export action runs it, inside its own handler.
            registers::guarded(*t.m_app, TLogSource(u"TRegisterView"_s), u"actExportExecute"_s,
                [&] { TfrmXLSReport(nullptr, &t.m_list).Execute(u"ZkouskaSeznamu"_s, {}, {}); });
        };
        const auto sheet = [](WriteFailureTest& t) {
            MessageBoxes::setNextAnswer(t.m_answer);
            TfrmXLSReport::exportSheet(nullptr, u"Execute"_s, u"ZkouskaSestavy"_s, t.m_sheet);
        };
        const auto document = [](WriteFailureTest& t) {
            MessageBoxes::setNextAnswer(t.m_answer);
            previewDocument(
                *t.m_app, nullptr, u"ZkouskaDokumentu"_s, u"pdf"_s, 1, [&] { return t.m_document; });
        };
        return {
            { "report preview as PDF", "pdf", false, preview },
            { "report preview as RTF", "rtf", false, preview },
            { "report preview as a spreadsheet", "xlsx", false, preview },
            { "list export", "xlsx", false, listExport },
            { "list export, opened", "xlsx", true, listExport },
            { "report spreadsheet", "xlsx", false, sheet },
            { "report spreadsheet, opened", "xlsx", true, sheet },
            { "document saved", "pdf", false, document },
            { "document opened", "pdf", true, document },
        };
    }

    // The files in the private temporary folder that a writer of these tests left.
    static QStringList leftInTemp()
    {
        return entriesOf(platform::privateTempDir())
            .filter(QRegularExpression(u"^\\.?Zkouska(Seznamu|Sestavy|Dokumentu)"_s));
    }

    void run(const Writer& w, const QString& chosen)
    {
        m_chosen = chosen;
        m_opened.clear();
        m_answer = w.opens ? MessageBoxes::Open : MessageBoxes::Save;
        w.run(*this);
    }

    QList<MessageBoxes::Shown> errorsShown() const
    {
        QList<MessageBoxes::Shown> errors;
        for (const MessageBoxes::Shown& s : MessageBoxes::shown())
            if (s.kind == MessageBoxes::Kind::Error)
                errors.append(s);
        return errors;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<TdmApp> m_app;
    reports::Layout m_report = bigReport();
    platform::DataSet m_list { { { .name = u"NAME"_s, .label = u"Název"_s } } };
    platform::Sheet m_sheet { 101, 2 };
    QByteArray m_document;
    QString m_chosen;
    QString m_opened;
    int m_answer = MessageBoxes::Save;
};

// Every file the client writes, onto a full file system, into a missing folder and into one the
// user may not write: the user reads one Czech message naming the file and the cause, the log
// gets one line, no file is left (no temporary one either) and an earlier file of that name keeps
// every byte.
TEST_F(WriteFailureTest, EveryWriterWritesTheWholeFileOrNoneAndTellsWhyInCzech)
{
    // Each writer writes its file here, and each file is larger than the full file system takes;
    // no temporary file stays beside it.
    int n = 0;
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.name);
        MessageBoxes::reset();
        const QString path = m_dir.filePath(u"ok%1/soubor."_s.arg(++n) + QLatin1String(w.extension));
        QDir().mkpath(QFileInfo(path).path());
        run(w, path);
        EXPECT_TRUE(errorsShown().isEmpty()) << errorsShown().front().text.toStdString();
        const QString written = w.opens ? m_opened : path;
        ASSERT_FALSE(written.isEmpty());
        EXPECT_GT(QFileInfo(written).size(), qint64(kFullAt));
        if (w.opens)
            QFile::remove(written);
        else
            EXPECT_EQ(entriesOf(QFileInfo(path).path()), QStringList { QFileInfo(path).fileName() });
    }
    ASSERT_TRUE(leftInTemp().isEmpty()) << leftInTemp().join(u' ').toStdString();

    struct Cause {
        const char* name;
        const char* folder;
        bool earlier; // an earlier file of the name lies there
        bool opened; // also for a file opened from the private temporary folder, the user's own
        QString tail; // the Czech cause after "Soubor … nelze zapsat." (%1 the folder)
        std::function<std::shared_ptr<void>(const QString& folder)> enter; // its end leaves the cause
    };
    const Cause causes[] = {
        { "full file system", "plny", true, true, u" Na disku není dost místa."_s,
            [](const QString&) {
                auto limit = std::make_shared<FileSizeLimit>(kFullAt);
                EXPECT_TRUE(limit->set());
                return limit;
            } },
        { "missing folder", "chybi", false, false, u" Složka %1 neexistuje."_s,
            [](const QString&) { return std::shared_ptr<void>(); } },
        { "folder the user may not write", "zamceno", true, false, u" Nemáte oprávnění do něj zapisovat."_s,
            [](const QString& folder) {
                QFile::setPermissions(folder,
                    QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
                        | QFileDevice::ExeOther);
                auto user = std::make_shared<AsAnotherUser>();
                EXPECT_TRUE(user->bound());
                return user;
            } },
    };
    const QByteArray earlier = "the earlier file, to be kept byte for byte\n";
    for (const Cause& c : causes) {
        for (const Writer& w : writers()) {
            if (w.opens && !c.opened)
                continue;
            SCOPED_TRACE(std::string(w.name) + ", " + c.name);
            const QString folder = m_dir.filePath(QLatin1String(c.folder));
            const QString path = folder + u"/soubor."_s + QLatin1String(w.extension);
            if (c.earlier) {
                QDir().mkpath(folder);
                QFile::setPermissions(folder,
                    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                        | QFileDevice::ReadOther | QFileDevice::ExeOther);
                QFile old(path);
                ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
                old.write(earlier);
            }
            MessageBoxes::reset();
            // A log of its own, which the full file system still takes.
            m_app.reset();
            QDir(tempDir() + u"logs"_s).removeRecursively();
            m_app = makeApp();
            const qsizetype logged = logEntries().size();
            {
                const auto inside = c.enter(folder);
                run(w, path);
            }
            const QList<MessageBoxes::Shown> errors = errorsShown();
            ASSERT_EQ(errors.size(), 1);
            const QString tail = c.tail.contains(u"%1"_s) ? c.tail.arg(folder) : c.tail;
            if (w.opens) {
                EXPECT_TRUE(
                    QRegularExpression(u"^Soubor "_s + QRegularExpression::escape(platform::privateTempDir())
                        + u"Zkouska\\w+-\\w{6}\\.\\w+ nelze zapsat\\."_s + QRegularExpression::escape(tail)
                        + u'$')
                        .match(errors.front().text)
                        .hasMatch())
                    << errors.front().text.toStdString();
                EXPECT_TRUE(m_opened.isEmpty()) << "nothing is opened";
            } else {
                EXPECT_EQ(errors.front().text, u"Soubor %1 nelze zapsat."_s.arg(path) + tail);
            }
            const QStringList log = logEntries().mid(logged);
            ASSERT_EQ(log.size(), 1) << log.join(u'\n').toStdString();
            EXPECT_TRUE(log.front().startsWith(u"Error>"_s)) << log.front().toStdString();
            EXPECT_TRUE(log.front().contains(errors.front().text)) << log.front().toStdString();
            EXPECT_TRUE(leftInTemp().isEmpty()) << leftInTemp().join(u' ').toStdString();
            if (c.earlier) {
                EXPECT_EQ(entriesOf(folder), QStringList { u"soubor."_s + QLatin1String(w.extension) });
                QFile old(path);
                ASSERT_TRUE(old.open(QIODevice::ReadOnly));
                EXPECT_EQ(old.readAll(), earlier);
                QFile::setPermissions(folder,
                    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                        | QFileDevice::ReadOther | QFileDevice::ExeOther);
                QFile::remove(path);
            } else {
                EXPECT_FALSE(QFileInfo::exists(folder));
            }
        }
    }
}

constexpr char kNoSpreadsheetModule[] = "KORMID_XLSX_MODULE_MISSING";
constexpr char kNoArchiveModule[] = "KORMID_ARCHIVE_MODULE_MISSING";

// Run without one of the spreadsheet's modules: every spreadsheet the user writes is refused with
// a Czech message naming the module (the log keeps the loader's words), nothing is left and an
// earlier file keeps every byte; the other writers go on writing.
TEST_F(WriteFailureTest, AMissingSpreadsheetModuleIsNamedAndTheEarlierFileStays)
{
    const bool noSpreadsheet = !qEnvironmentVariableIsEmpty(kNoSpreadsheetModule);
    const bool noArchive = !qEnvironmentVariableIsEmpty(kNoArchiveModule);
    if (!noSpreadsheet && !noArchive)
        GTEST_SKIP() << "run by WriteFailureModuleRun";
    const QString message = noSpreadsheet
        ? u"Soubor %1 nelze zapsat, modul sešitů Excel se nepodařilo načíst."_s
        : u"Soubor %1 nelze zapsat, modul archivů ke kontrole sešitu se nepodařilo načíst."_s;
    const QByteArray earlier = "the earlier file, to be kept byte for byte\n";
    int n = 0;
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.name);
        const QString folder = m_dir.filePath(u"modul%1"_s.arg(++n));
        const QString path = folder + u"/soubor."_s + QLatin1String(w.extension);
        QDir().mkpath(folder);
        {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write(earlier);
        }
        MessageBoxes::reset();
        const qsizetype logged = logEntries().size();
        run(w, path);
        const QList<MessageBoxes::Shown> errors = errorsShown();
        if (std::string_view(w.extension) != "xlsx") {
            EXPECT_TRUE(errors.isEmpty()) << errors.front().text.toStdString();
            if (w.opens)
                QFile::remove(m_opened);
            continue;
        }
        ASSERT_EQ(errors.size(), 1);
        if (w.opens) {
            const QStringList around = message.split(u"%1"_s);
            const QString pattern = QRegularExpression::escape(around.front())
                + QRegularExpression::escape(platform::privateTempDir()) + u"ZkouskaSe\\w+-\\w{6}\\.xlsx"_s
                + QRegularExpression::escape(around.back());
            EXPECT_TRUE(QRegularExpression(u'^' + pattern + u'$').match(errors.front().text).hasMatch())
                << errors.front().text.toStdString();
            EXPECT_TRUE(m_opened.isEmpty()) << "nothing is opened";
        } else {
            EXPECT_EQ(errors.front().text, message.arg(path));
        }
        const QStringList log = logEntries().mid(logged);
        ASSERT_EQ(log.size(), 1) << log.join(u'\n').toStdString();
        EXPECT_TRUE(log.front().startsWith(u"Error>"_s)) << log.front().toStdString();
        EXPECT_TRUE(log.front().contains(errors.front().text)) << log.front().toStdString();
        EXPECT_TRUE(log.front().contains(u"module"_s)) << "the loader's words: " << log.front().toStdString();
        EXPECT_TRUE(leftInTemp().isEmpty()) << leftInTemp().join(u' ').toStdString();
        EXPECT_EQ(entriesOf(folder), QStringList { QFileInfo(path).fileName() });
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), earlier);
    }
}

TEST(WriteFailureModuleRun, TheProgramWithoutEitherSpreadsheetModuleTellsWhich)
{
    if (!qEnvironmentVariableIsEmpty(kNoSpreadsheetModule) || !qEnvironmentVariableIsEmpty(kNoArchiveModule))
        GTEST_SKIP() << "the run itself";
    const QString name = u"WriteFailureTest.AMissingSpreadsheetModuleIsNamedAndTheEarlierFileStays"_s;
    {
        SCOPED_TRACE("without the spreadsheet module");
        runWithoutModule(KORMID_XLSX_MODULE, kNoSpreadsheetModule, name);
    }
    {
        SCOPED_TRACE("without the archive module");
        runWithoutModule(KORMID_ARCHIVE_MODULE, kNoArchiveModule, name);
    }
}

// The spreadsheet library writes each part to a work file first and ignores a failed write there:
// with its work files cut short and the package itself small enough to be written, the book read
// back is refused, and the earlier file stays.
TEST(WriteFailureWorkFilesTest, APackageWithAPartCutShortIsNotTakenForTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"sestava.xlsx"_s);
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("earlier");
    }
    // Rows that pack well: the sheet's part is far larger than the package holding it.
    platform::Sheet sheet(4001, 2);
    for (int r = 1; r < sheet.rowCount(); ++r)
        sheet.setText(r, 1, u"Stejný text v každém řádku"_s);
    const FileSizeLimit full(64 * 1024);
    ASSERT_TRUE(full.set());
    try {
        platform::writeSheetXlsx(sheet, path, dir.path());
        ADD_FAILURE() << "written";
    } catch (const FileWriteError& e) {
        EXPECT_EQ(e.userText(), u"Soubor %1 nelze zapsat. Na disku není dost místa."_s.arg(path));
        EXPECT_TRUE(e.detail().contains(u"sheet1.xml"_s)) << e.detail().toStdString();
    }
    EXPECT_EQ(entriesOf(dir.path()), QStringList { u"sestava.xlsx"_s });
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("earlier"));
}

// What a folder holds after a write: each entry with where it links, or its rights and whether
// it holds the earlier bytes or new ones.
QStringList folderState(const QString& folder, const QByteArray& earlier)
{
    QStringList state;
    for (const QString& name : entriesOf(folder)) {
        const QFileInfo entry(folder + u'/' + name);
        if (entry.isSymLink()) {
            state << name + u" -> "_s + QFile::symLinkTarget(entry.filePath());
            continue;
        }
        QFile file(entry.filePath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        struct stat mode { };
        EXPECT_EQ(::stat(QFile::encodeName(entry.filePath()).constData(), &mode), 0);
        state << name + u' ' + QString::number(mode.st_mode & 07777, 8)
                + (file.readAll() == earlier ? u" earlier"_s : u" new"_s);
    }
    return state;
}

// A file chosen through a symbolic link: the link stays and the file it leads to gets the new
// bytes, written beside it and with its rights, by the spreadsheet writer as by the others.
TEST(WriteThroughLinkTest, TheSpreadsheetWriterWritesThroughALinkAsTheOtherWritersDo)
{
    platform::Sheet sheet(3, 3);
    sheet.setText(1, 1, u"Buňka"_s);
    const QByteArray earlier = "the earlier file\n";
    struct Case {
        const char* name;
        const char* chosen; // in folder "a"
        const char* link; // where the chosen name links, "" for a plain file
        const char* target; // the file the bytes go to, relative to "a"; "" for none before
        QStringList a, b; // the folders after the write
    };
    const Case cases[] = {
        { "plain file", "soubor", "", "soubor", { u"soubor 640 new"_s }, {} },
        { "link to a file", "odkaz", "cil", "cil", { u"cil 640 new"_s, u"odkaz -> %1/a/cil"_s }, {} },
        { "link to no file yet", "odkaz", "cil", "", { u"cil 644 new"_s, u"odkaz -> %1/a/cil"_s }, {} },
        { "link into another folder", "odkaz", "../b/cil", "../b/cil", { u"odkaz -> %1/b/cil"_s },
            { u"cil 640 new"_s } },
    };
    struct Writer {
        const char* name;
        std::function<void(const QString& path)> write;
    };
    QTemporaryDir work;
    const Writer writers[] = {
        { "spreadsheet", [&](const QString& path) { platform::writeSheetXlsx(sheet, path, work.path()); } },
        { "other writer", [&](const QString& path) { platform::writeUserFile(path, "new bytes\n"); } },
    };
    const mode_t oldMask = ::umask(022);
    for (const Case& c : cases) {
        for (const Writer& w : writers) {
            SCOPED_TRACE(std::string(c.name) + ", " + w.name);
            QTemporaryDir dir;
            QDir(dir.path()).mkpath(u"a"_s);
            QDir(dir.path()).mkpath(u"b"_s);
            const QString a = dir.filePath(u"a"_s);
            if (*c.target) {
                QFile old(a + u'/' + QLatin1String(c.target));
                ASSERT_TRUE(old.open(QIODevice::WriteOnly));
                old.write(earlier);
                old.close();
                ASSERT_EQ(::chmod(QFile::encodeName(old.fileName()).constData(), 0640), 0);
            }
            const QString chosen = a + u'/' + QLatin1String(c.chosen);
            if (*c.link)
                ASSERT_EQ(::symlink(c.link, QFile::encodeName(chosen).constData()), 0);
            ASSERT_NO_THROW(w.write(chosen));
            QStringList expectedA, expectedB;
            for (const QString& e : c.a)
                expectedA << (e.contains(u"%1"_s) ? e.arg(dir.path()) : e);
            for (const QString& e : c.b)
                expectedB << (e.contains(u"%1"_s) ? e.arg(dir.path()) : e);
            EXPECT_EQ(
                folderState(a, earlier).join(u" | "_s).toStdString(), expectedA.join(u" | "_s).toStdString());
            EXPECT_EQ(folderState(dir.filePath(u"b"_s), earlier).join(u" | "_s).toStdString(),
                expectedB.join(u" | "_s).toStdString());
        }
    }
    ::umask(oldMask);
}

// A device takes the bytes as they come, with no file to replace: one that takes nothing tells
// of a full disk.
TEST(WriteFailureDeviceTest, ADeviceThatTakesNothingIsAFullDisk)
{
    if (!QFileInfo::exists(u"/dev/full"_s))
        GTEST_SKIP() << "no /dev/full";
    platform::Sheet sheet(3, 3);
    sheet.setText(1, 1, u"Buňka"_s);
    reports::Layout report;
    oneLineReport(report);
    QTemporaryDir dir;
    const std::function<void()> writes[] = {
        [&] { reports::writeRtf(report, u"/dev/full"_s); },
        [&] { platform::writeSheetXlsx(sheet, u"/dev/full"_s, dir.path()); },
    };
    for (const auto& write : writes) {
        try {
            write();
            ADD_FAILURE() << "written";
        } catch (const FileWriteError& e) {
            EXPECT_EQ(e.userText(), u"Soubor /dev/full nelze zapsat. Na disku není dost místa."_s);
        }
    }
}

// The cause from the system's error number where the folder is there; a missing folder whatever
// the number says.
TEST(WriteCauseTest, TheCauseComesFromTheFolderAndTheErrorNumber)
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
        { there, EFBIG, WriteCause::DiskFull },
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

// The one helper: the user reads the Czech text; the log's one line, under the operation's name,
// the same text and the library's or the system's words.
TEST_F(WriteFailureShownTest, TheUserReadsCzechAndTheLogKeepsTheCause)
{
    writeAppConfig("<debugLevel>2</debugLevel>");
    const auto app = makeApp();
    MessageBoxes::reset();
    QTemporaryDir dir;
    const QString path = dir.filePath(u"chybi/sestava.pdf"_s);
    const QString text
        = u"Soubor %1 nelze zapsat. Složka %2 neexistuje."_s.arg(path, dir.filePath(u"chybi"_s));
    reports::Layout report;
    oneLineReport(report);
    try {
        reports::writePdf(report, path);
        FAIL() << "written";
    } catch (const FileWriteError& e) {
        EXPECT_FALSE(e.detail().isEmpty());
        showWriteFailure(TLogSource(u"ReportPreview"_s), u"saveAs"_s, e);
        const QStringList entries = logEntries();
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries.front(), u"Error>ReportPreview.saveAs>"_s + text + u" ("_s + e.detail() + u')');
    }
    ASSERT_EQ(MessageBoxes::shown().size(), 1);
    EXPECT_EQ(MessageBoxes::shown().front().kind, MessageBoxes::Kind::Error);
    EXPECT_EQ(MessageBoxes::shown().front().text, text);
    MessageBoxes::reset();
}

} // namespace
