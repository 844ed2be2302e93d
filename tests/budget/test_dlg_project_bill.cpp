// The budget cards over a scripted server: the version card's year and proposal rules, the
// coverage card's last values, and a card whose record could not be read.
#include "app/SessionFakes.h"
#include "budget/u_dlgProjectBill.h"
#include "platform/MessageBoxes.h"
#include "platform/ResultTable.h"
#include "platform/UserStorage.h"
#include "server/u_globalRecord.h"
#include "support/ServerDecimalComma.h"
#include "toolkit/u_dlgRegister.h"

#include <QCheckBox>
#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::MessageBoxes;

namespace {

// Builds the one-row table a getRecord call answers. The values in the row must keep the order in
// which the two loops declare the columns: five integers, then five texts. The proposal argument
// becomes ID_CALC and also decides CALC_NAME: 41 gives a name, 0 leaves the text empty, which is
// how a version outside any proposal looks.
platform::ResultTable version(int year, const QString& calcYes, qint64 proposal)
{
    platform::ResultTable t;
    for (const char* c : { "ID", "ID_VER", "VERSION", "ID_CALC", "BUDG_YEAR" })
        t.columns.push_back({ QString::fromLatin1(c), platform::FieldType::Int64 });
    for (const char* c : { "CALC_NAME", "BUDG_LOCK", "FIN_REPORT", "STATE", "CALC_YES" })
        t.columns.push_back({ QString::fromLatin1(c), platform::FieldType::WideString });
    t.rows.push_back({ qint64(12), qint64(7), qint64(2), proposal, qint64(year),
        proposal > 0 ? u"Návrh 2026"_s : QString(), u"N"_s, u"N"_s, u"A"_s, calcYes });
    return t;
}

// The deadline is counted from today, so 30 is an open proposal and -1 one that ended yesterday,
// whatever day the test runs. The id follows the year: 2026 gives 2066.
TCapitalRecord proposal(int year, int daysOpen)
{
    TCapitalRecord p;
    p.ID = 40 + year;
    p.Name = u"Návrh kapitálového rozpočtu na rok %1"_s.arg(year);
    p.BudgetYear = year;
    p.DeadLineDate = platform::DateTime::fromDate(QDate::currentDate().addDays(daysOpen));
    return p;
}

class BillCards : public testing::Test {
protected:
    void SetUp() override
    {
        session.setTestLogin({ u"Role_Admin"_s });
        MessageBoxes::reset();
        // The picker lives outside the fixture, and a test replaces it with a lambda that refers
        // to its own local cases. TearDown must put the old one back, or a later test could call
        // into variables that are gone.
        saved = budget::billPickers().proposal;
    }
    void TearDown() override { budget::billPickers().proposal = saved; }

    // The name must be the object name of a line edit on the card, such as edtBUDG_YEAR, because
    // the search result is used without a null check.
    QString field(TdlgRegister& card, const QString& name) const
    {
        return card.findChild<QLineEdit*>(name)->text();
    }

    const ServerDecimalComma comma;
    TestSession session;
    std::function<std::optional<TCapitalRecord>(QWidget*)> saved;
};

} // namespace

