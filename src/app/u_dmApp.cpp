/*
 * Brings the application module up and gives the rest of the program its texts, configuration and
 * log. The constructor runs in a fixed order: log, configuration object, configuration file,
 * language texts, each step relying on those before it. Failures to load the configuration or the
 * texts are logged and the start continues. The free functions reach the module through dmApp and
 * have a fallback while it is null.
 */
#include "app/u_dmApp.h"

#include "app/u_XmlFileStorage.h"
#include "platform/HttpServerChannel.h"
#include "platform/TempFolder.h"

#include <QCoreApplication>
#include <QVariant>
#include <vector>

using namespace Qt::StringLiterals;

TdmApp* dmApp = nullptr;

QString appText(const QString& path)
{
    return dmApp ? dmApp->getMess(path) : u"Text not found"_s;
}

void logCaught(TLogSource source, const QString& handler)
{
    if (dmApp) {
        dmApp->AddToLogCaught(std::move(source), handler);
        return;
    }
    try {
        // Rethrowing is how the exception's type is learned here. With no exception being handled,
        // this statement would end the program through std::terminate.
        throw;
    } catch (const std::exception& e) {
        qWarning("%s: %s", qPrintable(handler), e.what());
    } catch (...) {
        qWarning("%s: unknown exception", qPrintable(handler));
    }
}

TdmApp::Folders TdmApp::Folders::ofProgram()
{
    // The separator is added because later paths are formed by plain joining, as in _sBasePath +
    // "configs/config.xml".
    return { QCoreApplication::applicationDirPath() + QLatin1Char('/'), platform::privateTempDir() };
}

TdmApp::TdmApp(QObject* owner, const Folders& folders, const platform::ChannelSettings& channel)
    : TdmAppSession(std::make_unique<platform::HttpServerChannel>(channel), owner)
    , _sBasePath(folders.exeDir)
{
    setObjectName(u"dmApp"_s);
    dmApp = this;
    // The log must exist before _loadConfig, which may report an error. No configuration object
    // exists yet at this point, a case addToLog allows for.
    _initLog(folders.tempDir);
    _oMainConfig = std::make_unique<TConfig>();
    _loadConfig();
    _loadMessages();
}

TdmApp::~TdmApp()
{
    // Only the module that dmApp points to clears it, so destroying an older instance leaves a
    // newer one reachable. The members and the base are destroyed after this, when logCaught
    // already uses its fallback.
    if (dmApp == this)
        dmApp = nullptr;
}

bool TdmApp::testEnvironment() const
{
    // Only the whole number 1 counts. An element holding "yes" is read as -1 and therefore gives
    // false.
    return _oMainConfig->getItem(u"app\\testenvironment"_s) == QVariant(1);
}

QString TdmApp::getMess(const QString& _sPath) const
{
    return ifsMessages.text(_sPath);
}

namespace {

// One row of the configuration table. The type of the default decides which reader is used, so a
// number written as text here would be stored as text.
struct ConfigKey {
    const char* key;
    QVariant defaultValue; // its type is the key's kind: text or whole number
};

// The keys in the order they are read, with the value an absent element gives.
const std::vector<ConfigKey>& configKeys()
{
    static const QString loopback = u"localhost"_s;
    static const std::vector<ConfigKey> keys = {
        { "serverLocal\\dsnConnection\\hostName", loopback },
        { "serverLocal\\dsnConnection\\port", 8080 },
        { "serverLocal\\dsnConnection\\commProtocol", u"http"_s },
        { "serverPublic\\dsnConnection\\hostName", loopback },
        { "serverPublic\\dsnConnection\\port", 8080 },
        { "serverPublic\\dsnConnection\\commProtocol", u"http"_s },
        { "app\\langPath", u"lang"_s },
        { "app\\defLang", u"czech"_s },
        { "app\\debugLevel", 0 },
        { "app\\testenvironment", 0 },
        { "serverLocal\\dsnParameter\\cryptCom", u"N"_s },
        { "serverPublic\\dsnParameter\\cryptCom", u"N"_s },
        // The 3DES transport key; empty means the built-in one.
        { "serverLocal\\dsnParameter\\cryptKey", QString() },
        { "serverPublic\\dsnParameter\\cryptKey", QString() },
        // The recipient of the error report's mail.
        { "app\\supportMail", u"podpora@kormid.example"_s },
    };
    return keys;
}

} // namespace

