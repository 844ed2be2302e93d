#pragma once

#include "platform/DataSet.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <stdexcept>

// A failure of the pager itself ("No Dataset").
class EPaginationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Loads one page of a server list into an in-memory table. It knows nothing of the server:
// the owning data module answers its events; the pager keeps the page arithmetic, the order
// of the events and the wait cursor.
class TPagination : public QObject {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TPagination* Sender)>;
    // The count the pager holds comes in; a handler that writes nothing keeps it.
    using TGetRecordCountEvent = std::function<void(TPagination* Sender, int& RecordCount)>;
    using TGetRecordsEvent
        = std::function<void(TPagination* Sender, int From, int Count, platform::DataSet* DataSet)>;
    using TPageChangeEvent = std::function<void(TPagination* Sender, int Page, int PageCount)>;

    explicit TPagination(QObject* AOwner = nullptr);

    platform::DataSet* DataSet() const { return FDataSet; }
    void setDataSet(platform::DataSet* DataSet) { FDataSet = DataSet; }
    int RecordCount() const { return FRecordCount; }
    int Page() const { return FPage; }
    int PageCount() const { return FPageCount; }
    int RecordPerPage() const { return FRecordPerPage; }
    void setRecordPerPage(int RecordPerPage);
    bool DisableControls() const { return FDisableControls; }
    void setDisableControls(bool DisableControls) { FDisableControls = DisableControls; }
    bool IfLoaded() const { return FIfLoaded; }
    // The current row's number in the whole list; -1 without a table.
    int RecNo() const;

    // Each move asks for the record count afresh. OnBeginPage runs first; OnEndPage follows every
    // move whose OnBeginPage succeeded. A failure of OnGetRecords is swallowed (its owner reports
    // it); one of OnGetRecordCount leaves the move after OnEndPage.
    void FirstPage();
    void NextPage();
    void PreviousPage();
    void LastPage();
    void GotoPage(int Page); // above the page count: the last page; below 1: the first
    void GotoRecord(int RecNum); // loads the page holding the row and selects the row
    void Empty(); // no events, no cursor

    TGetRecordCountEvent OnGetRecordCount;
    TGetRecordsEvent OnGetRecords;
    TNotifyEvent OnBeginPage;
    TNotifyEvent OnEndPage;
    TPageChangeEvent OnPageChange;

private:
    template <class Choose> void move(Choose&& choosePage);
    void updateCount();
    int lastPage() const;
    void setPage(int Page);
    void loadPage();
    void selectRow(int RecNum);

    QPointer<platform::DataSet> FDataSet;
    int FRecordCount = 0;
    int FPage = 1;
    int FPageCount = 1;
    int FRecordPerPage = 25;
    bool FDisableControls = false;
    bool FIfLoaded = false;
};
