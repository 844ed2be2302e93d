// The monitoring indicators tab on a scripted channel.
#include "app/SessionFakes.h"
#include "lists/u_PaginationBar.h"
#include "platform/DataSet.h"
#include "platform/MessageBoxes.h"
#include "platform/widgets/DataGrid.h"
#include "projectinfo/u_frmProjectIndicator.h"
#include "toolkit/u_RegisterView.h"
#include "toolkit/u_dmRegister.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace registers;

namespace {

// Two rows of the same ID_VER that differ in STATE: ID 1 is "A" and ID 2 is "N". The rights test
// picks its active and its archived row from here by ID, so changing either state changes what
// that table means.
platform::ResultTable indicators()
{
    using platform::FieldSubType;
    using platform::FieldType;
    platform::ResultTable t;
    t.columns = { { u"ID"_s, FieldType::Int64 }, { u"ID_VER"_s, FieldType::Int64 },
        { u"NAME"_s, FieldType::WideString, FieldSubType::None, 200 },
        { u"VALUE_REQ"_s, FieldType::WideString, FieldSubType::None, 100 },
        { u"STATE"_s, FieldType::WideString, FieldSubType::None, 1 } };
    t.rows = { { qlonglong(1), qlonglong(70), u"Parkovací místa"_s, u"120 míst"_s, u"A"_s },
        { qlonglong(2), qlonglong(70), u"Zeleň"_s, u"2 ha"_s, u"N"_s } };
    return t;
}

class ProjectIndicator : public testing::Test {
protected:
    // The channel must hold its answers before a test constructs a tab, because the tests expect
    // the list to be filled right after construction. The record count is scripted apart from the
    // rows, so a row added to indicators() needs the 2 raised as well.
    void SetUp() override
    {
        platform::MessageBoxes::reset();
        session.setTestLogin({});
        session.channel->answer(u"TdsnProjectIndicator.setFiltr"_s, platform::NoValue {});
        session.channel->answer(u"TdsnProjectIndicator.getRecordCount"_s, qint64(2));
        session.channel->answer(u"TdsnProjectIndicator.getResultLimit"_s, indicators());
    }
    TestSession session;
};

// The server refusing an order is not swallowed: the user sees it and the log keeps it.
TEST_F(ProjectIndicator, AFailedSortIsLogged)
{
    // Only the ordering call is made to fail. The calls that load the list keep their answers from
    // SetUp, so the tab still starts with both rows.
    session.channel->fail(u"TdsnProjectIndicator.setOrder"_s, 400, u"Chybný požadavek: neznámý sloupec"_s);
    TfrmProjectIndicator tab(session, nullptr, 7, 70, false);
    ASSERT_EQ(tab.view()->dmData()->md()->recordCount(), 2);
    emit tab.view()->grid()->titleClicked(u"NAME"_s);
    // The entry is looked up by its function name, so other entries in the log do not disturb the
    // check. The assertion below has to stop the test when none is found, since the message is
    // read through the iterator.
    const auto logged = std::find_if(session.log.begin(), session.log.end(),
        [](const TestSession::LogEntry& e) { return e.function == u"IndicatorSetOrder"_s; });
    ASSERT_NE(logged, session.log.end());
    EXPECT_TRUE(logged->message.contains(u"neznámý sloupec"_s));
    // The list itself stays.
    EXPECT_EQ(tab.view()->dmData()->md()->recordCount(), 2);
}

// Who may do what, by the card's rights and the row's state.
TEST_F(ProjectIndicator, RightsFollowTheCardAndTheRow)
{
    TfrmProjectIndicator tab(session, nullptr, 7, 70, false);
    TRegisterView& view = *tab.view();
    // `row` is a value of the ID column, not a position in the list.
    struct Case {
        const char* what;
        bool editable, indicatorRight, projectRight;
        qint64 row;
        bool add, edit, del, renew;
    };
    // The third case holds the project right alone on row 2, state "N": adding and renewing are
    // allowed, editing and deleting are not. The last case holds both rights and still gets
    // nothing, because `editable` is false.
    const Case cases[] = {
        { "no right", true, false, false, 1, false, false, false, false },
        { "indicator right, active row", true, true, false, 1, true, true, true, false },
        { "project right, archived row", true, false, true, 2, true, false, false, true },
        { "an older version", false, true, true, 1, false, false, false, false },
    };
    // One tab serves every case, so each case sets all three flags; one left out would carry over
    // from the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tab.setEditable(c.editable);
        tab.setCanEditProjectIndicator(c.indicatorRight);
        tab.setCanEditProject(c.projectRight);
        ASSERT_TRUE(view.dmData()->md()->locate(u"ID"_s, { qlonglong(c.row) }));
        // The flags and the current row have both changed by now, so the actions are recomputed
        // before they are read.
        view.UpdateControls();
        EXPECT_EQ(view.action(New)->isEnabled(), c.add);
        EXPECT_EQ(view.action(Edit)->isEnabled(), c.edit);
        EXPECT_EQ(view.action(Delete)->isEnabled(), c.del);
        EXPECT_EQ(view.action(Renew)->isEnabled(), c.renew);
        EXPECT_TRUE(view.action(Export)->isEnabled());
    }
}

} // namespace

// The tab's pager bar reads "Stránek" before its page field and shows no record count.
TEST_F(ProjectIndicator, PagerBarReadsStranekWithoutARecordCount)
{
    TfrmProjectIndicator tab(session, nullptr, 7, 70, false);
    tab.resize(900, 400);
    // isVisible() is true only when the widget's parents are shown too, so the visibility checks
    // below need the tab on screen.
    tab.show();
    TPaginationBar* const bar = tab.view()->paginationBar();
    EXPECT_EQ(bar->findChild<QLabel*>(u"lbActualPage"_s)->text(), u"Stránek"_s);
    EXPECT_TRUE(bar->findChild<QLineEdit*>(u"edtPagesCount"_s)->isVisible());
    EXPECT_FALSE(bar->findChild<QLineEdit*>(u"edtRecordsCount"_s)->isVisible());
    EXPECT_FALSE(bar->findChild<QLabel*>(u"lbRecordsCount"_s)->isVisible());
    EXPECT_EQ(bar->findChild<QLineEdit*>(u"edtPagesCount"_s)->text(), u"1"_s);
}
