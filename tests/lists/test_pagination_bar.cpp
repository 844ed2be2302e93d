/*
 * Drives the paging bar against a real pager whose two callbacks play a server holding a chosen
 * number of rows. A test sets that number, clicks a button or asks for a record, and reads the
 * page, the page count and the record count back from the bar's own widgets. The page size is not
 * written down here, but the expected numbers, 50 rows on 2 pages and 51 on 3, fix it at 25. The
 * last test works without the fixture and covers the captions and the optional record count.
 */
#include "lists/u_PaginationBar.h"
#include "platform/Application.h"
#include "platform/ResultTable.h"

#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class PaginationBarTest : public testing::Test {
protected:
    platform::DataSet table { { { .name = u"ID"_s, .type = platform::ColumnType::Id } } };
    // Held by pointer so that a test can destroy the pager while the bar still exists.
    std::unique_ptr<TPagination> pager = std::make_unique<TPagination>();
    TPaginationBar bar;
    // The length of the list as the callbacks report it; changing it between clicks plays a list
    // that grows or shrinks on the server.
    int rows = 0;
    bool failCount = false;

    void SetUp() override
    {
        pager->setDataSet(&table);
        pager->OnGetRecordCount = [this](TPagination*, int& count) {
            // The exception leaves before count is written, so the pager gets no number at all.
            if (failCount)
                throw std::runtime_error("count failed");
            count = rows;
        };
        pager->OnGetRecords = [this](TPagination*, int from, int count, platform::DataSet* ds) {
            platform::ResultTable answer;
            answer.columns = { { .name = u"ID"_s, .type = platform::FieldType::Int64 } };
            // Record numbers start at 1 and the end of the list cuts the page short: from 51 with
            // count 25 and 60 rows gives ids 51 to 60.
            for (int id = from; id < from + count && id <= rows; ++id)
                answer.rows.push_back({ QVariant(qlonglong(id)) });
            ds->appendFrom(answer);
        };
        bar.setPagination(pager.get());
    }
    void click(const char* name) { bar.findChild<QToolButton*>(QLatin1String(name))->click(); }
    QSpinBox* pageField() { return bar.findChild<QSpinBox*>(u"speActualPage"_s); }
    QString text(const char* name) { return bar.findChild<QLineEdit*>(QLatin1String(name))->text(); }
    void expectShows(int page, const QString& pages, const QString& records)
    {
        EXPECT_EQ(pageField()->value(), page);
        EXPECT_EQ(text("edtPagesCount"), pages);
        EXPECT_EQ(text("edtRecordsCount"), records);
    }
};

TEST_F(PaginationBarTest, IsBuiltWithItsPartsHintsAndCaptions)
{
    const char* buttons[] = { "btnRefreshPage", "btnFirstPage", "btnPreviousPage", "btnNextPage",
        "btnLastPage", "btnGotoPage" };
    QList<QToolButton*> found = bar.findChildren<QToolButton*>(Qt::FindDirectChildrenOnly);
    found.removeIf(
        [](QToolButton* b) { return !b->objectName().startsWith(u"btn"); }); // the bar's own extension
    ASSERT_EQ(found.size(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(found[i]->objectName(), QLatin1String(buttons[i]));
    EXPECT_EQ(bar.findChild<QToolButton*>(u"btnNextPage"_s)->toolTip(), u"Následující stránka"_s);
    EXPECT_EQ(bar.findChild<QToolButton*>(u"btnGotoPage"_s)->toolTip(), u"Načíst data"_s);
    EXPECT_EQ(pageField()->toolTip(), u"Číslo aktuálně zobrazené stránky"_s);
    EXPECT_EQ(bar.findChild<QLineEdit*>(u"edtRecordsCount"_s)->toolTip(), QString());
    EXPECT_EQ(bar.findChild<QLabel*>(u"lbActualPage"_s)->text(), u"Stránka"_s);
    EXPECT_EQ(bar.findChild<QLabel*>(u"lbPagesCount"_s)->text(), u"z"_s);
    EXPECT_EQ(bar.findChild<QLabel*>(u"lbRecordsCount"_s)->text(), u"Záznamů"_s);
    EXPECT_TRUE(bar.findChild<QLineEdit*>(u"edtPagesCount"_s)->isReadOnly());
    EXPECT_EQ(text("edtPagesCount"), u"0"_s) << "zero until the first refresh";
    EXPECT_EQ(text("edtRecordsCount"), u"0"_s);
    EXPECT_EQ(bar.ControlHints().size(), 8);
    EXPECT_EQ(bar.LabelCaptions().first(), u"lbActualPage=Stránka"_s);
}

TEST_F(PaginationBarTest, ButtonsMoveThePagerAndShowItsState)
{
    rows = 120;
    struct Step {
        const char* button;
        int page;
    };
    // The order matters, since a step starts from the page the previous one left. The refresh
    // after page 4 returns to page 1 instead of reloading page 4.
    const Step steps[] = { { "btnFirstPage", 1 }, { "btnNextPage", 2 }, { "btnLastPage", 5 },
        { "btnPreviousPage", 4 }, { "btnRefreshPage", 1 } };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.button);
        click(s.button);
        expectShows(s.page, u"5"_s, u"120"_s);
    }
    pageField()->setValue(3);
    click("btnGotoPage");
    expectShows(3, u"5"_s, u"120"_s);
    EXPECT_EQ(pageField()->maximum(), 5);

    rows = 40; // the list shrank meanwhile
    // The field still allows 5 from the old count. The pager then finds 40 rows, which is two
    // pages, and the bar falls back to the last one.
    pageField()->setValue(5);
    click("btnGotoPage");
    expectShows(2, u"2"_s, u"40"_s);
}

