/*
 * Exercises the widget layer with real Qt objects: modal message boxes, the wait cursor, Czech
 * texts, the read-ahead at start, spoken field names and check boxes on tool bars. The box and
 * cursor tests share a fixture, because the installed presenter and cursor driver are static state
 * that outlives a test. A modal box holds the test inside its own event loop, so the click that
 * ends it is queued before the box opens. The name tests show whole dialogs and ask Qt's
 * accessibility layer what it would speak, and the tool bar test lets events run so that the
 * layout settles before it looks.
 */
#include "app/SessionFakes.h"
#include "contracts/u_frmProjectBond.h"
#include "planning/u_dlgProjectTimeSheet.h"
#include "planning/u_frmProjectTask.h"
#include "platform/MessageBoxes.h"
#include "platform/ScreenCursor.h"
#include "platform/widgets/CheckBoxAction.h"
#include "platform/widgets/DateEdit.h"
#include "platform/widgets/FieldNames.h"
#include "platform/widgets/GuiPlatform.h"
#include "platform/widgets/StartReadAhead.h"
#include "projectinfo/u_frmProjectInci.h"
#include "toolkit/u_dlgRegister.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <map>

using platform::MessageBoxes;
using platform::ScreenCursor;
using namespace Qt::StringLiterals;

namespace {

// One row of the button table. The box and button members are Qt object names, by which the
// widgets are looked up and compared, so they do not depend on the language.
struct Click {
    MessageBoxes::Kind kind;
    const char* box;
    const char* button;
    const char* buttonText;
    int answer;
};

// Clicks a button of the next modal box once it is shown; records what the box looked like.
struct BoxClicker {
    // Copies taken before the click, so they can still be compared once the call that opened the
    // box has returned.
    QString objectName;
    QString title;
    QString text;

    // Call it before opening the box: the opening call does not return until the box is answered.
    // The queued lambda keeps a pointer to this object, so the clicker must live until the box is
    // closed.
    void clickSoon(const QString& buttonName)
    {
        // A zero timer fires when an event loop next runs, which here is the loop of the modal box
        // itself.
        QTimer::singleShot(0, [this, buttonName] {
            auto* const box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // A failed ASSERT returns from the lambda, not from the test that queued it.
            ASSERT_NE(box, nullptr);
            objectName = box->objectName();
            title = box->windowTitle();
            text = box->text();
            auto* const button = box->findChild<QPushButton*>(buttonName);
            ASSERT_NE(button, nullptr);
            // The click ends the box's event loop and lets the waiting call return, so everything
            // to be recorded is read before it.
            button->click();
        });
    }
};

// Puts the GUI platform in place around each test that uses message boxes or the wait cursor, and
// takes it out again whatever the test's result.
class GuiPlatformTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Reset comes first, so answers and records of an earlier test in the same process do not
        // reach this one.
        MessageBoxes::reset();
        platform::widgets::installGuiPlatform();
    }
    void TearDown() override
    {
        // Presenter and driver are set for the whole process; left in place, they would also serve
        // later tests that do not use this fixture.
        MessageBoxes::setPresenter(nullptr);
        ScreenCursor::setDriver(nullptr);
        MessageBoxes::reset();
    }
};

TEST_F(GuiPlatformTest, EachButtonGivesItsAnswer)
{
    // A kind with several buttons has a row for each, since one box can be answered just once.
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
        // A new clicker for each row: if the timer found no box, the fields stay empty and the
        // comparisons fail, instead of passing on the texts of the row before.
        BoxClicker clicker;
        clicker.clickSoon(QString::fromLatin1(c.button));
        // The error and warning calls give no result here, so this preset stands for them; the two
        // question kinds overwrite it.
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
        // For errors and warnings this is the check that counts, as their local answer is the
        // preset Ok.
        EXPECT_EQ(MessageBoxes::shown().back().answer, c.answer);
    }
}

