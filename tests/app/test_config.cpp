/*
 * Follows the configuration from the bare key store to the start of the application. The first
 * test uses TConfig alone; the others write config.xml, create the application module and read the
 * values back through it. The file has to be in place before makeApp, so each case writes first
 * and creates a new module. Keys are the element names below appConfig joined by backslashes. An
 * absent element gives its default, while a file that cannot be read leaves no keys at all.
 */
#include "AppFixture.h"
#include "app/u_Config.h"

using namespace Qt::StringLiterals;

namespace {

TEST(ConfigStoreTest, KeysAreExactAndTheEmptyKeyIsNeverStored)
{
    TConfig config;
    config.setItem(u"app\\debugLevel"_s, 2);
    config.setItem(QString(), u"x"_s);
    EXPECT_TRUE(config.existItem(u"app\\debugLevel"_s));
    EXPECT_FALSE(config.existItem(u"APP\\debugLevel"_s));
    EXPECT_FALSE(config.existItem(QString()));
    EXPECT_EQ(config.getItem(u"app\\debugLevel"_s), QVariant(2));
    // A missing key answers an empty string, so existItem is what tells it from a stored one.
    EXPECT_EQ(config.getItem(u"missing"_s), QVariant(QString()));

    config.setItem(u"app\\debugLevel"_s, 1);
    EXPECT_EQ(config.getItem(u"app\\debugLevel"_s), QVariant(1));
    config.removeItem(u"app\\debugLevel"_s);
    // Removing an unknown key must pass quietly.
    config.removeItem(u"never stored"_s);
    EXPECT_FALSE(config.existItem(u"app\\debugLevel"_s));
}

class ConfigFileTest : public AppFixture { };

TEST_F(ConfigFileTest, AbsentElementsGiveTheDefaults)
{
    writeConfig("<appConfig/>");
    const auto app = makeApp();
    ASSERT_TRUE(app->configLoaded());
    const std::pair<const char*, QVariant> expected[] = {
        { "serverLocal\\dsnConnection\\hostName", u"localhost"_s },
        { "serverLocal\\dsnConnection\\port", 8080 },
        { "serverLocal\\dsnConnection\\commProtocol", u"http"_s },
        { "serverPublic\\dsnConnection\\hostName", u"localhost"_s },
        { "serverPublic\\dsnConnection\\port", 8080 },
        { "serverPublic\\dsnConnection\\commProtocol", u"http"_s },
        { "app\\langPath", u"lang"_s },
        { "app\\defLang", u"czech"_s },
        { "app\\debugLevel", 0 },
        { "app\\testenvironment", 0 },
        { "serverLocal\\dsnParameter\\cryptCom", u"N"_s },
        { "serverPublic\\dsnParameter\\cryptCom", u"N"_s },
    };
    for (const auto& [key, value] : expected) {
        SCOPED_TRACE(key);
        EXPECT_EQ(app->config().getItem(QString::fromLatin1(key)), value);
    }
    EXPECT_FALSE(app->testEnvironment());
    // Falling back to defaults is normal and leaves no log entry.
    EXPECT_TRUE(logEntries().isEmpty());
}

TEST_F(ConfigFileTest, ValuesAreReadFromTheirElementPaths)
{
    // The XML declaration must follow the opening bracket directly, as a line break before it
    // would make the document ill-formed. The port " 9090 " reads as 9090 despite its spaces, the
    // public server without a hostName still gets localhost, and the hostName directly below the
    // root does not override either server.
    writeConfig(R"(<?xml version="1.0" encoding="UTF-8"?>
<appConfig>
  <serverLocal><dsnConnection><hostName>kormid.mesto.cz</hostName><port>8443</port>
    <commProtocol>https</commProtocol></dsnConnection><dsnParameter><cryptCom>A</cryptCom></dsnParameter></serverLocal>
  <serverPublic><dsnConnection><port> 9090 </port></dsnConnection></serverPublic>
  <app><testenvironment>1</testenvironment><debugLevel>2</debugLevel></app>
  <hostName>not a key</hostName>
</appConfig>)");
    const auto app = makeApp();
    const TConfig& c = app->config();
    EXPECT_EQ(c.getItem(u"serverLocal\\dsnConnection\\hostName"_s), QVariant(u"kormid.mesto.cz"_s));
    EXPECT_EQ(c.getItem(u"serverLocal\\dsnConnection\\port"_s), QVariant(8443));
    EXPECT_EQ(c.getItem(u"serverLocal\\dsnConnection\\commProtocol"_s), QVariant(u"https"_s));
    EXPECT_EQ(c.getItem(u"serverLocal\\dsnParameter\\cryptCom"_s), QVariant(u"A"_s));
    EXPECT_EQ(c.getItem(u"serverPublic\\dsnConnection\\port"_s), QVariant(9090));
    EXPECT_EQ(c.getItem(u"serverPublic\\dsnConnection\\hostName"_s), QVariant(u"localhost"_s));
    EXPECT_EQ(c.getItem(u"app\\debugLevel"_s), QVariant(2));
    EXPECT_TRUE(app->testEnvironment());
}

TEST_F(ConfigFileTest, AWholeNumberThatIsNotOneReadsMinusOne)
{
    // Letters, nothing, a fraction and a number above the 32-bit limit of 2147483647. An empty
    // port element thus gives -1, whereas an absent one gives 8080.
    const char* bad[]
        = { "<port>abc</port>", "<port></port>", "<port>80.5</port>", "<port>99999999999</port>" };
    for (const char* element : bad) {
        SCOPED_TRACE(element);
        writeConfig(QByteArray("<appConfig><serverLocal><dsnConnection>") + element
            + "</dsnConnection></serverLocal></appConfig>");
        const auto app = makeApp();
        EXPECT_EQ(app->config().getItem(u"serverLocal\\dsnConnection\\port"_s), QVariant(-1));
    }
}

TEST_F(ConfigFileTest, AnotherRootHoldsNoKeys)
{
    writeConfig("<config><app><debugLevel>2</debugLevel></app></config>");
    const auto app = makeApp();
    // Well-formed XML counts as loaded whatever its root, but the 2 below the wrong root is not
    // found and debugLevel takes its default 0.
    EXPECT_TRUE(app->configLoaded());
    EXPECT_EQ(app->config().getItem(u"app\\debugLevel"_s), QVariant(0));
}

TEST_F(ConfigFileTest, AnUnreadableFileLeavesTheConfigurationEmptyAndLogsTwoErrors)
{
    struct Case {
        const char* name;
        // A null pointer and an empty string are different cases: no file at all, and a file of
        // zero bytes.
        const char* content; // nullptr: no file
        const char* reason;
    };
    const Case cases[] = {
        { "missing file", nullptr, "Cannot open file" },
        { "empty file", "", "Invalid XML" },
        { "not well-formed", "<appConfig><app><debugLevel>2</app></appConfig>", "Invalid XML" },
        { "binary", "\x01\x02\xff\xfe garbage", "Invalid XML" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the entries of the previous case; otherwise the second pass would find four
        // instead of two.
        QDir(tempDir() + u"logs"_s).removeRecursively();
        QFile::remove(exeDir() + u"configs/config.xml"_s);
        if (c.content)
            writeConfig(c.content);
        // A valid language file is present, so the "Text not found" below comes from the
        // configuration that failed to load, not from missing texts.
        writeFile(exeDir() + u"czech.lng"_s, "[dmApp]\nUser=Uživatel\n");
        const auto app = makeApp();
        EXPECT_FALSE(app->configLoaded());
        EXPECT_FALSE(app->config().existItem(u"app\\debugLevel"_s));
        // Defaults are not filled in after a failed load: the port is an empty string here, not
        // 8080.
        EXPECT_EQ(app->config().getItem(u"serverLocal\\dsnConnection\\port"_s), QVariant(QString()));
        EXPECT_EQ(app->getMess(u"dmApp\\User"_s), u"Text not found"_s);

        const QStringList entries = logEntries();
        // Fatal, because the lines below read entries 0 and 1.
        ASSERT_EQ(entries.size(), 2) << entries.join(u'\n').toStdString();
        EXPECT_TRUE(entries[0].startsWith(u"Error>TdmApp._loadConfig>"_s)) << entries[0].toStdString();
        // The reason is matched as a part of the entry, so any further detail in the message may
        // vary.
        EXPECT_TRUE(entries[0].contains(QString::fromLatin1(c.reason))) << entries[0].toStdString();
        EXPECT_EQ(entries[1], u"Error>TdmApp._loadMessages>Config is not loaded"_s);
    }
}

} // namespace
