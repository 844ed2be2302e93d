/*
 * Pages one server list into a table and sends its filter, its order and its writes. A page move
 * runs through the pager's callbacks: BeginPage opens the connection and the proxy and sends the
 * parent's filter, GetRecordCount and GetRecords read through them, and EndPage releases both.
 * Operations outside paging open a short frame of their own through inFrame. The server holds
 * filter and order per store, so exports and writes by id first send the list's own filter again,
 * where it has one. The search panel is a one-row table whose values addSearchConditions turns
 * into filter conditions.
 */
#include "toolkit/u_dmRegister.h"

#include "app/u_dmAppSession.h"
#include "platform/ServerError.h"
#include "server/JsonCodec.h"
#include "server/u_Filtr.h"
#include "toolkit/u_RegisterErrors.h"

using namespace Qt::StringLiterals;

using registers::Operation;

namespace {

// The frame of one server operation: the connection bracket (with its wait cursor) and the
// module's proxy, freed before the bracket closes on every way out.
template <class F> auto inFrame(TdmAppSession& app, const registers::Declaration& decl, F&& run)
{
    // Locals are destroyed in reverse order, which is what lets the proxy go first. The result
    // comes back by value, so it must not point into the proxy.
    TConnectionBracket bracket(app);
    const std::unique_ptr<TRegisterProxy> proxy = decl.proxy(bracket.channel());
    return run(*proxy);
}

} // namespace

// The declaration and the session are kept by reference and must outlive the module. The stores
// are picked here from asDialog and stay fixed, so a module cannot change between window and
// picker mode later.
TdmRegister::TdmRegister(const registers::Declaration& declaration, TdmAppSession& app, QObject* owner,
    qint64 IDProject, qint64 IDVersion, bool asDialog)
    : QObject(owner)
    , m_decl(declaration)
    , m_app(app)
    , m_idProject(IDProject)
    , m_idVersion(IDVersion)
    , m_listStore(declaration.listStore(asDialog))
    , m_countStore(declaration.countStoreFor(asDialog))
    , m_saveStore(declaration.saveStoreFor(asDialog))
    , m_md(new platform::DataSet(registers::tableColumns(declaration.columns, declaration.lookups), this))
    , m_mdAll(new platform::DataSet(
          registers::tableColumns(
              declaration.exportColumns.empty() ? declaration.columns : declaration.exportColumns,
              declaration.lookups),
          this))
    , m_mdFiltr(new platform::DataSet(this))
    , m_pgntn(new TPagination(this))
{
    setObjectName(u"dm"_s + m_decl.name);
    m_md->setObjectName(u"md"_s + m_decl.name);
    m_mdAll->setObjectName(u"md%1All"_s.arg(m_decl.name));
    m_pgntn->setObjectName(u"pgntn"_s + m_decl.name);
    m_pgntn->setRecordPerPage(RecordPerPage);
    m_pgntn->setDataSet(m_md);
    // BeginPage leaves m_proxy and m_pageBracket set for the callbacks after it; the count and the
    // rows depend on both.
    m_pgntn->OnBeginPage = [this](TPagination*) { BeginPage(); };
    m_pgntn->OnGetRecordCount = [this](TPagination*, int& count) { GetRecordCount(count); };
    m_pgntn->OnGetRecords = [this](TPagination*, int from, int count, platform::DataSet* table) {
        GetRecords(from, count, table);
    };
    m_pgntn->OnEndPage = [this](TPagination*) { EndPage(); };
    auto scrolled = [this] {
        try {
            emit updateControlsRequested();
        } catch (...) {
            // Controls that cannot be re-evaluated keep their last state; scrolling goes on.
            m_app.AddToLogCaught(this, u"afterScroll"_s);
        }
    };
    connect(m_md, &platform::DataSet::afterScroll, this, scrolled);
    connect(m_mdAll, &platform::DataSet::afterScroll, this, scrolled);

    // Without search fields the panel table gets no columns and no row, which is why its readers
    // test isEmpty first.
    if (!m_decl.search.empty()) {
        std::vector<platform::Column> columns;
        for (const registers::SearchField& f : m_decl.search) {
            platform::Column c;
            c.name = f.column;
            c.type = f.kind == registers::SearchField::Kind::FullText ? platform::ColumnType::Text
                : f.kind == registers::SearchField::Kind::Number      ? platform::ColumnType::Integer
                                                                      : platform::ColumnType::Id;
            columns.push_back(c);
        }
        m_mdFiltr->setObjectName(u"mdFiltr"_s);
        m_mdFiltr->setColumns(std::move(columns));
        // initFiltr only edits an existing row, so the panel's single row has to be posted before
        // it is called.
        m_mdFiltr->append();
        m_mdFiltr->post();
        initFiltr();
    }
}

// A field's own initial function wins over the default of its kind: empty text, a null number, or
// the declared emptyValue for an id. Nothing is sent to the server from here.
void TdmRegister::initFiltr()
{
    if (m_mdFiltr->isEmpty())
        return;
    m_mdFiltr->edit();
    for (const registers::SearchField& f : m_decl.search) {
        if (f.initial)
            m_mdFiltr->setValue(f.column, f.initial());
        else if (f.kind == registers::SearchField::Kind::FullText)
            m_mdFiltr->setValue(f.column, QString());
        else if (f.kind == registers::SearchField::Kind::Number)
            m_mdFiltr->setValue(f.column, QVariant());
        else
            m_mdFiltr->setValue(f.column, qlonglong(f.emptyValue));
    }
    m_mdFiltr->post();
}

void TdmRegister::addSearchConditions(TFiltrList& filter, bool alwaysOnly) const
{
    for (const registers::SearchField& f : m_decl.search) {
        if (alwaysOnly && !f.always)
            continue;
        const QVariant value = m_mdFiltr->value(f.column);
        // Full text goes out under the field name LIKE, not under its column, and blank or
        // all-space text adds no condition.
        if (f.kind == registers::SearchField::Kind::FullText) {
            const QString text = value.toString().trimmed();
            if (!text.isEmpty())
                filter.AddField(TFiltrField::Condition(u"LIKE"_s, TOperator::opLike, text));
        } else if (f.always) {
            // A field that is always sent cannot be left out when nothing is chosen, so negative
            // values are raised to 0: -1 is sent as "0", 7 as "7".
            filter.AddField(TFiltrField::Condition(
                f.column, TOperator::opEqual, QString::number(std::max<qlonglong>(value.toLongLong(), 0))));
        } else if (value.toLongLong() > 0) {
            // An optional field counts only when positive; null, 0 and -1 all mean no restriction.
            filter.AddField(
                TFiltrField::Condition(f.column, TOperator::opIn, QString::number(value.toLongLong())));
        }
    }
}

QVariant TdmRegister::filterValue(const QString& column) const
{
    return m_mdFiltr->isEmpty() || m_mdFiltr->columnIndex(column) < 0 ? QVariant() : m_mdFiltr->value(column);
}

void TdmRegister::SetFiltr()
{
    // A list under a parent sends its search with the parent's id before every page.
    if (m_decl.scope != registers::Scope::None && !m_decl.calls.keyed())
        return;
    // A filter declared by the register replaces the panel's conditions altogether; the two are
    // not merged.
    if (m_decl.filter) {
        const std::unique_ptr<TFiltrList> own = m_decl.filter();
        inFrame(m_app, m_decl,
            [&](TRegisterProxy& proxy) { proxy.setFiltr(TFiltrList::ToJSON(own.get()), m_listStore); });
        return;
    }
    TFiltrList filter;
    addSearchConditions(filter, false);
    // The list is sent even when it holds no condition, so that clearing the panel also replaces
    // the conditions sent before.
    inFrame(m_app, m_decl,
        [&](TRegisterProxy& proxy) { proxy.setFiltr(TFiltrList::ToJSON(&filter), m_listStore); });
}

// A module destroyed between begin-page and end-page still has to give its connection back.
TdmRegister::~TdmRegister()
{
    if (m_pageBracket)
        EndPage();
}

void TdmRegister::initModule()
{
    registers::guarded(m_app, this, m_decl.logName(Operation::InitModule), [&] { resetStore(); });
}

void TdmRegister::resetStore()
{
    // This bracket spans both halves, each of which opens its own inside it. If the filter fails,
    // the order is not sent.
    TConnectionBracket bracket(m_app);
    resetFilter();
    resetOrder();
}

void TdmRegister::resetFilter()
{
    inFrame(m_app, m_decl, [&](TRegisterProxy& proxy) {
        TFiltrList filter;
        // Only the fields marked as always sent take part, with the values the panel holds now;
        // other entries stay in the panel unsent.
        addSearchConditions(filter, true);
        proxy.setFiltr(TFiltrList::ToJSON(&filter), m_listStore);
    });
}

void TdmRegister::resetOrder()
{
    inFrame(m_app, m_decl, [&](TRegisterProxy& proxy) {
        TSortList order;
        // Without a declared column an empty sort list is sent, which clears the store's order.
        if (!m_decl.resetOrder.column.isEmpty())
            order.AddField(m_decl.resetOrder.column,
                m_decl.resetOrder.descending ? TSorting::srtDescending : TSorting::srtAscending);
        proxy.setOrder(TSortList::ToJSON(&order), m_listStore);
    });
}

void TdmRegister::BeginPage()
{
    // The connection must stay open across separate callbacks, so a scoped bracket cannot hold it;
    // m_pageBracket records that EndPage owes the matching StopConnection. If the start itself
    // throws, the flag is still false and nothing is owed.
    m_app.StartConnection();
    m_pageBracket = true;
    try {
        m_proxy = m_decl.proxy(m_app.conConnection());
        sendScope();
    } catch (...) {
        // The pager runs no end-page after a failed begin-page: close what was opened here.
        freeProxy();
        m_pageBracket = false;
        m_app.StopConnection();
        throw;
    }
}

qint64 TdmRegister::scopeKey() const
{
    switch (m_decl.scope) {
    case registers::Scope::None:
        return -1;
    case registers::Scope::Project:
        return m_idProject;
    case registers::Scope::Version:
        return m_idVersion;
    case registers::Scope::Master:
        // The QPointer turns null when the master table is destroyed, so a vanished master gives
        // -1 just like an empty one.
        return m_master && !m_master->isEmpty() ? m_master->value(registers::IdColumn).toLongLong() : -1;
    }
    return -1;
}

std::unique_ptr<TFiltrList> TdmRegister::scopeFilter() const
{
    // A keyed list passes its key to its own calls instead.
    if (m_decl.scope == registers::Scope::None || m_decl.calls.keyed())
        return nullptr;
    auto filter = std::make_unique<TFiltrList>();
    // Without a master row the key is normally sent as "-1"; a declaration with
    // emptyKeyWithoutMaster sends an empty string instead.
    const bool noMaster = m_decl.scope == registers::Scope::Master && (!m_master || m_master->isEmpty());
    filter->AddField(TFiltrField::Condition(m_decl.scopeColumn, TOperator::opEqual,
        noMaster && m_decl.emptyKeyWithoutMaster ? QString() : QString::number(scopeKey())));
    addSearchConditions(*filter, false);
    return filter;
}

void TdmRegister::sendScope()
{
    if (const std::unique_ptr<TFiltrList> filter = scopeFilter())
        m_proxy->setFiltr(TFiltrList::ToJSON(filter.get()), m_listStore);
    if (m_decl.pageNote.read) {
        // The read stands outside the try: its failure goes up to BeginPage and stops the page,
        // while a failure to show the text is only logged.
        const QString text = m_decl.pageNote.read(m_app.conConnection(), scopeKey());
        try {
            m_note = text;
            emit noteChanged(text);
        } catch (...) {
            // The note is only shown; the page goes on without it.
            m_app.AddToLogCaught(this, u"sendScope"_s);
        }
    }
}

void TdmRegister::sendOwnFilter(TRegisterProxy& proxy, const QString& store)
{
    // The server keeps one filter per user and store: another window (a card of another project)
    // may have set its own since this list's last page. The export and the positions of writes
    // follow that filter, so this list's goes again first.
    std::unique_ptr<TFiltrList> own = m_decl.filter ? m_decl.filter() : scopeFilter();
    // A list with neither a declared filter nor a parent filter sends nothing, and the store keeps
    // the filter it has.
    if (own)
        proxy.setFiltr(TFiltrList::ToJSON(own.get()), store);
}

void TdmRegister::resendFilter()
{
    inFrame(m_app, m_decl, [&](TRegisterProxy& proxy) { sendOwnFilter(proxy, m_saveStore); });
}

void TdmRegister::GetRecordCount(int& RecordCount)
{
    const registers::ServerCalls& calls = m_decl.calls;
    try {
        // An unpaged list is fetched whole at the count and kept in m_whole, where GetRecords cuts
        // its pages, so the count has to run first.
        if (!calls.paged && calls.all) {
            m_whole = calls.all(m_app.conConnection(), scopeKey());
            RecordCount = m_whole.rowCount();
        } else if (calls.count) {
            RecordCount = int(calls.count(m_app.conConnection(), scopeKey()));
        } else {
            RecordCount = int(m_proxy->getRecordCount(m_countStore));
        }
    } catch (const platform::ServerError&) {
        RecordCount = 0;
    } catch (...) {
        // Under ServerErrorAsZero only a ServerError counts as an empty list and other failures go
        // up to the pager. Under any other setting every failure ends as zero.
        RecordCount = 0;
        if (m_decl.countFailure == registers::CountFailure::ServerErrorAsZero)
            throw;
    }
}

void TdmRegister::GetRecords(int From, int Count, platform::DataSet* DataSet)
{
    const registers::ServerCalls& calls = m_decl.calls;
    registers::guarded(m_app, this, m_decl.logName(Operation::GetRecords), [&] {
        if (!calls.paged && calls.all) {
            // The whole set came with the count; the pager shows it page by page.
            platform::ResultTable page;
            page.columns = m_whole.columns;
            // From counts from 1 and rows from 0. With 60 rows and Count 25, From 26 copies rows
            // 25 to 49, and From 51 stops at row 59.
            for (int row = std::max(From - 1, 0); row < std::min(From - 1 + Count, m_whole.rowCount()); ++row)
                page.rows.push_back(m_whole.rows[size_t(row)]);
            DataSet->appendFrom(page);
        } else if (calls.page) {
            DataSet->appendFrom(calls.page(m_app.conConnection(), scopeKey(), From, Count));
        } else {
            DataSet->appendFrom(m_proxy->getResultLimit(From, Count, m_listStore));
        }
    });
}

void TdmRegister::EndPage()
{
    // The proxy goes before the connection it was made on is stopped.
    freeProxy();
    m_whole = {};
    if (m_pageBracket) {
        // Cleared before the stop, so that a failing StopConnection is not tried again by the
        // destructor.
        m_pageBracket = false;
        try {
            m_app.StopConnection();
        } catch (...) {
            // The page ends all the same.
            m_app.AddToLogCaught(this, u"EndPage"_s);
        }
    }
    try {
        emit updateControlsRequested();
    } catch (...) {
        // Controls that cannot be re-evaluated keep their last state; the page ends all the same.
        m_app.AddToLogCaught(this, u"EndPage"_s);
    }
}

void TdmRegister::freeProxy()
{
    m_proxy.reset();
}

void TdmRegister::SetOrder(const QString& Field, TSorting Order)
{
    inFrame(m_app, m_decl, [&](TRegisterProxy& proxy) {
        // A new one-column list replaces the former order. The page table keeps its rows until a
        // page is read again.
        TSortList order;
        order.AddField(Field, Order);
        proxy.setOrder(TSortList::ToJSON(&order), m_listStore);
    });
}

qint64 TdmRegister::write(TRegisterProxy::Write kind, qint64 ID)
{
    return inFrame(m_app, m_decl, [&](TRegisterProxy& proxy) -> qint64 {
        // Sent in the same frame just before the write, because the answered position is counted
        // within this filter.
        sendOwnFilter(proxy, m_listStore);
        const std::unique_ptr<wire::Record> record = m_decl.record.create();
        // The record carries nothing but the id set here on top of what create gives.
        m_decl.record.setId(*record, ID);
        const auto answer = proxy.write(kind, wire::toJson(record.get()), m_listStore, true);
        // A missing answer becomes position 0 here, whereas add raises.
        return answer ? answer->Position : 0;
    });
}

qint64 TdmRegister::add(const wire::Record& record)
{
    return inFrame(m_app, m_decl, [&](TRegisterProxy& proxy) -> qint64 {
        const auto answer = proxy.write(TRegisterProxy::Write::Add, wire::toJson(&record), m_listStore, true);
        // The caller needs the new row's position, so an absent answer is an error and not a zero.
        if (!answer)
            throw registers::ERegisterNoAnswer("the server answered the new record with no result");
        return answer->Position;
    });
}

qint64 TdmRegister::del(qint64 ID)
{
    return write(TRegisterProxy::Write::Delete, ID);
}

qint64 TdmRegister::undel(qint64 ID)
{
    return write(TRegisterProxy::Write::Renew, ID);
}

platform::DataSet* TdmRegister::getAllRecords()
{
    // Cleared before the guarded part, so a failed export cannot leave the rows of an earlier one.
    // The table belongs to the module and is reused by the next call.
    m_mdAll->clear();
    registers::guarded(m_app, this, m_decl.logName(Operation::Export), [&] {
        // The frame lies inside the guard, so a failure unwinds the proxy and the connection
        // before it is handled.
        inFrame(m_app, m_decl, [&](TRegisterProxy& proxy) {
            sendOwnFilter(proxy, m_listStore);
            m_mdAll->appendFrom(m_decl.calls.all ? m_decl.calls.all(m_app.conConnection(), scopeKey())
                                                 : proxy.getResult(m_listStore));
        });
    });
    return m_mdAll;
}

qint64 TdmRegister::currentId() const
{
    if (m_md->isEmpty())
        return -1;
    // The windows read the id as a 32-bit integer and widen it; larger ids stay whole here.
    return m_md->value(registers::IdColumn).toLongLong();
}

QString TdmRegister::currentState() const
{
    return m_md->isEmpty() ? QString() : m_md->value(u"STATE"_s).toString();
}
