/*
 * Checks how a language file is named, parsed and looked up. The naming rule is tried alone
 * through fileName(); the parsing rules go through loaded(), which writes raw bytes, loads them
 * and returns the texts to query. Two tests go through the configuration and makeApp() instead,
 * where the module picks the file itself and a bad file must end in the log, not in an exception.
 */
#include "AppFixture.h"
#include "app/u_LanguageTexts.h"

#include <QStringEncoder>

using namespace Qt::StringLiterals;

namespace {

class LanguageTextsTest : public AppFixture {
protected:
    TLanguageTexts loaded(const QByteArray& content)
    {
        writeFile(exeDir() + u"czech.lng"_s, content);
        TLanguageTexts texts;
        texts.load(exeDir() + u"czech.lng"_s);
        return texts;
    }
};

TEST(LanguageFileNameTest, OnlyTheFileNameCountsAndItLiesInTheProgramFolder)
{
    // What follows the last backslash, slash or colon of langPath is put before defLang: "lang"
    // and "czech" give langczech.lng, while "lang\" leaves no prefix and gives czech.lng. Folders
    // and drives drop out, so "../../etc/" does not lead out of the program folder.
    const struct {
        const char* langPath;
        const char* defLang;
        const char* file;
    } cases[] = {
        { "lang", "czech", "langczech.lng" },
        { "lang\\", "czech", "czech.lng" },
        { "C:\\Program Files\\Kormid\\lang\\", "czech", "czech.lng" },
        { "C:czech", "", "czech.lng" },
        { "../../etc/", "passwd", "passwd.lng" },
        { "", "", ".lng" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.langPath);
        EXPECT_EQ(TLanguageTexts::fileName(
                      u"/opt/kormid/"_s, QString::fromUtf8(c.langPath), QString::fromUtf8(c.defLang)),
            u"/opt/kormid/"_s + QString::fromUtf8(c.file));
    }
}

TEST_F(LanguageTextsTest, SectionsAndKeysMatchWithoutRegardToCase)
{
    const TLanguageTexts texts = loaded("; comment\n"
                                        "orphan=before any section\n"
                                        "[dmApp]\r\n"
                                        "Close_question=Opravdu chcete ukončit aplikaci?\r\n"
                                        "  State = Připojení\n"
                                        "Formula=a=b\n"
                                        "Empty=\n"
                                        "no equals sign\n"
                                        "Close_question=second one\n"
                                        "[ frmLogin ]\n"
                                        "Caption=Přihlášení\n");
    // Spaces are cut from keys and section names but kept in values, so "  State = Připojení"
    // yields " Připojení". A value starts after the first equals sign, and the first of two equal
    // keys wins. An empty value is a text of its own, unlike a missing key.
    const struct {
        const char* path;
        const char* text;
    } cases[] = {
        { "dmApp\\Close_question", "Opravdu chcete ukončit aplikaci?" },
        { "DMAPP\\close_QUESTION", "Opravdu chcete ukončit aplikaci?" },
        { "dmApp\\State", " Připojení" },
        { "dmApp\\Formula", "a=b" },
        { "dmApp\\Empty", "" },
        { "frmLogin\\Caption", "Přihlášení" },
        { "dmApp\\Missing", "Text not found" },
        { "frmMissing\\State", "Text not found" },
        { "dmApp", "Text not found" },
        { "\\orphan", "Text not found" },
        { "", "Text not found" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(texts.text(QString::fromUtf8(c.path)), QString::fromUtf8(c.text));
    }
}

TEST_F(LanguageTextsTest, AByteOrderMarkChoosesTheEncoding)
{
    const QString content = u"[dmApp]\r\nUser=Uživatel\r\n"_s;
    const struct {
        const char* name;
        QStringConverter::Encoding encoding;
    } cases[] = { { "UTF-8", QStringConverter::Utf8 }, { "UTF-16LE", QStringConverter::Utf16LE },
        { "UTF-16BE", QStringConverter::Utf16BE } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh encoder for each case, since it writes the mark just once, at the start of its
        // output.
        QStringEncoder encoder(c.encoding, QStringConverter::Flag::WriteBom);
        const QByteArray bytes = encoder.encode(content);
        EXPECT_EQ(loaded(bytes).text(u"dmApp\\User"_s), u"Uživatel"_s);
    }
}

TEST_F(LanguageTextsTest, AMissingFileGivesTextNotFoundWithoutError)
{
    TLanguageTexts texts;
    EXPECT_NO_THROW(texts.load(exeDir() + u"missing.lng"_s));
    // load() says nothing about a missing file, so hasFile() is how a caller learns of it.
    EXPECT_FALSE(texts.hasFile());
    EXPECT_EQ(texts.text(u"dmApp\\User"_s), u"Text not found"_s);
}

TEST_F(LanguageTextsTest, InvalidTextIsAnErrorAndLeavesNoTexts)
{
    // BE is a continuation byte with no lead byte before it, hence invalid UTF-8. The escape ends
    // at the i, which is no hex digit; a letter from a to f would be swallowed.
    writeFile(exeDir() + u"czech.lng"_s, "[dmApp]\nUser=U\xbeivatel\n");
    TLanguageTexts texts;
    EXPECT_THROW(texts.load(exeDir() + u"czech.lng"_s), LanguageFileError);
    EXPECT_EQ(texts.text(u"dmApp\\User"_s), u"Text not found"_s);
}

TEST_F(LanguageTextsTest, TheApplicationModuleLogsABadFileAndGoesOn)
{
    writeAppConfig("<langPath>lang\\</langPath>");
    writeFile(exeDir() + u"czech.lng"_s, "[dmApp]\nUser=\xff\xfe\xfd\n");
    const auto app = makeApp();
    EXPECT_EQ(app->getMess(u"dmApp\\User"_s), u"Text not found"_s);
    const QStringList entries = logEntries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_TRUE(entries[0].startsWith(u"Error>TdmApp._loadMessages>Language file "_s))
        << entries[0].toStdString();
}

TEST_F(LanguageTextsTest, TheApplicationModuleReadsTheConfiguredFile)
{
    writeAppConfig("<langPath>C:\\Kormid\\lang\\</langPath><defLang>czech</defLang>");
    writeFile(exeDir() + u"czech.lng"_s, "[dmApp]\nUser=Uživatel\n");
    // A decoy: were the folder's last backslash ignored, "lang" would become a prefix and this
    // file would be read.
    writeFile(exeDir() + u"langczech.lng"_s, "[dmApp]\nUser=wrong file\n");
    EXPECT_EQ(makeApp()->getMess(u"dmApp\\User"_s), u"Uživatel"_s);
    EXPECT_TRUE(logEntries().isEmpty());

    QDir(tempDir() + u"logs"_s).removeRecursively();
    // With neither tag configured the defaults together name langczech.lng, so the former decoy is
    // now the right file.
    writeAppConfig("");
    EXPECT_EQ(makeApp()->getMess(u"dmApp\\User"_s), u"wrong file"_s);
    EXPECT_TRUE(logEntries().isEmpty());
}

TEST(ShippedLanguageFileTest, HoldsTheApplicationModuleTexts)
{
    TLanguageTexts texts;
    texts.load(qEnvironmentVariable("KORMID_SOURCE_DIR") + u"/lang/czech.lng"_s);
    // Must stop here: without the file each key below would fail for the same reason.
    ASSERT_TRUE(texts.hasFile());
    const char* keys[] = { "User_is_not_authorized", "Start_Connection", "Stop_Connection", "State",
        "Connected", "Disconnected", "User", "Server_Version", "Close_question", "UserInfo",
        "Cannot_connect_to_server", "File_Operation", "Internal", "External", "ProjectID", "ProjectName" };
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        EXPECT_NE(texts.text(u"dmApp"_s, QString::fromLatin1(key)), TLanguageTexts::notFound());
    }
}

} // namespace
