/*
 * Drives the window of a contract's documents against a real server with demo data. Each test
 * finds a suitable revision with SQL, opens the window for its contract, selects the row, queues
 * the answer to the coming question and triggers the view action. The desktop is replaced by two
 * functions that record the proposed names and opened paths, so no dialog or program starts. Tests
 * that alter the server's rows put them back, because the server is shared by the tests of a
 * suite.
 */
#include "app/ClientOnServer.h"
#include "economy/u_frmProjectEcoDocs.h"
#include "platform/DataSet.h"
#include "platform/MessageBoxes.h"
#include "platform/TempFolder.h"
#include "support/WindowShots.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

using namespace Qt::StringLiterals;
using platform::MessageBoxes;

namespace {

// The server's demo documents, the administrator logged in, and a desktop that records what it
// was asked to open and saves where the test says.
class EcoDocsWindowTest : public ::testing::Test {
protected:
    // Starting a server is slow, so one serves a whole suite. The derived fixtures inherit this
    // pair, and each of their suites starts and stops its own.
    static void SetUpTestSuite() { env = new ClientOnServer(); }
    static void TearDownTestSuite()
    {
        delete env;
        env = nullptr;
    }

    void SetUp() override
    {
        MessageBoxes::reset();
        // The two functions capture this fixture but are stored beyond it, so TearDown has to
        // replace them before the fixture is destroyed.
        TfrmProjectEcoDocs::setDesktop({ [this](const QString& proposed, const QString&) {
                                            proposals << proposed;
                                            // An empty saveAs plays the user who cancels the
                                            // dialog: the proposal is still recorded, but no path
                                            // is returned.
                                            return saveAs.isEmpty() ? QString() : saveDir.filePath(saveAs);
                                        },
            [this](const QString& path) { opened << path; } });
    }
    void TearDown() override
    {
        TfrmProjectEcoDocs::setDesktop(TfrmProjectEcoDocs::systemDesktop());
        MessageBoxes::reset();
    }

    // Reads or changes the database past the client, so expected values don't come from the code
    // under test.
    static QVariant sql(const QString& statement) { return env->behindTheClient(statement); }

    // A revision of a listed document of an imported contract, of the given size.
    struct Revision {
        qint64 contract = 0, document = 0, revision = 0;
    };
    // Runs three queries with the same joins, order and limit, so the three numbers belong to one
    // row. If no revision has that size, the empty results turn into 0, which the callers check on
    // the contract.
    static Revision revisionOfSize(qint64 size)
    {
        const QString from
            = u"FROM PP_PROJ_ECO_CON c JOIN EC_CON_DOC d ON d.SOURCE_KEY = CAST(c.ID_DOC AS TEXT) "
              "JOIN EC_CON_DOC_REV r ON r.ID_DOC = d.ID WHERE d.DELETED_FLAG = 'N' AND r.FILE_SIZE = %1 "
              "ORDER BY r.ID LIMIT 1"_s.arg(size);
        return { sql(u"SELECT c.ID "_s + from).toLongLong(), sql(u"SELECT d.ID "_s + from).toLongLong(),
            sql(u"SELECT r.REVISION "_s + from).toLongLong() };
    }
    // The bytes as the database holds them, against which the downloaded file is compared.
    static QByteArray stored(const Revision& r)
    {
        return sql(u"SELECT CONTENT FROM EC_CON_DOC_REV WHERE ID_DOC = %1 AND REVISION = %2"_s.arg(r.document)
                       .arg(r.revision))
            .toByteArray();
    }
    static bool select(TfrmProjectEcoDocs& window, const Revision& r)
    {
        // Both columns are needed: a document has a row for each of its revisions, so its ID alone
        // could find the wrong one.
        return window.documents()->locate(u"ID;REVISION"_s, { r.document, r.revision });
    }
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        // The text in brackets tells a file that can't be opened from an empty one, which is a
        // valid result for a revision of 0 bytes.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
    }

    static inline ClientOnServer* env = nullptr;
    QTemporaryDir saveDir;
    // Stays empty unless a test sets it, which means a cancelled save.
    QString saveAs;
    QStringList proposals;
    QStringList opened;
};

