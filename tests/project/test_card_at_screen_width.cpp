// The project card as a user with a 1280 x 1024 screen sees it, on the substitute server with its
// demo data: the main window at that size, the card maximized and every tab it offers opened in
// turn. The card stays within the main window, every toolbar shows each of its actions whole,
// and closing a card with unsaved schedule edits asks once. With KORMID_SHOT_DIR set, a picture of
// every tab and of each of its pages goes there.
#include "app/MainWindowOnServer.h"
#include "app/u_SessionWindows.h"
#include "app/u_WindowCatalog.h"
#include "app/u_frmMain.h"
#include "planning/u_dmProjectTimeSheet.h"
#include "planning/u_frmProjectTimeSheet.h"
#include "platform/DataSet.h"
#include "platform/MessageBoxes.h"
#include "platform/widgets/FlowToolBar.h"
#include "project/u_frmProjectList.h"
#include "support/WindowShots.h"
#include "u_SubsystemWindows.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

using namespace Qt::StringLiterals;
using platform::MessageBoxes;

namespace {

constexpr QSize ScreenSize(1280, 1024);

struct ScreenWidthEnvironment : MainWindowOnServer {
    ScreenWidthEnvironment()
        : MainWindowOnServer(
            [] {
                registerSessionWindows();
                registerSubsystemWindows();
            },
            ScreenSize)
    {
        main->show();
    }
};
std::unique_ptr<ScreenWidthEnvironment> widthEnv;

// An active project in realisation whose schedule has sub-steps and whose team, resolutions and
// documents have rows: "project id,version id".
std::pair<qint64, qint64> richProject()
{
    const QStringList ids
        = widthEnv->client
              .behindTheClient(
                  u"SELECT p.ID || ',' || v.ID FROM PP_PROJ p JOIN PP_PROJ_VER v ON v.ID_PROJ = p.ID AND "
                  "v.VERSION = p.ACTIVE_VERSION WHERE p.STATE = 'A' AND v.STATE = 'A' AND p.ID_CAT = 1 AND "
                  "v.ID_STATE IN (20, 30) AND EXISTS (SELECT 1 FROM PP_PROJ_TSH s WHERE s.ID_VER = v.ID AND "
                  "s.STEP_LEVEL = 3) AND EXISTS (SELECT 1 FROM PP_PROJ_TEAM m WHERE m.ID_VER = v.ID) AND "
                  "EXISTS (SELECT 1 FROM PP_PROJ_DECI d WHERE d.ID_VER = v.ID) ORDER BY p.ID LIMIT 1"_s)
              .toString()
              .split(u',');
    EXPECT_EQ(ids.size(), 2) << "the demo data has such a project";
    return ids.size() == 2 ? std::pair { ids[0].toLongLong(), ids[1].toLongLong() } : std::pair { 0LL, 0LL };
}

// The open card of the version, null when there is none.
TfrmProjectList* cardOf(std::pair<qint64, qint64> ids)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QMdiSubWindow* sub : widthEnv->main->findChildren<QMdiSubWindow*>())
        if (auto* card = qobject_cast<TfrmProjectList*>(sub->widget());
            card && !sub->isHidden() && card->IDProject() == ids.first && card->IDVersion() == ids.second)
            return card;
    return nullptr;
}

QMdiSubWindow* frameOf(TfrmProjectList* card)
{
    return qobject_cast<QMdiSubWindow*>(card->parentWidget());
}

TfrmProjectList* openCard(std::pair<qint64, qint64> ids)
{
    widthEnv->main->openProjectList(ids.first, ids.second);
    TfrmProjectList* const card = cardOf(ids);
    EXPECT_NE(card, nullptr);
    if (card) {
        frameOf(card)->showMaximized();
        QCoreApplication::processEvents();
    }
    return card;
}

void closeCards()
{
    widthEnv->main->CloseAllProjectList();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool wholeInside(const QWidget* child, const QWidget* outer)
{
    return outer->rect().contains(QRect(child->mapTo(outer, QPoint(0, 0)), child->size()));
}

// The shown actions of the toolbars shown in `w` whose buttons are hidden (behind an overflow
// button) or cut by the window's edge.
QStringList unseenActions(QWidget* w)
{
    QStringList unseen;
    const auto check = [&](QWidget* bar, QAction* action, QWidget* button) {
        if (action->isSeparator() || !action->isVisible() || !bar->isVisibleTo(w))
            return;
        if (!button || !button->isVisible() || !wholeInside(button, w))
            unseen << action->text();
    };
    for (QToolBar* bar : w->findChildren<QToolBar*>())
        for (QAction* action : bar->actions())
            check(bar, action, bar->widgetForAction(action));
    for (auto* bar : w->findChildren<platform::widgets::FlowToolBar*>())
        for (QAction* action : bar->actions())
            check(bar, action, bar->widgetForAction(action));
    return unseen;
}

// The version's step names as the server keeps them, in order.
QString names(qint64 version)
{
    return widthEnv->client
        .behindTheClient(
            u"SELECT GROUP_CONCAT(NAME, '|') FROM (SELECT NAME FROM PP_PROJ_TSH WHERE ID_VER = %1 "
            "ORDER BY STEP_NUMBER)"_s.arg(version))
        .toString();
}

void shoot(const QString& name)
{
    if (shotFolder().isEmpty())
        return;
    QCoreApplication::processEvents();
    EXPECT_TRUE(saveShot(*widthEnv->main, name));
}

class CardAtScreenWidth : public testing::Test {
protected:
    static void SetUpTestSuite() { widthEnv = std::make_unique<ScreenWidthEnvironment>(); }
    static void TearDownTestSuite() { widthEnv.reset(); }
    void SetUp() override
    {
        ASSERT_TRUE(widthEnv && widthEnv->client.app->ServerConnected());
        MessageBoxes::reset();
    }
    void TearDown() override
    {
        registers::setModalRunner({});
        closeCards();
    }
};

} // namespace

