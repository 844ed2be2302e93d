#include "app/u_ErrorDialog.h"
#include "app/u_SessionWindows.h"
#include "app/u_SingleInstance.h"
#include "app/u_dmApp.h"
#include "app/u_dmMain.h"
#include "app/u_frmMain.h"
#include "economy/u_dmQueue.h"
#include "economy/u_frmQueueNotice.h"
#include "lists/u_DictionaryWindows.h"
#include "platform/Application.h"
#include "platform/HttpServerChannel.h"
#include "platform/MemoryReuse.h"
#include "platform/widgets/GuiPlatform.h"
#include "platform/widgets/StartReadAhead.h"
#include "server/filters/CipherFilterRegistry.h"
#include "u_SubsystemWindows.h"

#include <memory>

using namespace Qt::StringLiterals;

int main(int argc, char* argv[])
{
    // A server that refuses an upload and closes must not end the program with SIGPIPE.
    platform::ignoreBrokenPipes();
    // A second start ends here, before any window, message or log.
    TSingleInstance instance;
    if (!instance.tryAcquire())
        return 0;

    platform::keepFreedMemoryForReuse();
    platform::Application app(argc, argv);
    platform::widgets::StartReadAhead readAhead;
    QApplication::setOrganizationName(u"Nurv"_s);
    QApplication::setApplicationName(u"KormidClient"_s);
    platform::widgets::installGuiPlatform();
    installExceptionDialog();
    registerSessionWindows();
    registerSubsystemWindows();
    registerDictionary();
    // The server may announce a cipher filter when the connection opens.
    registerCipherFilters();

    int result = 0;
    {
        TdmApp appModule;
        TExceptionDialog::setSupportAddress(appModule.config().getItem(u"app\\supportMail"_s).toString());
        std::unique_ptr<TfrmQueueNotice> queueNotice; // outlives the queue that fills it
        TdmQueue queueModule;
        TdmMain mainModule;
        TfrmMain mainWindow;
        readAhead.finish();
        // The queue's notice window is made with its first message, not at the start.
        QObject::connect(&queueModule, &TdmQueue::noticesShown, &queueModule,
            [&](const QStringList& messages, int showMs) {
                if (queueNotice)
                    return;
                queueNotice = std::make_unique<TfrmQueueNotice>(&queueModule);
                queueNotice->showMessages(messages, showMs);
            });
        QObject::connect(&queueModule, &TdmQueue::checked, &mainWindow, &TfrmMain::UpdateControls);
        mainWindow.showMaximized();
        result = QApplication::exec();
        instance.release();
    }
    removeExceptionDialog();
    return result;
}