TEST_F(EcoDocsWindowTest, ListsTheContractsDocumentsThatAreNotDeleted)
{
    // An imported contract with a deleted document beside its listed ones.
    const qint64 contract
        = sql(u"SELECT c.ID FROM PP_PROJ_ECO_CON c JOIN EC_CON_DOC d "
              "ON d.SOURCE_KEY = CAST(c.ID_DOC AS TEXT) WHERE d.DELETED_FLAG <> 'N' LIMIT 1"_s)
              .toLongLong();
    ASSERT_GT(contract, 0);
    const QString key = sql(u"SELECT ID_DOC FROM PP_PROJ_ECO_CON WHERE ID = %1"_s.arg(contract)).toString();
    // Counts revisions, not documents, because the window shows a row for each revision.
    const qint64 listed = sql(u"SELECT COUNT(*) FROM EC_CON_DOC d JOIN EC_CON_DOC_REV r ON r.ID_DOC = d.ID "
                              "WHERE d.SOURCE_KEY = '%1' AND d.DELETED_FLAG = 'N'"_s.arg(key))
                              .toLongLong();
    // Without a listed document beside the deleted one, an empty window would pass the checks
    // below.
    ASSERT_GT(listed, 0);
    TfrmProjectEcoDocs window(nullptr, contract);
    EXPECT_EQ(window.documents()->recordCount(), listed);
    for (int row = 0; row < window.documents()->recordCount(); ++row)
        EXPECT_EQ(window.documents()->value(row, u"DELETED_FLAG"_s).toString(), u"N"_s);
    // Records are counted from 1, so the window opens on its first row.
    EXPECT_EQ(window.documents()->recNo(), 1);
    EXPECT_EQ(window.windowTitle(), u"Dokumenty k importované smlouvě"_s);
    // A picture is saved just when a folder for them is set; it has no influence on the result.
    if (!shotFolder().isEmpty())
        saveShot(window, u"documents"_s);
}

TEST_F(EcoDocsWindowTest, NoContractGivesAnEmptyWindowThatAsksNothing)
{
    // Contract 0 stands for none. The view action then has no row to work with and must end
    // without even asking whether to open or save.
    TfrmProjectEcoDocs window(nullptr, 0);
    EXPECT_TRUE(window.documents()->isEmpty());
    window.viewAction()->trigger();
    EXPECT_TRUE(MessageBoxes::shown().isEmpty());
    EXPECT_TRUE(opened.isEmpty());
}

struct DownloadCase {
    const char* name;
    qint64 size;
    int answer;
};

// Adds the parameter to the fixture above; WithParamInterface is used because the fixture already
// derives from Test.
class EcoDocsDownloadTest : public EcoDocsWindowTest, public ::testing::WithParamInterface<DownloadCase> { };

// The file holds the revision byte for byte, whether opened from the private folder or saved.
TEST_P(EcoDocsDownloadTest, FileEqualsTheRevision)
{
    const Revision r = revisionOfSize(GetParam().size);
    ASSERT_GT(r.contract, 0) << "no demo revision of " << GetParam().size << " bytes";
    const QByteArray expected = stored(r);
    // Makes sure that the stored content really has the size the case is about, whatever the
    // FILE_SIZE column says.
    ASSERT_EQ(expected.size(), GetParam().size);
    TfrmProjectEcoDocs window(nullptr, r.contract);
    ASSERT_TRUE(select(window, r));
    saveAs = u"chosen.bin"_s;
    // The answer is queued before the action is triggered, since the question is asked and
    // answered within trigger().
    MessageBoxes::setNextAnswer(GetParam().answer);
    window.viewAction()->trigger();

    if (GetParam().answer == MessageBoxes::Open) {
        // An ASSERT, because the lines below read the first element.
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(QFileInfo(opened[0]).absolutePath() + u'/', platform::privateTempDir());
        EXPECT_EQ(read(opened[0]), expected);
        // The private folder isn't emptied by the fixture, unlike saveDir, which removes itself
        // with its content.
        QFile::remove(opened[0]);
    } else {
        EXPECT_TRUE(opened.isEmpty());
        ASSERT_EQ(proposals.size(), 1);
        const QString name = window.documents()->value(u"DISPLAY_NAME"_s).toString();
        const QString extension = window.documents()->value(u"EXTENSION"_s).toString();
        // The proposal is built from the row's own values: name "Smlouva", revision 3 and
        // extension "pdf" give "Smlouva_3.pdf".
        EXPECT_EQ(proposals[0], u"%1_%2.%3"_s.arg(name).arg(r.revision).arg(extension));
        EXPECT_EQ(read(saveDir.filePath(saveAs)), expected);
    }
}

