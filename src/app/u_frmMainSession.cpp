// The main window's login, logout and close sequences and the registers opened from its menu.
#include "app/u_WindowCatalog.h"
#include "app/u_dmApp.h"
#include "app/u_frmMain.h"
#include "platform/BuildInfo.h"
#include "platform/MessageBoxes.h"
#include "platform/ScreenCursor.h"
#include "platform/UserStorage.h"

#include <QAction>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

bool loggedIn()
{
    return dmApp && dmApp->ServerConnected();
}

// An action for which the catalog has no window does nothing. No result comes back, so callers
// can't tell an accepted dialog from a cancelled one.
void runModal(const QString& action, QWidget* owner)
{
    if (const auto* window = TWindowCatalog::instance().modal(action))
        (*window)(owner);
}

} // namespace

void TfrmMain::actLoginExecute()
{
    runModal(u"actLogin"_s, this);
    UpdateControls();
    // The dialog reports no outcome, so the connection itself tells whether the login worked.
    // Inside this branch dmApp is not null.
    if (loggedIn()) {
        auto& catalog = TWindowCatalog::instance();
        // Lists that already exist are kept; without an exists hook they are created on each
        // login.
        if (catalog.codeLists.create && !(catalog.codeLists.exists && catalog.codeLists.exists()))
            catalog.codeLists.create(this);
        if (dmApp->hasRights(u"Role_I_Am_Contact"_s)) {
            if (catalog.importQueue.start)
                catalog.importQueue.start();
            // trigger() does nothing on a disabled action, so the list opens only if
            // actProjectList is enabled by now.
            action(u"actProjectList"_s)->trigger();
        }
    }
    UpdateControls();
}

// CloseAllProjectList() closes the project cards. The list window itself goes last, so
// getProjectWindow() can still find it while the cards close.
void TfrmMain::closeSessionWindows()
{
    CloseAllCapitalReport();
    CloseAllProjectReport();
    CloseAllProjectList();
    closeProjectListWindow();
}

// The order matters: the windows are closed and the import queue is stopped while the connection
// is still up, and the code lists go only after the disconnect.
void TfrmMain::actLogoutExecute()
{
    closeSessionWindows();
    auto& catalog = TWindowCatalog::instance();
    if (catalog.importQueue.stop)
        catalog.importQueue.stop();
    disconnectSession();
    freeCodeLists();
    UpdateControls();
}

void TfrmMain::disconnectSession()
{
    if (!dmApp)
        return;
    dmApp->Disconnect();
}

void TfrmMain::freeCodeLists()
{
    auto& catalog = TWindowCatalog::instance();
    if (catalog.codeLists.free && catalog.codeLists.exists && catalog.codeLists.exists())
        catalog.codeLists.free();
}

bool TfrmMain::queryClose()
{
    return platform::MessageBoxes::questionYesNo(
               dmApp ? dmApp->getMess(u"dmApp\\Close_question"_s) : QString())
        == platform::MessageBoxes::Yes;
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    if (!queryClose()) {
        event->ignore();
        return;
    }
    // The import queue is left alone: its module stops its timer when the program frees it.
    closeSessionWindows();
    disconnectSession();
    m_mdiArea->closeAllSubWindows();
    event->accept();
}

// The code list is reloaded even after a cancelled dialog, because runModal() returns no result.
// An empty cacheLoader skips the reload.
void TfrmMain::showModal(const QString& action, const QString& cacheLoader)
{
    runModal(action, this);
    if (!cacheLoader.isEmpty()) {
        auto& reload = TWindowCatalog::instance().codeLists.reload;
        if (reload)
            reload(cacheLoader);
    }
    UpdateControls();
}

void TfrmMain::actOrganizationExecute()
{
    runModal(u"actOrganization"_s, this);
    {
        // The reload may fail; the screen cursor goes back to the default arrow in any case.
        struct DefaultAfter {
            ~DefaultAfter() { platform::ScreenCursor::set(platform::ScreenCursor::Shape::Default); }
        } cursor;
        auto& reload = TWindowCatalog::instance().codeLists.reload;
        if (reload)
            reload(u"loadOrganizations"_s);
    }
    // The inner block has ended, so the cursor is already reset here. An exception from the reload
    // skips this line.
    UpdateControls();
}

void TfrmMain::actNotificationExecute()
{
    runModal(u"actNotification"_s, this);
}

void TfrmMain::actClearUserSettingsExecute()
{
    // QPointer turns null when its window is destroyed, so a window that goes during
    // closeAllSubWindows() is not deleted twice.
    QList<QPointer<QMdiSubWindow>> open;
    for (QMdiSubWindow* sub : m_mdiArea->subWindowList())
        open << sub;
    // A window that refuses to close stays visible and listed, and the loop below leaves it alone.
    m_mdiArea->closeAllSubWindows();
    // Closed windows go later and save their layout as they go: free them before the wipe.
    for (const QPointer<QMdiSubWindow>& sub : open)
        if (sub && (sub->isHidden() || !m_mdiArea->subWindowList().contains(sub.data())))
            delete sub.data();
    platform::clearUserStorage();
}

// No separator is added between ExeDir() and fileName, so one of them must bring it.
void TfrmMain::openManual(const QString& fileName)
{
    // The shell's answer is ignored: a missing manual shows nothing.
    if (dmApp)
        QDesktopServices::openUrl(QUrl::fromLocalFile(dmApp->ExeDir() + fileName));
}

void TfrmMain::actAboutExecute()
{
    QMessageBox about(QMessageBox::NoIcon, u"O aplikaci Kormid"_s,
        u"<b>%1</b><br>Verze %2<br><br>© Statutární město Kormid, odbor informatiky<br>"
        "<a href=\"mailto:podpora@kormid.example\">podpora@kormid.example</a><br>"
        "<a href=\"https://www.kormid.example\">www.kormid.example</a>"_s.arg(
            caption(), platform::fileVersion()),
        QMessageBox::Ok, this);
    about.setObjectName(u"dlgAbout"_s);
    about.setTextFormat(Qt::RichText);
    about.exec();
}
