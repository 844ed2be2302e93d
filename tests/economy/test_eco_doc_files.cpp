/*
 * Checks the helpers that turn a document's name, extension and bytes into a file on disk. A name
 * is cleaned instead of refused, while an extension is either accepted in a normal form or
 * rejected. Opening goes through writeTemporary, which accepts known types and makes a new private
 * file each time; saving goes through proposedName and writeChosen, where the type is free but the
 * path is the user's. Failures come as exceptions, which the tests expect by type.
 */
#include "economy/u_EcoDocFiles.h"
#include "platform/TempFolder.h"
#include "platform/UserFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct NameCase {
    const char* given;
    const char* cleaned;
};

// Names from the server become part of a path: nothing in them may leave the folder, hide the
// file or confuse a terminal.
TEST(EcoDocFilesTest, DisplayNamesLoseWhatCouldLeaveTheFolder)
{
    // Each pair of dots and each separator becomes one underscore, so "../../../etc/passwd" starts
    // with six: three pairs and three slashes. A single dot at either end is dropped, and a name
    // with nothing left becomes "dokument". Invisible and direction-changing characters are
    // replaced too, so "txt.exe" can't be displayed reversed.
    const NameCase cases[] = {
        { "Smlouva o dílo", "Smlouva o dílo" },
        { "../../../etc/passwd", "______etc_passwd" },
        { "..\\..\\Windows\\system32", "____Windows_system32" },
        { "/absolute/path", "_absolute_path" },
        { "C:\\boot.ini", "C__boot.ini" },
        { "..", "_" },
        { "....", "__" },
        { ".hidden", "hidden" },
        { "name.", "name" },
        { "  ", "dokument" },
        { "", "dokument" },
        { "a\nb\rc\td", "a_b_c_d" },
        { "bell\x07", "bell_" },
        { "zero\u200bwidth", "zero_width" },
        { "right\u202etxt.exe", "right_txt.exe" },
        { "pipe|star*quote\"<>?", "pipe_star_quote____" },
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(ecodocs::cleanBaseName(QString::fromUtf8(c.given)), QString::fromUtf8(c.cleaned));
    }
    // A long name is cut to 100 characters, which leaves room for what is added to it later.
    EXPECT_EQ(ecodocs::cleanBaseName(QString(300, u'x')).size(), 100);
}

struct ExtensionCase {
    const char* given;
    const char* cleaned; // nullptr: refused
};

TEST(EcoDocFilesTest, ProgramsAndScriptsAreNeverOpened)
{
    // Case and surrounding white space are forgiven, so "pdf\n" gives "pdf", but a line break
    // inside is not. A dot or a separator refuses the extension even if one part of it is
    // harmless, as in "exe.pdf".
    const ExtensionCase cases[] = {
        { "pdf", "pdf" },
        { "PDF", "pdf" },
        { " docx ", "docx" },
        { "xlsx", "xlsx" },
        { "txt", "txt" },
        { "dwg", "dwg" },
        { "zip", "zip" },
        { "ODG", "odg" },
        { "exe", nullptr },
        { "bat", nullptr },
        { "cmd", nullptr },
        { "sh", nullptr },
        { "js", nullptr },
        { "vbs", nullptr },
        { "ps1", nullptr },
        { "lnk", nullptr },
        { "desktop", nullptr },
        { "html", nullptr },
        { "pdf.exe", nullptr },
        { "exe.pdf", nullptr },
        { "../pdf", nullptr },
        { "p/df", nullptr },
        { "pdf\n", "pdf" },
        { "pd\nf", nullptr },
        { "", nullptr },
    };
    for (const ExtensionCase& c : cases) {
        SCOPED_TRACE(c.given);
        const auto cleaned = ecodocs::cleanExtension(QString::fromUtf8(c.given));
        if (c.cleaned)
            EXPECT_EQ(cleaned.value_or(u"(refused)"_s), QString::fromUtf8(c.cleaned));
        else
            EXPECT_FALSE(cleaned.has_value()) << qPrintable(*cleaned);
    }
}

TEST(EcoDocFilesTest, SaveProposesNameRevisionAndExtension)
{
    EXPECT_EQ(ecodocs::proposedName(u"Smlouva"_s, 3, u"pdf"_s), u"Smlouva_3.pdf"_s);
    // The name is cleaned and the extension lowered on the way: ".." and "/" give two underscores,
    // then follow the revision and "docx".
    EXPECT_EQ(ecodocs::proposedName(u"../Smlouva"_s, 12, u"DOCX"_s), u"__Smlouva_12.docx"_s);
    // Any type is saved under its own extension, none without one; a name never gains a separator.
    EXPECT_EQ(ecodocs::proposedName(u"Smlouva"_s, 1, u"exe"_s), u"Smlouva_1.exe"_s);
    EXPECT_EQ(ecodocs::proposedName(u"Výkres"_s, 2, u"DWG"_s), u"Výkres_2.dwg"_s);
    // Without an extension the dot is left out as well.
    EXPECT_EQ(ecodocs::proposedName(u"Smlouva"_s, 4, QString()), u"Smlouva_4"_s);
    // An extension that isn't a single plain word is an error here, since repairing it would save
    // the file under a type the document doesn't have.
    EXPECT_THROW(ecodocs::proposedName(u"Smlouva"_s, 1, u"../x"_s), ecodocs::FileError);
    EXPECT_THROW(ecodocs::proposedName(u"Smlouva"_s, 1, u"pdf.exe"_s), ecodocs::FileError);
}

TEST(EcoDocFilesTest, TemporaryFileIsNewOwnerOnlyAndInThePrivateFolder)
{
    const QByteArray bytes(5000, 'k');
    // The same name is written twice on purpose: the second call must find another free name and
    // leave the first file alone.
    const QString first = ecodocs::writeTemporary(u"../Smlouva"_s, u"pdf"_s, bytes);
    const QString second = ecodocs::writeTemporary(u"../Smlouva"_s, u"pdf"_s, bytes);
    EXPECT_NE(first, second) << "an existing file is never reused";
    for (const QString& path : { first, second }) {
        const QFileInfo info(path);
        EXPECT_EQ(info.absolutePath() + u'/', platform::privateTempDir());
        // The cleaned name is followed by a dash and the part that makes the file unique, then by
        // the extension.
        EXPECT_TRUE(info.fileName().startsWith(u"__Smlouva-"_s)) << qPrintable(path);
        EXPECT_TRUE(info.fileName().endsWith(u".pdf"_s));
        // Masks out the owner's bits; what remains for the group and others must be empty.
        EXPECT_EQ(info.permissions()
                & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                    | QFileDevice::WriteOther),
            QFileDevice::Permissions());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), bytes);
        QFile::remove(path);
    }
    EXPECT_THROW(ecodocs::writeTemporary(u"x"_s, u"sh"_s, bytes), ecodocs::FileError);
}

TEST(EcoDocFilesTest, ChosenFileIsReplacedWholeOrKept)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Smlouva_1.pdf"_s);
    ecodocs::writeChosen(path, "old");
    // Writing nothing over "old" shows that the former content is gone: if the file were merely
    // overwritten from its start, three bytes would remain.
    ecodocs::writeChosen(path, QByteArray());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.size(), 0) << "an empty document gives an empty file";
    file.close();
    // A missing folder is an error and is not created along the way.
    EXPECT_THROW(
        ecodocs::writeChosen(dir.filePath(u"missing/Smlouva_1.pdf"_s), "x"), platform::FileWriteError);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(u"missing"_s)));
}

} // namespace
