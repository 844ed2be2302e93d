// The cards of the eleven kinds of economy documents and the tab's rules, without a server.
#include "app/SessionFakes.h"
#include "app/u_WindowCatalog.h"
#include "economy/u_EconomyWindows.h"
#include "economy/u_ProjectEcoKinds.h"
#include "economy/u_dmProjectEconomy.h"
#include "platform/DataSet.h"
#include "platform/FormatSettings.h"
#include "platform/widgets/DateEdit.h"
#include "toolkit/u_dlgRegister.h"

#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using registers::Field;

namespace {

// Each card's caption and its fields in tab order; a star marks a field that may stay empty.
struct CardCase {
    // Passed to economy::ecoKind to find the kind, and reused as the suffix of the generated test
    // name, so it must be unique in the table and hold letters or digits only.
    const char* infix;
    const char* caption;
    // The order is checked as well as the content. "POL_UZ*" means the column POL_UZ that may stay
    // empty; the star is stripped before the column is looked up on the card.
    std::vector<const char*> fields;
};

// The fields of the invoice and the two vouchers, whose dates differ; of the two transfers.
std::vector<const char*> payment(const char* issued)
{
    // The parameter replaces just the fifth entry, so payment("DELIVER_DATE") and
    // payment("MAKE_DATE") agree everywhere else. The vector keeps the bare pointer, so pass a
    // string literal or something that lives as long.
    return { "ORG", "AGEND_NUMBER", "DOC_TYPE", "DESCRIPTION", issued, "DUE_DATE", "ICO", "CONTRACTOR_NAME",
        "BANK_NUMBER", "BANK_CODE", "DOC_YEAR", "POL_PAR", "POL_POL", "POL_UZ*", "POL_ORJ", "COST_COVER",
        "COST" };
}
// Has to stand above the cards table: objects at namespace level are built in the order of their
// definitions, and two rows copy this vector while the table is being built.
const std::vector<const char*> transfer { "ORG", "AGEND_NUMBER", "DOC_TYPE", "DESCRIPTION", "MAKE_DATE",
    "DUE_DATE", "BANK_NUMBER_OUT", "BANK_CODE_OUT", "BANK_NUMBER_IN", "BANK_CODE_IN", "DOC_YEAR", "POL_PAR",
    "POL_POL", "POL_UZ*", "POL_ORJ", "COST_COVER", "COST" };

// One row for each kind, and each parameterized test below runs once per row. A new kind needs a
// row here to be covered by them.
const CardCase cards[] = {
    { "Con", "Karta položky smlouvy",
        { "ORG", "AGEND_NUMBER", "ORG_NUMBER", "DESCRIPTION", "CONTRACT_DATE", "ICO", "CONTRACTOR_NAME",
            "DOC_YEAR", "POL_PAR", "POL_POL", "POL_UZ*", "POL_ORJ", "COST_COVER", "COST" } },
    { "Ord", "Karta položky objednávky",
        { "ORG", "AGEND_NUMBER", "ORG_NUMBER", "DESCRIPTION", "MAKE_DATE", "SUPPLY_DATE", "ICO",
            "CONTRACTOR_NAME", "DOC_YEAR", "POL_PAR", "POL_POL", "POL_UZ*", "POL_ORJ", "COST_COVER",
            "COST" } },
    { "Bil", "Karta položky faktury", payment("DELIVER_DATE") },
    { "Din", "Karta položky příjmového poukazu", payment("MAKE_DATE") },
    { "Dou", "Karta položky výdajového poukazu", payment("MAKE_DATE") },
    { "Tdi", "Karta položky převodního poukazu příjmového", transfer },
    { "Tdo", "Karta položky převodního poukazu výdajového", transfer },
    { "Dab", "Karta položky účentího deníku",
        { "ORG", "DOC_NUMBER", "DESCRIPTION", "BANK_NUMBER", "BANK_CODE", "DUE_DATE", "DOC_YEAR", "POL_PAR",
            "POL_POL", "POL_UZ*", "POL_ORJ", "COST_IN", "COST_OUT", "COST" } },
    { "Trd", "Karta položky přeúčtovacího dokladu",
        { "ORG", "AGEND_NUMBER", "DOC_NUMBER", "DESCRIPTION", "DOC_TYPE", "DOC_STATE", "DOC_YEAR",
            "DOC_MONTH", "DOC_DAY", "POL_PAR", "POL_POL", "POL_UZ*", "POL_ORJ", "COST_IN", "COST_OUT",
            "COST*" } },
    { "Bud", "Karta položky rozboru krytí rozpočtu",
        { "ORG", "DESCRIPTION", "DOC_YEAR", "POL_PAR", "POL_POL", "POL_UZ*", "POL_ORJ", "COST_REVIS",
            "COST_RESERV*", "COST_PUMP*", "COST_BALANCE" } },
    { "Ass", "Karta položky majetku",
        { "ORG", "INV_NUMBER", "ASSET_TYPE", "SERIAL_NUMBER", "NAME", "TECH_NAME", "OBTAIN_DATE",
            "INSERTION_DATE", "COST_ACCOUNT", "COST_UNIT", "MOVEMENT_CODE", "MOVEMENT_NAME", "POL_ORJ",
            "POL_BUILD", "DOC_NUMBER", "DESCRIPTION", "COST", "INVOICED", "RECORD_DATE", "ACCOUNT_DATE",
            "ASSET_CLASS" } },
};

// Builds an amount with the decimal separator now in force, so the tests don't depend on the
// machine's settings: money("1250", "40") is "1250,40" where the separator is a comma and
// "1250.40" where it is a dot.
QString money(const char* units, const char* cents)
{
    return QLatin1String(units) + platform::FormatSettings::current().decimalSeparator + QLatin1String(cents);
}

// A card of the kind, opened for a new document of project 7.
class Card {
public:
    // The declaration is kept by reference, so the kind passed in must outlive the card; the tests
    // pass kinds returned by economy::ecoKind.
    explicit Card(const economy::EcoKind& kind)
        : decl(kind.declaration)
        , dialog(decl, session, nullptr)
    {
        // The project is set before InitRecord starts the record, so that the new document already
        // has its scope when the defaults are filled in.
        dialog.scopeKey = 7;
        dialog.InitRecord(-1);
    }

