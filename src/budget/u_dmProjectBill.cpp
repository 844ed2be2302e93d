/*
 * Holds the budgets of a project version in client tables and, below the current budget, its
 * sources, items and cover lines. loadBillPol fills the three lower tables, after which the add,
 * update and delete methods merge single changes from the server. The mdTemp copies keep the rows
 * of all sources for the sums and the pivot, while the visible tables are filtered by the current
 * source and item. Cursor moves renew those filters, and the counter m_quiet silences the scroll
 * handlers while the code moves cursors itself. Moving to another budget empties the lower tables,
 * so they must be loaded again.
 */
#include "budget/u_dmProjectBill.h"

#include "app/u_dmAppSession.h"
#include "budget/u_recProjectBill.h"
#include "lists/u_Pagination.h"
#include "lists/u_dmDictionary.h"
#include "platform/ColumnBuilder.h"
#include "platform/ResultTable.h"
#include "server/u_Filtr.h"
#include "server/u_ServerClass.h"
#include "server/u_Sort.h"
#include "server/u_globalRecord.h"
#include "toolkit/u_RegisterDecl.h"
#include "toolkit/u_RegisterErrors.h"

#include <QScopeGuard>
#include <optional>

using platform::column;
using platform::Column;
using platform::ColumnType;
using platform::DataSet;

