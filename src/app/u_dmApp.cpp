#include "app/u_dmApp.h"

#include "platform/HttpServerChannel.h"
#include "platform/TempFolder.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

TdmApp* dmApp = nullptr;

TdmApp::Folders TdmApp::Folders::ofProgram()
{
    return { QCoreApplication::applicationDirPath() + QLatin1Char('/'), platform::privateTempDir() };
}

TdmApp::TdmApp(QObject* owner, const Folders& folders)
    : TdmAppSession(std::make_unique<platform::HttpServerChannel>(), owner)
    , _sBasePath(folders.exeDir)
{
    setObjectName(u"dmApp"_s);
    dmApp = this;
    _initLog(folders.tempDir);
    _oMainConfig = std::make_unique<TConfig>();
    _loadConfig();
    _loadMessages();
}

TdmApp::~TdmApp()
{
    if (dmApp == this)
        dmApp = nullptr;
}

bool TdmApp::testEnvironment() const
{
    return _oMainConfig->getItem(u"app\\testenvironment"_s) == QVariant(1);
}

QString TdmApp::getMess(const QString& _sPath) const
{
    return ifsMessages.text(_sPath);
}
