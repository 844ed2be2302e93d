// The obligations tab's rules without a server: who may do what on its three lists, when the
// obligation card may save, and what the card reads and sends.
#include "app/SessionFakes.h"
#include "contracts/u_frmProjectBond.h"
#include "platform/ColumnBuilder.h"
#include "platform/DataSet.h"
#include "platform/MessageBoxes.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DateEdit.h"
#include "server/u_globalRecord.h"
#include "server/u_recProjectBond.h"
#include "toolkit/u_RegisterView.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>
#include <map>

using namespace Qt::StringLiterals;
using namespace registers;

namespace {

// Selects which set of action names a case is run against; the choice is made in the loop of the
// rights test.
enum class List { Bonds, Links, Subjects };

// The order within these three lists matters: permitted actions are gathered in list order and
// compared as whole lists, so a case's expected names must follow the same order.
const QStringList bondActions = { u"actBondNew"_s, u"actBondEdit"_s, u"actBondDel"_s };
const QStringList linkActions = { u"actBondTaskNew"_s, u"actBondTaskEdit"_s, u"actBondTaskDel"_s,
    u"actBondTaskAttach"_s, u"actBondTaskDetach"_s, u"actBondTaskWork"_s };
const QStringList subjectActions = { u"actBondSubjNew"_s, u"actBondSubjDel"_s };

// The two project flags that the cases vary. Both default to true, so a plain Card is a full
// editor, and an absent Card stands for a list shown outside a project card.
struct Card {
    bool editable = true;
    bool canEdit = true;
};

// Builds the rights input for one case. A null state means the list has no current row, and a null
// masterState means there is no obligation above it; the two are independent, as with an
// obligation that has no links yet (state null, masterState "A").
RightsContext context(std::optional<Card> card, const char* state, const char* masterState, const char* type)
{
    RightsContext c;
    c.loaded = true;
    c.hasRow = state != nullptr;
    c.state = state ? QString::fromLatin1(state) : QString();
    c.masterState = masterState ? QString::fromLatin1(masterState) : QString();
    // Without a master state the collection stays empty instead of holding one empty text, so "no
    // obligation" remains distinct from an obligation in some state.
    if (!c.masterState.isEmpty())
        c.masterStates = { c.masterState };
    const QString taskType = type ? QString::fromLatin1(type) : QString();
    const bool hasRow = c.hasRow;
    // The lambda captures copies because it is kept in the returned context and outlives this
    // function's locals. Columns other than TASK_TYPE, and TASK_TYPE itself when there is no row,
    // read as an invalid QVariant.
    c.value = [taskType, hasRow](const QString& column) {
        return hasRow && column == u"TASK_TYPE"_s ? QVariant(taskType) : QVariant();
    };
    c.hasRights = [](const QString&) { return true; }; // no role right opens the tab's actions
    c.identity = 5;
    if (card) {
        ProjectRights r;
        r.flags[size_t(ProjectFlag::Editable)] = card->editable;
        r.flags[size_t(ProjectFlag::CanEditProject)] = card->canEdit;
        // Rights of the team and the tasks do not open the obligations.
        r.flags[size_t(ProjectFlag::InProjectTeam)] = true;
        r.flags[size_t(ProjectFlag::CanEditProjectTask)] = true;
        r.state = 40; // the version's state is not asked
        c.card = r;
    }
    return c;
}

} // namespace