namespace {

// The same store name goes with the filter, the order and the reads that follow, so that they all
// refer to one store on the server.
const QString kStore = u"DEFAULT"_s;
const QString kCurrency = u"#,##0.00 Kč"_s;

Column id(const QString& name)
{
    return column(name, ColumnType::Id, 0, {}, 0, false);
}
Column flag(const QString& name, const QString& label = {}, int width = 18)
{
    // A missing label means a hidden column: flag(STATE) only carries data, while flag(CALC_YES,
    // KR) shows a column 18 wide. The text, integer and time helpers below follow the same rule.
    return column(name, ColumnType::Text, 1, label, width, !label.isEmpty());
}
Column money(const QString& name, const QString& label = {}, int width = 0, bool visible = true)
{
    // Both a label and the visible argument are needed to show an amount. COST_REQ among the
    // sources has a caption but passes false, so it starts hidden and keeps its title.
    Column c = column(name, ColumnType::Money, 0, label, width, visible && !label.isEmpty());
    c.displayFormat = kCurrency;
    return c;
}
Column textColumn(const QString& name, int size, const QString& label = {}, int width = 0)
{
    return column(name, ColumnType::Text, size, label, width, !label.isEmpty());
}
Column whole(const QString& name, const QString& label = {}, int width = 0)
{
    return column(name, ColumnType::Integer, 0, label, width, !label.isEmpty());
}
Column when(const QString& name, const QString& label = {}, int width = 0)
{
    return column(name, ColumnType::DateTime, 0, label, width, !label.isEmpty());
}
std::vector<Column> operator+(std::vector<Column> a, const std::vector<Column>& b)
{
    // The left list is taken by value, so the rows are appended to a private copy and neither
    // operand of the caller changes.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Column lookedUp(Column c, const QString& key, const DataSet* table, const QString& tableKey,
    const QString& result = u"NAME"_s)
{
    // The key names the field in this row and tableKey the field it is matched with in the
    // dictionary table. The table is passed as a pointer and is null when the module was made
    // without a dictionary.
    c.lookup = platform::Lookup { key, table, tableKey, result };
    return c;
}

std::vector<Column> versionColumns(const TdmDictionary* d)
{
    // The columns down to CHANGE_TIME form the visible grid. Those from ID on are hidden but still
    // needed: currentBill reads ID, and loadFullAction reads ID_VER to find the version whose
    // actions it loads.
    return {
        column(u"STATE"_s, ColumnType::Text, 1, u"<>"_s, 18),
        whole(u"BUDG_YEAR"_s, u"Rok plánu"_s, 50),
        whole(u"VERSION"_s, u"Verze"_s, 40),
        flag(u"CALC_YES"_s, u"KR"_s),
        flag(u"OO_DISABLE"_s, u"X"_s),
        textColumn(u"CALC_NAME"_s, 200, u"Návrh kapitálového rozpočtu"_s, 200),
        whole(u"CALC_YEAR"_s, u"Rok návrhu"_s, 60),
        when(u"CALC_DEADLINE"_s, u"Datum uzavření"_s, 100),
        flag(u"BUDG_LOCK"_s, u"LK"_s),
        flag(u"CALC_OO_YES"_s, u"OO"_s),
        textColumn(u"BUSSINESS_NAME_OO"_s, 200, u"Odvětvový odbor"_s, 200),
        when(u"CALC_OO_DEADLINE"_s, u"Datum uzavření OO"_s, 100),
        flag(u"BUDG_OO_LOCK"_s, u"LK"_s),
        flag(u"FIN_REPORT"_s, u"ZP"_s),
        money(u"COST_REQ"_s, u"Náklady celkem"_s, 75),
        lookedUp(textColumn(u"STATE_NAME_VER"_s, 50, u"Stav projektu"_s, 70), u"ID_STATE_VER"_s,
            d ? d->mdProjectStates : nullptr, u"ID"_s),
        textColumn(u"CREATE_PERSON_NAME"_s, 120, u"Založil"_s, 150),
        when(u"CREATE_TIME"_s, u"Založeno dne"_s, 100),
        textColumn(u"CHANGE_PERSON_NAME"_s, 120, u"Změnil"_s, 150),
        when(u"CHANGE_TIME"_s, u"Změněno dne"_s, 100),
        id(u"ID"_s),
        id(u"ID_VER"_s),
        id(u"ID_CALC"_s),
        id(u"CREATE_ID_AUTH"_s),
        id(u"CHANGE_ID_AUTH"_s),
        whole(u"BUDGET_VERSION"_s),
        whole(u"VER_VERSION"_s),
        id(u"ID_PROJ"_s),
        whole(u"ACTIVE_VERSION"_s),
        money(u"COST_ACC"_s),
        money(u"COST_PUMP"_s),
        money(u"COST_CARE"_s),
        id(u"ID_STATE_VER"_s),
        textColumn(u"CALC_OO_NAME"_s, 200),
        whole(u"CALC_OO_YEAR"_s),
        id(u"ID_OO_CALC"_s),
    };
}

// The export copy: its own titles and order.
std::vector<Column> versionExportColumns()
{
    // Labelled columns come first and the hidden ids and amounts after them. There is no lookup
    // here, so this table can be built without the dictionary.
    return {
        textColumn(u"CREATE_PERSON_NAME"_s, 120, u"Založil"_s),
        when(u"CREATE_TIME"_s, u"Datum a čas"_s),
        textColumn(u"CHANGE_PERSON_NAME"_s, 120, u"Změnil"_s),
        when(u"CHANGE_TIME"_s, u"Datum a čas"_s),
        when(u"CALC_DEADLINE"_s, u"Datum uzavření KR"_s),
        whole(u"VERSION"_s, u"VERSION"_s),
        whole(u"BUDG_YEAR"_s, u"Rok rozpočtu"_s),
        flag(u"BUDG_LOCK"_s, u"UZ"_s),
        flag(u"FIN_REPORT"_s, u"ZZ"_s),
        flag(u"STATE"_s, u"<>"_s),
        flag(u"CALC_YES"_s, u"KR"_s),
        textColumn(u"CALC_NAME"_s, 200, u"Název kapitálového rozpočtu"_s),
        whole(u"CALC_YEAR"_s, u"Rok kapitálového rozpočtu"_s),
        money(u"COST_REQ"_s, u"Náklady projektu-požadováno"_s),
        id(u"ID"_s),
        id(u"ID_VER"_s),
        id(u"ID_CALC"_s),
        id(u"ID_PROJ"_s),
        id(u"CREATE_ID_AUTH"_s),
        id(u"CHANGE_ID_AUTH"_s),
        whole(u"BUDGET_VERSION"_s),
        whole(u"VER_VERSION"_s),
        whole(u"ACTIVE_VERSION"_s),
        money(u"COST_ACC"_s),
        money(u"COST_PUMP"_s),
        money(u"COST_CARE"_s),
    };
}

std::vector<Column> sourceColumns(const TdmDictionary* d, bool withVersion)
{
    std::vector<Column> c;
    // Only the live table has the version column, so positions differ between it and its copies:
    // EXTERNAL_SRC is column 1 in mdBillSrc and column 0 in mdTempBillSrc. Address these columns
    // by name.
    if (withVersion)
        c.push_back(whole(u"BUDG_VERSION"_s, u"Verze"_s, 30));
    c = c
        + std::vector<Column> {
              flag(u"EXTERNAL_SRC"_s, u"E"_s),
              lookedUp(textColumn(u"CATEGORY_NAME"_s, 200, u"Kategorie"_s, 200), u"ID_CAT"_s,
                  d ? d->mdProjectBillCat : nullptr, u"ID"_s),
              lookedUp(textColumn(u"EXTERNAL_NAME"_s, 200, u"Typ zdroje"_s, 100), u"EXTERNAL_SRC"_s,
                  d ? d->mdSourceType : nullptr, u"ID_YES"_s),
              lookedUp(textColumn(u"DONATOR_NAME"_s, 200, u"Donátor"_s, 200), u"ID_DON"_s,
                  d ? d->mdFinancialDonator : nullptr, u"ID"_s),
              lookedUp(textColumn(u"SOURCE_NAME"_s, 200, u"Finanční zdroj"_s, 200), u"ID_SRC"_s,
                  d ? d->mdFinancialSource : nullptr, u"ID"_s),
              lookedUp(textColumn(u"PHASE_NAME"_s, 200, u"Stav zdroje"_s, 200), u"ID_PHASE"_s,
                  d ? d->mdProjectBillPhase : nullptr, u"ID"_s),
              money(u"COST_REQ"_s, u"Celkem požadováno"_s, 0, false),
              money(u"COST_ACC"_s, u"Celkem získáno"_s, 0, false),
              money(u"COST_PUMP"_s, u"Celkem čerpáno"_s, 0, false),
              money(u"COST_CARE"_s),
              id(u"ID"_s),
              id(u"ID_BUDG"_s),
              id(u"ID_SRC"_s),
              id(u"ID_PHASE"_s),
              flag(u"STATE"_s),
              id(u"ID_DON"_s),
              whole(u"BUDG_YEAR"_s),
              id(u"ID_CAT"_s),
              flag(u"CALC_YES"_s),
          }
        + registers::auditGridColumns(0, 0);
    // The audit columns stay in the table as data, but whatever begins with CREATE_ or CHANGE_ is
    // taken out of view in the source grid.
    for (Column& col : c)
        if (col.name.startsWith(u"CREATE_"_s) || col.name.startsWith(u"CHANGE_"_s))
            col.visible = false;
    return c;
}

std::vector<Column> itemColumns()
{
    // Two similar names mean different links here. ID_SRC holds the ID of the row in mdBillSrc and
    // is what filters and deletes compare; SRC_ID_SRC is the column the sums compare with a
    // financial source. In mdBillSrc itself, ID_SRC is the key into the list of financial sources.
    return std::vector<Column> {
        whole(u"POL_YEAR"_s, u"Rok"_s, 40),
        money(u"COST_REQ"_s, u"Částka"_s, 150),
        money(u"COST_CARE"_s, u"Převod"_s, 150),
    }
    + registers::auditGridColumns(100, 100)
        + std::vector<Column> {
              money(u"COST_ACC"_s, u"Schváleno"_s, 0, false),
              money(u"COST_PUMP"_s, u"Čerpáno"_s, 0, false),
              id(u"ID"_s),
              id(u"ID_BUDG"_s),
              id(u"ID_PHASE"_s),
              id(u"ID_CAT"_s),
              id(u"ID_SRC"_s),
              flag(u"STATE"_s),
              whole(u"POL_COUNT"_s),
              flag(u"EXTERNAL_SRC"_s),
              id(u"SRC_ID_SRC"_s),
              id(u"ID_DON"_s),
              flag(u"CALC_YES"_s),
          };
}

std::vector<Column> coverColumns()
{
    // Cover amounts are Float columns, not Money as in the item and source tables, so they do not
    // pass through money() and get their display format in the loop below.
    auto amount = [](const QString& name, const QString& label, int width, bool visible) {
        return column(name, ColumnType::Float, 0, label, width, visible);
    };
    // ID_POL ties a cover line to its item and drives the cover filter. ID_SRC ties it directly to
    // the source row, which lets delBillSrc remove the lines of a source without going through its
    // items.
    std::vector<Column> c = std::vector<Column> {
        flag(u"CALC_YES"_s, u"KR"_s),
        textColumn(u"COVER_ORJ"_s, 10, u"ORJ"_s, 49),
        textColumn(u"COVER_PAR"_s, 22, u"Paragraf"_s, 50),
        textColumn(u"COVER_POL"_s, 22, u"Položka"_s, 50),
        amount(u"COST_REQ"_s, u"Částka"_s, 100, true),
        amount(u"COST_CARE"_s, u"Převod"_s, 100, true),
        textColumn(u"ACTION_NAME"_s, 200, u"Název akce"_s, 150),
    }
        + registers::auditGridColumns(100, 100)
        + std::vector<Column> {
              amount(u"COST_ACC"_s, u"Schváleno"_s, 0, false),
              amount(u"COST_PUMP"_s, u"Čerpáno"_s, 0, false),
              id(u"ID"_s),
              id(u"ID_POL"_s),
              flag(u"STATE"_s),
              id(u"ID_SRC"_s),
              id(u"ID_BUDG"_s),
              flag(u"BUDG_CALC_YES"_s),
              id(u"ID_ACTION"_s),
          };
    // The format is given by type, so a Float column added to the list later will also be shown as
    // currency.
    for (Column& col : c)
        if (col.type == ColumnType::Float)
            col.displayFormat = kCurrency;
    return c;
}

std::vector<Column> opinionColumns(const TdmDictionary* d)
{
    // The verdict is stored as ID_VERDICT and its text is looked up in the dictionary. The long
    // APPROACH text has no label, so it is loaded with the row but not shown in the grid.
    return std::vector<Column> {
        flag(u"OO_DISABLE"_s, u"X"_s),
        textColumn(u"APPR_NAME"_s, 200, u"Název stanoviska"_s, 200),
        textColumn(u"PERSON_NAME"_s, 120, u"Stanovisko dal"_s, 150),
        lookedUp(textColumn(u"VERDICT_NAME"_s, 200, u"Stanovisko"_s, 146), u"ID_VERDICT"_s,
            d ? d->mdApprOOVerdict : nullptr, u"ID"_s),
    }
    + registers::auditGridColumns(150, 150)
        + std::vector<Column> {
              id(u"ID"_s),
              id(u"ID_BUDG"_s),
              id(u"ID_APPR"_s),
              id(u"ID_AUTH"_s),
              textColumn(u"APPROACH"_s, 2000),
              id(u"ID_NOTIF"_s),
              id(u"ID_VERDICT"_s),
              id(u"ID_PROJ"_s),
              flag(u"APPR_STATE"_s),
              whole(u"CON_IN_GROUP"_s),
              whole(u"VERSION"_s),
              whole(u"BUDGET_VERSION"_s),
              whole(u"ACTIVE_VERSION"_s),
          };
}

std::vector<Column> fullColumns()
{
    // Only Integer, Text and Float are used here because saveFullBill sends the rows back by these
    // types and treats whatever is neither Text nor Float as a 64-bit integer. A column of another
    // type needs a matching case there.
    std::vector<Column> c;
    for (const char* name : { "ID", "ID_POL", "ID_SRC", "POL_YEAR", "ID_BUDG", "ID_VER", "BUDG_YEAR",
             "ID_ACTION", "ID_FS_SRC", "ID_FS_DON", "ID_CAT", "ID_PHASE", "BUDG_VERSION" })
        c.push_back(column(QString::fromLatin1(name), ColumnType::Integer));
    for (const char* name : { "COVER_ORJ", "COVER_PAR", "COVER_POL" })
        c.push_back(column(QString::fromLatin1(name), ColumnType::Text, 10));
    for (const char* name :
        { "STATE", "CALC_YES", "STATE_POL", "STATE_SRC", "STATE_BUDG", "BUDG_CALC_YES", "EXTERNAL_SRC" })
        c.push_back(column(QString::fromLatin1(name), ColumnType::Text, 1));
    for (const char* name : { "COST_REQ", "COST_ACC", "COST_PUMP", "COST_CARE" })
        c.push_back(column(QString::fromLatin1(name), ColumnType::Float));
    return c;
}

qint64 positionOrZero(const std::unique_ptr<TResultRecord>& answer)
{
    // A call that brings no answer record counts as position 0.
    return answer ? answer->Position : 0;
}

// Sends a record holding only its id with the module's delRecord.
template <class Client, class Record> void deleteOnServer(platform::ServerChannel& channel, qint64 ID)
{
    // No connection is opened here: the caller must already hold one, as the delete methods do by
    // calling this inside merging.
    Record record;
    record.Id = ID;
    Client(channel).delRecord(Record::ToJSON(&record), kStore, false);
}

// Deletes every stored row whose column holds the value, filtered or not.
void deleteWhere(DataSet* table, const QString& column, qint64 value)
{
    // With the filter lifted, the row numbers cover hidden rows too; the table gets its former
    // filter state back at the end.
    const bool wasFiltered = table->filtered();
    table->setFiltered(false);
    // The walk goes from the last row to the first because a deletion moves the later rows up.
    // With matches at rows 1 and 3, row 3 goes first and row 1 keeps its number; walking upwards
    // would skip the row that slides into the gap.
    for (int row = table->recordCount() - 1; row >= 0; --row)
        if (table->value(row, column).toLongLong() == value) {
            // Rows are counted from 0 but record numbers from 1, and deleteRow removes the current
            // record, so the cursor has to be placed first.
            table->setRecNo(row + 1);
            table->deleteRow();
        }
    table->setFiltered(wasFiltered);
}

} // namespace