    // Searches the declaration for the column. An unknown name is reported as a test failure and
    // answered with Hidden, which set() then handles as plain text, so the run goes on.
    Field::Kind kindOf(const QString& column) const
    {
        for (const Field& f : decl.fields)
            if (f.column == column)
                return f.kind;
        ADD_FAILURE() << "no field " << column.toStdString();
        return Field::Kind::Hidden;
    }

    // Puts a value into the field as a user types it; empty clears it (0,00 for an amount).
    void set(const QString& column, bool filled, const QString& amount = {})
    {
        // A failed ASSERT leaves this function only. The calling test continues with its next
        // statement, and the trace names the column that had no control.
        QWidget* control = dialog.control(column);
        ASSERT_NE(control, nullptr) << column.toStdString();
        if (auto* date = qobject_cast<platform::widgets::DateEdit*>(control)) {
            // A date is cleared by giving it 30 December 1899, not a null QDate. The
            // required-field test relies on the card treating that day as an empty date.
            date->setDate(filled ? QDate(2026, 3, 12) : QDate(1899, 12, 30));
            return;
        }
        auto* edit = qobject_cast<QLineEdit*>(control);
        ASSERT_NE(edit, nullptr) << column.toStdString();
        switch (kindOf(column)) {
        case Field::Kind::Money:
            // An explicit amount wins over the flag: set(c, true, "-5,00") enters -5,00. Without
            // one, filled gives 1250,40 and cleared gives 0,00, which a required amount must count
            // as missing.
            edit->setText(!amount.isEmpty() ? amount : filled ? money("1250", "40") : money("0", "00"));
            break;
        case Field::Kind::Number:
            // The year needs a plausible value of its own, while 3 suits the remaining numbers, a
            // month and a day among them: together they make 3 March 2026.
            edit->setText(filled ? (column == u"DOC_YEAR"_s ? u"2026"_s : u"3"_s) : QString());
            break;
        default:
            // Clearing a text field types three blanks instead of nothing, so the tests also prove
            // that a required field holding just spaces counts as empty.
            edit->setText(filled ? u"Údaj"_s : u"   "_s);
        }
        // QLineEdit::setText changes the text but does not emit editingFinished, which a user
        // causes by leaving the field. It is sent by hand so that whatever the card does at that
        // moment runs too.
        Q_EMIT edit->editingFinished();
    }

