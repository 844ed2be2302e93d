/*
 * Drives a date edit through its line edit, its setters and its popup calendar, and checks the
 * date, the text and the warnings that result. Signals that a user's action would raise are
 * emitted by hand where a test sets the text or the day directly. Warnings are recorded by
 * MessageBoxes, so they can be read back afterwards.
 */
#include "platform/MessageBoxes.h"
#include "platform/widgets/DateEdit.h"
#include "support/WindowShots.h"

#include <QCalendarWidget>
#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using platform::MessageBoxes;
using platform::widgets::DateEdit;
using namespace Qt::StringLiterals;

namespace {

// The recorded messages are shared by the whole program, so they are reset before and after each
// test.
class DateEditTest : public testing::Test {
protected:
    void SetUp() override { MessageBoxes::reset(); }
    void TearDown() override { MessageBoxes::reset(); }
    DateEdit edit;
};

TEST_F(DateEditTest, TakesAndShowsDayMonthYearWithPointsAndEmptyIsNoDate)
{
    EXPECT_EQ(edit.lineEdit()->text(), QString());
    EXPECT_TRUE(edit.date().isNull());
    EXPECT_LE(edit.dateTime().msecs(), 0);
    QSignalSpy changed(&edit, &DateEdit::dateChanged);

    // The keys arrive one at a time, and the unfinished texts along the way must not count as
    // dates. That is why exactly one change is expected.
    QTest::keyClicks(edit.lineEdit(), u"31.12.2021"_s);
    EXPECT_EQ(edit.date(), QDate(2021, 12, 31));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().first().toDate(), QDate(2021, 12, 31));

    edit.setDate(QDate(2021, 1, 2));
    EXPECT_EQ(edit.lineEdit()->text(), u"02.01.2021"_s);
    // The wire's zero date and a null date both show empty.
    edit.setDate(QDate(1899, 12, 30));
    EXPECT_EQ(edit.lineEdit()->text(), QString());
    EXPECT_TRUE(edit.date().isNull());
    edit.setDateTime(platform::DateTime::fromDate(QDate(2024, 2, 29)));
    EXPECT_EQ(edit.lineEdit()->text(), u"29.02.2024"_s);
    edit.setDateTime(platform::DateTime());
    EXPECT_EQ(edit.lineEdit()->text(), QString());
}

TEST_F(DateEditTest, ShortFormsAreShownInFullWhenTheEditIsLeft)
{
    QTest::keyClicks(edit.lineEdit(), u"1. 2. 2021"_s);
    EXPECT_EQ(edit.date(), QDate(2021, 2, 1));
    // The short form is already a valid date while typing. Leaving the edit only rewrites 1. 2.
    // 2021 as 01.02.2021, and no warning appears.
    emit edit.lineEdit()->editingFinished();
    EXPECT_EQ(edit.lineEdit()->text(), u"01.02.2021"_s);
    EXPECT_TRUE(MessageBoxes::shown().isEmpty());
}

TEST_F(DateEditTest, TextThatIsNoDateIsRefusedWithACzechMessageAndTheDateStays)
{
    edit.setDate(QDate(2021, 5, 4));
    // Three ways to fail: a day that February lacks, a text with one part missing and a thirteenth
    // month.
    for (const QString& bad : { u"31.02.2021"_s, u"12.2021"_s, u"1.13.2021"_s }) {
        SCOPED_TRACE(bad.toStdString());
        MessageBoxes::clearShown();
        edit.lineEdit()->setText(bad);
        // setText does not emit textEdited, so the signal is sent here as if the user had typed.
        // The old date stays, and its text returns once editing finishes.
        emit edit.lineEdit()->textEdited(bad);
        EXPECT_EQ(edit.date(), QDate(2021, 5, 4));
        emit edit.lineEdit()->editingFinished();
        EXPECT_EQ(edit.lineEdit()->text(), u"04.05.2021"_s);
        const auto shown = MessageBoxes::shown();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].kind, MessageBoxes::Kind::Warning);
        EXPECT_TRUE(shown[0].text.contains(u"není platné datum"_s));
    }
}

TEST_F(DateEditTest, TheCalendarIsCzechStartsWeeksOnMondayAndOpensAtTodayWhenEmpty)
{
    edit.show();
    edit.showCalendar();
    QCalendarWidget* const calendar = edit.calendar();
    EXPECT_TRUE(edit.popup()->isVisible());
    EXPECT_EQ(calendar->firstDayOfWeek(), Qt::Monday);
    const QDate today = QDate::currentDate();
    EXPECT_EQ(calendar->selectedDate(), today);
    EXPECT_EQ(calendar->monthShown(), today.month());
    EXPECT_EQ(calendar->yearShown(), today.year());
    static const char* const months[] = { "leden", "únor", "březen", "duben", "květen", "červen", "červenec",
        "srpen", "září", "říjen", "listopad", "prosinec" };
    // The button is found by the object name Qt gives it inside the calendar. The check for null
    // stops the test before the pointer is used.
    auto* const monthButton = calendar->findChild<QToolButton*>(u"qt_calendar_monthbutton"_s);
    ASSERT_NE(monthButton, nullptr);
    // Months count from 1 and the array from 0, so March is months[2], "březen".
    EXPECT_EQ(monthButton->text(), QString::fromUtf8(months[today.month() - 1]));
    saveShot(*edit.popup(), u"date-edit-calendar"_s);

    // A picked day goes into the edit; with a date, the calendar opens at it.
    calendar->setSelectedDate(QDate(2022, 3, 15));
    // Selecting a date in code does not raise clicked, and it is the click that fills the edit and
    // closes the popup.
    emit calendar->clicked(QDate(2022, 3, 15));
    EXPECT_FALSE(edit.popup()->isVisible());
    EXPECT_EQ(edit.lineEdit()->text(), u"15.03.2022"_s);
    edit.showCalendar();
    EXPECT_EQ(calendar->monthShown(), 3);
    EXPECT_EQ(calendar->yearShown(), 2022);
}

} // namespace