// The sizes cover the edges of a transfer in pieces: nothing at all, exactly 1024 bytes, 1500 as
// 1024 and a rest of 476, and 3145851 bytes, which is 3 MB and a rest of 123. An empty revision
// must still give a file.
INSTANTIATE_TEST_SUITE_P(Sizes, EcoDocsDownloadTest,
    ::testing::Values(DownloadCase { "EmptyOpened", 0, MessageBoxes::Open },
        DownloadCase { "EmptySaved", 0, MessageBoxes::Save },
        DownloadCase { "OneBlockOpened", 1024, MessageBoxes::Open },
        DownloadCase { "PartBlockSaved", 1500, MessageBoxes::Save },
        DownloadCase { "SeveralMegabytesOpened", 3 * 1024 * 1024 + 123, MessageBoxes::Open },
        DownloadCase { "SeveralMegabytesSaved", 3 * 1024 * 1024 + 123, MessageBoxes::Save }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EcoDocsWindowTest, BackAndCancelledSaveWriteNothing)
{
    const Revision r = revisionOfSize(2048);
    TfrmProjectEcoDocs window(nullptr, r.contract);
    ASSERT_TRUE(select(window, r));
    MessageBoxes::setNextAnswer(MessageBoxes::Back);
    window.viewAction()->trigger();
    saveAs.clear();
    MessageBoxes::setNextAnswer(MessageBoxes::Save);
    window.viewAction()->trigger();
    // One proposal for two attempts: Back never reaches the save dialog, and the cancelled save
    // reaches it once.
    EXPECT_EQ(proposals.size(), 1);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(QDir(saveDir.path()).isEmpty());
}

TEST_F(EcoDocsWindowTest, FailedDownloadOpensNothingAndLeavesNoFile)
{
    const Revision r = revisionOfSize(48'000);
    ASSERT_GT(r.contract, 0);
    TfrmProjectEcoDocs window(nullptr, r.contract);
    ASSERT_TRUE(select(window, r));
    // The private folder may already hold files of others, so its content is compared before and
    // after instead of being expected empty.
    const QStringList present = QDir(platform::privateTempDir()).entryList(QDir::Files);
    const QSet<QString> before(present.begin(), present.end());
    // The revision goes while the list shows it.
    sql(u"UPDATE EC_CON_DOC_REV SET REVISION = -REVISION WHERE ID_DOC = %1 AND REVISION = %2"_s
            .arg(r.document)
            .arg(r.revision));
    // The window still lists the old revision number, which the server no longer finds, so the
    // download fails after the user has chosen to open.
    MessageBoxes::setNextAnswer(MessageBoxes::Open);
    window.viewAction()->trigger();
    // Turning the sign twice gives the first value again: revision 3 became -3 and is now found as
    // -3 and made 3. This comes before the checks, so a failed one can't leave the row altered.
    sql(u"UPDATE EC_CON_DOC_REV SET REVISION = -REVISION WHERE ID_DOC = %1 AND REVISION = %2"_s
            .arg(r.document)
            .arg(-r.revision));
    EXPECT_TRUE(opened.isEmpty());
    const QStringList after = QDir(platform::privateTempDir()).entryList(QDir::Files);
    EXPECT_EQ(QSet<QString>(after.begin(), after.end()), before);
    // Two boxes in this order: the question whether to open or save, then the error.
    ASSERT_EQ(MessageBoxes::shown().size(), 2);
    EXPECT_EQ(MessageBoxes::shown()[1].kind, MessageBoxes::Kind::Error);
}

// A document of any type is saved as it is; only programs and scripts are not opened.
TEST_F(EcoDocsWindowTest, AnyTypeIsSavedAndOnlyProgramsAndScriptsAreNotOpened)
{
    const Revision r = revisionOfSize(1024);
    // Kept to restore the document after the loop, as the other tests use the same row.
    const QString original
        = sql(u"SELECT EXTENSION FROM EC_CON_DOC WHERE ID = %1"_s.arg(r.document)).toString();
    const QString name
        = sql(u"SELECT DISPLAY_NAME FROM EC_CON_DOC WHERE ID = %1"_s.arg(r.document)).toString();
    const struct {
        const char* extension;
        bool opens;
    } types[] = { { "dwg", true }, { "zip", true }, { "exe", false }, { "bat", false }, { "", false } };
    for (const auto& t : types) {
        SCOPED_TRACE(t.extension);
        sql(u"UPDATE EC_CON_DOC SET EXTENSION = '%1' WHERE ID = %2"_s.arg(QLatin1String(t.extension))
                .arg(r.document));
        // A new window for each type, so that its list is read after the extension was changed.
        TfrmProjectEcoDocs window(nullptr, r.contract);
        ASSERT_TRUE(select(window, r));
        // The lists and the messages grow over the whole test, so they are emptied to count what
        // this type alone causes.
        proposals.clear();
        opened.clear();
        MessageBoxes::reset();
        saveAs = u"ulozeno"_s;
        MessageBoxes::setNextAnswer(MessageBoxes::Save);
        window.viewAction()->trigger();
        // With an empty extension the dot is left out too, giving "name_1" and not "name_1.".
        const QString proposed = *t.extension
            ? u"%1_%2.%3"_s.arg(name).arg(r.revision).arg(QLatin1String(t.extension))
            : u"%1_%2"_s.arg(name).arg(r.revision);
        EXPECT_EQ(proposals, QStringList { proposed });
        EXPECT_EQ(read(saveDir.filePath(saveAs)), stored(r));
        QFile::remove(saveDir.filePath(saveAs));

        // The same row in the same window is now opened instead of saved, which shows that the
        // type limits opening alone.
        MessageBoxes::setNextAnswer(MessageBoxes::Open);
        window.viewAction()->trigger();
        EXPECT_EQ(opened.size(), t.opens ? 1 : 0);
        if (t.opens) {
            EXPECT_TRUE(opened[0].endsWith(u"."_s + QLatin1String(t.extension)));
            QFile::remove(opened[0]);
        } else {
            // The last box is the one to look at, because the questions of both attempts come
            // before it.
            EXPECT_EQ(MessageBoxes::shown().back().kind, MessageBoxes::Kind::Error);
        }
    }
    sql(u"UPDATE EC_CON_DOC SET EXTENSION = '%1' WHERE ID = %2"_s.arg(original).arg(r.document));
}

// The save dialog's button reads "Uložit".
TEST_F(EcoDocsWindowTest, TheSaveDialogsButtonIsCzech)
{
    QString caption;
    // The dialog blocks until it is closed, so the check is queued first and runs inside the
    // dialog's own event loop. Rejecting the dialog there lets the call below return; without it
    // the test would hang.
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            caption = dialog->labelText(QFileDialog::Accept);
            dialog->reject();
        }
    });
    // A rejected dialog gives an empty path, the same sign of a cancelled save that the fake
    // desktop uses.
    EXPECT_TRUE(TfrmProjectEcoDocs::systemDesktop().chooseSaveFile(u"Smlouva_1.pdf"_s, u"pdf"_s).isEmpty());
    EXPECT_EQ(caption, u"Uložit"_s);
}

