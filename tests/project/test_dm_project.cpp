/*
 * Checks how TdmProject turns its filter records into the conditions of a TFiltrList, comparing
 * complete lists where it can, so that order counts as much as content. A test writes values into
 * a filter data set, calls the matching filter method and flattens the result with conditions()
 * into comparable values. The parameterised cases split the project filter at two marker
 * conditions and check the three parts separately. The remaining tests cover the defaults, the
 * reset, the contract and cost filters and the financing sections.
 */
#include "app/AppFixture.h"
#include "platform/DataSet.h"
#include "platform/DateTime.h"
#include "project/u_dmProject.h"
#include "server/u_Filtr.h"

#include <QDate>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// A comparable copy of one filter field. The defaulted equality takes in the field name, the
// operator and the value, so two vectors of these match only in the same order.
struct Condition {
    QString field;
    TOperator op;
    QString value;
    bool operator==(const Condition&) const = default;
};

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of Condition. The operator appears as its number in failure messages.
void PrintTo(const Condition& c, std::ostream* os)
{
    *os << c.field.toStdString() << ' ' << int(c.op) << " \"" << c.value.toStdString() << '"';
}

// Copies the fields in their list order. IsNot has no place in Condition, so a negated field is
// reported here; EXPECT is used because ASSERT cannot stand in a function that returns a value.
std::vector<Condition> conditions(const TFiltrList& filter)
{
    std::vector<Condition> out;
    for (const auto& f : filter.Fields) {
        EXPECT_FALSE(f->IsNot);
        out.push_back({ f->Field, f->ConditionOperator, f->Value });
    }
    return out;
}

// Wraps one assignment in its own edit and post, so the filter methods called afterwards work from
// a posted record and not from one still being edited.
void set(platform::DataSet& record, const QString& column, const QVariant& value)
{
    record.edit();
    record.setValue(column, value);
    record.post();
}

constexpr TOperator Eq = TOperator::opEqual;
constexpr TOperator Ge = TOperator::opGratherOrEqual;

// The conditions a filter sends without user input. Project and Contract share the field ID_CAT
// and differ in its value, 1 against 2.
const Condition Active { u"ACTIVE"_s, Eq, u"0"_s };
const Condition Project { u"ID_CAT"_s, Eq, u"1"_s };
const Condition Contract { u"ID_CAT"_s, Eq, u"2"_s };
const Condition All { u"ID_SUBJ_YES_AND"_s, Eq, u"A"_s };
const Condition Live { u"STATE"_s, Eq, u"A"_s };

class DataModule : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        app = makeApp();
        dm = std::make_unique<TdmProject>(*app);
    }
    // The data module is built on a reference to the application, so app is declared first:
    // members are destroyed in reverse order and dm goes before the object it was given.
    std::unique_ptr<TdmApp> app;
    std::unique_ptr<TdmProject> dm;
};

TEST_F(DataModule, DefaultFiltersSendOnlyTheirFixedConditions)
{
    // The order differs by filter: the project list has ID_SUBJ_YES_AND before STATE, the
    // contracts have it after, and the cost filter sends no such condition.
    EXPECT_EQ(conditions(*dm->ProjectListFiltr()), (std::vector<Condition> { Active, Project, All, Live }));
    EXPECT_EQ(
        conditions(*dm->ProjectContractFiltr()), (std::vector<Condition> { Active, Contract, Live, All }));
    EXPECT_EQ(conditions(*dm->ProjectCostFiltr()), (std::vector<Condition> { Active, Project, Live }));
    EXPECT_EQ(dm->mdFiltrBudg->value(u"CALC_YEAR"_s).toInt(), QDate::currentDate().year());
    EXPECT_EQ(dm->mdFiltrCost->value(u"COST_YEAR"_s).toInt(), QDate::currentDate().year());
}

// One change to the list filter and the conditions it must add. The two vectors hold the additions
// alone; the test puts the fixed conditions around them.
struct ListCase {
    const char* what;
    std::function<void(TdmProject&)> input;
    std::vector<Condition> expected; // between the fixed head and the fixed tail
    std::vector<Condition> tail; // after STATE
};

class ProjectFilter : public DataModule, public testing::WithParamInterface<ListCase> { };

