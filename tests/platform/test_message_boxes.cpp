/*
 * Checks the message boxes with no presenter installed, when each call returns an answer at once
 * and leaves a record. Answers come from a queue the test fills beforehand, or from a default for
 * the kind of box once the queue is empty. The queue and the record are static state, so the
 * fixture resets them around each test.
 */
#include "platform/MessageBoxes.h"

#include <gtest/gtest.h>

using platform::MessageBoxes;
using namespace Qt::StringLiterals;

namespace {

class MessageBoxesTest : public testing::Test {
protected:
    void SetUp() override { MessageBoxes::reset(); }
    void TearDown() override { MessageBoxes::reset(); }
};

TEST_F(MessageBoxesTest, WithoutPresenterEachBoxGetsItsSafeAnswer)
{
    EXPECT_EQ(MessageBoxes::questionYesNo(u"Smazat?"_s), MessageBoxes::No);
    EXPECT_EQ(MessageBoxes::fileOperation(u"Otevřít nebo uložit?"_s), MessageBoxes::Back);
    MessageBoxes::error(u"x"_s);
    MessageBoxes::warning(u"y"_s);
    const auto shown = MessageBoxes::shown();
    // Stops the test here on a wrong count, since the indexing below would run past the end.
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[2].answer, MessageBoxes::Ok);
    EXPECT_EQ(shown[3].answer, MessageBoxes::Ok);
}

TEST_F(MessageBoxesTest, QueuedAnswersAreTakenInTurnAndTextsRecorded)
{
    MessageBoxes::setNextAnswer(MessageBoxes::Yes);
    MessageBoxes::setNextAnswer(MessageBoxes::Save);
    EXPECT_EQ(MessageBoxes::questionYesNo(u"Ukončit aplikaci?"_s), MessageBoxes::Yes);
    EXPECT_EQ(MessageBoxes::fileOperation(u"Soubor"_s), MessageBoxes::Save);
    // Two answers were queued and both are taken, so the third box falls back to No.
    EXPECT_EQ(MessageBoxes::questionYesNo(u"Znovu?"_s), MessageBoxes::No);

    const auto shown = MessageBoxes::shown();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0].kind, MessageBoxes::Kind::QuestionYesNo);
    EXPECT_EQ(shown[0].text, u"Ukončit aplikaci?"_s);
    EXPECT_EQ(shown[1].kind, MessageBoxes::Kind::FileOperation);
    EXPECT_EQ(shown[1].answer, MessageBoxes::Save);
}

TEST_F(MessageBoxesTest, CaptionsAndAnswerValues)
{
    EXPECT_EQ(MessageBoxes::caption(MessageBoxes::Kind::Error), u"Chyba akce"_s);
    EXPECT_EQ(MessageBoxes::caption(MessageBoxes::Kind::Warning), u"Upozornění"_s);
    EXPECT_EQ(MessageBoxes::caption(MessageBoxes::Kind::QuestionYesNo), u"Dotaz"_s);
    EXPECT_EQ(MessageBoxes::caption(MessageBoxes::Kind::FileOperation), u"Dotaz"_s);
    EXPECT_EQ(MessageBoxes::Yes, 6);
    EXPECT_EQ(MessageBoxes::No, 7);
    // Open equals Yes and Save equals No, so a recorded answer can be told apart only together
    // with its kind.
    EXPECT_EQ(MessageBoxes::Open, 6);
    EXPECT_EQ(MessageBoxes::Save, 7);
    EXPECT_EQ(MessageBoxes::Back, 2);
}

TEST_F(MessageBoxesTest, RecordKeepsTheLatestBoxesOnly)
{
    // Of boxes 0 to 299 the record keeps 256, so the first 44 drop out.
    for (int i = 0; i < 300; ++i)
        MessageBoxes::warning(QString::number(i));
    const auto shown = MessageBoxes::shown();
    ASSERT_EQ(shown.size(), 256);
    EXPECT_EQ(shown.back().text, u"299"_s);
}

} // namespace
