/*
 * Reads the module's configuration and then the language file that the configuration names.
 * _loadConfig copies a fixed table of keys from the XML storage into _oMainConfig and records the
 * outcome in _bConfLoaded, which _loadMessages checks before it does anything. Neither lets the
 * file errors it expects escape; they go to the log, which must exist by then.
 */
#include "app/u_XmlFileStorage.h"
#include "app/u_dmApp.h"

#include <QVariant>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A key missing from this table is never copied from the file, even if the file has it.
struct ConfigKey {
    const char* key;
    QVariant defaultValue; // its type is the key's kind: text or whole number
};

// The keys in the order they are read, with the value an absent element gives.
const std::vector<ConfigKey>& configKeys()
{
    static const QString loopback = u"localhost"_s;
    // Built once, at the first call, and shared by later ones.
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
        xfsConfig.load(_sBasePath + u"configs/config.xml"_s);
        for (const ConfigKey& k : configKeys()) {
            const QString key = QString::fromLatin1(k.key);
            // Kind follows the default: debugLevel with 0 is read as a number, defLang with
            // "czech" as text.
            if (k.defaultValue.typeId() == QMetaType::Int)
                _oMainConfig->setItem(key, xfsConfig.readInteger(key, k.defaultValue.toInt()));
            else
                _oMainConfig->setItem(key, xfsConfig.readString(key, k.defaultValue.toString()));
        }
        _bConfLoaded = true;
    } catch (const ConfigFileError& e) {
        // Reached before any item was set, since only the load throws this error.
        _bConfLoaded = false;
        AddToLogError(this, u"_loadConfig"_s, e.message());
    }
}

void TdmApp::_loadMessages()
{
    if (!_bConfLoaded) {
        AddToLogError(this, u"_loadMessages"_s, u"Config is not loaded"_s);
        // Texts from an earlier load must not outlive a failed configuration.
        ifsMessages.clear();
        return;
    }
    try {
        ifsMessages.load(
            TLanguageTexts::fileName(_sBasePath, _oMainConfig->getItem(u"app\\langPath"_s).toString(),
                _oMainConfig->getItem(u"app\\defLang"_s).toString()));
    } catch (const LanguageFileError& e) {
        // The error is logged and not passed on, so the program can start without its language
        // file.
        AddToLogError(this, u"_loadMessages"_s, e.message());
    }
}