// Cuts the sent list into the part before ID_SUBJ_YES_AND, the part from there up to STATE, and
// the rest, then compares each with the matching part of the expectation.
TEST_P(ProjectFilter, SendsTheConditionsOfTheRecord)
{
    GetParam().input(*dm);
    std::vector<Condition> expected { Active, Project };
    for (const Condition& c : GetParam().expected)
        expected.push_back(c);
    // STATE opens the last part. For cost class 1 the expected tail is therefore STATE A,
    // COSTS_MIN 0, COSTS_MAX 2000000.
    std::vector<Condition> tail { Live };
    for (const Condition& c : GetParam().tail)
        tail.push_back(c);
    // The organisation conditions sit between ID_SUBJ_YES_AND and STATE.
    std::vector<Condition> got = conditions(*dm->ProjectListFiltr());
    const auto and_ = std::find_if(
        got.begin(), got.end(), [](const Condition& c) { return c.field == u"ID_SUBJ_YES_AND"_s; });
    // Without the marker the ranges built below would have no meaning, so the test stops here.
    ASSERT_NE(and_, got.end());
    // The search starts at the first marker, which keeps the range between the two valid. If STATE
    // is missing, the last part is empty and the comparison with the tail fails.
    const auto state
        = std::find_if(and_, got.end(), [](const Condition& c) { return c.field == u"STATE"_s; });
    std::vector<Condition> head(got.begin(), and_);
    std::vector<Condition> after(state, got.end());
    std::vector<Condition> between(and_, state);
    // Sorts the expected conditions by name: ID_SUBJ_OWNER_YES has both the prefix and the suffix
    // and goes behind the marker, while PROJECT_ID goes into the head.
    std::vector<Condition> expectedHead, expectedBetween { All };
    for (const Condition& c : expected)
        (c.field.startsWith(u"ID_SUBJ_"_s) && c.field.endsWith(u"_YES"_s) ? expectedBetween : expectedHead)
            .push_back(c);
    EXPECT_EQ(head, expectedHead);
    EXPECT_EQ(between, expectedBetween);
    EXPECT_EQ(after, tail);
}

// Adds rows to the unit list and leaves those already there. The filter joins their ids with
// commas, so 12 and 15 become "12,15".
void units(TdmProject& dm, std::initializer_list<int> ids)
{
    for (int id : ids)
        dm.mdProjectSubjList->appendRecord({ { u"ID_SUBJ"_s, id }, { u"BUSSINESS_NAME"_s, u"Odbor"_s } });
}