struct HostileCase {
    const char* name;
    const char* displayName;
    const char* extension;
    // The start includes the dash after the cleaned name, and the unique part between start and
    // end is left unchecked.
    const char* fileStart; // nullptr: refused, nothing written or opened
    const char* fileEnd;
};

class EcoDocsHostileTest : public EcoDocsWindowTest, public ::testing::WithParamInterface<HostileCase> { };

TEST_P(EcoDocsHostileTest, NamesFromTheServerStayInThePrivateFolder)
{
    const Revision r = revisionOfSize(1024);
    // Both values are fetched in one query, joined by a bar, and split again at the first bar when
    // they are restored.
    const QString original
        = sql(u"SELECT DISPLAY_NAME || '|' || EXTENSION FROM EC_CON_DOC WHERE ID = %1"_s.arg(r.document))
              .toString();
    const auto set = [&](const QString& name, const QString& extension) {
        // Copies, because replace() changes the string it is called on. Doubling the quotes lets a
        // name with an apostrophe stand inside an SQL text.
        QString quotedName = name;
        QString quotedExtension = extension;
        sql(u"UPDATE EC_CON_DOC SET DISPLAY_NAME = '%1', EXTENSION = '%2' WHERE ID = %3"_s
                .arg(quotedName.replace(u"'"_s, u"''"_s), quotedExtension.replace(u"'"_s, u"''"_s))
                .arg(r.document));
    };
    set(QString::fromUtf8(GetParam().displayName), QString::fromUtf8(GetParam().extension));
    {
        // The inner block closes the window before the document gets its former name back, and the
        // restoring comes before any check that could end the test.
        TfrmProjectEcoDocs window(nullptr, r.contract);
        ASSERT_TRUE(select(window, r));
        MessageBoxes::setNextAnswer(MessageBoxes::Open);
        window.viewAction()->trigger();
    }
    set(original.section(u'|', 0, 0), original.section(u'|', 1));

    // A refused extension must end in an error box with nothing handed to the desktop.
    if (!GetParam().fileStart) {
        EXPECT_TRUE(opened.isEmpty());
        ASSERT_FALSE(MessageBoxes::shown().empty());
        EXPECT_EQ(MessageBoxes::shown().back().kind, MessageBoxes::Kind::Error);
        return;
    }
    ASSERT_EQ(opened.size(), 1);
    const QFileInfo file(opened[0]);
    // The decisive check: whatever the name contained, the file lies directly in the private
    // folder and not in one above or below it.
    EXPECT_EQ(file.absolutePath() + u'/', platform::privateTempDir());
    EXPECT_TRUE(file.fileName().startsWith(QString::fromUtf8(GetParam().fileStart)))
        << qPrintable(file.fileName());
    EXPECT_TRUE(file.fileName().endsWith(QString::fromUtf8(GetParam().fileEnd)))
        << qPrintable(file.fileName());
    QFile::remove(opened[0]);
}

