/*
 * Turns a request for a page or a row into calls of the owner's handlers that fill an in-memory
 * table. The public moves run through move(), which refreshes the count and then runs the caller's
 * lambda; that picks a page with setPage and fills the table with loadPage. Pages and rows count
 * from 1, and FPage, FPageCount and FRecordCount carry the position between moves. A table must be
 * set before a move or Empty, which otherwise throw EPaginationError.
 */
#include "lists/u_Pagination.h"

#include "app/u_dmApp.h"
#include "platform/ScreenCursor.h"

#include <algorithm>
#include <exception>

namespace {

// Suspends the table's views while the pager works on it, when the pager is told to.
class ControlsSuspended {
public:
    // With `on` false the pointer stays null, and both constructor and destructor do nothing.
    ControlsSuspended(platform::DataSet* ds, bool on)
        : m_ds(on ? ds : nullptr)
    {
        if (m_ds)
            m_ds->disableControls();
    }
    // Runs on an exception too, so each disableControls gets its enableControls.
    ~ControlsSuspended()
    {
        if (m_ds)
            m_ds->enableControls();
    }
    ControlsSuspended(const ControlsSuspended&) = delete;
    ControlsSuspended& operator=(const ControlsSuspended&) = delete;

private:
    platform::DataSet* const m_ds;
};

} // namespace

TPagination::TPagination(QObject* AOwner)
    : QObject(AOwner)
{
}

void TPagination::setRecordPerPage(int RecordPerPage)
{
    // The page arithmetic divides by this number, so it must never be 0. The rows on show stay
    // until the next move.
    FRecordPerPage = std::max(RecordPerPage, 1);
}

int TPagination::RecNo() const
{
    if (!FDataSet)
        return -1;
    // Row 3 of page 2 with 25 rows a page is 3 + 25 = 28 in the whole list.
    return FDataSet->recNo() + std::max(FPage - 1, 0) * FRecordPerPage;
}

template <class Choose> void TPagination::move(Choose&& choosePage)
{
    const platform::WaitCursor cursor;
    if (!FDataSet)
        throw EPaginationError("No Dataset");
    FIfLoaded = true;
    if (OnBeginPage)
        OnBeginPage(this);
    // The failure is held back so that OnEndPage can undo what OnBeginPage set up, and is rethrown
    // after it.
    std::exception_ptr failure;
    try {
        updateCount();
        choosePage();
    } catch (...) {
        failure = std::current_exception();
    }
    if (OnEndPage)
        OnEndPage(this);
    if (failure)
        std::rethrow_exception(failure);
}

void TPagination::updateCount()
{
    if (OnGetRecordCount)
        OnGetRecordCount(this, FRecordCount);
    else
        FRecordCount = 0;
    FPageCount = lastPage();
}

int TPagination::lastPage() const
{
    // With 25 rows a page, 50 records give 49 / 25 + 1 = 2 pages and 51 give 3; an empty list
    // still has one page.
    return std::max(FRecordCount - 1, 0) / FRecordPerPage + 1;
}

void TPagination::setPage(int Page)
{
    // A page count of at least one: the clamps that choose the page need their bounds in order.
    Q_ASSERT(FRecordPerPage >= 1 && FPageCount >= 1);
    Q_ASSERT(Page >= 1 && Page <= FPageCount);
    // The callers load after this, so OnPageChange runs while the table still holds the previous
    // page's rows.
    FPage = Page;
    if (OnPageChange)
        OnPageChange(this, FPage, FPageCount);
}

void TPagination::loadPage()
{
    int from = (FPage - 1) * FRecordPerPage + 1;
    // For an empty list 1 > 0 holds: page 1 is set again, OnPageChange fires a second time and
    // OnGetRecords is still asked from row 1.
    if (from > FRecordCount) {
        // The list shrank under the page, or it is empty.
        setPage(lastPage());
        from = (FPage - 1) * FRecordPerPage + 1;
    }
    const ControlsSuspended suspended(FDataSet, FDisableControls);
    FDataSet->clear();
    try {
        if (OnGetRecords)
            OnGetRecords(this, from, FRecordPerPage, FDataSet);
    } catch (...) {
        // The owner reports its own failures inside the handler; the table keeps what it got.
        logCaught(this, u"loadPage"_s);
    }
}

void TPagination::selectRow(int RecNum)
{
    // Needs the page already loaded. With 60 records and 25 a page, record 60 is row 60 - 50 = 10
    // of page 3; record 500 also lands on page 3, where the row is cut to its last, 10.
    const int row = std::min(RecNum - (FPage - 1) * FRecordPerPage, FDataSet->recordCount());
    const ControlsSuspended suspended(FDataSet, FDisableControls);
    FDataSet->setRecNo(row);
}

void TPagination::FirstPage()
{
    move([this] {
        setPage(1);
        loadPage();
    });
}

void TPagination::NextPage()
{
    move([this] {
        // On the last page only the count is refreshed; the rows stay as they are.
        if (FPage < FPageCount) {
            setPage(FPage + 1);
            loadPage();
        }
    });
}

void TPagination::PreviousPage()
{
    move([this] {
        // FPage may exceed a count that has just shrunk: on page 5 with 3 pages left, p is 3 and
        // page 2 is loaded.
        const int p = std::min(FPage, FPageCount);
        if (p > 1) {
            setPage(p - 1);
            loadPage();
        }
    });
}

void TPagination::LastPage()
{
    move([this] {
        setPage(lastPage());
        loadPage();
    });
}

void TPagination::GotoPage(int Page)
{
    // A page below 1 would ask the server for rows before the first one.
    move([this, Page] {
        setPage(std::clamp(Page, 1, FPageCount));
        loadPage();
    });
}

void TPagination::GotoRecord(int RecNum)
{
    move([this, RecNum] {
        setPage(std::min(std::max(RecNum - 1, 0) / FRecordPerPage + 1, FPageCount));
        loadPage();
        selectRow(RecNum);
    });
}

void TPagination::Empty()
{
    if (!FDataSet)
        throw EPaginationError("No Dataset");
    // Back to the state before the first move, with the table and page size kept.
    FIfLoaded = false;
    FRecordCount = 0;
    FPage = 1;
    FPageCount = 1;
    const ControlsSuspended suspended(FDataSet, FDisableControls);
    FDataSet->clear();
}
