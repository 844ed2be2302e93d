#include "app/u_XmlFileStorage.h"
#include "app/u_dmApp.h"

#include <QVariant>

#include <vector>

namespace {

struct ConfigKey
{
    const char* key;
    QVariant defaultValue; // its type is the key's kind: text or whole number
};

// The keys in the order they are read, with the value an absent element gives.
const std::vector<ConfigKey>& configKeys()
{
    static const QString loopback = QStringLiteral("localhost");
    static const std::vector<ConfigKey> keys = {
        {"serverLocal\\dsnConnection\\hostName", loopback},
        {"serverLocal\\dsnConnection\\port", 8080},
        {"serverLocal\\dsnConnection\\commProtocol", QStringLiteral("http")},
        {"serverPublic\\dsnConnection\\hostName", loopback},
        {"serverPublic\\dsnConnection\\port", 8080},
        {"serverPublic\\dsnConnection\\commProtocol", QStringLiteral("http")},
        {"app\\langPath", QStringLiteral("lang")},
        {"app\\defLang", QStringLiteral("czech")},
        {"app\\debugLevel", 0},
        {"app\\testenvironment", 0},
        {"serverLocal\\dsnParameter\\cryptCom", QStringLiteral("N")},
        {"serverPublic\\dsnParameter\\cryptCom", QStringLiteral("N")},
        // The 3DES transport key; empty means the built-in one.
        {"serverLocal\\dsnParameter\\cryptKey", QString()},
        {"serverPublic\\dsnParameter\\cryptKey", QString()},
        // The recipient of the error report's mail.
        {"app\\supportMail", QStringLiteral("podpora@kormid.example")},
    };
    return keys;
}

} // namespace

void TdmApp::_loadConfig()
{
    TXmlFileStorage xfsConfig(QStringLiteral("appConfig"));
    try {
        xfsConfig.load(_sBasePath + QStringLiteral("configs/config.xml"));
        for (const ConfigKey& k : configKeys()) {
            const QString key = QString::fromLatin1(k.key);
            if (k.defaultValue.typeId() == QMetaType::Int)
                _oMainConfig->setItem(key, xfsConfig.readInteger(key, k.defaultValue.toInt()));
            else
                _oMainConfig->setItem(key, xfsConfig.readString(key, k.defaultValue.toString()));
        }
        _bConfLoaded = true;
    } catch (const ConfigFileError& e) {
        _bConfLoaded = false;
        AddToLogError(this, QStringLiteral("_loadConfig"), e.message());
    }
}

void TdmApp::_loadMessages()
{
    if (!_bConfLoaded) {
        AddToLogError(this, QStringLiteral("_loadMessages"), QStringLiteral("Config is not loaded"));
        ifsMessages.clear();
        return;
    }
    try {
        ifsMessages.load(TLanguageTexts::fileName(_sBasePath,
                                                  _oMainConfig->getItem(QStringLiteral("app\\langPath")).toString(),
                                                  _oMainConfig->getItem(QStringLiteral("app\\defLang")).toString()));
    } catch (const LanguageFileError& e) {
        AddToLogError(this, QStringLiteral("_loadMessages"), e.message());
    }
}