// In "../../../.bashrc" three pairs of dots and three slashes give six underscores; the dot before
// "bashrc" stays, as it no longer leads the name. The two control characters become one underscore
// each. The last five cases are refused for their extension, although their name is harmless.
INSTANTIATE_TEST_SUITE_P(Names, EcoDocsHostileTest,
    ::testing::Values(HostileCase { "ParentFolders", "../../../.bashrc", "pdf", "______.bashrc-", ".pdf" },
        HostileCase { "AbsolutePath", "/etc/cron.d/job", "txt", "_etc_cron.d_job-", ".txt" },
        HostileCase { "BackslashesAndDrive", "C:\\Windows\\win.ini", "txt", "C__Windows_win.ini-", ".txt" },
        HostileCase { "ControlCharacters", "a\x01\x1b[31mb", "pdf", "a__[31mb-", ".pdf" },
        HostileCase { "UpperCaseExtension", "Smlouva", "PDF", "Smlouva-", ".pdf" },
        HostileCase { "Program", "Smlouva", "exe", nullptr, nullptr },
        HostileCase { "ShellScript", "Smlouva", "sh", nullptr, nullptr },
        HostileCase { "DoubleExtension", "Smlouva", "pdf.exe", nullptr, nullptr },
        HostileCase { "ExtensionWithSeparator", "Smlouva", "/../x", nullptr, nullptr },
        HostileCase { "NoExtension", "Smlouva", "", nullptr, nullptr }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