// The tables and pagers are children of this object and go with it. The dictionary may be null:
// the lookup columns then get no table, and the loading methods skip refreshing the code lists.
TdmProjectBill::TdmProjectBill(
    TdmAppSession& app, qint64 ID, qint64 IDVer, QObject* owner, TdmDictionary* dictionary)
    : QObject(owner)
    , mdProjectBill(new DataSet(versionColumns(dictionary), this))
    , mdProjectBillAll(new DataSet(versionExportColumns(), this))
    , mdBillSrc(new DataSet(sourceColumns(dictionary, true), this))
    , mdBillPol(new DataSet(itemColumns(), this))
    , mdBillCov(new DataSet(coverColumns(), this))
    , mdTempBillSrc(new DataSet(sourceColumns(dictionary, false), this))
    , mdTempSrc(new DataSet(sourceColumns(dictionary, false), this))
    , mdTempBillPol(new DataSet(itemColumns(), this))
    , mdProjectBillAppr(new DataSet(opinionColumns(dictionary), this))
    , mdBillFull(new DataSet(fullColumns(), this))
    , mdProjectAction(new DataSet({ column(u"ID"_s, ColumnType::Id), column(u"NAME"_s, ColumnType::Text, 200),
                                      column(u"STATE"_s, ColumnType::Text, 1) },
          this))
    , pgntnProjectBill(new TPagination(this))
    , pgntnProjectBillAppr(new TPagination(this))
    , m_app(app)
    , m_dictionary(dictionary)
    , m_id(ID)
    , m_idVer(IDVer)
{
    mdProjectBill->setObjectName(u"mdProjectBill"_s);
    mdBillSrc->setObjectName(u"mdBillSrc"_s);
    mdBillPol->setObjectName(u"mdBillPol"_s);
    mdBillCov->setObjectName(u"mdBillCov"_s);
    mdProjectBillAppr->setObjectName(u"mdProjectBillAppr"_s);
    mdBillFull->setObjectName(u"mdBillFull"_s);
    pgntnProjectBill->setObjectName(u"pgntnProjectBill"_s);
    pgntnProjectBillAppr->setObjectName(u"pgntnProjectBillAppr"_s);
    pgntnProjectBill->setDataSet(mdProjectBill);
    pgntnProjectBillAppr->setDataSet(mdProjectBillAppr);
    pgntnProjectBill->setRecordPerPage(PageRows);
    pgntnProjectBillAppr->setRecordPerPage(PageRows);

    // The filter value is passed as a function so that it is read when a page begins, not when the
    // pager is set up. This matters most for the opinions below, whose budget changes with every
    // move in the version list.
    pageEvents<TdsnProjectBillClient>(
        pgntnProjectBill, u"ID_VER"_s, [this] { return QString::number(m_idVer); },
        u"pgntnProjectBillGetRecords"_s);
    pageEvents<TdsnProjectBillApprOOClient>(
        pgntnProjectBillAppr, u"ID_BUDG"_s, [this] { return QString::number(currentBill()); },
        u"pgntnProjectBillApprGetRecords"_s);

    connect(mdProjectBill, &DataSet::afterScroll, this, &TdmProjectBill::versionScrolled);
    // The export list shares the handler of the version list, so a cursor move in it outside a
    // quiet section empties the sources, items, cover lines and opinions too.
    connect(mdProjectBillAll, &DataSet::afterScroll, this, &TdmProjectBill::versionScrolled);
    connect(mdBillSrc, &DataSet::afterScroll, this, &TdmProjectBill::sourceScrolled);
    connect(mdBillPol, &DataSet::afterScroll, this, &TdmProjectBill::itemScrolled);
    // Nothing depends on the current cover line or opinion, so a move there only refreshes the
    // owner's controls.
    connect(mdBillCov, &DataSet::afterScroll, this, &TdmProjectBill::ownerUpdateControls);
    connect(mdProjectBillAppr, &DataSet::afterScroll, this, &TdmProjectBill::ownerUpdateControls);
}