    // The enabled state of the OK button is the card's verdict on its required fields, without a
    // save being tried.
    bool canSave() const { return dialog.btnOk()->isEnabled(); }

    // The order of these members matters: they are built from top to bottom, and the dialog's
    // constructor takes both the session and the declaration. On destruction the dialog goes
    // first, while the two are still there.
    TestSession session;
    const registers::Declaration& decl;
    TdlgRegister dialog;
};

// Finds the kind for the current row of the table through its infix; a missing kind is reported as
// a failure of the running test.
class EcoCard : public testing::TestWithParam<CardCase> {
protected:
    const economy::EcoKind& kind() const
    {
        const economy::EcoKind* k = economy::ecoKind(QLatin1String(GetParam().infix));
        EXPECT_NE(k, nullptr);
        return *k;
    }
};

} // namespace

// Compares the visible fields with the table, then proves the required ones one at a time:
// starting from a full card, each field is emptied, the button checked and the field filled again.
TEST_P(EcoCard, ShowsItsFieldsInTabOrderAndSavesOnlyWithTheRequiredOnesFilled)
{
    const CardCase& c = GetParam();
    Card card(kind());
    EXPECT_EQ(card.dialog.windowTitle(), QString::fromUtf8(c.caption));

    // Hidden fields have no place in the tab order, so they are left out before the comparison.
    QStringList shown;
    for (const Field& f : card.decl.fields)
        if (f.kind != Field::Kind::Hidden)
            shown << f.column;
    QStringList expected;
    for (const char* f : c.fields)
        expected << QString::fromLatin1(f).remove(u'*');
    // Comparing whole lists catches a missing field, an extra one and a changed order alike.
    EXPECT_EQ(shown, expected);

    EXPECT_FALSE(card.canSave()) << "an empty new document";
    // The optional fields are filled as well, which gives the loop below a complete card to start
    // from.
    for (const QString& column : expected)
        card.set(column, true);
    // An ASSERT, because the checks below mean nothing if the full card can't be saved: each
    // expected refusal would then pass for the wrong reason.
    ASSERT_TRUE(card.canSave()) << "every field filled";

    for (const char* f : c.fields) {
        const QString field = QString::fromLatin1(f);
        // The star decides the expected answer: for "POL_UZ*" the card must stay saveable with the
        // field empty, for "COST" it must not.
        const bool optional = field.endsWith(u'*');
        const QString column = QString(field).remove(u'*');
        SCOPED_TRACE(column.toStdString());
        card.set(column, false);
        EXPECT_EQ(card.canSave(), optional);
        // Filling the field again keeps it the single empty one during its own check, and shows
        // that the button comes back after a refusal.
        card.set(column, true);
        EXPECT_TRUE(card.canSave());
    }
}

// Checks the default year, and for a kind that has a month and a day those too, then replaces the
// year with an earlier one.
TEST_P(EcoCard, ANewDocumentTakesThisYearAndTheYearCanBeChanged)
{
    Card card(kind());
    const QDate today = QDate::currentDate();
    // qobject_cast passes a null pointer through, so a card without this control gives null here
    // instead of failing.
    auto* year = qobject_cast<QLineEdit*>(card.dialog.control(u"DOC_YEAR"_s));
    // The comparison goes through string_view because == on two char pointers would compare
    // addresses, not letters.
    if (std::string_view(GetParam().infix) == "Ass") {
        EXPECT_EQ(year, nullptr) << "an asset has no year";
        return;
    }
    ASSERT_NE(year, nullptr);
    EXPECT_EQ(year->text(), QString::number(today.year()));
    EXPECT_FALSE(year->isReadOnly());
    EXPECT_TRUE(year->isEnabled());
    // Among the rows of the table just Trd lists DOC_MONTH; for the other kinds the cast gives
    // null and the block is skipped.
    if (auto* month = qobject_cast<QLineEdit*>(card.dialog.control(u"DOC_MONTH"_s))) {
        EXPECT_EQ(month->text(), QString::number(today.month()));
        auto* day = qobject_cast<QLineEdit*>(card.dialog.control(u"DOC_DAY"_s));
        ASSERT_NE(day, nullptr);
        EXPECT_EQ(day->text(), QString::number(today.day()));
    }
    // The year is emptied first and everything else filled afterwards, so the refusal that follows
    // can come from nothing but the year.
    card.set(u"DOC_YEAR"_s, false);
    for (const Field& f : card.decl.fields)
        if (f.kind != Field::Kind::Hidden && f.column != u"DOC_YEAR"_s)
            card.set(f.column, true);
    EXPECT_FALSE(card.canSave()) << "a cleared year";
    // Set without editingFinished, unlike in set(): the button has to react to the change of text
    // itself, before the user leaves the field.
    year->setText(u"2019"_s);
    EXPECT_TRUE(card.canSave());
    // The enabled button and the check made on saving are separate; a past year must pass both.
    EXPECT_TRUE(card.dialog.ValidateRecord());
}

