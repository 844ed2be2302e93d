#include "app/u_SessionWindows.h"

#include "app/u_WindowCatalog.h"
#include "app/u_dmApp.h"
#include "app/u_frmLogin.h"
#include "app/u_frmMain.h"
#include "app/u_frmMessage.h"
#include "app/u_frmPassword.h"
#include "platform/widgets/ScreenFit.h"

#include <QAction>

using namespace Qt::StringLiterals;

namespace {

template <class Window> TWindowCatalog::ModalWindow modalOf()
{
    return [](QWidget* owner) {
        if (!dmApp)
            return;
        Window window(owner, *dmApp);
        platform::widgets::fitToScreen(window);
        window.exec();
    };
}

} // namespace

void registerSessionWindows()
{
    auto& catalog = TWindowCatalog::instance();
    catalog.setModal(u"actLogin"_s, modalOf<TfrmLogin>());
    catalog.setModal(u"actNotification"_s, modalOf<TfrmMessage>());
    catalog.setModal(u"actChangePassword"_s, [](QWidget* owner) {
        modalOf<TfrmPassword>()(owner);
        // A reconnect that failed left the user logged out: run the whole logout, so no window
        // of the old session stays open.
        if (dmApp && !dmApp->ServerConnected() && frmMain) {
            // The menu still shows the logged-in state until the logout re-evaluates it.
            QAction* const logout = frmMain->action(u"actLogout"_s);
            logout->setEnabled(true);
            logout->trigger();
        }
    });
}