TdmProjectBill::~TdmProjectBill()
{
    // The tables go with this object; their scrolls must not reach an owner being torn down.
    onUpdateControls = nullptr;
    // versionScrolled calls this one as well, so both callbacks are dropped before the connections
    // are cut.
    onResetBillFull = nullptr;
    disconnect();
    // disconnect() without arguments ends only the connections in which this object is the sender.
    // The scroll signals come from the tables, so they have to be cut from the tables' side.
    for (DataSet* table : { mdProjectBill, mdProjectBillAll, mdBillSrc, mdBillPol, mdBillCov })
        table->disconnect(this);
}

template <class Proxy>
void TdmProjectBill::pageEvents(TPagination* pager, const QString& filterField,
    std::function<QString()> filterValue, const QString& logName)
{
    // The four handlers share one slot for the proxy: each copies the shared pointer, and the
    // unique pointer inside is filled when a page begins and emptied when it ends. The filter, the
    // count and the rows therefore go through the same proxy object.
    auto proxy = std::make_shared<std::unique_ptr<Proxy>>();
    pager->OnBeginPage = [this, proxy, filterField, filterValue](TPagination*) {
        TFiltrList filter;
        filter.AddField(TFiltrField::Condition(filterField, TOperator::opEqual, filterValue()));
        // The connection must stay open across several callbacks, so it is started here and
        // stopped in OnEndPage instead of being held by a TConnectionBracket in one scope.
        m_app.StartConnection();
        try {
            *proxy = std::make_unique<Proxy>(m_app.conConnection());
            (*proxy)->setFiltr(TFiltrList::ToJSON(&filter), kStore);
        } catch (...) {
            // A failed start undoes its own work, first the proxy and then the connection, before
            // the error goes on to the pager.
            proxy->reset();
            m_app.StopConnection();
            throw;
        }
    };
    pager->OnGetRecordCount = [this, proxy](TPagination*, int& count) {
        try {
            count = int((*proxy)->getRecordCount(kStore));
        } catch (...) {
            m_app.AddToLogCaught(this, u"pageEvents"_s);
            // A count that fails is logged and reported as 0 rows, so the error does not reach the
            // pager.
            count = 0;
        }
    };
    pager->OnGetRecords = [this, proxy, logName](TPagination*, int from, int count, DataSet* table) {
        registers::guarded(m_app, this, logName, [&] {
            // Appending rows moves the cursor, and for the version list that would run
            // versionScrolled and empty the detail tables. The guard lowers the counter again even
            // when the request throws.
            ++m_quiet;
            const auto done = qScopeGuard([this] { --m_quiet; });
            table->appendFrom((*proxy)->getResultLimit(from, count, kStore));
        });
    };
    pager->OnEndPage = [this, proxy](TPagination*) {
        // The proxy is released while the connection it was made on is still open. The owner is
        // told last, since its refreshes were held back while rows arrived.
        proxy->reset();
        m_app.StopConnection();
        ownerUpdateControls();
    };
}

qint64 TdmProjectBill::idOf(const DataSet* table)
{
    // The value 0 stands for no current row. Filters then compare with 0, and reloadCurrentItem
    // stops on it.
    return table->isEmpty() ? 0 : table->value(u"ID"_s).toLongLong();
}

void TdmProjectBill::ownerUpdateControls()
{
    // Calls made while m_quiet is above 0 are dropped, not stored. Code that raises the counter
    // therefore has to call this again once it has lowered it.
    if (m_quiet == 0 && onUpdateControls)
        onUpdateControls();
}

qint64 TdmProjectBill::currentBill() const
{
    return idOf(mdProjectBill);
}

void TdmProjectBill::initModule()
{
    registers::guarded(m_app, this, u"initModule"_s, [&] {
        TConnectionBracket bracket(m_app);
        TdsnProjectBillClient proxy(m_app.conConnection());
        // An empty condition list and an order by version, highest first (3, 2, 1), give the store
        // a known starting state. No rows are read here.
        TFiltrList filter;
        proxy.setFiltr(TFiltrList::ToJSON(&filter), kStore);
        TSortList order;
        order.AddField(u"VERSION"_s, TSorting::srtDescending);
        proxy.setOrder(TSortList::ToJSON(&order), kStore);
    });
}

void TdmProjectBill::ProjectBillSetOrder(const QString& Field, Qt::SortOrder Order)
{
    // Only the order on the server changes; the rows already in mdProjectBill stay as they are
    // until the pager reads them again.
    registers::guarded(m_app, this, u"ProjectBillSetOrder"_s, [&] {
        TConnectionBracket bracket(m_app);
        TSortList order;
        order.AddField(
            Field, Order == Qt::DescendingOrder ? TSorting::srtDescending : TSorting::srtAscending);
        TdsnProjectBillClient(m_app.conConnection()).setOrder(TSortList::ToJSON(&order), kStore);
    });
}

qint64 TdmProjectBill::newBill(qint64 IDVer, qint64 IdBudg, bool CopyPol, bool CopyCov, bool CopyPrefin)
{
    // There is no guarded wrapper here or in the three methods below, so a server error reaches
    // the caller. None of them touches the loaded tables either: the caller has to read the list
    // again, and can use the returned position for that.
    TConnectionBracket bracket(m_app);
    return positionOrZero(TdsnProjectBillClient(m_app.conConnection())
                              .newBill(IDVer, IdBudg, CopyPol, CopyCov, CopyPrefin, kStore, true));
}

