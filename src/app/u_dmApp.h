#pragma once

#include "app/u_Config.h"
#include "app/u_LanguageTexts.h"
#include "app/u_LogFile.h"
#include "app/u_dmAppSession.h"
#include "platform/HttpServerChannel.h"

#include <QStringList>
#include <memory>

// The application module: created first, it lives for the whole run and holds the program
// folder, the log, the configuration and the language texts; its base holds the session.
class TdmApp : public TdmAppSession {
    Q_OBJECT

public:
    // Where the module finds its files; the program uses the executable's folder and the
    // user's private temporary folder.
    struct Folders {
        QString exeDir;
        QString tempDir;
        static Folders ofProgram();
    };

    // The channel's settings: the program's defaults, a short timeout in tests.
    explicit TdmApp(QObject* owner = nullptr, const Folders& folders = Folders::ofProgram(),
        const platform::ChannelSettings& channel = {});
    ~TdmApp() override;

    // The program folder with its trailing separator.
    const QString& ExeDir() const { return _sBasePath; }
    bool configLoaded() const { return _bConfLoaded; }
    const TConfig& config() const { return *_oMainConfig; }
    bool testEnvironment() const;

    // "Section\Key"; "Text not found" when missing. Never throws.
    QString getMess(const QString& _sPath) const override;

    void AddToLogError(TLogSource _oObject, const QString& _sFunction, const QString& _sMessage,
        const QString& _sClientInfo = {}) override;
    void AddToLogWarning(TLogSource _oObject, const QString& _sFunction, const QString& _sMessage,
        const QString& _sClientInfo = {});
    void AddToLogInformation(TLogSource _oObject, const QString& _sFunction, const QString& _sMessage,
        const QString& _sClientInfo = {}) override;
    QVariant configItem(const QString& key) const override { return _oMainConfig->getItem(key); }
    TLogFile& log() { return *lfLog; }

private:
    void _initLog(const QString& tempDir);
    void _loadConfig();
    void _loadMessages();
    void addToLog(const TLogSource& object, TLogFile::Level level, const QString& clientInfo, QString message,
        const QString& function);

    QString _sBasePath;
    std::unique_ptr<TConfig> _oMainConfig;
    bool _bConfLoaded = false;
    std::unique_ptr<TLogFile> lfLog;
    TLanguageTexts ifsMessages;
};

// The one instance, set while it exists.
extern TdmApp* dmApp;

// A text of the language file by "Section\Key"; "Text not found", as for a missing key, while no
// application exists (windows tried on their own).
QString appText(const QString& path);

// Logs the exception being handled under the handler's name through the one application module,
// or as a warning while none exists. Only inside a catch block.
void logCaught(TLogSource source, const QString& handler);