// The infix as the name gives tests ending in /Con or /Bud instead of /0 or /9, so one kind can be
// picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Kinds, EcoCard, testing::ValuesIn(cards),
    [](const testing::TestParamInfo<CardCase>& info) { return std::string(info.param.infix); });

// Complements the field test above, where clearing an amount enters 0,00. Here the limit is
// approached from both sides: -5,00 is refused and 0,01, the smallest positive amount, is
// accepted.
TEST(EcoCardAmounts, ZeroAndNegativeRequiredAmountsKeepTheCardFromSaving)
{
    for (const char* infix : { "Con", "Dab", "Bud" }) {
        SCOPED_TRACE(infix);
        Card card(*economy::ecoKind(QLatin1String(infix)));
        // With the whole card filled, the amount under test alone decides whether the button is
        // enabled.
        for (const Field& f : card.decl.fields)
            if (f.kind != Field::Kind::Hidden)
                card.set(f.column, true);
        for (const Field& f : card.decl.fields) {
            // Optional amounts are left out, as the rule tested here concerns the required ones.
            if (f.kind != Field::Kind::Money || !f.required)
                continue;
            SCOPED_TRACE(f.column.toStdString());
            card.set(f.column, true, u"-"_s + money("5", "00"));
            EXPECT_FALSE(card.canSave());
            // Also puts the card back into a saveable state, so the next amount in the loop starts
            // from a full card.
            card.set(f.column, true, money("0", "01"));
            EXPECT_TRUE(card.canSave());
        }
    }
}

// Each invalid case has one wrong part, and the check must name the column of that part, not
// merely refuse the date.
TEST(EcoDocumentDate, YearMonthAndDayMustMakeARealDate)
{
    struct Case {
        int year, month, day;
        const char* wrongColumn; // null: valid
    };
    // 29 February passes in the leap year 2024 and fails in 2026 on the day, because the month
    // itself exists. Month 13 and month 0 are blamed on the month. The years 1899 and 10000 are
    // refused although 1 May exists in them.
    const Case cases[] = { { 2026, 3, 12, nullptr }, { 2024, 2, 29, nullptr }, { 2026, 2, 29, "DOC_DAY" },
        { 2026, 4, 31, "DOC_DAY" }, { 2026, 13, 1, "DOC_MONTH" }, { 2026, 0, 1, "DOC_MONTH" },
        { 1899, 5, 1, "DOC_YEAR" }, { 10000, 5, 1, "DOC_YEAR" }, { 2026, 5, 0, "DOC_DAY" } };
    const registers::Declaration& trd = economy::ecoKind(u"Trd"_s)->declaration;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
        // A new data set for each case, so no value is carried over from the one before. It takes
        // its columns from the declaration, which ties the test to the kind's real columns.
        platform::DataSet row(trd.columns);
        row.append();
        row.setValue(u"DOC_YEAR"_s, c.year);
        row.setValue(u"DOC_MONTH"_s, c.month);
        row.setValue(u"DOC_DAY"_s, c.day);
        // The row is posted before the check, so that the values are read from a finished record
        // and not from one still being edited.
        row.post();
        const auto invalid = economy::checkDocumentDate(row);
        if (!c.wrongColumn) {
            EXPECT_FALSE(invalid.has_value());
        } else {
            // An ASSERT, since the next lines read through the optional, which is undefined when
            // it is empty.
            ASSERT_TRUE(invalid.has_value());
            EXPECT_EQ(invalid->column, QLatin1String(c.wrongColumn));
            EXPECT_FALSE(invalid->message.isEmpty());
        }
    }
    // A kind with a year only checks the year.
    platform::DataSet con(economy::ecoKind(u"Con"_s)->declaration.columns);
    // The month and the day must be skipped here, not read as 0: the case 2026-0-1 above shows
    // that a month of 0 is refused.
    con.append();
    con.setValue(u"DOC_YEAR"_s, 2026);
    con.post();
    EXPECT_FALSE(economy::checkDocumentDate(con).has_value());
}