qint64 TdmProjectBill::lockBill(qint64 IDBill)
{
    TConnectionBracket bracket(m_app);
    return positionOrZero(TdsnProjectBillClient(m_app.conConnection()).lockBill(IDBill, kStore, true));
}

qint64 TdmProjectBill::disableBill(qint64 IDBill)
{
    TConnectionBracket bracket(m_app);
    return positionOrZero(TdsnProjectBillClient(m_app.conConnection()).disableBill(IDBill, kStore, true));
}

qint64 TdmProjectBill::enableBill(qint64 IDBill)
{
    TConnectionBracket bracket(m_app);
    return positionOrZero(TdsnProjectBillClient(m_app.conConnection()).enableBill(IDBill, kStore, true));
}

DataSet* TdmProjectBill::getAllRecordsBill()
{
    registers::guarded(m_app, this, u"getAllRecordsBill"_s, [&] {
        // Filling the export table would otherwise run versionScrolled through its scroll signal
        // and wipe the details of the budget on screen.
        ++m_quiet;
        const auto done = qScopeGuard([this] { --m_quiet; });
        // The old rows go before the request, so a read that fails cannot pass off an earlier
        // export as the current one.
        mdProjectBillAll->clear();
        TConnectionBracket bracket(m_app);
        // No filter or order is sent with this read, so the rows depend on what was last set for
        // the store, for instance by the version pager.
        mdProjectBillAll->appendFrom(TdsnProjectBillClient(m_app.conConnection()).getResult(kStore));
    });
    // The table belongs to this object; the caller may read it but must not delete it, and the
    // next call refills it.
    return mdProjectBillAll;
}

void TdmProjectBill::versionScrolled()
{
    // Loads and merges raise the counter, so the rows they add do not set off the clearing below.
    if (m_quiet > 0)
        return;
    // Clearing the tables fires their own scroll handlers, which would refilter half-emptied lists
    // and refresh the owner once for each table.
    ++m_quiet;
    {
        const auto done = qScopeGuard([this] { --m_quiet; });
        for (DataSet* table : { mdBillSrc, mdBillPol, mdBillCov, mdProjectBillAppr }) {
            // Each table has its own try, so when one fails to clear, the error is logged and the
            // others are still emptied; otherwise they would show rows of the budget just left.
            try {
                table->clear();
            } catch (...) {
                m_app.AddToLogCaught(this, u"versionScrolled"_s);
            }
        }
        pgntnProjectBillAppr->Empty();
        try {
            // The full bill belongs to the former budget as well. It is not cleared here; the
            // owner is told and decides what to do with it.
            if (onResetBillFull)
                onResetBillFull();
        } catch (...) {
            m_app.AddToLogCaught(this, u"versionScrolled"_s);
        }
    }
    try {
        // This call stands outside the quiet block because ownerUpdateControls does nothing until
        // the counter has been lowered.
        ownerUpdateControls();
    } catch (...) {
        m_app.AddToLogCaught(this, u"versionScrolled"_s);
    }
}

void TdmProjectBill::setItemFilter(bool on)
{
    // The wish to filter is remembered so that a later cursor move can renew the filter without
    // switching it on or off.
    m_itemsFiltered = on;
    // The id is copied into the filter, which therefore does not follow the source cursor by
    // itself. With source 7 current, only items whose ID_SRC is 7 pass; after a move to source 9
    // the filter must be set again, as sourceScrolled does.
    const qint64 source = idOf(mdBillSrc);
    ++m_quiet;
    mdBillPol->setFilter(
        [source](const DataSet::RowRef& row) { return row.value(u"ID_SRC"_s).toLongLong() == source; });
    mdBillPol->setFiltered(on);
    --m_quiet;
}

void TdmProjectBill::setCoverFilter(bool on)
{
    m_coversFiltered = on;
    // The filter takes the item that is current now, so the item list must already be filtered and
    // its cursor placed. That is why callers work downwards: item filter, item cursor, cover
    // filter, cover cursor.
    const qint64 item = idOf(mdBillPol);
    ++m_quiet;
    mdBillCov->setFilter(
        [item](const DataSet::RowRef& row) { return row.value(u"ID_POL"_s).toLongLong() == item; });
    mdBillCov->setFiltered(on);
    --m_quiet;
}

void TdmProjectBill::sourceScrolled()
{
    if (m_quiet > 0)
        return;
    ++m_quiet;
    {
        const auto done = qScopeGuard([this] { --m_quiet; });
        // The remembered flag is passed back, so a list shown in full stays in full while its
        // filter takes the id of the new source.
        setItemFilter(m_itemsFiltered);
        mdBillPol->first();
        setCoverFilter(m_coversFiltered);
        mdBillCov->first();
    }
    ownerUpdateControls();
}

void TdmProjectBill::itemScrolled()
{
    if (m_quiet > 0)
        return;
    ++m_quiet;
    {
        const auto done = qScopeGuard([this] { --m_quiet; });
        // An item has only cover lines below it, so the item filter is left alone and just the
        // lower list is renewed.
        setCoverFilter(m_coversFiltered);
        mdBillCov->first();
    }
    ownerUpdateControls();
}

void TdmProjectBill::rebuildSourceCopies()
{
    const bool was = mdBillSrc->filtered();
    // The filter is lifted while copying so that both copies get every source. Each copy is a
    // table with its own cursor, so reading one does not move the visible list.
    mdBillSrc->setFiltered(false);
    mdTempBillSrc->clear();
    mdTempBillSrc->appendFrom(*mdBillSrc);
    mdTempSrc->clear();
    mdTempSrc->appendFrom(*mdBillSrc);
    mdBillSrc->setFiltered(was);
}

void TdmProjectBill::rebuildItemCopy()
{
    const bool was = mdBillPol->filtered();
    // The visible list normally shows the items of one source, while the sums and the pivot need
    // those of all sources. This must run after rows are added to or removed from mdBillPol, or
    // the totals keep the old figures.
    mdBillPol->setFiltered(false);
    mdTempBillPol->clear();
    mdTempBillPol->appendFrom(*mdBillPol);
    mdBillPol->setFiltered(was);
}

void TdmProjectBill::sortSources()
{
    try {
        // A failed sort is logged and goes no further, so the load or merge that asked for it can
        // finish.
        mdBillSrc->sort(SourceSort);
    } catch (...) {
        m_app.AddToLogCaught(this, u"sortSources"_s);
    }
}