// Runs each case through bondTabAllows for the actions of its own list and compares the permitted
// ones as a whole, so an action wrongly allowed fails just as one wrongly refused does.
TEST(ObligationsTab, WhoMayDoWhatOnTheThreeLists)
{
    struct Case {
        const char* what;
        List list;
        std::optional<Card> card;
        const char* state; // the list's current row; nullptr: none
        const char* masterState; // the current obligation's, for the lists under it
        const char* type; // a link row's TASK_TYPE
        QStringList allowed;
    };
    // Keeps both defaults; cases that need a refusal spell out their own Card, for example { true,
    // false } for an open version without the edit right.
    const Card editor;
    const Case cases[] = {
        { "no obligations yet", List::Bonds, editor, nullptr, nullptr, nullptr, { u"actBondNew"_s } },
        { "an active obligation", List::Bonds, editor, "A", nullptr, nullptr, bondActions },
        { "an archived obligation", List::Bonds, editor, "N", nullptr, nullptr, { u"actBondNew"_s } },
        { "a version closed to changes", List::Bonds, Card { false, true }, "A", nullptr, nullptr, {} },
        { "no project edit right", List::Bonds, Card { true, false }, "A", nullptr, nullptr, {} },
        { "outside a card", List::Bonds, std::nullopt, "A", nullptr, nullptr, {} },
        { "links of no obligation", List::Links, editor, nullptr, nullptr, nullptr, {} },
        { "an obligation without links", List::Links, editor, nullptr, "A", nullptr,
            { u"actBondTaskNew"_s, u"actBondTaskAttach"_s } },
        { "an archived obligation takes tasks", List::Links, editor, nullptr, "N", nullptr,
            { u"actBondTaskNew"_s, u"actBondTaskAttach"_s } },
        { "a task's link", List::Links, editor, "A", "A", "TASK", linkActions },
        { "a step's link is only undone", List::Links, editor, "A", "A", "TSH",
            { u"actBondTaskNew"_s, u"actBondTaskAttach"_s, u"actBondTaskDetach"_s } },
        { "a task's link without the right", List::Links, Card { true, false }, "A", "A", "TASK", {} },
        { "subjects of no obligation", List::Subjects, editor, nullptr, nullptr, nullptr, {} },
        { "an obligation without subjects", List::Subjects, editor, nullptr, "A", nullptr,
            { u"actBondSubjNew"_s } },
        { "an obliged subject", List::Subjects, editor, "A", "N", nullptr, subjectActions },
        { "a subject in a closed version", List::Subjects, Card { false, true }, "A", "A", nullptr, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RightsContext ctx = context(c.card, c.state, c.masterState, c.type);
        const QStringList& actions = c.list == List::Bonds ? bondActions
            : c.list == List::Links                        ? linkActions
                                                           : subjectActions;
        // Worked case: for "a step's link is only undone" the six link actions are asked in turn,
        // and New, Attach and Detach remain, while Edit, Del and Work drop out because the row's
        // type is TSH and not TASK.
        QStringList allowed;
        for (const QString& action : actions)
            if (bondTabAllows(action, ctx))
                allowed << action;
        EXPECT_EQ(allowed, c.allowed) << qPrintable(allowed.join(u", "_s));
    }
    // The obligations list's own actions follow the same table.
    const Declaration& bonds = projectBond();
    // The same three situations as in the table, asked through the declaration: no row permits
    // New, an "A" row permits Edit, and an "N" row refuses Delete.
    EXPECT_TRUE(bonds.rights(New, context(editor, nullptr, nullptr, nullptr)));
    EXPECT_TRUE(bonds.rights(Edit, context(editor, "A", nullptr, nullptr)));
    EXPECT_FALSE(bonds.rights(Delete, context(editor, "N", nullptr, nullptr)));
    EXPECT_FALSE(bonds.has(Renew)) << "an obligation is never renewed";
    EXPECT_FALSE(bonds.has(Export)) << "the tab has no export";
}

// Each case starts from one row that lacks nothing but a term and overlays a few columns, so the
// result can be traced to those changes alone.
TEST(ObligationsTab, TheCardSavesContentStateATermAndANewOnesNotification)
{
    const QVariant date = QVariant::fromValue(*platform::DateTime::fromParts(2026, 6, 30));
    // A default-constructed DateTime wrapped in a valid QVariant. It differs from a missing
    // column, and the "date of 0" case shows that such a value does not count as a term either.
    const QVariant noDate = QVariant::fromValue(platform::DateTime());
    using Row = std::map<QString, QVariant>;
    // The id of -1 marks the row as new, which is why NOTIF must be "A" here; the last case
    // changes the id to 17 and saves with "N". No term column is present, so the unchanged row is
    // not savable.
    const Row complete { { u"ID"_s, -1 }, { u"NAME"_s, u"Předání staveniště"_s }, { u"ID_STATE"_s, 1 },
        { u"NOTIF"_s, u"A"_s } };
    struct Case {
        const char* what;
        Row changes;
        bool savable;
    };
    const Case cases[] = {
        { "content and state but no term", {}, false },
        { "a term of duration", { { u"DATE_DURATION"_s, date } }, true },
        { "a term of fulfilment", { { u"DATE_FULFILLMENT"_s, date } }, true },
        { "a text to the duration", { { u"TEXT_DURATION"_s, u"do kolaudace"_s } }, true },
        { "a text to the fulfilment", { { u"TEXT_FULFILLMENT"_s, u"po převzetí"_s } }, true },
        { "a text of blanks", { { u"TEXT_DURATION"_s, u"   "_s }, { u"TEXT_FULFILLMENT"_s, u"\t"_s } },
            false },
        { "a date of 0", { { u"DATE_DURATION"_s, noDate }, { u"DATE_FULFILLMENT"_s, noDate } }, false },
        { "content of blanks", { { u"NAME"_s, u"  \n "_s }, { u"DATE_DURATION"_s, date } }, false },
        { "no state", { { u"ID_STATE"_s, -1 }, { u"DATE_DURATION"_s, date } }, false },
        { "a new one without notification", { { u"NOTIF"_s, u"N"_s }, { u"DATE_DURATION"_s, date } }, false },
        { "a stored one without notification",
            { { u"ID"_s, 17 }, { u"NOTIF"_s, u"N"_s }, { u"DATE_DURATION"_s, date } }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Row row = complete;
        // Assignment replaces a base value or adds a missing column. For "no state", ID_STATE goes
        // from 1 to -1 and DATE_DURATION is added, so the term is satisfied and the state alone
        // blocks saving.
        for (const auto& [column, value] : c.changes)
            row[column] = value;
        // The rule reads columns through this callback. A column absent from the row comes back as
        // an invalid QVariant, so the rule must cope with that for the date and text columns most
        // cases leave out.
        EXPECT_EQ(bondSavable([&](const QString& column) {
            const auto it = row.find(column);
            return it == row.end() ? QVariant() : it->second;
        }),
            c.savable);
    }
}

namespace {

// One obligation with id 17, version 900 and state 2, in the shape the server returns for both
// getRecord and the list. Only the notification varies, which lets a test load a stored obligation
// with "N". Values follow the column order.
platform::ResultTable storedObligation(const QString& notification)
{
    platform::ResultTable table;
    using platform::FieldType;
    table.columns = { { u"ID"_s, FieldType::Int64 }, { u"ID_VER"_s, FieldType::Int64 },
        { u"ID_STATE"_s, FieldType::Int64 }, { u"NAME"_s, FieldType::WideString },
        { u"DESCRIPTION"_s, FieldType::WideString }, { u"TEXT_DURATION"_s, FieldType::WideString },
        { u"NOTIF"_s, FieldType::WideString }, { u"STATE"_s, FieldType::WideString } };
    table.rows.push_back({ qlonglong(17), qlonglong(900), qlonglong(2), u"Dodání projektové dokumentace"_s,
        u"Tři paré a jedno v elektronické podobě"_s, u"do 30 dnů od podpisu"_s, notification, u"A"_s });
    return table;
}

// Fixture for tests that open a real card against the scripted channel. It supplies the state
// lookup the card's combo box reads and a way to inspect the record last sent; the tab's fixture
// builds on it.
class ObligationCard : public testing::Test {
protected:
    void SetUp() override
    {
        // Clears messages left by earlier tests, since one test counts the boxes shown.
        platform::MessageBoxes::reset();
        session.setTestLogin({});
        states.appendRecord({ { u"ID"_s, 1 }, { u"NAME"_s, u"Nesplněn"_s }, { u"STATE"_s, u"A"_s } });
        states.appendRecord({ { u"ID"_s, 2 }, { u"NAME"_s, u"Plní se"_s }, { u"STATE"_s, u"A"_s } });
        // The lookup hands out a pointer to this fixture's own data set and captures this, so it
        // is valid only while the fixture lives. Other table names get nullptr.
        setLookupTables([this](const QString& name) { return name == u"mdBondState"_s ? &states : nullptr; });
    }
    // Removes the lookup before the fixture and its data set are destroyed; otherwise the
    // installed function would keep a dangling pointer into the next test.
    void TearDown() override { setLookupTables({}); }

    // Searches the calls from newest to oldest, so after repeated saves the latest record is
    // returned. The first parameter is expected to be the record's JSON, which is parsed back into
    // an object the caller owns. A method that was not called gives nullptr, hence the ASSERT_TRUE
    // before fields are read.
    std::unique_ptr<TProjectBondRecord> sent(const QString& method) const
    {
        for (auto call = session.channel->calls().rbegin(); call != session.channel->calls().rend(); ++call)
            if (call->method == method)
                return TProjectBondRecord::FromJSON(std::get<nlohmann::ordered_json>(call->params.at(0)));
        return nullptr;
    }

    TestSession session;
    platform::DataSet states { { platform::column(u"ID"_s, platform::ColumnType::Id),
        platform::column(u"NAME"_s, platform::ColumnType::Text),
        platform::column(u"STATE"_s, platform::ColumnType::Text) } };
};

// Scripts the server's reply to a write. The tests get the position back as the return value of
// the card's save and of the link calls, so a distinct position shows that the reply was used.
platform::MethodValue bondWritten(qint64 id, qint64 position)
{
    TResultRecord answer;
    answer.ID = id;
    answer.Position = position;
    return TResultRecord::ToJSON(&answer);
}

} // namespace

// A new obligation starts in state 1 with a notification and saves once it has content and a term;
// the add carries no id and no description.
TEST_F(ObligationCard, ANewObligationStartsInTheFirstStateWithANotification)
{
    TdlgProjectBond card(session, nullptr);
    // The version passed here comes back as IDVer in the record that is sent.
    card.InitRecord(900);
    EXPECT_EQ(card.windowTitle(), u"Karta závazku"_s);
    // The text comes from the lookup row with id 1 in the fixture, so it proves both the default
    // state and the lookup.
    EXPECT_EQ(card.findChild<QComboBox*>(u"cbbID_STATE"_s)->currentText(), u"Nesplněn"_s);
    EXPECT_FALSE(card.control(u"NOTIF"_s)->isEnabled()) << "the notification is not the user's to change";
    EXPECT_FALSE(card.btnOk()->isEnabled());
    card.findChild<QPlainTextEdit*>(u"memNAME"_s)->setPlainText(u"Předání staveniště"_s);
    EXPECT_FALSE(card.btnOk()->isEnabled()) << "no term yet";
    card.findChild<QLineEdit*>(u"edtTEXT_FULFILLMENT"_s)->setText(u"do 14 dnů"_s);
    EXPECT_TRUE(card.btnOk()->isEnabled());

    session.channel->answer(u"TdsnProjectBond.addRecord"_s, bondWritten(31, 1));
    // The expected 1 is the reply's position, not its id of 31.
    EXPECT_EQ(card.SaveRecord(true), 1);
    const auto record = sent(u"TdsnProjectBond.addRecord"_s);
    ASSERT_TRUE(record);
    // The record is captured as it was sent, so the id of 31 assigned by the reply does not show
    // here.
    EXPECT_EQ(record->ID, 0);
    EXPECT_EQ(record->IDVer, 900);
    EXPECT_EQ(record->IdState, 1);
    EXPECT_EQ(record->Notification, u"A"_s);
    EXPECT_EQ(record->TextFulfilment, u"do 14 dnů"_s);
    EXPECT_TRUE(record->Description.isEmpty());
}

// A stored obligation goes back with the description it was read with, also when it sends no
// notification; a card whose read failed never saves.
TEST_F(ObligationCard, AStoredObligationKeepsItsDescriptionAndAFailedReadNeverSaves)
{
    {
        session.channel->answer(u"TdsnProjectBond.getRecord"_s, storedObligation(u"N"_s));
        TdlgProjectBond card(session, nullptr);
        card.LoadRecord(17);
        // No edit has been made yet: the loaded text "do 30 dnů od podpisu" serves as the term,
        // and the notification "N" is accepted because the obligation already has an id.
        EXPECT_TRUE(card.btnOk()->isEnabled()) << "a stored obligation without notification saves";
        card.findChild<QPlainTextEdit*>(u"memNAME"_s)->setPlainText(u"Dodání prováděcí dokumentace"_s);
        session.channel->answer(u"TdsnProjectBond.updRecord"_s, bondWritten(17, 3));
        EXPECT_EQ(card.SaveRecord(true), 3);
        const auto record = sent(u"TdsnProjectBond.updRecord"_s);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->ID, 17);
        EXPECT_EQ(record->Name, u"Dodání prováděcí dokumentace"_s);
        // The test changes only the name, so the description, state, term text and notification
        // must survive the way from the read row into the update unchanged.
        EXPECT_EQ(record->Description, u"Tři paré a jedno v elektronické podobě"_s);
        EXPECT_EQ(record->Notification, u"N"_s);
        EXPECT_EQ(record->IdState, 2);
        EXPECT_EQ(record->TextDuration, u"do 30 dnů od podpisu"_s);
    }
    {
        // Replaces the successful answer scripted earlier in this test, so the second card meets
        // an error for the same id.
        session.channel->fail(u"TdsnProjectBond.getRecord"_s, 1, u"Database: záznam nenalezen"_s);
        TdlgProjectBond card(session, nullptr);
        card.LoadRecord(17);
        // Content and a term are filled in so that their absence cannot be what keeps the OK
        // button disabled.
        card.findChild<QPlainTextEdit*>(u"memNAME"_s)->setPlainText(u"Předání staveniště"_s);
        card.findChild<QLineEdit*>(u"edtTEXT_DURATION"_s)->setText(u"do kolaudace"_s);
        EXPECT_FALSE(card.btnOk()->isEnabled());
        // The message list was last cleared in SetUp, so a count of one also means the first
        // card's load and save raised no box.
        EXPECT_EQ(platform::MessageBoxes::shown().size(), 1u) << "the server's error, once";
    }
}

namespace {

// The tab on a scripted server: one stored obligation, or none, and empty detail lists.
class ObligationsOnAScriptedServer : public ObligationCard {
protected:
    // Scripts the four calls a list makes to load, for the obligations and both lists under them.
    // Call it before the tab is built, because the tab loads its obligations while being
    // constructed.
    void answer(bool withObligation)
    {
        for (const char* module : { "TdsnProjectBond", "TdsnProjectBondTask", "TdsnProjectBondSubj" }) {
            const QString m = QLatin1String(module) + u'.';
            session.channel->answer(m + u"setFiltr"_s, platform::NoValue {});
            session.channel->answer(m + u"setOrder"_s, platform::NoValue {});
            const bool bonds = QLatin1String(module) == "TdsnProjectBond"_L1;
            platform::ResultTable rows = storedObligation(u"A"_s);
            // Clears the rows but keeps the columns, so an empty list still arrives as a proper
            // table. The count below is taken from the same table and cannot disagree with it.
            if (!bonds || !withObligation)
                rows.rows.clear();
            session.channel->answer(m + u"getRecordCount"_s, qint64(rows.rows.size()));
            session.channel->answer(m + u"getResultLimit"_s, rows);
        }
    }
    // Compares the channel's opened and closed connections; a call path that leaves one open makes
    // the totals differ.
    bool balancedConnections() const { return session.channel->openCount() == session.channel->closeCount(); }
    // The JSON texts a method was called with, in order.
    QStringList sent(const QString& method) const
    {
        // This version hides the inherited one of the same name and returns raw texts instead of a
        // parsed record, so tests can check the exact wire form and how often a method was called.
        QStringList texts;
        for (const auto& call : session.channel->calls())
            if (call.method == method)
                texts << QString::fromStdString(std::get<nlohmann::ordered_json>(call.params.at(0)).dump());
        return texts;
    }
};

} // namespace

// The obligations open newest first; the stores of the lists under them are never reset, and each
// is read, for the obligation current then, only when its page shows. A title click on the state's
// name sorts by its id.
TEST_F(ObligationsOnAScriptedServer, OpensNewestFirstAndReadsADetailWhenItsPageShows)
{
    answer(true);
    TfrmProjectBond tab(session, nullptr, 7, 900);
    // Exactly one order means the list is sorted once on opening, not first by a default and then
    // again.
    const QStringList orders = sent(u"TdsnProjectBond.setOrder"_s);
    ASSERT_EQ(orders.size(), 1);
    EXPECT_TRUE(orders[0].contains(u"\"Field\":\"ID\""_s) && orders[0].contains(u"srtDescending"_s))
        << qPrintable(orders[0]);
    // The filter carries the version 900 given to the constructor, sent as quoted text.
    EXPECT_TRUE(sent(u"TdsnProjectBond.setFiltr"_s).last().contains(u"\"Value\":\"900\""_s));
    EXPECT_EQ(tab.contentMemo()->toPlainText(), u"Dodání projektové dokumentace"_s);
    // Two lists and three methods give six checks that nothing was requested for the details while
    // their pages are hidden.
    for (const char* detail : { "TdsnProjectBondTask", "TdsnProjectBondSubj" })
        for (const char* method : { ".setOrder", ".setFiltr", ".getResultLimit" })
            EXPECT_TRUE(sent(QLatin1String(detail) + QLatin1String(method)).isEmpty()) << detail << method;

    // Index 2 is the page of linked tasks and index 1 that of the subjects. Showing it sends one
    // filter with 17, the id of the obligation loaded above.
    tab.pageControl()->setCurrentIndex(2);
    const QStringList filters = sent(u"TdsnProjectBondTask.setFiltr"_s);
    ASSERT_EQ(filters.size(), 1);
    EXPECT_TRUE(filters[0].contains(u"\"ID_BOND\""_s) && filters[0].contains(u"\"Value\":\"17\""_s))
        << qPrintable(filters[0]);
    // Showing one detail page must not load the other.
    EXPECT_TRUE(sent(u"TdsnProjectBondSubj.setFiltr"_s).isEmpty());
    EXPECT_TRUE(sent(u"TdsnProjectBondTask.setOrder"_s).isEmpty()) << "its last order stays in force";

    // Emitting the grid's signal stands in for a user's click. The last order is examined because
    // opening the tab has already sent one; the clicked NAME_STATE must have become ID_STATE in
    // it.
    emit tab.bondView()->grid()->titleClicked(u"NAME_STATE"_s);
    EXPECT_TRUE(sent(u"TdsnProjectBond.setOrder"_s).last().contains(u"\"ID_STATE\""_s));
}

// Without an obligation the lists under it ask with the empty text, not with "-1".
TEST_F(ObligationsOnAScriptedServer, WithoutAnObligationTheDetailsAskWithTheEmptyText)
{
    // Every list comes back empty, so there is no current obligation whose id a detail filter
    // could use.
    answer(false);
    TfrmProjectBond tab(session, nullptr, 7, 900);
    tab.pageControl()->setCurrentIndex(1);
    const QStringList filters = sent(u"TdsnProjectBondSubj.setFiltr"_s);
    // The page still sends its filter once; having no obligation does not suppress the request, it
    // only empties the value.
    ASSERT_EQ(filters.size(), 1);
    EXPECT_TRUE(filters[0].contains(u"\"ID_BOND\""_s) && filters[0].contains(u"\"Value\":\"\""_s))
        << qPrintable(filters[0]);
    EXPECT_TRUE(tab.contentMemo()->toPlainText().isEmpty());
}

// A link names the task to link or the link to undo, never both; both name the current obligation.
TEST_F(ObligationsOnAScriptedServer, LinkingSendsTheTaskAndUnlinkingTheLink)
{
    answer(true);
    // Positions 1 and 0 differ so that the return values checked below show which reply each call
    // used.
    session.channel->answer(u"TdsnProjectBondTask.attachTask"_s, bondWritten(5, 1));
    session.channel->answer(u"TdsnProjectBondTask.detachTask"_s, bondWritten(5, 0));
    session.channel->answer(u"TdsnProjectBondSubj.addRecord"_s, bondWritten(6, 1));
    TfrmProjectBond tab(session, nullptr, 7, 900);
    // No obligation id is passed in: the 17 in the sent records is taken from the current row of
    // the obligations list, so the tab must have loaded before these calls.
    EXPECT_EQ(tab.dmData()->attachTask(42, u"TASK"_s), 1);
    EXPECT_EQ(tab.dmData()->detachTask(5, u"TSH"_s), 0);
    EXPECT_EQ(tab.dmData()->addBondSubj(8), 1);
    // The whole text is compared, so field names, field order and the type name are part of what
    // is checked. For attaching, Id is 0 and IdTask is 42.
    EXPECT_EQ(sent(u"TdsnProjectBondTask.attachTask"_s).last(),
        uR"({"type":"u_recProjectBond.TProjectBondTaskRecord","id":1,"fields":{"Id":0,"IdBond":17,)"
        uR"("TaskType":"TASK","IdTask":42}})"_s);
    // Detaching is the mirror image: Id is 5, the link itself, and IdTask is 0, while TaskType
    // still tells that the link is to a step.
    EXPECT_EQ(sent(u"TdsnProjectBondTask.detachTask"_s).last(),
        uR"({"type":"u_recProjectBond.TProjectBondTaskRecord","id":1,"fields":{"Id":5,"IdBond":17,)"
        uR"("TaskType":"TSH","IdTask":0}})"_s);
    // For a subject, Id is 0 because the row is new, and the 8 passed in travels as IdProjectSubj.
    EXPECT_EQ(sent(u"TdsnProjectBondSubj.addRecord"_s).last(),
        uR"({"type":"u_recProjectBond.TProjectBondSubjRecord","id":1,"fields":{"Id":0,"IdBond":17,)"
        uR"("IdProjectSubj":8}})"_s);
    // Checked last so that it covers the tab's opening as well as the three writes.
    EXPECT_TRUE(balancedConnections());
}