void TdmApp::_loadConfig()
{
    TXmlFileStorage xfsConfig(u"appConfig"_s);
    try {
        // The load is the step that throws, before the first setItem, so a failed file sets no
        // items at all.
        xfsConfig.load(_sBasePath + u"configs/config.xml"_s);
        for (const ConfigKey& k : configKeys()) {
            const QString key = QString::fromLatin1(k.key);
            // The default 8080 is an Int and goes through readInteger; "lang" is a string and goes
            // through readString. A port that is present but malformed becomes -1, not 8080.
            if (k.defaultValue.typeId() == QMetaType::Int)
                _oMainConfig->setItem(key, xfsConfig.readInteger(key, k.defaultValue.toInt()));
            else
                _oMainConfig->setItem(key, xfsConfig.readString(key, k.defaultValue.toString()));
        }
        _bConfLoaded = true;
    } catch (const ConfigFileError& e) {
        _bConfLoaded = false;
        AddToLogError(this, u"_loadConfig"_s, e.message());
    }
}

void TdmApp::_loadMessages()
{
    // The language file's path comes from the configuration, so _loadConfig has to run first.
    if (!_bConfLoaded) {
        AddToLogError(this, u"_loadMessages"_s, u"Config is not loaded"_s);
        ifsMessages.clear();
        return;
    }
    try {
        ifsMessages.load(
            TLanguageTexts::fileName(_sBasePath, _oMainConfig->getItem(u"app\\langPath"_s).toString(),
                _oMainConfig->getItem(u"app\\defLang"_s).toString()));
    } catch (const LanguageFileError& e) {
        AddToLogError(this, u"_loadMessages"_s, e.message());
    }
}

void TdmApp::_initLog(const QString& tempDir)
{
    // Joined without a separator, so tempDir must end with one.
    const QString folder = tempDir + u"logs"_s;
    // A folder that cannot be made leaves a log that writes nothing; the start goes on.
    (void)platform::ensurePrivateDir(folder);
    lfLog = std::make_unique<TLogFile>(
        folder + QLatin1Char('/') + TLogFile::fileName(QDateTime::currentDateTime()));
}

void TdmApp::addToLog(const TLogSource& object, TLogFile::Level level, const QString& clientInfo,
    QString message, const QString& function)
{
    // Until debugLevel is stored as a whole number, the threshold is 0.
    const QVariant debugLevel = _oMainConfig ? _oMainConfig->getItem(u"app\\debugLevel"_s) : QVariant();
    const int allowed = debugLevel.typeId() == QMetaType::Int ? debugLevel.toInt() : 0;
    // An entry passes when its level number is at most the threshold: with debugLevel 1, a level
    // numbered 2 is dropped.
    if (static_cast<int>(level) > allowed)
        return;
    QString title = function;
    // Class TdmApp, function _loadConfig and client info "x" give the title "[x]
    // TdmApp._loadConfig".
    if (const QString className = object.className(); !className.isEmpty())
        title = className + QLatin1Char('.') + title;
    if (!clientInfo.isEmpty())
        title = QLatin1Char('[') + clientInfo + u"] "_s + title;
    // An entry never spans lines.
    message.replace(QLatin1Char('\n'), QLatin1Char('\\'));
    // Each character is replaced one for one, so "a", CR, LF, "b" is logged as a#\b. The message
    // is a by-value copy, so the caller's text stays as it was.
    message.replace(QLatin1Char('\r'), QLatin1Char('#'));
    lfLog->add(level, title, message);
}

void TdmApp::AddToLogError(
    TLogSource _oObject, const QString& _sFunction, const QString& _sMessage, const QString& _sClientInfo)
{
    addToLog(_oObject, TLogFile::Level::Error, _sClientInfo, _sMessage, _sFunction);
}

void TdmApp::AddToLogWarning(
    TLogSource _oObject, const QString& _sFunction, const QString& _sMessage, const QString& _sClientInfo)
{
    addToLog(_oObject, TLogFile::Level::Warning, _sClientInfo, _sMessage, _sFunction);
}

void TdmApp::AddToLogInformation(
    TLogSource _oObject, const QString& _sFunction, const QString& _sMessage, const QString& _sClientInfo)
{
    addToLog(_oObject, TLogFile::Level::Information, _sClientInfo, _sMessage, _sFunction);
}