template <class F> void TdmProjectBill::merging(F&& change)
{
    mdBillSrc->disableControls();
    mdBillPol->disableControls();
    mdBillCov->disableControls();
    // This guard is created first and so runs last: the controls come back after the quiet section
    // has ended, also when the change throws. They are enabled in the reverse of the order in
    // which they were disabled.
    const auto done = qScopeGuard([this] {
        mdBillCov->enableControls();
        mdBillPol->enableControls();
        mdBillSrc->enableControls();
    });
    ++m_quiet;
    {
        const auto quiet = qScopeGuard([this] { --m_quiet; });
        TConnectionBracket bracket(m_app);
        // The callback gets an open connection and a raised m_quiet, so it may move cursors and
        // delete rows without setting off the scroll handlers. It must place the cursors and
        // filters itself.
        change(m_app.conConnection());
        bracket.stop();
    }
    // The owner is refreshed once for the whole change. When the change throws, this is skipped
    // and the error goes to the caller, since nothing here catches it.
    ownerUpdateControls();
}

void TdmProjectBill::loadBillPol()
{
    mdBillSrc->disableControls();
    mdBillPol->disableControls();
    mdBillCov->disableControls();
    ++m_quiet;
    // The budget's id is read once, so the three requests below ask for the same budget; it is 0
    // when the version list is empty.
    const qint64 bill = currentBill();
    registers::guarded(m_app, this, u"loadBillPol"_s, [&] {
        TConnectionBracket bracket(m_app);
        // Donor and source names in the rows are looked up in these dictionary tables, so the
        // tables are refreshed before the rows arrive.
        if (m_dictionary)
            m_dictionary->loadFinancialDonatorAndSource();
        platform::ServerChannel& channel = m_app.conConnection();
        // Everything is emptied before the first request. If a later request fails, the remaining
        // tables are empty and do not mix another budget's rows with the new ones.
        mdBillSrc->clear();
        mdBillPol->clear();
        mdBillCov->clear();
        mdTempBillSrc->clear();
        mdTempSrc->clear();
        mdTempBillPol->clear();
        // The old filters still hold the ids of the former source and item, so they stay off until
        // the cursors are set below.
        mdBillSrc->setFiltered(false);
        mdBillPol->setFiltered(false);
        mdBillCov->setFiltered(false);
        mdBillSrc->appendFrom(TdsnProjectBillSrcClient(channel).getResult(bill));
        // The copies are taken straight after each load, before sorting, and so keep the order in
        // which the server sent the rows.
        rebuildSourceCopies();
        mdBillPol->appendFrom(TdsnProjectBillPolClient(channel).getResult(bill));
        rebuildItemCopy();
        mdBillCov->appendFrom(TdsnProjectBillCovClient(channel).getResult(bill));
    });
    sortSources();
    try {
        mdBillPol->sort(u"POL_YEAR"_s);
        mdBillCov->sort(u"COVER_PAR;COVER_POL"_s);
    } catch (...) {
        m_app.AddToLogCaught(this, u"loadBillPol"_s);
    }
    // The cursors and filters are set from the top down. If source 7 comes first after sorting,
    // the items are cut to ID_SRC 7, the first of them, say 31, becomes current, and the cover
    // lines are cut to ID_POL 31.
    mdBillSrc->first();
    setItemFilter(true);
    mdBillPol->first();
    setCoverFilter(true);
    mdBillCov->first();
    --m_quiet;
    mdBillCov->enableControls();
    mdBillPol->enableControls();
    mdBillSrc->enableControls();
    ownerUpdateControls();
}

void TdmProjectBill::mergeSource(qint64 ID, bool replace)
{
    merging([&](platform::ServerChannel& channel) {
        // The row is fetched before the old one is removed, so a failed request leaves the list as
        // it was.
        const platform::ResultTable row = TdsnProjectBillSrcClient(channel).getRecord(ID);
        // If the row to be replaced is not in the list, nothing is deleted and the fetched row is
        // simply added.
        if (replace && mdBillSrc->locate(u"ID"_s, { ID }))
            mdBillSrc->deleteRow();
        mdBillSrc->appendFrom(row);
        rebuildSourceCopies();
        sortSources();
        // Appending and sorting move the cursor. It must be back on this source before
        // setItemFilter reads the current id, or the items of another source would be shown.
        mdBillSrc->locate(u"ID"_s, { ID });
        setItemFilter(m_itemsFiltered);
        mdBillPol->first();
        setCoverFilter(m_coversFiltered);
        mdBillCov->first();
    });
}

void TdmProjectBill::addBillSrc(qint64 ID)
{
    // Nothing is removed first, so this is for an ID not yet in the list; for one already there,
    // updBillSrc avoids a second copy.
    mergeSource(ID, false);
}

void TdmProjectBill::updBillSrc(qint64 ID)
{
    mergeSource(ID, true);
}

// The items after `change` put rows into the unfiltered list: copy, order, filter, cursor on ID.
void TdmProjectBill::itemsChanged(qint64 ID, const std::function<void()>& change)
{
    // The filter is off while rows change, so that `change` can also find an item that belongs to
    // a source other than the current one.
    setItemFilter(false);
    change();
    rebuildItemCopy();
    mdBillPol->sort(u"POL_YEAR"_s);
    setItemFilter(true);
    // The search follows the filter, so the cursor settles among the current source's items. The
    // cover filter comes after it because it takes its id from this cursor.
    mdBillPol->locate(u"ID"_s, { ID });
    setCoverFilter(m_coversFiltered);
    mdBillCov->first();
}

void TdmProjectBill::mergeItem(qint64 ID, bool replace)
{
    merging([&](platform::ServerChannel& channel) {
        const platform::ResultTable row = TdsnProjectBillPolClient(channel).getRecord(ID);
        itemsChanged(ID, [&] {
            // The old row is looked up inside the callback, once itemsChanged has lifted the
            // filter.
            if (replace && mdBillPol->locate(u"ID"_s, { ID }))
                mdBillPol->deleteRow();
            mdBillPol->appendFrom(row);
        });
    });
}

void TdmProjectBill::addBillPol(qint64 ID)
{
    mergeItem(ID, false);
}

void TdmProjectBill::updBillPol(qint64 ID)
{
    mergeItem(ID, true);
}

void TdmProjectBill::mergeCover(qint64 ID, bool replace)
{
    merging([&](platform::ServerChannel& channel) {
        const platform::ResultTable row = TdsnProjectBillCovClient(channel).getRecord(ID);
        // Lifting the filter lets the old line be found even when it belongs to an item other than
        // the current one.
        setCoverFilter(false);
        if (replace && mdBillCov->locate(u"ID"_s, { ID }))
            mdBillCov->deleteRow();
        mdBillCov->appendFrom(row);
        // A replaced line is left unsorted: it stays last among its item's lines until the next load.
        if (!replace)
            mdBillCov->sort(u"COVER_PAR;COVER_POL"_s);
        setCoverFilter(true);
        mdBillCov->locate(u"ID"_s, { ID });
        // The item's amounts are read again after a change to its cover lines. This needs the open
        // connection, so it happens inside the merge.
        reloadCurrentItem();
    });
}

