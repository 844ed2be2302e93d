// The documents tab against the substitute server: uploads, revisions, downloads byte for byte,
// deletion, documents of one name, hostile names and types, and the faults it must not repeat.
#include "../app/ClientOnServer.h"
#include "economy/u_EcoDocFiles.h"
#include "economy/u_frmProjectEcoDocs.h"
#include "platform/DataSet.h"
#include "platform/MessageBoxes.h"
#include "projectinfo/u_frmProjectDocs.h"
#include "support/WindowShots.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::MessageBoxes;

namespace {

// Exercises the documents tab by triggering its actions, then compares the tab's data set, rows
// read by SQL and the bytes of saved files. The fixture shares one client among its tests and
// replaces the questions for a name and a file, and the desktop's saving and opening, with
// lambdas. Those lambdas read nextName and nextFile and record what they were given, so a test
// sets these fields, and the next message box answer, before it triggers an action. The extension
// and name card tests need no client, and the last test starts its own with a smaller limit.
TEST(DocsUpload, ExtensionOfTheChosenFile)
{
    // Only a dot in the file's own name counts, and the last one wins: report.final.docx gives
    // DOCX, while /tmp/dir.d/file gives nothing because its dot belongs to the folder.
    const std::pair<const char*, const char*> cases[]
        = { { "C:/Work/report.final.docx", "DOCX" }, { "/tmp/x.pdf", "PDF" }, { "/tmp/X.PDF", "PDF" },
              { "/tmp/noextension", "" }, { "/tmp/dir.d/file", "" }, { "/tmp/trailing.", "" } };
    for (const auto& [path, extension] : cases)
        EXPECT_EQ(uploadExtension(QString::fromUtf8(path)), QString::fromUtf8(extension)) << path;
}

TEST(DocsNameCard, SaveOnlyWithANameThatIsNotBlank)
{
    TdlgProjectDocs card(nullptr);
    EXPECT_FALSE(card.saveButton()->isEnabled());
    // Three blanks must count as no name, so a check for empty text alone would not do.
    card.nameEdit()->setText(u"   "_s);
    EXPECT_FALSE(card.saveButton()->isEnabled());
    card.nameEdit()->setText(u" Smlouva "_s);
    EXPECT_TRUE(card.saveButton()->isEnabled());
    // The outer blanks are dropped from the name handed on, though the edit still holds them.
    EXPECT_EQ(card.documentName(), u"Smlouva"_s);
    if (!shotFolder().isEmpty()) {
        card.show();
        saveShot(card, u"docs-card"_s);
    }
}

// The client is static and serves the whole suite; the temporary folder, the prepared answers and
// the recorded calls belong to one test object and start empty for each test.
class DocsOnServer : public TestOnServer<> {
protected:
    static void SetUpTestSuite() { client = new ClientOnServer(); }
    static void TearDownTestSuite()
    {
        delete client;
        client = nullptr;
    }
    void SetUp() override
    {
        startClean(*client->app);
        ASSERT_TRUE(files.isValid());
        // The newest active open version: its folder is its own.
        version = number(
            u"SELECT MAX(v.ID) FROM PP_PROJ p JOIN PP_PROJ_VER v ON v.ID_PROJ = p.ID AND v.VERSION = "
            "p.ACTIVE_VERSION WHERE p.STATE = 'A' AND v.STATE = 'A'"_s);
        // The project is derived from the version, so the pair handed to the tab always belongs
        // together.
        project = number(u"SELECT ID_PROJ FROM PP_PROJ_VER WHERE ID = %1"_s.arg(version));
        // These lambdas capture this test object, so they are valid only until TearDown puts the
        // system ones back.
        TfrmProjectDocs::setAsk({ [this](QWidget*) { return nextName; },
            [this](QWidget*, const QString& filterName, const QString& mask) {
                // The filter's name and mask are kept as one text, for example "PDF *.PDF".
                filters << filterName + u' ' + mask;
                return nextFile;
            } });
        // Every save lands in saved.bin whatever name was proposed, and opening only notes the
        // path, so no program is started.
        TfrmProjectEcoDocs::setDesktop({ [this](const QString& proposed, const QString&) {
                                            proposals << proposed;
                                            return files.filePath(u"saved.bin"_s);
                                        },
            [this](const QString& path) { opened << path; } });
    }
    // The replacements outlive the test object they point to unless they are taken out here. The
    // base TearDown is hidden by this override and has to be called by name.
    void TearDown() override
    {
        TfrmProjectDocs::setAsk(TfrmProjectDocs::systemAsk());
        TfrmProjectEcoDocs::setDesktop(TfrmProjectEcoDocs::systemDesktop());
        MessageBoxes::reset();
        TestOnServer<>::TearDown();
    }
    // Reads one number past the client; a NULL comes back as 0, because QVariant converts it so.
    static qint64 number(const QString& sql) { return client->behindTheClient(sql).toLongLong(); }
    // Writes a file into the test's folder and returns its path. The QFile closes on return, so
    // the bytes are on disk before an upload reads them.
    QString file(const QString& name, const QByteArray& bytes)
    {
        QFile f(files.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    // An unreadable file gives a marker text instead of an empty array, so a failed read cannot
    // pass for an empty file.
    static QByteArray bytesOf(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
    std::unique_ptr<TfrmProjectDocs> tab()
    {
        auto t = std::make_unique<TfrmProjectDocs>(*client->app, nullptr, project, version);
        t->setEditable(true);
        t->setCanEditProject(true);
        return t;
    }
    // Downloads the current document's revision as the user saving it; the file's bytes.
    QByteArray saved(TfrmProjectDocs& t, qint64 revision)
    {
        // All downloads share one target, so the previous file goes first; otherwise a download
        // that wrote nothing would be judged by old bytes.
        QFile::remove(files.filePath(u"saved.bin"_s));
        // The answer has to be waiting before PreviewDoc asks its question.
        MessageBoxes::setNextAnswer(MessageBoxes::Save);
        t.PreviewDoc(revision);
        return bytesOf(files.filePath(u"saved.bin"_s));
    }

    static inline ClientOnServer* client = nullptr;
    QTemporaryDir files;
    qint64 version = 0, project = 0;
    QString nextName, nextFile;
    QStringList filters, proposals, opened;
};

TEST_F(DocsOnServer, UploadReviseDownloadDelete)
{
    QByteArray first;
    // 7 and 256 have no common factor, so the 3000 bytes run through all 256 values, zero and line
    // ends included; i = 37 gives 259 % 256 = 3. Any treatment as text would show in the
    // comparison.
    for (int i = 0; i < 3000; ++i)
        first += char(i * 7 % 256);
    const QByteArray second = first + "druhá revize";
    auto t = tab();
    // The version may already have documents, so counts are compared with this one and not with a
    // fixed number.
    const int before = t->documents()->recordCount();
    nextName = u"Zápis z kontrolního dne"_s;
    nextFile = file(u"zapis.pdf"_s, first);
    t->action(u"actDocNew"_s)->trigger();
    ASSERT_EQ(t->documents()->recordCount(), before + 1);
    EXPECT_EQ(t->documents()->value(u"DISPLAY_NAME"_s).toString(), nextName);
    EXPECT_EQ(t->documents()->value(u"EXTENSION"_s).toString(), u"PDF"_s);
    EXPECT_EQ(saved(*t, 1), first);
    // The proposed name is the display name, an underscore, the revision and the type in lower
    // case.
    EXPECT_EQ(proposals.last(), u"Zápis z kontrolního dne_1.pdf"_s);

    // Another type is refused with the warning, nothing sent; the same type makes revision 2.
    nextFile = file(u"zapis.docx"_s, second);
    t->action(u"actDOcNewVer"_s)->trigger();
    ASSERT_FALSE(MessageBoxes::shown().isEmpty());
    EXPECT_EQ(MessageBoxes::shown().last().kind, MessageBoxes::Kind::Warning);
    EXPECT_EQ(t->documents()->value(u"REVISION"_s).toLongLong(), 1);
    // The file question for a new revision offers only the document's own type.
    EXPECT_EQ(filters.last(), u"PDF *.PDF"_s);
    // The type is compared without regard to case, and the file may be named differently from the
    // first revision's.
    nextFile = file(u"ZAPIS2.PDF"_s, second);
    t->action(u"actDOcNewVer"_s)->trigger();
    EXPECT_EQ(t->documents()->value(u"DISPLAY_NAME"_s).toString(), nextName);
    EXPECT_EQ(t->documents()->value(u"REVISION"_s).toLongLong(), 2);
    // Both revisions are fetched, the newer first, to show that revision 2 has not replaced the
    // bytes of revision 1.
    EXPECT_EQ(saved(*t, 2), second);
    EXPECT_EQ(saved(*t, 1), first);
    t->action(u"actDocRev"_s)->trigger();
    EXPECT_EQ(t->revisions()->recordCount(), 2);
    EXPECT_TRUE(t->action(u"actRevView"_s)->isEnabled());
    if (!shotFolder().isEmpty()) {
        t->resize(1000, 560);
        t->show();
        saveShot(*t, u"docs-tab"_s);
    }

    // Opening goes to the private temporary folder, whole.
    MessageBoxes::setNextAnswer(MessageBoxes::Open);
    t->PreviewDoc(2);
    // A fatal check, since last() below needs a list that is not empty.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(bytesOf(opened.last()), second);
    EXPECT_TRUE(opened.last().endsWith(u".pdf"_s));

    MessageBoxes::setNextAnswer(MessageBoxes::Yes);
    t->action(u"actDocDel"_s)->trigger();
    EXPECT_EQ(t->documents()->recordCount(), before);
    EXPECT_FALSE(t->documents()->locate(u"DISPLAY_NAME"_s, { nextName }));
}

TEST_F(DocsOnServer, TwoDocumentsOfOneNameAreRevisedSeparately)
{
    auto t = tab();
    // Both uploads carry this display name, so only the ID can tell the documents apart.
    nextName = u"Fotky"_s;
    nextFile = file(u"a.txt"_s, "prvni");
    t->action(u"actDocNew"_s)->trigger();
    nextFile = file(u"b.txt"_s, "druhy");
    t->action(u"actDocNew"_s)->trigger();
    const qint64 firstId
        = number(u"SELECT MIN(ID) FROM DMS_DOC WHERE DISPLAY_NAME = 'Fotky' AND ID_VER = %1"_s.arg(version));
    const qint64 secondId
        = number(u"SELECT MAX(ID) FROM DMS_DOC WHERE DISPLAY_NAME = 'Fotky' AND ID_VER = %1"_s.arg(version));
    // Equal IDs would mean that only one document was stored, and the rest would prove nothing.
    ASSERT_NE(firstId, secondId);
    // The revision goes to the current record, so the data set is moved to the second document
    // first.
    ASSERT_TRUE(t->documents()->locate(u"ID"_s, { secondId }));
    nextFile = file(u"c.txt"_s, "druhy, revize 2");
    t->action(u"actDOcNewVer"_s)->trigger();
    EXPECT_EQ(number(u"SELECT REVISION FROM DMS_DOC WHERE ID = %1"_s.arg(secondId)), 2);
    EXPECT_EQ(number(u"SELECT REVISION FROM DMS_DOC WHERE ID = %1"_s.arg(firstId)), 1);
    // After the revision the tab must still stand on the same document, not on its namesake.
    EXPECT_EQ(t->documents()->value(u"ID"_s).toLongLong(), secondId);
    EXPECT_EQ(saved(*t, 2), QByteArray("druhy, revize 2"));
}

TEST_F(DocsOnServer, HostileNamesAndTypes)
{
    auto t = tab();
    // A name with separators and an extension with a blank: the server keeps only the file's name
    // and letters and digits of its type.
    nextName = u"..\\..\\x"_s;
    // Where a backslash is an ordinary character in file names, this makes a single file whose
    // name looks like a path. Its stored name is the part after the backslash, and the type "e x"
    // becomes EX.
    nextFile = file(u"a..\\b.e x"_s, "obsah");
    t->action(u"actDocNew"_s)->trigger();
    const qint64 id = number(u"SELECT MAX(ID) FROM DMS_DOC WHERE ID_VER = %1"_s.arg(version));
    EXPECT_EQ(client->behindTheClient(u"SELECT FILE_NAME FROM DMS_DOC WHERE ID = %1"_s.arg(id)).toString(),
        u"b.e x"_s);
    EXPECT_EQ(client->behindTheClient(u"SELECT EXTENSION FROM DMS_DOC WHERE ID = %1"_s.arg(id)).toString(),
        u"EX"_s);
    // A program is saved on request but never opened.
    nextName = u"Nástroj"_s;
    nextFile = file(u"setup.exe"_s, "MZ");
    t->action(u"actDocNew"_s)->trigger();
    ASSERT_TRUE(t->documents()->locate(u"DISPLAY_NAME"_s, { nextName }));
    MessageBoxes::setNextAnswer(MessageBoxes::Open);
    t->PreviewDoc(1);
    // The list is new for each test, so an empty one means that no path reached the desktop.
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(MessageBoxes::shown().last().kind, MessageBoxes::Kind::Error);
    EXPECT_EQ(saved(*t, 1), QByteArray("MZ"));
}

TEST_F(DocsOnServer, EmptyListUnreadableFileAndTheSizeLimit)
{
    // A version of no documents: nothing to view.
    const qint64 bare
        = number(u"SELECT MIN(v.ID) FROM PP_PROJ_VER v WHERE NOT EXISTS (SELECT 1 FROM DMS_DOC d "
                 "WHERE d.PARENT_OBJECT_ID = v.ID_DMS)"_s);
    // The version is one whose folder is no document's parent, and its own project is looked up
    // for it.
    TfrmProjectDocs empty(
        *client->app, nullptr, number(u"SELECT ID_PROJ FROM PP_PROJ_VER WHERE ID = %1"_s.arg(bare)), bare);
    EXPECT_EQ(empty.documents()->recordCount(), 0);
    EXPECT_FALSE(empty.action(u"actDocView"_s)->isEnabled());

    auto t = tab();
    const int before = t->documents()->recordCount();
    nextName = u"Chybí"_s;
    // The path lies in the test's folder, but no file is ever written there.
    nextFile = files.filePath(u"neexistuje.pdf"_s);
    // Earlier boxes are dropped so that the single one expected below belongs to this upload.
    MessageBoxes::clearShown();
    t->action(u"actDocNew"_s)->trigger();
    ASSERT_EQ(MessageBoxes::shown().size(), 1);
    EXPECT_EQ(MessageBoxes::shown().first().kind, MessageBoxes::Kind::Error);
    EXPECT_TRUE(MessageBoxes::shown().first().text.contains(u"neexistuje.pdf"_s));
    EXPECT_EQ(t->documents()->recordCount(), before);

    // Over the limit: refused before anything is sent.
    const QString big = file(u"velky.bin"_s, QByteArray(1025, 'x'));
    DocumentUpload upload { version, number(u"SELECT ID_DMS FROM PP_PROJ_VER WHERE ID = %1"_s.arg(version)),
        0, u"Velký"_s, big };
    // Both uploads use this bracket's channel, so it must outlive them.
    TConnectionBracket bracket(*client->app);
    EXPECT_THROW(uploadDocument(bracket.channel(), upload, 1024), std::runtime_error);
    EXPECT_EQ(number(u"SELECT COUNT(*) FROM DMS_DOC WHERE DISPLAY_NAME = 'Velký'"_s), 0);
    // The limit is inclusive: the 1025 bytes are refused at 1024 and taken at 1025, and the count
    // goes from 0 to 1.
    uploadDocument(bracket.channel(), upload, 1025);
    EXPECT_EQ(number(u"SELECT COUNT(*) FROM DMS_DOC WHERE DISPLAY_NAME = 'Velký'"_s), 1);
}

} // namespace

// The server announces its document limit when a session opens: an upload over it is refused before
// a byte is sent, one within it is taken however long its bytes encode.
TEST(DocsLimit, AnUploadIsHeldToTheLimitTheServerAnnounces)
{
    // The limit is set in the server's configuration, and the uploads below pass none of their
    // own.
    ClientOnServer small("maxDocumentBytes = 2048\n");
    QTemporaryDir dir;
    const qint64 version
        = small
              .behindTheClient(u"SELECT MAX(v.ID) FROM PP_PROJ p JOIN PP_PROJ_VER v ON v.ID_PROJ = "
                               "p.ID AND v.VERSION = p.ACTIVE_VERSION WHERE p.STATE = 'A' AND "
                               "v.STATE = 'A'"_s)
              .toLongLong();
    const qint64 folder
        = small.behindTheClient(u"SELECT ID_DMS FROM PP_PROJ_VER WHERE ID = %1"_s.arg(version)).toLongLong();
    auto file = [&](const QString& name, qsizetype size) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // 0xFF cannot occur in UTF-8 text, so the limit has to be measured on the raw bytes, not
        // on an encoded form.
        f.write(QByteArray(size, '\xff'));
        return f.fileName();
    };
    const auto documents = [&](const char* name) {
        return small
            .behindTheClient(
                u"SELECT COUNT(*) FROM DMS_DOC WHERE DISPLAY_NAME = '%1'"_s.arg(QString::fromUtf8(name)))
            .toInt();
    };
    TConnectionBracket bracket(*small.app);
    // One byte over the limit; the other upload has exactly 2048 bytes, and separate names keep
    // the two counts apart.
    EXPECT_THROW(
        uploadDocument(bracket.channel(), { version, folder, 0, u"Velký"_s, file(u"velky.bin"_s, 2049) }),
        ecodocs::FileError); // the client's own refusal, not the server's
    EXPECT_EQ(documents("Velký"), 0);
    uploadDocument(bracket.channel(), { version, folder, 0, u"Akorát"_s, file(u"akorat.bin"_s, 2048) });
    EXPECT_EQ(documents("Akorát"), 1);
}