TEST_F(GuiPlatformTest, QueuedAnswerShowsNoBox)
{
    // No clicker is queued in this test, so a box that did open would leave the next call waiting
    // for a user.
    MessageBoxes::setNextAnswer(MessageBoxes::Yes);
    EXPECT_EQ(MessageBoxes::questionYesNo(u"Opravdu?"_s), MessageBoxes::Yes);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(GuiPlatformTest, QtsOwnDialogsSpeakCzech)
{
    // The lookups below depend on this call; translate() hands back the English source text when
    // no translation is found.
    EXPECT_TRUE(platform::widgets::installQtCzech());
    // The save dialog's title and its buttons, as Qt's Czech translation gives them.
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Save As"), u"Uložit jako"_s);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"Zrušit"_s);
    // What the catalogue lacks: the "Typ" of a folder in the file list, as the dialog asks for it.
    EXPECT_EQ(QFileIconProvider().type(QFileInfo(QDir::tempPath())), u"Složka"_s);
    // The first argument is the context and has to match as well as the text: under another
    // context the same word "Drive" would come back in English.
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Drive"), u"Jednotka"_s);
}

TEST_F(GuiPlatformTest, WaitCursorIsShownAndRemoved)
{
    {
        // The block is the point of the test: the cursor is removed by the destructor at its end,
        // with no call to restore it.
        platform::WaitCursor wait;
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    // Null means Qt's stack of override cursors is empty, so nothing was pushed without being
    // popped.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// What a screen reader says of the field that has the focus.
QString spokenName(QWidget* w)
{
    // Qt keeps ownership of the interface, so it is not deleted here. A widget without one gives
    // an empty name, which fails the caller's comparison instead of crashing.
    QAccessibleInterface* const a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name) : QString();
}

// The program's start reads the fonts and image formats ahead while its first windows are made: a
// text measured and an icon read meanwhile wait for the reading and come out as after it.
TEST(StartReadAheadTest, ATextMeasuredAndAnIconReadMeanwhileComeOutAsAfter)
{
    platform::widgets::StartReadAhead readAhead;
    const QString text = u"Připojení:odpojen"_s;
    // Text and icon are both taken before finish(), while the reading may still be going on; the
    // same two calls are repeated after it.
    const int during = QFontMetrics(QFont()).horizontalAdvance(text);
    const QSize icon = QApplication::style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(48, 48).size();
    readAhead.finish();
    // Without this, two empty pixmaps would compare equal and the next check would prove nothing;
    // the width check against 0 does the same for the text.
    EXPECT_FALSE(icon.isEmpty());
    EXPECT_EQ(icon, QApplication::style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(48, 48).size());
    EXPECT_GT(during, 0);
    EXPECT_EQ(during, QFontMetrics(QFont()).horizontalAdvance(text));
    EXPECT_FALSE(QFontDatabase::families().isEmpty());
}

// The cards' date edits, each told apart by its label: the line that takes the focus and the
// edit itself carry the label's text, so no two dates of a card sound alike.
TEST(FieldNamesTest, EveryDateOfTheCardsIsNamedByItsLabel)
{
    // Has to come before the cards are shown, because a field gets its name from its label when
    // its window is shown.
    platform::widgets::installFieldNames();
    TestSession session;
    struct Card {
        const char* name;
        // The cards have different constructors, so each row brings its own maker. The makers that
        // need the session hold it by reference, and it is declared before them to outlive them.
        std::function<std::unique_ptr<QDialog>()> make;
        std::map<QString, QString> dates; // object name, the label's text
    };
    // The names are listed per card because one object name can carry different labels:
    // edtNOTIF_DATE is "Datum notifikace" on the task and "Datum zaslání" on the step.
    const Card cards[] = {
        { "incident",
            [&] { return std::make_unique<TdlgRegister>(registers::projectInci(), session, nullptr); },
            { { u"edtINCI_DATE"_s, u"Datum vzniku"_s }, { u"edtSOLVE_DATE"_s, u"Datum vyřešení"_s } } },
        { "task", [&] { return std::make_unique<TdlgProjectTask>(session, nullptr, false); },
            { { u"edtDATE_SUBMISSION"_s, u"Datum zadání"_s }, { u"edtDATE_SOLUTION"_s, u"Datum splnění"_s },
                { u"edtNOTIF_DATE"_s, u"Datum notifikace"_s } } },
        { "obligation", [&] { return std::make_unique<TdlgProjectBond>(session, nullptr); },
            { { u"edtDATE_DURATION"_s, u"Termín trvání závazku"_s },
                { u"edtDATE_FULFILLMENT"_s, u"Termín plnění závazku"_s },
                { u"edtNOTIF_DATE"_s, u"Datum notifikace"_s } } },
        { "key dates", [&] { return std::make_unique<TdlgProjectTimeSheetMain>(session, nullptr); },
            { { u"edtSTART_DATE_PREP"_s, u"Začátek přípravy projektu"_s },
                { u"edtSTART_DATE_RUN"_s, u"Začátek realizace projektu"_s },
                { u"edtSTOP_DATE"_s, u"Konec realizace projektu"_s },
                { u"edtBILL_DATE"_s, u"Vyúčtování projektu"_s } } },
        { "step", [] { return std::make_unique<TdlgProjectTimeSheetStep>(nullptr, false); },
            { { u"edtSTART_DATE"_s, u"Začátek"_s }, { u"edtSTOP_DATE"_s, u"Konec"_s },
                { u"edtNOTIF_DATE"_s, u"Datum zaslání"_s } } },
    };
    for (const Card& c : cards) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<QDialog> card = c.make();
        card->show();
        const QList<platform::widgets::DateEdit*> dates = card->findChildren<platform::widgets::DateEdit*>();
        // The loop below catches a date missing from the table; the count also catches a table
        // entry with no date on the card.
        EXPECT_EQ(size_t(dates.size()), c.dates.size()) << "a date the table does not know";
        for (platform::widgets::DateEdit* date : dates) {
            SCOPED_TRACE(date->objectName().toStdString());
            const auto expected = c.dates.find(date->objectName());
            ASSERT_NE(expected, c.dates.end());
            // Focus rests in the inner line edit, which is a widget of its own with its own
            // accessible name, so both it and the date edit are asked.
            EXPECT_EQ(spokenName(date->lineEdit()), expected->second);
            EXPECT_EQ(spokenName(date), expected->second);
        }
    }
}

// The name follows the label's text, without its mnemonic and colon; a name set otherwise stays.
TEST(FieldNamesTest, TheLabelNamesItsBuddyAndTheTextFieldsInsideIt)
{
    platform::widgets::installFieldNames();
    QWidget window;
    auto* const form = new QFormLayout(&window);
    auto* const date = new platform::widgets::DateEdit;
    // addRow() with a text makes the label and sets the field as its buddy, which is the tie the
    // name follows. The ampersand marks the mnemonic.
    form->addRow(u"&Datum předání:"_s, date);
    auto* const named = new QLineEdit;
    // Set before the window is shown, so the naming finds it already there and must not replace it
    // with "Poznámka".
    named->setAccessibleName(u"Vlastní jméno"_s);
    form->addRow(u"Poznámka"_s, named);
    window.show();
    EXPECT_EQ(spokenName(date->lineEdit()), u"Datum předání"_s);
    EXPECT_EQ(spokenName(named), u"Vlastní jméno"_s);
    // A label whose text changes names its field anew the next time it is shown.
    auto* const label = qobject_cast<QLabel*>(form->labelForField(date));
    ASSERT_NE(label, nullptr);
    label->setText(u"Datum uzavření smlouvy"_s);
    // Changing the text alone is not expected to rename the field; hiding and showing the window
    // is what brings the new name.
    window.hide();
    window.show();
    EXPECT_EQ(spokenName(date->lineEdit()), u"Datum uzavření smlouvy"_s);
    if (auto* const year = date->calendar()->findChild<QAbstractSpinBox*>())
        EXPECT_TRUE(year->accessibleName().isEmpty()) << "the calendar is a window of its own";
}

} // namespace