void TdmProjectBill::addCovPol(qint64 ID)
{
    mergeCover(ID, false);
}

void TdmProjectBill::updCovPol(qint64 ID)
{
    mergeCover(ID, true);
}

void TdmProjectBill::shiftYears(qint64 ID, bool forward)
{
    merging([&](platform::ServerChannel& channel) {
        TdsnProjectBillPolClient proxy(channel);
        // The shift is sent for the item under the cursor, while ID only says where the cursor
        // should go afterwards. The caller must therefore have the right item current before
        // calling.
        if (forward)
            proxy.pushYear(idOf(mdBillPol));
        else
            proxy.popYear(idOf(mdBillPol));
        itemsChanged(ID, [&] {
            // The whole item list is read again, not just one row, so whichever items the shift
            // changed are brought up to date. The proxy that made the shift also serves this read.
            mdBillPol->clear();
            mdBillPol->appendFrom(proxy.getResult(currentBill()));
        });
    });
}

void TdmProjectBill::pushPolYear(qint64 ID)
{
    shiftYears(ID, true);
}

void TdmProjectBill::popPolYear(qint64 ID)
{
    shiftYears(ID, false);
}

void TdmProjectBill::restorePosition(DataSet* table, int row)
{
    if (table->isEmpty())
        return;
    // The argument is the zero-based place of the deleted row. Deleting row 2 of five leaves four,
    // and since 2 < 4 record 3 becomes current, the one that moved up. Deleting row 4 leaves four
    // as well, 4 < 4 fails, and the cursor goes to the last record.
    if (row < table->recordCount())
        table->setRecNo(row + 1);
    else
        table->last();
}

void TdmProjectBill::delBillSrc(qint64 ID)
{
    merging([&](platform::ServerChannel& channel) {
        // The server deletes first; if it refuses with an error, no local row has been touched
        // yet.
        deleteOnServer<TdsnProjectBillSrcClient, TProjectBillSrcRecord>(channel, ID);
        setItemFilter(false);
        setCoverFilter(false);
        const int at = mdBillSrc->findRow(u"ID"_s, { ID });
        if (at >= 0) {
            // The rows below the source go before the source itself. Both tables hold the source
            // row's ID in ID_SRC, so its items and cover lines can be removed in one pass each.
            deleteWhere(mdBillPol, u"ID_SRC"_s, ID);
            deleteWhere(mdBillCov, u"ID_SRC"_s, ID);
            mdBillSrc->setRecNo(at + 1);
            mdBillSrc->deleteRow();
            rebuildSourceCopies();
            // The cursor has to be on the neighbouring source before the item filter is set again
            // below, because that filter reads the current source.
            restorePosition(mdBillSrc, at);
        }
        rebuildItemCopy();
        setItemFilter(true);
        mdBillPol->first();
        setCoverFilter(true);
        mdBillCov->first();
    });
}

void TdmProjectBill::delBillPol(qint64 ID)
{
    merging([&](platform::ServerChannel& channel) {
        deleteOnServer<TdsnProjectBillPolClient, TProjectBillPolRecord>(channel, ID);
        // Only the cover filter is lifted. The item filter stays as it was, so after the deletion
        // the cursor is placed among the items of the current source.
        setCoverFilter(false);
        const int at = mdBillPol->findRow(u"ID"_s, { ID });
        if (at >= 0) {
            deleteWhere(mdBillCov, u"ID_POL"_s, ID);
            mdBillPol->setRecNo(at + 1);
            mdBillPol->deleteRow();
            rebuildItemCopy();
            restorePosition(mdBillPol, at);
        }
        // Set again after the cursor has moved, so that the lines shown are those of the item that
        // took the deleted one's place.
        setCoverFilter(true);
        mdBillCov->first();
    });
}

void TdmProjectBill::reloadCurrentItem()
{
    const qint64 item = idOf(mdBillPol);
    // An empty item list gives 0 here, so there is nothing to ask the server for.
    if (item <= 0)
        return;
    const platform::ResultTable answer = TdsnProjectBillPolClient(m_app.conConnection()).getRecord(item);
    // When the server returns no row, the amounts already shown are kept.
    if (answer.rowCount() < 1)
        return;
    static const QStringList amounts { u"COST_REQ"_s, u"COST_ACC"_s, u"COST_PUMP"_s, u"COST_CARE"_s };
    // Only the four amounts are written. The year and the link to the source stay untouched, so
    // the row keeps its place in the sorting and under the filter.
    const auto copy = [&](DataSet* table) {
        table->edit();
        for (const QString& name : amounts)
            table->setValue(name, answer.value(0, name));
        table->post();
    };
    copy(mdBillPol);
    // The unfiltered copy receives the same amounts at once, which keeps the yearly sums in step
    // with the grid without rebuilding the whole copy.
    if (mdTempBillPol->locate(u"ID"_s, { item }))
        copy(mdTempBillPol);
}

void TdmProjectBill::delCovPol(qint64 ID)
{
    merging([&](platform::ServerChannel& channel) {
        deleteOnServer<TdsnProjectBillCovClient, TProjectBillCovRecord>(channel, ID);
        const int at = mdBillCov->findRow(u"ID"_s, { ID });
        if (at >= 0) {
            mdBillCov->setRecNo(at + 1);
            mdBillCov->deleteRow();
            restorePosition(mdBillCov, at);
        }
        // Removing a line is followed by a fresh read of the item's amounts, as when one is added
        // or changed.
        reloadCurrentItem();
    });
}

namespace {

// The year is always compared; an unset optional leaves its column out of the test, and the
// conditions that are set must all hold. {2025, 3, {}, {}, {}} takes the items of 2025 in category
// 3, whatever their type, donor or source.
struct ItemMatch {
    int year;
    std::optional<qint64> cat;
    std::optional<QString> type;
    std::optional<qint64> don;
    std::optional<qint64> src;
};

double sumItems(const DataSet* items, const ItemMatch& m, const QString& field)
{
    // The column positions are looked up once, so the loop does not search for each name on every
    // row.
    const int year = items->columnIndex(u"POL_YEAR"_s);
    const int cat = items->columnIndex(u"ID_CAT"_s);
    const int type = items->columnIndex(u"EXTERNAL_SRC"_s);
    const int don = items->columnIndex(u"ID_DON"_s);
    const int src = items->columnIndex(u"SRC_ID_SRC"_s);
    const int amount = items->columnIndex(field);
    // An unknown amount name raises an error, so that a misspelt field is not taken for a budget
    // without money.
    if (amount < 0)
        throw platform::DataSetError((u"no amount column "_s + field).toStdString());
    // Take 100 in category 3 and 250 in category 4 for 2025, and 50 in category 3 for 2026. The
    // year 2025 alone gives 350, with category 3 it gives 100, and a year without items gives 0.
    double sum = 0;
    for (int row = 0; row < items->recordCount(); ++row) {
        if (items->value(row, year).toInt() != m.year)
            continue;
        if (m.cat && items->value(row, cat).toLongLong() != *m.cat)
            continue;
        if (m.type && items->value(row, type).toString() != *m.type)
            continue;
        if (m.don && items->value(row, don).toLongLong() != *m.don)
            continue;
        if (m.src && items->value(row, src).toLongLong() != *m.src)
            continue;
        sum += items->value(row, amount).toDouble();
    }
    return sum;
}

} // namespace

double TdmProjectBill::sumBillYear(int Year, const QString& FieldName) const
{
    // The sums read the unfiltered copy, so the result does not depend on which source is selected
    // in the grid.
    return sumItems(mdTempBillPol, { Year, {}, {}, {}, {} }, FieldName);
}

double TdmProjectBill::sumBillYearByCat(int Year, qint64 IDCat, const QString& FieldName) const
{
    return sumItems(mdTempBillPol, { Year, IDCat, {}, {}, {} }, FieldName);
}

double TdmProjectBill::sumBillYearByCatType(
    int Year, qint64 IDCat, const QString& SrcType, const QString& FieldName) const
{
    return sumItems(mdTempBillPol, { Year, IDCat, SrcType, {}, {} }, FieldName);
}

double TdmProjectBill::sumBillYearByCatTypeDon(
    int Year, qint64 IDCat, const QString& SrcType, qint64 IDDon, const QString& FieldName) const
{
    return sumItems(mdTempBillPol, { Year, IDCat, SrcType, IDDon, {} }, FieldName);
}

double TdmProjectBill::sumBillYearByCatTypeSrc(
    int Year, qint64 IDCat, const QString& SrcType, qint64 IDSrc, const QString& FieldName) const
{
    // The donor is the fourth place and the source the fifth, both of the same type, so the
    // compiler will not notice if they are swapped.
    return sumItems(mdTempBillPol, { Year, IDCat, SrcType, {}, IDSrc }, FieldName);
}

pivot::Table TdmProjectBill::billPivot(const QString& FieldName) const
{
    // Each source row becomes one line with three grouping levels, category, source type and
    // donor, and the financial source as its own label. The line is identified by the row's ID.
    std::vector<pivot::Line> lines;
    lines.reserve(size_t(mdTempBillSrc->recordCount()));
    for (int row = 0; row < mdTempBillSrc->recordCount(); ++row) {
        const auto value = [&](const QString& name) { return mdTempBillSrc->value(row, name); };
        lines.push_back(pivot::Line { value(u"ID"_s).toLongLong(),
            { { value(u"ID_CAT"_s).toDouble(), value(u"CATEGORY_NAME"_s).toString() },
                { value(u"EXTERNAL_SRC"_s).toString(), value(u"EXTERNAL_NAME"_s).toString() },
                { value(u"ID_DON"_s).toDouble(), value(u"DONATOR_NAME"_s).toString() } },
            value(u"ID_SRC"_s).toDouble(), value(u"SOURCE_NAME"_s).toString() });
    }
    std::vector<pivot::Amount> amounts;
    amounts.reserve(size_t(mdTempBillPol->recordCount()));
    // In the item table ID_SRC is the ID of a source row, which makes it the key between amounts
    // and lines. Source row 7 with 100 in 2025 and 50 in 2026 gives one line and two amounts with
    // key 7.
    const int line = mdTempBillPol->columnIndex(u"ID_SRC"_s);
    const int year = mdTempBillPol->columnIndex(u"POL_YEAR"_s);
    const int amount = mdTempBillPol->columnIndex(FieldName);
    for (int row = 0; row < mdTempBillPol->recordCount(); ++row)
        amounts.push_back({ mdTempBillPol->value(row, line).toLongLong(),
            mdTempBillPol->value(row, year).toInt(), mdTempBillPol->value(row, amount).toDouble() });
    return pivot::build(std::move(lines), amounts);
}

void TdmProjectBill::loadFullAction()
{
    registers::guarded(m_app, this, u"loadFullAction"_s, [&] {
        TConnectionBracket bracket(m_app);
        mdProjectAction->clear();
        // Without a loaded budget the version given to the constructor is used; otherwise the
        // version of the current budget row.
        const qint64 version
            = mdProjectBill->isEmpty() ? m_idVer : mdProjectBill->value(u"ID_VER"_s).toLongLong();
        mdProjectAction->appendFrom(TdsnProjectActionClient(m_app.conConnection()).getFullAction(version));
    });
}

void TdmProjectBill::loadFullBill()
{
    registers::guarded(m_app, this, u"loadFullBill"_s, [&] {
        TConnectionBracket bracket(m_app);
        // The code lists come first, so that donors, sources, categories and phases are up to date
        // before the bill rows that refer to them by id are read.
        if (m_dictionary) {
            m_dictionary->loadFinancialDonatorAndSource();
            m_dictionary->loadProjectBillCat();
            m_dictionary->loadProjectBillPha();
        }
        // The actions that ID_ACTION can refer to are loaded before the rows. That method opens a
        // bracket of its own inside this one, so brackets have to nest.
        loadFullAction();
        mdBillFull->clear();
        mdBillFull->appendFrom(TdsnProjectBillEditClient(m_app.conConnection()).getFullBill(currentBill()));
        mdBillFull->sort(BillSort);
    });
}

void TdmProjectBill::saveFullBill()
{
    // Unlike the loading methods, this one has no guarded wrapper: a failed save reaches the
    // caller, and mdBillFull still holds the edited rows.
    TConnectionBracket bracket(m_app);
    // Sent as the server table form of the rows, none of them required.
    platform::ResultTable table;
    for (const Column& c : mdBillFull->columns()) {
        platform::ResultColumn rc;
        rc.name = c.name;
        // The choice mirrors the types in fullColumns: COVER_ORJ goes as a wide string, COST_REQ
        // as a double, and ids and years as 64-bit integers.
        rc.type = c.type == ColumnType::Text ? platform::FieldType::WideString
            : c.type == ColumnType::Float    ? platform::FieldType::Double
                                             : platform::FieldType::Int64;
        rc.size = c.size;
        rc.nullable = true;
        table.columns.push_back(rc);
    }
    for (int row = 0; row < mdBillFull->recordCount(); ++row) {
        std::vector<QVariant> values;
        // Values are added in the same order as the column descriptions above, since a row's cells
        // carry no names and are matched by position.
        for (int c = 0; c < mdBillFull->columnCount(); ++c)
            values.push_back(mdBillFull->value(row, c));
        table.rows.push_back(std::move(values));
    }
    TdsnProjectBillEditClient(m_app.conConnection()).saveFullBill(currentBill(), table);
    bracket.stop();
}
