// The picture of the main window in README.md: the administrator's project list on the demo city,
// as it opens after the login, at a fixed size. Made only when asked:
// `KORMID_SHOT_DIR=$PWD/../docs/images ctest -R test_main_window_picture` in the build folder.
#include "MainWindowOnServer.h"
#include "app/u_SessionWindows.h"
#include "lists/u_Pagination.h"
#include "platform/DataSet.h"
#include "project/u_frmProject.h"
#include "support/WindowShots.h"
#include "toolkit/u_RegisterView.h"
#include "toolkit/u_dmRegister.h"
#include "u_SubsystemWindows.h"

#include <QAction>
#include <QApplication>
#include <QMdiSubWindow>

using namespace Qt::StringLiterals;

TEST(MainWindowPicture, ScreenshotOfTheDemoProjectList)
{
    SKIP_WITHOUT_SHOT_FOLDER();
    MainWindowOnServer env(
        [] {
            registerSessionWindows();
            registerSubsystemWindows();
        },
        QSize(1280, 800));
    env.main->show();
    // Logged in again under the window's eyes, so that its status bar shows the connection and user.
    env.client.app->Disconnect();
    env.client.app->Connect(QLatin1String(AppServerProcess::Profile),
        QLatin1String(AppServerProcess::AdminLogin), QLatin1String(AppServerProcess::AdminPassword), 0);
    ASSERT_TRUE(env.client.app->ServerConnected());
    env.main->UpdateControls();
    QAction* const open = env.main->findChild<QAction*>(u"actProjectList"_s, Qt::FindChildrenRecursively);
    ASSERT_NE(open, nullptr);
    ASSERT_TRUE(open->isEnabled());
    open->trigger();
    auto* const list = qobject_cast<TfrmProject*>(env.main->getProjectWindow());
    ASSERT_NE(list, nullptr);
    qobject_cast<QMdiSubWindow*>(list->parentWidget())->showMaximized();
    QApplication::processEvents();

    // The picture shows the demo's projects: the list's default filter keeps the active ones.
    const qint64 active
        = env.client.behindTheClient(u"SELECT COUNT(*) FROM PP_PROJ WHERE ID_CAT = 1 AND STATE = 'A'"_s)
              .toLongLong();
    ASSERT_GT(active, 0);
    EXPECT_EQ(list->projectView()->dmData()->pgntn()->RecordCount(), active);
    EXPECT_FALSE(list->projectView()->dmData()->md()->isEmpty());
    EXPECT_TRUE(saveShot(*env.main, u"main-window"_s));
}
