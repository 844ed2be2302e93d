// Every card and register window on a small screen, against the substitute server with its demo data:
// the main window fills a screen of 1024 x 700 and of 1280 x 800, and each window it opens lies on
// the screen (a modal one) or inside the MDI area (a list, a report, a project card), with its
// buttons inside what is seen. Each size runs in a child of this program on an offscreen screen of
// that size. With KORMID_SHOT_DIR set, a picture of every window goes there.
#include "MainWindowOnServer.h"
#include "app/u_SessionWindows.h"
#include "support/ChildTest.h"
#include "support/HangGuard.h"
#include "support/WindowShots.h"
#include "toolkit/u_ModalRunner.h"
#include "toolkit/u_RegisterView.h"
#include "u_SubsystemWindows.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// The screen the child runs on: "1024x700"; empty in the parent.
QSize childScreen()
{
    const QStringList parts = qEnvironmentVariable("KORMID_FIT_SCREEN").split(u'x');
    return parts.size() == 2 ? QSize(parts[0].toInt(), parts[1].toInt()) : QSize();
}

QString sizeName()
{
    const QSize s = childScreen();
    return u"%1x%2"_s.arg(s.width()).arg(s.height());
}

bool wholeInside(const QRect& inner, const QRect& outer)
{
    return outer.contains(inner);
}

QString rectText(const QRect& r)
{
    return u"(%1,%2 %3x%4)"_s.arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The buttons of a window that a user cannot reach: shown, but not wholly inside the window.
QStringList buttonsCut(QWidget& window)
{
    QStringList cut;
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        if (!button->isVisibleTo(&window))
            continue;
        const QRect at(button->mapTo(&window, QPoint(0, 0)), button->size());
        // A button in a scrolled pane is reached by scrolling: its pane must be inside the window.
        QWidget* shown = button;
        for (QWidget* up = button->parentWidget(); up && up != &window; up = up->parentWidget())
            if (up->objectName() == "qt_scrollarea_viewport"_L1)
                shown = up;
        const QRect seen(shown->mapTo(&window, QPoint(0, 0)), shown->size());
        if (!wholeInside(shown == button ? at : seen, window.rect()))
            cut << (button->text().isEmpty() ? button->objectName() : button->text());
    }
    return cut;
}

// The actions of a window's tool bars that neither their bar shows nor its overflow menu ("»") offers.
QStringList actionsUnoffered(QWidget& window)
{
    QStringList unoffered;
    for (QToolBar* bar : window.findChildren<QToolBar*>()) {
        if (!bar->isVisibleTo(&window))
            continue;
        auto* const more = bar->findChild<QToolButton*>(u"qt_toolbar_ext_button"_s);
        const QList<QAction*> offered
            = more && more->isVisibleTo(bar) && more->menu() ? more->menu()->actions() : QList<QAction*>();
        for (QAction* action : bar->actions()) {
            QWidget* const shown = bar->widgetForAction(action);
            if (action->isSeparator() || !action->isVisible() || (shown && shown->isVisibleTo(bar)))
                continue;
            if (!offered.contains(action))
                unoffered << action->text();
        }
    }
    return unoffered;
}

class FitEnvironment : public MainWindowOnServer {
public:
    FitEnvironment()
        : MainWindowOnServer(
            [] {
                registerSessionWindows();
                registerSubsystemWindows();
            },
            childScreen())
    {
        main->showMaximized();
        QCoreApplication::processEvents();
    }
};

// Checks a modal window as it shows: on the screen, its buttons inside it; then, for a register, the
// card its first list opens (of the current row, or a new one).
class ModalCheck {
public:
    explicit ModalCheck(const QString& opener)
        : m_opener(opener)
    {
    }

    int operator()(QDialog& window)
    {
        window.show();
        QCoreApplication::processEvents();
        const QString name = m_opener + u" > "_s + window.windowTitle();
        const QRect screen = window.screen()->availableGeometry();
        EXPECT_TRUE(wholeInside(window.frameGeometry(), screen))
            << name.toStdString() << " at " << rectText(window.frameGeometry()).toStdString() << " on "
            << rectText(screen).toStdString();
        EXPECT_EQ(buttonsCut(window), QStringList()) << name.toStdString();
        EXPECT_EQ(actionsUnoffered(window), QStringList()) << name.toStdString();
        ++checked;
        if (!shotFolder().isEmpty())
            saveShot(window, sizeName() + u"-"_s + window.objectName());
        if (m_depth == 0) {
            ++m_depth;
            openCard(window);
            --m_depth;
        }
        window.hide();
        return QDialog::Rejected;
    }

    int checked = 0;

private:
    void openCard(QDialog& window)
    {
        for (TRegisterView* view : window.findChildren<TRegisterView*>()) {
            if (!view->isVisibleTo(&window))
                continue;
            for (const registers::Action which : { registers::Edit, registers::New }) {
                QAction* const act = view->action(which);
                if (act && act->isEnabled()) {
                    act->trigger();
                    return;
                }
            }
            return;
        }
    }