// Runs one table of situations against the rights function of two kinds, each case with rights and
// a context of its own.
TEST(EcoTabRules, ActionsFollowTheCardsRightsTheRowsStateOriginAndCreator)
{
    using F = ProjectFlag;
    struct Case {
        const char* name;
        registers::Action action;
        std::vector<F> flags;
        bool hasRow;
        // As the names of the cases show, "A" is an active row and "N" an archived one; it stays
        // empty where no row is selected.
        const char* state;
        bool imported;
        bool own;
        bool expected;
    };
    // These three sets share Editable and differ in the right that goes with it. A closed card is
    // modelled by leaving Editable out, which must block a new document even for someone holding
    // both editing rights.
    const std::vector<F> eco { F::Editable, F::CanEditProjectEconomy };
    const std::vector<F> project { F::Editable, F::CanEditProject };
    const std::vector<F> team { F::Editable, F::InProjectTeam };
    using registers::Delete, registers::Edit, registers::Export, registers::New, registers::Renew;
    // An imported row can be archived and renewed but not edited. A team member may add documents
    // and edit their own rows, but neither edit nor archive another's. Export needs no right and
    // no row.
    const Case cases[] = {
        { "new with the economy right", New, eco, false, "", false, false, true },
        { "new with the project right", New, project, false, "", false, false, true },
        { "new as a team member", New, team, false, "", false, false, true },
        { "new on a closed card", New, { F::CanEditProjectEconomy, F::CanEditProject }, false, "", false,
            false, false },
        { "new without rights", New, { F::Editable }, false, "", false, false, false },
        { "edit a hand-entered row", Edit, eco, true, "A", false, false, true },
        { "edit an imported row", Edit, eco, true, "A", true, false, false },
        { "edit an archived row", Edit, project, true, "N", false, false, false },
        { "edit on an empty list", Edit, eco, false, "", false, false, false },
        { "edit one's own row as a team member", Edit, team, true, "A", false, true, true },
        { "edit another's row as a team member", Edit, team, true, "A", false, false, false },
        { "archive an imported row", Delete, eco, true, "A", true, false, true },
        { "archive an archived row", Delete, eco, true, "N", false, false, false },
        { "archive another's row as a team member", Delete, team, true, "A", false, false, false },
        { "renew an archived row", Renew, eco, true, "N", true, false, true },
        { "renew an active row", Renew, eco, true, "A", false, false, false },
        { "renew on a closed card", Renew, { F::CanEditProjectEconomy }, true, "N", false, false, false },
        { "export without any right", Export, {}, false, "", false, false, true },
    };
    // These two kinds mark an imported row in different ways, Con by ID_DOC and Bud by HASH_MD5,
    // so the table is run over both.
    for (const char* infix : { "Con", "Bud" }) {
        const economy::EcoKind& kind = *economy::ecoKind(QLatin1String(infix));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(infix) + ": " + c.name);
            ProjectRights rights;
            // The flag's number is its index in the array, so the enumerators must stay within the
            // array's size.
            for (F f : c.flags)
                rights.flags[size_t(f)] = true;
            registers::RightsContext context;
            context.card = rights;
            context.hasRow = c.hasRow;
            context.state = QLatin1String(c.state);
            context.identity = 31;
            // A row is one's own when its creator equals the logged-in identity: 31 against 31 is
            // own, 31 against 32 is another's.
            context.createdBy = c.own ? 31 : 32;
            // Holds the case by reference, which is fine as long as the context is used within
            // this pass of the loop.
            context.value = [&](const QString& column) -> QVariant {
                // Both marks are answered whatever the kind, so each kind has to pick its own one.
                // A hand-entered row gives 0 here and an empty text below.
                if (column == u"ID_DOC"_s)
                    return c.imported ? 500001 : 0;
                if (column == u"HASH_MD5"_s)
                    return c.imported ? u"0cc175b9c0f1b6a831c399e269772661"_s : u""_s;
                // A column the rules have no business asking for gives an invalid QVariant.
                return {};
            };
            EXPECT_EQ(kind.declaration.rights(c.action, context), c.expected);
        }
    }
}