// The lookup case assigns its fields in reverse to show that the filter sets the order, not the
// assignments. Cost bounds are entered in millions, so 1.5 is sent as 1500000. A date travels as
// seven numbers, each ended by a line break, from the year down. Tests are named by position, so a
// case inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Cases, ProjectFilter,
    testing::Values(
        ListCase { "blank name", [](TdmProject& dm) { set(*dm.mdFiltrList, u"NAME"_s, u"   "_s); }, {}, {} },
        ListCase { "name trimmed, like",
            [](TdmProject& dm) { set(*dm.mdFiltrList, u"NAME"_s, u"  most "_s); },
            { { u"NAME"_s, TOperator::opLike, u"most"_s } }, {} },
        ListCase { "project id and lookups in order",
            [](TdmProject& dm) {
                set(*dm.mdFiltrList, u"ID_RATIO"_s, 3);
                set(*dm.mdFiltrList, u"ID_TYPE"_s, 2);
                set(*dm.mdFiltrList, u"PROJECT_ID"_s, u" P1 "_s);
            },
            { { u"PROJECT_ID"_s, Eq, u"P1"_s }, { u"ID_TYPE"_s, Eq, u"2"_s }, { u"ID_RATIO"_s, Eq, u"3"_s } },
            {} },
        ListCase { "dates, the upper bound too with greater-or-equal",
            [](TdmProject& dm) {
                set(*dm.mdFiltrList, u"START_DATE_TO"_s,
                    QVariant::fromValue(platform::DateTime::fromDate(QDate(2024, 3, 5))));
            },
            { { u"START_DATE_TO"_s, Ge, u"2024\r\n3\r\n5\r\n0\r\n0\r\n0\r\n0\r\n"_s } }, {} },
        ListCase { "team member", [](TdmProject& dm) { set(*dm.mdFiltrList, u"PERSONAL"_s, 4); },
            { { u"IN_PROJECT_TEAM"_s, Eq, u"0"_s } }, {} },
        ListCase { "organisation without a role flag sends no role",
            [](TdmProject& dm) { set(*dm.mdFiltrList, u"ID_SUBJ_YES"_s, 7); }, {}, {} },
        ListCase { "organisation as owner and manager",
            [](TdmProject& dm) {
                set(*dm.mdFiltrList, u"ID_SUBJ_YES"_s, 7);
                set(*dm.mdFiltrList, u"ID_SUBJ_MANAGER_YES"_s, u"A"_s);
                set(*dm.mdFiltrList, u"ID_SUBJ_OWNER_YES"_s, u"A"_s);
            },
            { { u"ID_SUBJ_OWNER_YES"_s, Eq, u"7"_s }, { u"ID_SUBJ_MANAGER_YES"_s, Eq, u"7"_s } }, {} },
        ListCase { "the unit list wins over the single organisation",
            [](TdmProject& dm) {
                set(*dm.mdFiltrList, u"ID_SUBJ_YES"_s, 7);
                set(*dm.mdFiltrList, u"ID_SUBJ_CARRIER_YES"_s, u"A"_s);
                // Organisation 7 is already set when the units arrive; the expected value names 12
                // and 15 and no longer contains 7.
                units(dm, { 12, 15 });
            },
            { { u"ID_SUBJ_CARRIER_YES"_s, Eq, u"12,15"_s } }, {} },
        ListCase { "cost class 1", [](TdmProject& dm) { set(*dm.mdFiltrList, u"ID_COSTS"_s, 1); }, {},
            { { u"COSTS_MIN"_s, Eq, u"0"_s }, { u"COSTS_MAX"_s, Eq, u"2000000"_s } } },
        ListCase { "user range in millions",
            [](TdmProject& dm) {
                set(*dm.mdFiltrList, u"ID_COSTS"_s, 5);
                set(*dm.mdFiltrList, u"COSTS_MIN"_s, 1.5);
                set(*dm.mdFiltrList, u"COSTS_MAX"_s, 3.0);
            },
            {}, { { u"COSTS_MIN"_s, Eq, u"1500000"_s }, { u"COSTS_MAX"_s, Eq, u"3000000"_s } } },
        ListCase { "organisation node 1 sends nothing",
            [](TdmProject& dm) { set(*dm.mdFiltrList, u"ID_SUBJ"_s, 1); }, {}, {} },
        ListCase { "organisation node 2", [](TdmProject& dm) { set(*dm.mdFiltrList, u"ID_SUBJ"_s, 2); }, {},
            { { u"ID_SUBJ"_s, Eq, u"2"_s } } },
        ListCase { "plan goal",
            [](TdmProject& dm) {
                set(*dm.mdFiltrList, u"ID_PLAN"_s, 9);
                set(*dm.mdFiltrList, u"PLAN_LEVEL"_s, 3);
            },
            {}, { { u"ID_GOAL"_s, Eq, u"9"_s } } },
        ListCase { "external root of the sources",
            [](TdmProject& dm) {
                set(*dm.mdFiltrList, u"ID_SRC"_s, 0);
                set(*dm.mdFiltrList, u"SRC_LEVEL"_s, 0);
                set(*dm.mdFiltrList, u"SRC_TYPE"_s, u"roote"_s);
            },
            {}, { { u"SRC_TYPE"_s, Eq, u"E"_s } } },
        ListCase { "a donor and the phase",
            [](TdmProject& dm) {
                set(*dm.mdFiltrList, u"ID_PHASE"_s, 2);
                set(*dm.mdFiltrList, u"ID_SRC"_s, 4);
                set(*dm.mdFiltrList, u"SRC_LEVEL"_s, 1);
            },
            {}, { { u"ID_PHASE"_s, Eq, u"2"_s }, { u"ID_DON"_s, Eq, u"4"_s } } }),
    [](const testing::TestParamInfo<ListCase>& info) { return std::to_string(info.index); });

TEST_F(DataModule, ArchivedRecordsAndResetRestoreTheDefaults)
{
    set(*dm->mdFiltrList, u"STATE"_s, u"N"_s);
    // Gives the reset a unit row to remove. No role is ticked, so the row adds no condition and
    // STATE stays last.
    units(*dm, { 3 });
    EXPECT_EQ(conditions(*dm->ProjectListFiltr()).back(), (Condition { u"STATE"_s, Eq, u"N"_s }));
    // The reset has to clear two places, the filter record and the separate unit list; a leftover
    // in either would reach the next filter.
    dm->initListFiltr();
    EXPECT_TRUE(dm->mdProjectSubjList->isEmpty());
    EXPECT_EQ(conditions(*dm->ProjectListFiltr()), (std::vector<Condition> { Active, Project, All, Live }));
}