TEST_F(BillCards, TheVersionCardsYearAndProposalRules)
{
    // A version stored without a year is offered the year after the current one, so the
    // expectation has to be computed from today as well.
    const int next = QDate::currentDate().year() + 1;
    struct Case {
        const char* what;
        int storedYear;
        TCapitalRecord chosen;
        int year; // afterwards
        bool taken;
        const char* warning; // key, or none
    };
    // The first proposal lies three years past the offered year, so taking over its year shows as
    // a change: in 2026 the card offers 2027 and ends at 2030. The closed proposal has the right
    // year, which leaves its deadline as the sole ground for refusal.
    const std::vector<Case> cases {
        { "no year yet: any proposal's year", 0, proposal(next + 3, 30), next + 3, true, nullptr },
        { "a year stored: a proposal of that year", 2026, proposal(2026, 30), 2026, true, nullptr },
        { "a year stored: another year is refused", 2026, proposal(2027, 30), 2026, false,
            "frmProjectBill\\Capital_has_different_year" },
        { "closed proposals are refused", 2026, proposal(2026, -1), 2026, false,
            "frmProjectBill\\Capital_is_out_of_date" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MessageBoxes::reset();
        // The answer has to be scripted before LoadRecord asks for it. CALC_YES "N" and proposal 0
        // describe a version in no proposal, the state in which the box can still be ticked.
        session.channel->answer(u"TdsnProjectBill.getRecord"_s, version(c.storedYear, u"N"_s, 0));
        budget::billPickers().proposal = [&](QWidget*) { return std::optional(c.chosen); };
        TdlgRegister card(budget::billCard(), session, nullptr);
        card.LoadRecord(12);
        EXPECT_EQ(field(card, u"edtBUDG_YEAR"_s), QString::number(c.storedYear > 0 ? c.storedYear : next));
        auto* include = card.findChild<QCheckBox*>(u"chbCALC_YES"_s);
        EXPECT_TRUE(include->isEnabled());
        // Ticking makes a proposal compulsory, which turns OK off. A refused pick leaves it off
        // and an accepted one turns it on, so the button's state further down tells the two apart.
        include->setChecked(true);
        EXPECT_FALSE(card.btnOk()->isEnabled()) << "ticked without a proposal";
        // The click runs the replaced picker at once, so the fields can be read on the next line.
        card.findChild<QToolButton*>(u"btnCALC_NAMEPick"_s)->click();
        EXPECT_EQ(field(card, u"edtBUDG_YEAR"_s), QString::number(c.year));
        EXPECT_EQ(field(card, u"edtCALC_NAME"_s).isEmpty(), !c.taken);
        EXPECT_EQ(card.btnOk()->isEnabled(), c.taken);
        if (c.warning) {
            // A fatal check, since front() on an empty list would be undefined.
            ASSERT_EQ(MessageBoxes::shown().size(), 1);
            // Without the application module the key stands for its text.
            EXPECT_EQ(MessageBoxes::shown().front().text, QString::fromLatin1(c.warning));
        } else {
            EXPECT_TRUE(MessageBoxes::shown().isEmpty());
        }
    }
}

TEST_F(BillCards, AVersionInAProposalStaysThere)
{
    // With CALC_YES "A" and proposal 41 the version is already taken in. The box and the picker
    // are locked, yet the rest of the card can still be saved.
    session.channel->answer(u"TdsnProjectBill.getRecord"_s, version(2026, u"A"_s, 41));
    TdlgRegister card(budget::billCard(), session, nullptr);
    card.LoadRecord(12);
    EXPECT_FALSE(card.findChild<QCheckBox*>(u"chbCALC_YES"_s)->isEnabled());
    EXPECT_FALSE(card.control(u"CALC_NAME"_s)->isEnabled());
    EXPECT_TRUE(card.btnOk()->isEnabled());
}

TEST_F(BillCards, AFailedLoadShowsTheServersMessageAndKeepsSavingOff)
{
    session.channel->fail(u"TdsnProjectBillCov.getRecord"_s, 500, u"Chyba: Krytí 5 neexistuje."_s);
    TdlgRegister card(budget::billCoverCard(), session, nullptr);
    card.LoadRecord(5);
    ASSERT_EQ(MessageBoxes::shown().size(), 1);
    // The server's text begins with "Chyba: ", and the box is expected to show what follows it.
    EXPECT_EQ(MessageBoxes::shown().front().text.trimmed(), u"Krytí 5 neexistuje."_s);
    EXPECT_FALSE(card.btnOk()->isEnabled());
}

// The budget classification of a coverage line tells that external subjects leave it empty.
TEST_F(BillCards, TheCoverageCardsClassificationCarriesItsHint)
{
    TdlgRegister card(budget::billCoverCard(), session, nullptr);
    // control() is asked by column name, without the edt prefix that findChild needs for the same
    // field.
    for (const char* column : { "COVER_PAR", "COVER_POL", "COVER_ORJ" })
        EXPECT_EQ(card.control(QLatin1String(column))->toolTip(), u"Nevyplňují externí subjekty"_s) << column;
    EXPECT_TRUE(card.control(u"COST_REQ"_s)->toolTip().isEmpty());
}

TEST_F(BillCards, TheCoverageCardRecallsItsLastSavedValues)
{
    // A storage of this test's own, which no other test running beside it clears or fills.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    platform::userStorage()->remove(budget::CoverCardStorage);
    // A fresh installation: empty texts and zeros; an empty card may be saved.
    {
        TdlgRegister card(budget::billCoverCard(), session, nullptr);
        card.scopeKey = 31;
        card.InitRecord(-1);
        EXPECT_TRUE(card.btnOk()->isEnabled());
        // A value typed by hand makes the recall visible: with nothing stored, the button must
        // overwrite 9999 with an empty text and set the amount to 0,00.
        card.findChild<QLineEdit*>(u"edtCOVER_PAR"_s)->setText(u"9999"_s);
        card.findChild<QPushButton*>(u"btnLoadLast"_s)->click();
        EXPECT_EQ(field(card, u"edtCOVER_PAR"_s), QString());
        EXPECT_EQ(field(card, u"edtCOST_REQ"_s), u"0,00"_s);
    }
    // A saved line is offered to the next card.
    {
        TdlgRegister card(budget::billCoverCard(), session, nullptr);
        card.scopeKey = 31;
        card.InitRecord(-1);
        card.findChild<QLineEdit*>(u"edtCOVER_PAR"_s)->setText(u"2212"_s);
        card.findChild<QLineEdit*>(u"edtCOVER_ORJ"_s)->setText(u"0400"_s);
        card.findChild<QLineEdit*>(u"edtCOST_REQ"_s)->setText(u"1500,25"_s);
        TResultRecord answer;
        answer.ID = 77;
        session.channel->answer(u"TdsnProjectBillCov.addRecord"_s, TResultRecord::ToJSON(&answer));
        // Saving is what stores the values for the next card. The first card above was never
        // saved, so its texts are not offered to anyone.
        card.SaveRecord(false);
        EXPECT_EQ(card.savedId(), 77);
    }
    // A fresh card under the same scopeKey, 31, with nothing typed into it. The values checked
    // below can therefore come only from the storage.
    TdlgRegister card(budget::billCoverCard(), session, nullptr);
    card.scopeKey = 31;
    card.InitRecord(-1);
    card.findChild<QPushButton*>(u"btnLoadLast"_s)->click();
    EXPECT_EQ(field(card, u"edtCOVER_PAR"_s), u"2212"_s);
    EXPECT_EQ(field(card, u"edtCOVER_ORJ"_s), u"0400"_s);
    EXPECT_EQ(field(card, u"edtCOST_REQ"_s), u"1500,25"_s);
    platform::userStorage()->remove(budget::CoverCardStorage);
}