// Calls importedRow directly with single values, to pin down which contents of the marking column
// count as an import.
TEST(EcoTabRules, AHashOfBlanksIsAHandEnteredRowAndAnIdDocOfZeroToo)
{
    // The returned function outlives this call, so it captures the column and the value by copy.
    // It answers for that one column and gives an invalid QVariant for the others.
    const auto valueOf = [](const char* column, QVariant v) {
        return [column, v](const QString& c) { return c == QLatin1String(column) ? v : QVariant(); };
    };
    for (const char* infix : { "Bud", "Dab" })
        EXPECT_FALSE(
            economy::importedRow(*economy::ecoKind(QLatin1String(infix)), valueOf("HASH_MD5", u"   "_s)));
    // Blanks around a hash don't matter as long as something remains between them.
    EXPECT_TRUE(economy::importedRow(*economy::ecoKind(u"Dab"_s), valueOf("HASH_MD5", u" ab "_s)));
    EXPECT_FALSE(economy::importedRow(*economy::ecoKind(u"Con"_s), valueOf("ID_DOC", 0)));
    EXPECT_TRUE(economy::importedRow(*economy::ecoKind(u"Ass"_s), valueOf("ID_DOC", 12)));
    // A HASH_MD5 on a kind marked by ID_DOC does not count.
    EXPECT_FALSE(economy::importedRow(*economy::ecoKind(u"Con"_s), valueOf("HASH_MD5", u"ab"_s)));
}

// Checks the registration alone: both names must be known to the catalog, but no window is
// created.
TEST(EconomyWindows, TheProjectCardCanHostTheTabAndTheOverview)
{
    // The catalog is one shared instance, so it is emptied before the test, to see just these
    // registrations, and again after it, to leave nothing to later tests.
    TWindowCatalog::instance().clear();
    registerEconomyWindows();
    const auto& tabs = TWindowCatalog::instance().projectTabs;
    for (const char* kind : { "TfrmProjectEconomy", "TfrmProjectEcoAll" }) {
        const auto it = tabs.find(QLatin1String(kind));
        ASSERT_NE(it, tabs.end()) << kind;
        // Finding the name is not enough; the entry must also hold something that can be used.
        EXPECT_TRUE(bool(it->second));
    }
    TWindowCatalog::instance().clear();
}

TEST(EcoExport, TheExportTablesShowTheirTitlesInOrderAndHideTheIds)
{
    struct Case {
        const char* infix;
        // Titles may repeat: "Datum a čas" stands for both the creation and the change time, so
        // position tells them apart. They must match to the letter, including the space that ends
        // "Dílčí částka krytí " for Tdi but not for Din.
        std::vector<const char*> shown; // titles of the shown columns, in order
        std::vector<const char*> hidden;
    };
    // ID_DOC is hidden for Tdi and Din but shown for Trd, where it stands last under its bare
    // name.
    const Case cases[] = {
        { "Tdi",
            { "ORG", "Číslo poukazu", "Typ dokladu", "Popis", "Datum vystavení", "Datum splatnosti",
                "Číslo účtu výdajového", "Kód banky výdajového účtu", "Číslo účtu příjmového",
                "Kód banky účtu příjmového", "Rok", "Paragraf", "Položka", "ORJ", "UZ", "Dílčí částka krytí ",
                "Celková částka dokladu", "Založil", "Datum a čas", "Změnil", "Datum a čas", "<>" },
            { "ID", "ID_PROJ", "CREATE_ID_AUTH", "CHANGE_ID_AUTH", "ID_DOC" } },
        { "Dab",
            { "ORG", "Popis", "Číslo dokladu", "Číslo účtu", "Kód banky", "Rok", "Paragraf", "Položka", "ORJ",
                "UZ", "Má dáti", "Dal", "Celková částka dokladu", "Založil", "Datum a čas", "Změnil",
                "Datum a čas", "<>", "Datum splatnosti" },
            { "ID", "ID_PROJ", "CREATE_ID_AUTH", "CHANGE_ID_AUTH", "HASH_MD5" } },
        { "Trd",
            { "ORG", "Číslo dokladu", "Číslo dokladu", "Typ dokladu", "Popis", "Rok", "Měsíc", "Den",
                "Stav dokumentu", "Paragraf", "Položka", "ORJ", "UZ", "Má dáti", "Dal", "Založil",
                "Datum a čas", "Změnil", "Datum a čas", "<>", "Celková částka dokladu", "ID_DOC" },
            { "ID", "ID_PROJ", "CREATE_ID_AUTH", "CHANGE_ID_AUTH" } },
        { "Din",
            { "ORG", "Číslo poukazu", "Typ dokumentu", "Popis", "Datum vystavení", "Datum splatnosti",
                "IČ smluvní strany", "Název smluvní strany", "Číslo účtu", "Kód banky", "Rok", "Paragraf",
                "Položka", "ORJ", "UZ", "Dílčí částka krytí", "Celková částka dokladu", "Zapsal",
                "Datum a čas", "Změnil", "Datum a čas", "<>" },
            { "ID", "ID_PROJ", "CREATE_ID_AUTH", "CHANGE_ID_AUTH", "ID_DOC" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.infix);
        QStringList shown, hidden, expectedShown, expectedHidden;
        // One pass splits the columns in two: a visible one goes into shown under its title, a
        // hidden one into hidden under its column name, since a hidden column has no title worth
        // checking.
        for (const platform::Column& column :
            economy::ecoKind(QLatin1String(c.infix))->declaration.exportColumns)
            (column.visible ? shown : hidden) << (column.visible ? column.displayLabel() : column.name);
        for (const char* title : c.shown)
            expectedShown << QString::fromUtf8(title);
        for (const char* name : c.hidden)
            expectedHidden << QLatin1String(name);
        // With both lists compared, a column added to the export fails the test whether it is
        // visible or not.
        EXPECT_EQ(shown, expectedShown);
        EXPECT_EQ(hidden, expectedHidden);
    }
}

namespace {

// Opening the tab empties the twelve stores: every filter first, then every order, both in the
// kinds' order with the overview last.
TEST(EconomyTabOpening, SendsEveryFilterThenEveryOrder)
{
    TestSession session;
    session.setTestLogin({ u"Role_Admin"_s });
    // Prepares an answer for each of the 24 calls, two methods for twelve stores, before the
    // module starts. The order of this loop has no influence on the result.
    for (const char* method : { "setFiltr", "setOrder" })
        for (const char* kind :
            { "Con", "Ord", "Bil", "Tdo", "Tdi", "Dou", "Din", "Dab", "Trd", "Bud", "Ass", "All" })
            session.channel->answer(u"TdsnProjectEco%1.%2"_s.arg(QLatin1String(kind), QLatin1String(method)),
                platform::NoValue {});
    TdmProjectEconomy economy(session, nullptr, 7, 8);
    economy.initModule();
    QStringList expected;
    // Here the order is the point: with the method in the outer loop all twelve filters come
    // before the first order. Swapping the loops would expect a filter and an order in turn for
    // each kind.
    for (const char* method : { "setFiltr", "setOrder" })
        for (const char* kind :
            { "Con", "Ord", "Bil", "Tdo", "Tdi", "Dou", "Din", "Dab", "Trd", "Bud", "Ass", "All" })
            expected << u"TdsnProjectEco%1.%2"_s.arg(QLatin1String(kind), QLatin1String(method));
    // Joined into one text so that a failure prints the two sequences readably.
    EXPECT_EQ(session.channel->methods().join(u' ').toStdString(), expected.join(u' ').toStdString());
    // The right calls alone don't prove a clean start, so an error written to the session's log
    // fails the test as well.
    for (const auto& entry : session.log)
        if (entry.level == 'E')
            ADD_FAILURE() << entry.function.toStdString() << ": " << entry.message.toStdString();
}

} // namespace
