/*
 * Builds the main window and checks its title, status panels, test banner and effect on the login
 * timer. The tests that depend on the environment flag write the configuration before makeApp. The
 * application object is declared ahead of the window, so the window is destroyed first.
 */
#include "AppFixture.h"
#include "app/u_dmMain.h"
#include "app/u_frmMain.h"
#include "support/WindowShots.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMdiArea>
#include <QStatusBar>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

class FrmMainTest : public AppFixture { };

TEST_F(FrmMainTest, FrameHasTitleStatusPanelsAndNoBannerByDefault)
{
    writeAppConfig("<testenvironment>0</testenvironment>");
    const auto app = makeApp();
    TfrmMain window;
    EXPECT_EQ(frmMain, &window);
    EXPECT_EQ(window.windowTitle(),
        u"Kormid - IS pro podporu řízení projektů ["_s + QStringLiteral(KORMID_FILE_VERSION) + u"]"_s);
    ASSERT_NE(window.findChild<QMdiArea*>(u"mdiArea"_s), nullptr);
    EXPECT_EQ(window.statusBar()->objectName(), u"sbMain"_s);

    const struct {
        const char* name;
        const char* text;
    } panels[] = { { "pnlConnect", "Připojení:odpojen" }, { "pnlServer", "Verze serveru:" },
        { "pnlUser", "Uživatel:" } };
    for (const auto& p : panels) {
        SCOPED_TRACE(p.name);
        auto* const panel = window.findChild<QLabel*>(QString::fromLatin1(p.name));
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->text(), QString::fromUtf8(p.text));
    }
    // The text replaces the whole panel, so the caller passes the caption "Uživatel:" along with
    // the name.
    window.PanelUser(u"Uživatel:Jana Nováková"_s);
    EXPECT_EQ(window.findChild<QLabel*>(u"pnlUser"_s)->text(), u"Uživatel:Jana Nováková"_s);

    // A child of a window not yet shown is never visible, so without this the next check would
    // pass whatever the flag says.
    window.show();
    EXPECT_FALSE(window.findChild<QLabel*>(u"lblTestInfo"_s)->isVisible());
}

TEST_F(FrmMainTest, TestEnvironmentShowsTheBannerAcrossTheFullWidth)
{
    writeAppConfig("<testenvironment>1</testenvironment>");
    const auto app = makeApp();
    TfrmMain window;
    window.resize(1020, 629);
    window.show();
    auto* const banner = window.findChild<QLabel*>(u"lblTestInfo"_s);
    ASSERT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->text(), u"Testovací prostředí"_s);
    EXPECT_EQ(banner->width(), window.centralWidget()->width());
    EXPECT_EQ(banner->y(), 0);
    saveShot(window, u"frmMain"_s);

    // A second size shows that the banner follows the window and did not just fit the first one;
    // pending layout events are handled before the width is read.
    window.resize(700, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(banner->width(), window.centralWidget()->width());
}

TEST_F(FrmMainTest, TheWindowArmsTheLoginTimer)
{
    const auto app = makeApp();
    // Must exist before the window, whose creation arms this module's timer. No event loop runs
    // afterwards, so the timer is still active when checked.
    TdmMain module;
    EXPECT_FALSE(module.timerShowLogin()->isActive());
    TfrmMain window;
    EXPECT_TRUE(module.timerShowLogin()->isActive());
}

} // namespace