TEST_F(DataModule, ContractRelationCarriesTheChosenPerson)
{
    set(*dm->mdFiltrContract, u"PERSONAL"_s, 2);
    // PERSONAL selects which role is asked for and ID_AUTH supplies the person. Until one is
    // chosen the condition is still sent, with the value 0.
    EXPECT_EQ(conditions(*dm->ProjectContractFiltr()).at(3), (Condition { u"ID_MANAGER"_s, Eq, u"0"_s }));
    set(*dm->mdFiltrContract, u"ID_AUTH"_s, 15);
    EXPECT_EQ(conditions(*dm->ProjectContractFiltr()).at(3), (Condition { u"ID_MANAGER"_s, Eq, u"15"_s }));
    // The contract roles have no carrier.
    set(*dm->mdFiltrContract, u"ID_SUBJ_YES"_s, 8);
    set(*dm->mdFiltrContract, u"ID_SUBJ_OWNER_YES"_s, u"A"_s);
    const auto got = conditions(*dm->ProjectContractFiltr());
    // The organisation role comes last in the contract filter, unlike in the project list, where
    // it stands before STATE.
    EXPECT_EQ(got.at(got.size() - 1), (Condition { u"ID_SUBJ_OWNER_YES"_s, Eq, u"8"_s }));
}

TEST_F(DataModule, FinancingSectionsGoIntoTheMainOrTheSectionList)
{
    // Two sections of different kinds: a source of level 1, sent by its ID_FIELD 4, and a root of
    // level 0, sent by its type.
    dm->mdSekce->appendRecord({ { u"ID"_s, u"d4"_s }, { u"SRC_LEVEL"_s, 1 }, { u"ID_FIELD"_s, 4 },
        { u"NAME"_s, u"Dárce"_s }, { u"SRC_TYPE"_s, u"d4"_s } });
    dm->mdSekce->appendRecord({ { u"ID"_s, u"roote"_s }, { u"SRC_LEVEL"_s, 0 }, { u"ID_FIELD"_s, 0 },
        { u"NAME"_s, u"Externí"_s }, { u"SRC_TYPE"_s, u"roote"_s } });
    TFiltrList main, section;
    // Number 0 asks for all sections at once: they are merged into IN conditions at the end of the
    // main list and the section list stays empty.
    dm->ProjectBudgFiltr(0, main, section);
    auto got = conditions(main);
    // The size is unsigned, so a shorter list would make size() - 2 wrap round to a huge index.
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got.at(got.size() - 2), (Condition { u"SRC_TYPE_IN"_s, TOperator::opIn, u"'A'"_s }));
    EXPECT_EQ(got.back(), (Condition { u"ID_DON_IN"_s, TOperator::opIn, u"4"_s }));
    EXPECT_TRUE(section.Fields.empty());

    TFiltrList main2, section2;
    // Number 2 takes the second section, the external root. Its condition goes into the section
    // list, and the main list ends with SRC_AND.
    dm->ProjectBudgFiltr(2, main2, section2);
    EXPECT_EQ(conditions(main2).back(), (Condition { u"SRC_AND"_s, Eq, u"A"_s }));
    EXPECT_EQ(conditions(section2), (std::vector<Condition> { { u"SRC_TYPE"_s, Eq, u"E"_s } }));
}

TEST_F(DataModule, CostFilterNamesTheOrganisationInEachTickedRole)
{
    set(*dm->mdFiltrCost, u"ID_SUBJ_YES"_s, 5.0);
    set(*dm->mdFiltrCost, u"ID_SUBJ_CARRIER_YES"_s, u"A"_s);
    // The organisation id is stored as the double 5.0 and must be sent as "5", without a decimal
    // part. The role stands between ID_CAT and STATE.
    EXPECT_EQ(conditions(*dm->ProjectCostFiltr()),
        (std::vector<Condition> { Active, Project, { u"ID_SUBJ_CARRIER_YES"_s, Eq, u"5"_s }, Live }));
}

} // namespace
