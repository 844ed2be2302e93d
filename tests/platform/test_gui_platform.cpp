#include "platform/MessageBoxes.h"
#include "platform/ScreenCursor.h"
#include "platform/widgets/GuiPlatform.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using platform::MessageBoxes;
using platform::ScreenCursor;
using namespace Qt::StringLiterals;

namespace {

struct Click {
    MessageBoxes::Kind kind;
    const char* box;
    const char* button;
    const char* buttonText;
    int answer;
};

// Clicks a button of the next modal box once it is shown; records what the box looked like.
struct BoxClicker {
    QString objectName;
    QString title;
    QString text;

    void clickSoon(const QString& buttonName)
    {
        QTimer::singleShot(0, [this, buttonName] {
            auto* const box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            objectName = box->objectName();
            title = box->windowTitle();
            text = box->text();
            auto* const button = box->findChild<QPushButton*>(buttonName);
            ASSERT_NE(button, nullptr);
            button->click();
        });
    }
};

class GuiPlatformTest : public testing::Test {
protected:
    void SetUp() override
    {
        MessageBoxes::reset();
        platform::widgets::installGuiPlatform();
    }
    void TearDown() override
    {
        MessageBoxes::setPresenter(nullptr);
        ScreenCursor::setDriver(nullptr);
        MessageBoxes::reset();
    }
};

TEST_F(GuiPlatformTest, EachButtonGivesItsAnswer)
{
    const Click clicks[] = {
        { MessageBoxes::Kind::QuestionYesNo, "mdlgQuestionYesNo", "btnYes", "Ano", MessageBoxes::Yes },
        { MessageBoxes::Kind::QuestionYesNo, "mdlgQuestionYesNo", "btnNo", "Ne", MessageBoxes::No },
        { MessageBoxes::Kind::FileOperation, "mdlgFileOperation", "btnOpen", "Otevřít", MessageBoxes::Open },
        { MessageBoxes::Kind::FileOperation, "mdlgFileOperation", "btnSave", "Uložit", MessageBoxes::Save },
        { MessageBoxes::Kind::FileOperation, "mdlgFileOperation", "btnBack", "Zpět", MessageBoxes::Back },
        { MessageBoxes::Kind::Error, "mdlgError", "btnOk", "OK", MessageBoxes::Ok },
        { MessageBoxes::Kind::Warning, "mdlgWarning", "btnOk", "OK", MessageBoxes::Ok },
    };
    for (const Click& c : clicks) {
        SCOPED_TRACE(c.button);
        BoxClicker clicker;
        clicker.clickSoon(QString::fromLatin1(c.button));
        int answer = MessageBoxes::Ok;
        switch (c.kind) {
        case MessageBoxes::Kind::QuestionYesNo:
            answer = MessageBoxes::questionYesNo(u"Text otázky"_s);
            break;
        case MessageBoxes::Kind::FileOperation:
            answer = MessageBoxes::fileOperation(u"Text otázky"_s);
            break;
        case MessageBoxes::Kind::Error:
            MessageBoxes::error(u"Text otázky"_s);
            break;
        case MessageBoxes::Kind::Warning:
            MessageBoxes::warning(u"Text otázky"_s);
            break;
        }
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(clicker.objectName, QString::fromLatin1(c.box));
        EXPECT_EQ(clicker.title, MessageBoxes::caption(c.kind));
        EXPECT_EQ(clicker.text, u"Text otázky"_s);
        EXPECT_EQ(MessageBoxes::shown().back().answer, c.answer);
    }
}

TEST_F(GuiPlatformTest, QueuedAnswerShowsNoBox)
{
    MessageBoxes::setNextAnswer(MessageBoxes::Yes);
    EXPECT_EQ(MessageBoxes::questionYesNo(u"Opravdu?"_s), MessageBoxes::Yes);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(GuiPlatformTest, QtsOwnDialogsSpeakCzech)
{
    EXPECT_TRUE(platform::widgets::installQtCzech());
    // The save dialog's title and its buttons, as Qt's Czech translation gives them.
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Save As"), u"Uložit jako"_s);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"Zrušit"_s);
}

TEST_F(GuiPlatformTest, WaitCursorIsShownAndRemoved)
{
    {
        platform::WaitCursor wait;
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace
