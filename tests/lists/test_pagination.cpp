/*
 * Tests the pager that moves through a long list one page at a time. A move runs its handlers in a
 * fixed order: begin, record count, page change if there is one, records, end. PagerFixture plays
 * the server and writes down each event, so a test compares the sequence as well as the resulting
 * page, table and record number. A table has to be set before a move.
 */
#include "lists/u_Pagination.h"
#include "platform/ResultTable.h"
#include "platform/ScreenCursor.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

using namespace Qt::StringLiterals;
using platform::ScreenCursor;

namespace {

// The server side of a paged list: `rows` ids 1..rows; every event is written down in order.
class PagerFixture {
public:
    platform::DataSet table { { { .name = u"ID"_s, .type = platform::ColumnType::Id } } };
    TPagination pager;
    int rows = 0;
    QStringList events;
    std::optional<int> failIn; // index into kEvents of the handler that throws
    bool recordsViewsDisabled = false;
    ScreenCursor::Shape cursorInEvents = ScreenCursor::Shape::Default;

    // Numbers the handlers that can fail, for comparison with failIn.
    enum { Begin, Count, Records, End };

    PagerFixture()
    {
        pager.setDataSet(&table);
        pager.OnBeginPage = [this](TPagination*) { step(Begin, u"begin"_s); };
        pager.OnGetRecordCount = [this](TPagination*, int& count) {
            // The event is recorded before the count is handed over, so a failing handler leaves
            // the pager's count unset.
            step(Count, u"count"_s);
            count = rows;
        };
        pager.OnGetRecords = [this](TPagination*, int from, int count, platform::DataSet* ds) {
            // Noted before the rows are added, while the pager is in the middle of its move.
            recordsViewsDisabled = ds->controlsDisabled();
            // As a data module does: the server's table copied in; a failing one after two rows.
            platform::ResultTable answer;
            answer.columns = { { .name = u"ID"_s, .type = platform::FieldType::Int64 } };
            // The last page is cut at the end of the list: from 51 with 60 rows gives 51 to 60,
            // not 75. When this handler is to fail, from 26 gives 26 and 27, and the exception
            // follows after they were added.
            const int last = failIn == Records ? from + 1 : std::min(from + count - 1, rows);
            for (int id = from; id <= last; ++id)
                answer.rows.push_back({ QVariant(qlonglong(id)) });
            ds->appendFrom(answer);
            step(Records, u"records %1 %2"_s.arg(from).arg(count));
        };
        pager.OnEndPage = [this](TPagination*) { step(End, u"end"_s); };
        // Does not go through step(), so a page change neither fails nor touches the noted cursor.
        pager.OnPageChange = [this](TPagination*, int page, int pageCount) {
            events << u"page %1/%2"_s.arg(page).arg(pageCount);
        };
    }

    // Writes the event down before it throws, so a failing handler still appears in the list of
    // events.
    void step(int which, const QString& event)
    {
        events << event;
        cursorInEvents = ScreenCursor::current();
        if (failIn == which)
            throw std::runtime_error(event.toStdString());
    }

    QList<qint64> ids() const
    {
        QList<qint64> out;
        for (int r = 0; r < table.recordCount(); ++r)
            out << table.value(r, 0).toLongLong();
        return out;
    }
};

// One move with its expected outcome. The recNo counts within the whole list and not within the
// page: the first row of page 2 is 26. An empty list has 0.
struct Situation {
    const char* what;
    int rows;
    std::function<void(TPagination&)> before; // moves made before the list changes
    int rowsNow; // the server's count at the move under test
    std::function<void(TPagination&)> move;
    QStringList events;
    int page, pageCount, tableRows, recNo;
};

const auto first = [](TPagination& p) { p.FirstPage(); };
const auto toPage3 = [](TPagination& p) { p.GotoPage(3); };

// In the "shrunk" rows the pager stands on page 3 while the server drops from 60 to 30 records,
// which leaves two pages. NextPage() reads no records and keeps the ten old rows, PreviousPage()
// goes to page 1, and GotoPage(3) ends on page 2 with records 26 to 30. Record numbers are limited
// in the same way: 55 becomes 30. A move that stays on its page reads the count but no records.
const Situation kSituations[] = {
    { "empty list", 0, nullptr, 0, first,
        { u"begin"_s, u"count"_s, u"page 1/1"_s, u"page 1/1"_s, u"records 1 25"_s, u"end"_s }, 1, 1, 0, 0 },
    { "first page", 60, nullptr, 60, first,
        { u"begin"_s, u"count"_s, u"page 1/3"_s, u"records 1 25"_s, u"end"_s }, 1, 3, 25, 1 },
    { "next page", 60, first, 60, [](TPagination& p) { p.NextPage(); },
        { u"begin"_s, u"count"_s, u"page 2/3"_s, u"records 26 25"_s, u"end"_s }, 2, 3, 25, 26 },
    { "next on the last page", 60, toPage3, 60, [](TPagination& p) { p.NextPage(); },
        { u"begin"_s, u"count"_s, u"end"_s }, 3, 3, 10, 51 },
    { "previous on page 1", 60, first, 60, [](TPagination& p) { p.PreviousPage(); },
        { u"begin"_s, u"count"_s, u"end"_s }, 1, 3, 25, 1 },
    { "last page", 60, nullptr, 60, [](TPagination& p) { p.LastPage(); },
        { u"begin"_s, u"count"_s, u"page 3/3"_s, u"records 51 25"_s, u"end"_s }, 3, 3, 10, 51 },
    { "go to a page above the count", 60, nullptr, 60, [](TPagination& p) { p.GotoPage(9); },
        { u"begin"_s, u"count"_s, u"page 3/3"_s, u"records 51 25"_s, u"end"_s }, 3, 3, 10, 51 },
    { "go to page 0", 60, toPage3, 60, [](TPagination& p) { p.GotoPage(0); },
        { u"begin"_s, u"count"_s, u"page 1/3"_s, u"records 1 25"_s, u"end"_s }, 1, 3, 25, 1 },
    { "go to record 26", 60, nullptr, 60, [](TPagination& p) { p.GotoRecord(26); },
        { u"begin"_s, u"count"_s, u"page 2/3"_s, u"records 26 25"_s, u"end"_s }, 2, 3, 25, 26 },
    { "go to record 100", 60, nullptr, 60, [](TPagination& p) { p.GotoRecord(100); },
        { u"begin"_s, u"count"_s, u"page 3/3"_s, u"records 51 25"_s, u"end"_s }, 3, 3, 10, 60 },
    { "go to record 0", 60, toPage3, 60, [](TPagination& p) { p.GotoRecord(0); },
        { u"begin"_s, u"count"_s, u"page 1/3"_s, u"records 1 25"_s, u"end"_s }, 1, 3, 25, 1 },
    { "go to record 40", 60, nullptr, 60, [](TPagination& p) { p.GotoRecord(40); },
        { u"begin"_s, u"count"_s, u"page 2/3"_s, u"records 26 25"_s, u"end"_s }, 2, 3, 25, 40 },
    { "shrunk: next", 60, toPage3, 30, [](TPagination& p) { p.NextPage(); },
        { u"begin"_s, u"count"_s, u"end"_s }, 3, 2, 10, 51 },
    { "shrunk: previous", 60, toPage3, 30, [](TPagination& p) { p.PreviousPage(); },
        { u"begin"_s, u"count"_s, u"page 1/2"_s, u"records 1 25"_s, u"end"_s }, 1, 2, 25, 1 },
    { "shrunk: go to page", 60, toPage3, 30, [](TPagination& p) { p.GotoPage(3); },
        { u"begin"_s, u"count"_s, u"page 2/2"_s, u"records 26 25"_s, u"end"_s }, 2, 2, 5, 26 },
    { "shrunk: go to record", 60, toPage3, 30, [](TPagination& p) { p.GotoRecord(55); },
        { u"begin"_s, u"count"_s, u"page 2/2"_s, u"records 26 25"_s, u"end"_s }, 2, 2, 5, 30 },
    { "emptied: first page", 60, toPage3, 0, first,
        { u"begin"_s, u"count"_s, u"page 1/1"_s, u"page 1/1"_s, u"records 1 25"_s, u"end"_s }, 1, 1, 0, 0 },
    { "grown: go to a new last record", 50, first, 51, [](TPagination& p) { p.GotoRecord(51); },
        { u"begin"_s, u"count"_s, u"page 3/3"_s, u"records 51 25"_s, u"end"_s }, 3, 3, 1, 51 },
};

TEST(PaginationTest, MovesThroughSituations)
{
    for (const Situation& s : kSituations) {
        SCOPED_TRACE(s.what);
        PagerFixture f;
        f.rows = s.rows;
        if (s.before)
            s.before(f.pager);
        // The server's count changes behind the pager's back. It learns of this during the move,
        // when it asks for the count.
        f.rows = s.rowsNow;
        // Drops the events of the preparing moves, so the comparison covers the move under test.
        f.events.clear();
        s.move(f.pager);
        EXPECT_EQ(f.events, s.events);
        EXPECT_EQ(f.pager.Page(), s.page);
        EXPECT_EQ(f.pager.PageCount(), s.pageCount);
        EXPECT_EQ(f.pager.RecordCount(), s.rowsNow);
        EXPECT_EQ(f.table.recordCount(), s.tableRows);
        EXPECT_EQ(f.pager.RecNo(), s.recNo);
        EXPECT_TRUE(f.pager.IfLoaded());
    }
}

TEST(PaginationTest, FailureInEachEvent)
{
    struct Case {
        const char* what;
        int failIn;
        QStringList events;
        bool throws;
        QList<qint64> ids; // the table afterwards
    };
    const QList<qint64> page1 { 1, 2, 3 };
    // If begin fails, end is not called, but after a failing count it is. A failure while reading
    // records does not reach the caller, and the two rows already added stay. A failing end does
    // reach the caller, though the new page is complete by then.
    const Case cases[] = {
        { "begin", PagerFixture::Begin, { u"begin"_s }, true, page1 },
        { "count", PagerFixture::Count, { u"begin"_s, u"count"_s, u"end"_s }, true, page1 },
        { "records", PagerFixture::Records,
            { u"begin"_s, u"count"_s, u"page 2/2"_s, u"records 26 25"_s, u"end"_s }, false, { 26, 27 } },
        { "end", PagerFixture::End, { u"begin"_s, u"count"_s, u"page 2/2"_s, u"records 26 25"_s, u"end"_s },
            true, { 26, 27, 28 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PagerFixture f;
        f.pager.setRecordPerPage(25);
        f.rows = 28;
        f.pager.FirstPage();
        // Three hand-made rows replace the 25 that were loaded, so a table left alone can be told
        // from one that was read again.
        f.table.clear();
        for (qint64 id : page1)
            f.table.appendRecord({ { u"ID"_s, id } });
        f.events.clear();
        f.failIn = c.failIn;
        // A shape other than the default, so a pager that simply set the default afterwards would
        // be caught.
        ScreenCursor::set(ScreenCursor::Shape::Arrow);
        if (c.throws)
            EXPECT_THROW(f.pager.NextPage(), std::runtime_error);
        else
            EXPECT_NO_THROW(f.pager.NextPage());
        EXPECT_EQ(f.events, c.events);
        EXPECT_EQ(f.cursorInEvents, ScreenCursor::Shape::SqlWait);
        EXPECT_EQ(ScreenCursor::current(), ScreenCursor::Shape::Arrow) << "the cursor comes back";
        // With the other two failures the pager has already moved to page 2 before the handler
        // throws.
        if (c.failIn != PagerFixture::Records && c.failIn != PagerFixture::End)
            EXPECT_EQ(f.pager.Page(), 1) << "the page does not change";
        EXPECT_EQ(f.ids(), c.ids);
    }
    // The cursor is shared by the whole program, so it is set back for the tests that follow.
    ScreenCursor::set(ScreenCursor::Shape::Default);
}

TEST(PaginationTest, StartsEmptyAndEmptiesWithoutEvents)
{
    PagerFixture f;
    EXPECT_EQ(f.pager.Page(), 1);
    EXPECT_EQ(f.pager.PageCount(), 1);
    EXPECT_EQ(f.pager.RecordCount(), 0);
    EXPECT_EQ(f.pager.RecordPerPage(), 25);
    EXPECT_FALSE(f.pager.IfLoaded());
    EXPECT_FALSE(f.pager.DisableControls());

    // 80 records make four pages of 25, the last one with five rows.
    f.rows = 80;
    f.pager.LastPage();
    f.events.clear();
    f.pager.Empty();
    EXPECT_TRUE(f.events.isEmpty());
    EXPECT_FALSE(f.pager.IfLoaded());
    EXPECT_EQ(f.pager.Page(), 1);
    EXPECT_EQ(f.pager.PageCount(), 1);
    EXPECT_EQ(f.pager.RecordCount(), 0);
    EXPECT_TRUE(f.table.isEmpty());
    // Empty() put the pager back on page 1, so the next page is 2, and its count of four pages
    // comes from a fresh question to the server.
    f.pager.NextPage();
    EXPECT_EQ(f.events, (QStringList { u"begin"_s, u"count"_s, u"page 2/4"_s, u"records 26 25"_s, u"end"_s }))
        << "the next move reads the count again";
}

TEST(PaginationTest, WithoutTableOrHandlers)
{
    TPagination pager;
    EXPECT_EQ(pager.RecNo(), -1);
    int events = 0;
    pager.OnBeginPage = [&](TPagination*) { ++events; };
    // The missing table is noticed before anything else happens: no begin event runs and the wait
    // cursor is not set.
    EXPECT_THROW(pager.FirstPage(), EPaginationError);
    EXPECT_THROW(pager.Empty(), EPaginationError);
    EXPECT_EQ(events, 0);
    EXPECT_EQ(ScreenCursor::current(), ScreenCursor::Shape::Default);

    platform::DataSet table { { { .name = u"ID"_s } } };
    TPagination bare;
    bare.setDataSet(&table);
    // Without handlers the count stays 0, and page 4 of an empty list becomes page 1.
    bare.GotoPage(4);
    EXPECT_EQ(bare.RecordCount(), 0) << "no count handler counts nothing";
    EXPECT_EQ(bare.Page(), 1);
    // A size below one is raised to one, so a page holds at least one record.
    bare.setRecordPerPage(0);
    EXPECT_EQ(bare.RecordPerPage(), 1);
}

TEST(PaginationTest, SuspendsTheViewsWhenTold)
{
    PagerFixture f;
    f.rows = 30;
    f.pager.FirstPage();
    EXPECT_FALSE(f.recordsViewsDisabled);
    f.pager.setDisableControls(true);
    // Record 28 is on page 2, so the move has to read records, and the handler can note whether
    // the views are suspended.
    f.pager.GotoRecord(28);
    EXPECT_TRUE(f.recordsViewsDisabled);
    // The suspension ends with the move. Otherwise the views would stay frozen.
    EXPECT_FALSE(f.table.controlsDisabled());
    EXPECT_EQ(f.pager.RecNo(), 28);
}

TEST(PaginationTest, FollowsAFreedTable)
{
    auto table = std::make_unique<platform::DataSet>();
    TPagination pager;
    pager.setDataSet(table.get());
    // The pager does not own its table. When the table is freed, the pager drops its pointer and
    // then behaves as if none had been set.
    table.reset();
    EXPECT_EQ(pager.DataSet(), nullptr);
    EXPECT_THROW(pager.FirstPage(), EPaginationError);
}

} // namespace