// Every tab of a maximized card, opened in turn at the width of the screen: the card stays within
// the main window, and each toolbar of the tab and of its pages shows all of its actions.
TEST_F(CardAtScreenWidth, EveryTabFitsAndShowsAllItsActions)
{
    TfrmProjectList* card = openCard(richProject());
    ASSERT_NE(card, nullptr);
    QMdiArea* const area = widthEnv->main->mdiArea();
    int shown = 0;
    for (QAction* const open : card->projectToolbar()->actions()) {
        if (!open->isVisible() || !open->isEnabled())
            continue;
        SCOPED_TRACE(open->text().toStdString());
        open->trigger();
        QCoreApplication::processEvents();
        ++shown;
        QWidget* const tab = card->tabs()->currentWidget();
        ASSERT_NE(tab, nullptr);
        EXPECT_LE(frameOf(card)->width(), area->viewport()->width()) << "the card is wider than the window";
        EXPECT_EQ(unseenActions(card).join(u", "_s).toStdString(), "");
        shoot(u"card-%1"_s.arg(open->objectName()));
        // The pages of a tab, each in front once.
        for (QTabWidget* pages : tab->findChildren<QTabWidget*>()) {
            for (int i = 1; i < pages->count(); ++i) {
                if (!pages->isTabVisible(i))
                    continue;
                pages->setCurrentIndex(i);
                QCoreApplication::processEvents();
                EXPECT_LE(frameOf(card)->width(), area->viewport()->width())
                    << pages->tabText(i).toStdString();
                EXPECT_EQ(unseenActions(card).join(u", "_s).toStdString(), "")
                    << pages->tabText(i).toStdString();
                shoot(u"card-%1-%2"_s.arg(open->objectName()).arg(i));
            }
            pages->setCurrentIndex(0);
        }
    }
    EXPECT_GE(shown, 15) << "the administrator opens the card's tabs";

    // A card opened again maximized, after the first one is closed, fits too.
    const auto ids = std::pair { card->IDProject(), card->IDVersion() };
    closeCards();
    card = openCard(ids);
    ASSERT_NE(card, nullptr);
    card->action(u"actProjectTimeSheet"_s)->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(frameOf(card)->isMaximized());
    EXPECT_LE(frameOf(card)->width(), area->viewport()->width());
    EXPECT_LE(frameOf(card)->minimumSizeHint().width(), area->viewport()->width());
}

// Closing a card whose schedule holds unsaved edits asks the save question once; declined, the
// edits are dropped and nothing reaches the server.
TEST_F(CardAtScreenWidth, ClosingACardWithUnsavedScheduleEditsAsksOnce)
{
    const auto ids = richProject();
    TfrmProjectList* const card = openCard(ids);
    ASSERT_NE(card, nullptr);
    card->action(u"actProjectTimeSheet"_s)->trigger();
    auto* const schedule = qobject_cast<TfrmProjectTimeSheet*>(card->tab(u"TfrmProjectTimeSheet"_s));
    ASSERT_NE(schedule, nullptr);
    platform::DataSet& steps = *schedule->dmData()->mdSteps();
    ASSERT_GT(steps.recordCount(), 1);
    // A renamed step, as the step card leaves it.
    steps.setRecNo(2);
    steps.edit();
    steps.setValue(u"NAME"_s, u"Neuložený název"_s);
    steps.post();
    schedule->dmData()->bProjectTimeSheetChanged = true;
    const QString stored = names(ids.second);

    MessageBoxes::clearShown();
    MessageBoxes::setNextAnswer(MessageBoxes::No);
    frameOf(card)->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QString question = widthEnv->client.app->getMess(u"frmProjectTimeSheet\\TimeSheet_changed"_s);
    int asked = 0;
    for (const auto& box : MessageBoxes::shown())
        asked += box.text == question;
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(cardOf(ids), nullptr);
    EXPECT_EQ(names(ids.second), stored);
}