    const QString m_opener;
    int m_depth = 0;
};

} // namespace

// The child's walk, at the size its parent gave it.
TEST(WindowsOnScreen, EveryCardAndRegisterWindowFits)
{
    if (childScreen().isEmpty())
        GTEST_SKIP() << "run by WindowsFitTheScreen at each size";
    ASSERT_EQ(QGuiApplication::primaryScreen()->size(), childScreen());
    FitEnvironment env;
    QMdiArea* const area = env.main->findChild<QMdiArea*>();
    ASSERT_NE(area, nullptr);

    // The modal registers of the menu, each with a card of its list.
    int modals = 0;
    for (QAction* act : env.main->findChildren<QAction*>()) {
        const QString name = act->objectName();
        // The session's own small dialogs (login, password, message) are shown by themselves.
        static const QStringList session { u"actLogin"_s, u"actChangePassword"_s, u"actNotification"_s };
        if (!act->isEnabled() || !TWindowCatalog::instance().modal(name) || session.contains(name))
            continue;
        SCOPED_TRACE(name.toStdString());
        ModalCheck check(name);
        registers::setModalRunner([&](QDialog& w) { return check(w); });
        act->trigger();
        registers::setModalRunner({});
        EXPECT_GT(check.checked, 0) << "no window opened";
        modals += check.checked;
    }
    EXPECT_GE(modals, 20);

    // The lists, the report and project cards in the MDI area, the contract card among them.
    const QString version
        = env.client
              .behindTheClient(u"SELECT p.ID || ',' || v.ID FROM PP_PROJ p JOIN PP_PROJ_VER v ON v.ID_PROJ = "
                               "p.ID AND v.VERSION = p.ACTIVE_VERSION WHERE p.STATE = 'A' ORDER BY p.ID "
                               "LIMIT 1"_s)
              .toString();
    const QString contract
        = env.client
              .behindTheClient(u"SELECT p.ID || ',' || v.ID FROM PP_PROJ p JOIN PP_PROJ_VER v ON v.ID_PROJ = "
                               "p.ID AND v.VERSION = p.ACTIVE_VERSION WHERE p.STATE = 'A' AND p.ID_CAT <> 1 "
                               "ORDER BY p.ID LIMIT 1"_s)
              .toString();
    env.main->findChild<QAction*>(u"actProjectList"_s)->trigger();
    env.main->findChild<QAction*>(u"actCapitalReport"_s)->trigger();
    const QStringList project = version.split(u',');
    ASSERT_EQ(project.size(), 2);
    env.main->openProjectList(project[0].toLongLong(), project[1].toLongLong());
    const QStringList bond = contract.isEmpty() ? project : contract.split(u',');
    env.main->openContractList(bond[0].toLongLong(), bond[1].toLongLong());
    QCoreApplication::processEvents();
    const QList<QMdiSubWindow*> children = area->subWindowList();
    EXPECT_EQ(children.size(), contract.isEmpty() || contract == version ? 3 : 4);
    for (QMdiSubWindow* sub : children) {
        const std::string name = sub->widget()->objectName().toStdString();
        EXPECT_TRUE(wholeInside(sub->geometry(), area->viewport()->rect()))
            << name << " at " << rectText(sub->geometry()).toStdString() << " in "
            << rectText(area->viewport()->rect()).toStdString();
        EXPECT_EQ(buttonsCut(*sub), QStringList()) << name;
        EXPECT_EQ(actionsUnoffered(*sub), QStringList()) << name;
        if (!shotFolder().isEmpty()) {
            area->setActiveSubWindow(sub);
            QCoreApplication::processEvents();
            saveShot(*env.main, sizeName() + u"-mdi-"_s + sub->widget()->objectName());
        }
    }
}

// Runs the walk at each small screen size the client must fit, each on an offscreen screen of its own.
TEST(WindowsFitTheScreen, AtEachSmallScreenSize)
{
    if (!childScreen().isEmpty())
        GTEST_SKIP() << "the child of a size";
    for (const QSize size : { QSize(1024, 700), QSize(1280, 800) }) {
        SCOPED_TRACE(u"%1x%2"_s.arg(size.width()).arg(size.height()).toStdString());
        QTemporaryDir dir;
        const QString config = dir.filePath(u"screen.json"_s);
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QString(uR"({"screens":[{"name":"small","x":0,"y":0,"width":%1,"height":%2,)"_s
            + uR"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})"_s)
                       .arg(size.width())
                       .arg(size.height())
                       .toUtf8());
        file.close();
        QProcess child;
        QProcessEnvironment environment = childTestEnvironment();
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen:configfile="_s + config);
        environment.insert(u"KORMID_FIT_SCREEN"_s, u"%1x%2"_s.arg(size.width()).arg(size.height()));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), { u"--gtest_filter=WindowsOnScreen.*"_s });
        ASSERT_TRUE(child.waitForFinished(HangGuardMs * 4));
        const QByteArray output = child.readAll();
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    }
}
