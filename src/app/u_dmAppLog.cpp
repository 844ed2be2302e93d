/*
 * Creates the log file object and writes the module's entries to it. The three public methods
 * differ only in the level they pass to addToLog, which filters by the configured debugLevel,
 * builds the title and flattens the message. _initLog has to run before the first entry that
 * passes the filter, because lfLog is used without a check.
 */
#include "app/u_dmApp.h"
#include "platform/TempFolder.h"

using namespace Qt::StringLiterals;

void TdmApp::_initLog(const QString& tempDir)
{
    const QString folder = tempDir + u"logs"_s;
    // A folder that cannot be made leaves a log that writes nothing; the start goes on.
    (void)platform::ensurePrivateDir(folder);
    // The name is formed from the current time once, here, so the object keeps one file name.
    lfLog = std::make_unique<TLogFile>(
        folder + QLatin1Char('/') + TLogFile::fileName(QDateTime::currentDateTime()));
}

void TdmApp::addToLog(const TLogSource& object, TLogFile::Level level, const QString& clientInfo,
    QString message, const QString& function)
{
    // Works without a configuration object too; a missing or non-integer debugLevel counts as 0.
    const QVariant debugLevel = _oMainConfig ? _oMainConfig->getItem(u"app\\debugLevel"_s) : QVariant();
    const int allowed = debugLevel.typeId() == QMetaType::Int ? debugLevel.toInt() : 0;
    if (static_cast<int>(level) > allowed)
        return;
    QString title = function;
    // The class goes in front of the function and the client info in front of both, as in "[x]
    // TdmApp._loadMessages".
    if (const QString className = object.className(); !className.isEmpty())
        title = className + QLatin1Char('.') + title;
    if (!clientInfo.isEmpty())
        title = QLatin1Char('[') + clientInfo + u"] "_s + title;
    // An entry never spans lines.
    message.replace(QLatin1Char('\n'), QLatin1Char('\\'));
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