// A check box on a tool bar too narrow for it is offered by the bar's overflow menu, as a check box
// there too; ticking either one ticks the action and the other.
TEST(CheckBoxActionTest, TheOverflowMenuOffersTheBoxAndBothFollowTheAction)
{
    QWidget window;
    auto* const bar = new QToolBar(&window);
    // These three captions come first and fill the bar, so at a window width of 200 the check box
    // added after them no longer fits.
    for (const char* caption : { "Sestava podle ORJ", "Součtová sestava podle ORJ", "Sestava podle §" })
        bar->addAction(QString::fromUtf8(caption));
    auto* const thousands = new platform::widgets::CheckBoxAction(u"Částky v tisících Kč"_s, &window);
    // The check boxes belonging to this action are looked up below as chbThousands: the name of
    // the action with act replaced by chb.
    thousands->setObjectName(u"actThousands"_s);
    thousands->setChecked(true);
    bar->addAction(thousands);
    auto* const layout = new QVBoxLayout(&window);
    layout->addWidget(bar);
    window.resize(200, 100);
    window.show();
    // The bar decides what overflows when it is laid out, so pending events must run before its
    // children are examined.
    QCoreApplication::processEvents();

    auto* const onBar = bar->findChild<QCheckBox*>(u"chbThousands"_s);
    ASSERT_NE(onBar, nullptr);
    EXPECT_FALSE(onBar->isVisible()) << "the bar is too narrow for it";
    // This is the object name Qt itself gives to the button that opens a tool bar's overflow.
    auto* const more = bar->findChild<QToolButton*>(u"qt_toolbar_ext_button"_s);
    ASSERT_TRUE(more && more->isVisible() && more->menu());
    QMenu* const menu = more->menu();
    ASSERT_TRUE(menu->actions().contains(thousands));
    // popup() returns at once, where exec() would keep the test inside the menu.
    menu->popup(QPoint());
    QCoreApplication::processEvents();
    auto* const inMenu = menu->findChild<QCheckBox*>(u"chbThousands"_s);
    ASSERT_NE(inMenu, nullptr);
    EXPECT_TRUE(inMenu->isVisible());
    EXPECT_TRUE(inMenu->isChecked());
    // The action starts checked, so this click clears it; the action and the hidden box on the bar
    // must both follow.
    inMenu->click();
    EXPECT_FALSE(thousands->isChecked());
    EXPECT_FALSE(onBar->isChecked());
    menu->hide();
    // Now the other way round, from the bar to the menu, whose box has to follow even while the
    // menu is hidden.
    onBar->setChecked(true);
    EXPECT_TRUE(thousands->isChecked());
    EXPECT_TRUE(inMenu->isChecked());
}