TEST_F(PaginationBarTest, GoToRecordShowsANewLastPage)
{
    rows = 50;
    bar.GoToRecord(1);
    expectShows(1, u"2"_s, u"50"_s);
    rows = 51;
    // 50 rows fill two pages exactly, so record 51 opens a third page that the bar learns of from
    // the new count.
    bar.GoToRecord(51);
    expectShows(3, u"3"_s, u"51"_s);
    EXPECT_EQ(pager->RecNo(), 51);
    bar.GoToRecord((qint64(1) << 32) + 26);
    EXPECT_EQ(pager->RecNo(), 26) << "the pager gets the low 32 bits";

    // The source still holds 51 rows, so the zero shown next comes from emptying and not from a
    // fresh count.
    bar.Empty();
    expectShows(1, u"1"_s, u"0"_s);
    EXPECT_FALSE(pager->IfLoaded());
}

TEST_F(PaginationBarTest, AFailedMoveLeavesTheBarAsItWas)
{
    rows = 60;
    bar.GoToRecord(30);
    failCount = true;
    // Record 30 is on page 2, which runs from 26 to 50, and record 55 would be on page 3; the
    // failed count must leave page 2 on display.
    EXPECT_THROW(bar.GoToRecord(55), std::runtime_error);
    expectShows(2, u"3"_s, u"60"_s);

    std::exception_ptr reported;
    platform::Application::setExceptionHandler([&](std::exception_ptr e, const auto&) { reported = e; });
    click("btnLastPage");
    platform::Application::setExceptionHandler(nullptr);
    EXPECT_TRUE(reported) << "a failed button reaches the unhandled-error handling";
    expectShows(2, u"3"_s, u"60"_s);
}

TEST_F(PaginationBarTest, WithoutOrAfterItsPagerDoesNothing)
{
    // The bar has to notice the destruction by itself, as setPagination is not called with null
    // here.
    pager.reset();
    EXPECT_EQ(bar.Pagination(), nullptr);
    click("btnNextPage");
    bar.GoToRecord(5);
    bar.Empty();
    EXPECT_EQ(text("edtPagesCount"), u"0"_s);
}

} // namespace

// A list's own look: its captions replace the built-in ones of the same name, the others stay,
// and the record count may be left out.
TEST(PaginationBarLook, OwnCaptionsAndTheRecordCountAreTheListsChoice)
{
    struct Case {
        const char* what;
        TPaginationBar::Look look;
        const char *page, *pages;
        bool recordCount;
    };
    const Case cases[] = {
        { "built-in", {}, "Stránka", "z", true },
        { "own page label, no count", { { u"lbActualPage=Stránek"_s }, false }, "Stránek", "z", false },
        { "both labels", { { u"lbPagesCount=ze"_s, u"lbActualPage=Strana"_s }, true }, "Strana", "ze", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TPaginationBar bar(nullptr, c.look);
        bar.resize(600, 30);
        // A child counts as visible only once its window is shown, so without this the visibility
        // checks would fail.
        bar.show();
        EXPECT_EQ(bar.findChild<QLabel*>(u"lbActualPage"_s)->text(), QString::fromUtf8(c.page));
        EXPECT_EQ(bar.findChild<QLabel*>(u"lbPagesCount"_s)->text(), QString::fromUtf8(c.pages));
        EXPECT_TRUE(bar.findChild<QLineEdit*>(u"edtPagesCount"_s)->isVisible());
        EXPECT_EQ(bar.findChild<QLabel*>(u"lbRecordsCount"_s)->isVisible(), c.recordCount);
        EXPECT_EQ(bar.findChild<QLineEdit*>(u"edtRecordsCount"_s)->isVisible(), c.recordCount);
    }
}
