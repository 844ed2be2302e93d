/*
 * Keeps the cost budget of one project version in memory: source lines, and under each its yearly
 * items. The visible item table is filtered to the current source line and refiltered whenever
 * that line changes, while two unfiltered copies feed the sums, the duplicate-year check and the
 * pivot. Loading and each later change therefore end by rebuilding the copies they affect,
 * restoring the filter and placing the cursor. Changes reach the server through the cards or the
 * delete methods here; afterwards a single record is read again or removed locally. Failures of
 * these single-record calls reach the caller.
 */
#include "budget/u_dmProjectCost.h"

#include "app/u_dmAppSession.h"
#include "budget/u_recProjectCost.h"
#include "lists/u_dmDictionary.h"
#include "platform/ColumnBuilder.h"
#include "platform/ResultTable.h"
#include "server/u_ServerClass.h"
#include "server/u_globalRecord.h"
#include "toolkit/u_RegisterDecl.h"
#include "toolkit/u_RegisterErrors.h"

using namespace Qt::StringLiterals;
using platform::column;
using platform::ColumnType;
using platform::DataSet;

namespace {

// The same nesting as the pivot headings: source type, then donor, then financing source.
const QString SrcSort = u"EXTERNAL_SRC;ID_DON;ID_SRC"_s;
const QString PolSort = u"COST_YEAR"_s;

// Shared by the visible table and its copy, so that rows can be appended from one to the other
// column for column.
std::vector<platform::Column> sourceColumns()
{
    std::vector<platform::Column> c = { column(u"EXTERNAL_SRC"_s, ColumnType::Text, 1, u"?"_s, 18),
        column(u"EXTERNAL_NAME"_s, ColumnType::Text, 200, u"Typ zdroje"_s, 148),
        column(u"DONATOR_NAME"_s, ColumnType::Text, 200, u"Donátor"_s, 255),
        column(u"SOURCE_NAME"_s, ColumnType::Text, 200, u"Finanční zdroj"_s, 338),
        column(u"ID"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"ID_VER"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"ID_SRC"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"ID_DON"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"STATE"_s, ColumnType::Text, 1, {}, 0, false) };
    // The audit columns stay in the rows but are hidden; each is taken by value because it is
    // altered before being added.
    for (platform::Column a : registers::auditGridColumns(0, 0)) {
        a.visible = false;
        c.push_back(a);
    }
    return c;
}

// An item's ID_SRC holds the ID of its source line, not that line's own ID_SRC. The financing
// source is matched through SRC_ID_SRC instead.
std::vector<platform::Column> itemColumns()
{
    std::vector<platform::Column> c = { column(u"COST_YEAR"_s, ColumnType::Integer, 0, u"Rok"_s, 40),
        column(u"COST"_s, ColumnType::Money, 0, u"Předpokládané náklady"_s, 150) };
    for (const platform::Column& a : registers::auditGridColumns(150, 150))
        c.push_back(a);
    for (const char* hidden : { "ID", "ID_VER", "ID_SRC", "SRC_ID_SRC", "ID_DON" })
        c.push_back(column(QLatin1String(hidden), ColumnType::Id, 0, {}, 0, false));
    c.push_back(column(u"EXTERNAL_SRC"_s, ColumnType::Text, 1, {}, 0, false));
    c.push_back(column(u"STATE"_s, ColumnType::Text, 1, {}, 0, false));
    return c;
}

// A sort that fails leaves the order as it was, and a line in the log.
void sortQuietly(TdmAppSession& app, const QObject* owner, DataSet& table, const QString& columns)
{
    try {
        table.sort(columns);
    } catch (const std::exception&) {
        app.AddToLogCaught(owner, u"sort "_s + columns);
    }
}

} // namespace

// All four tables are children of this object and go with it. The scroll handlers are connected
// here, so the first load already runs with them in place.
TdmProjectCost::TdmProjectCost(QObject* Owner, TdmAppSession& app, qint64 ID, qint64 IDVer)
    : QObject(Owner)
    , mdCostSrc(new DataSet(sourceColumns(), this))
    , mdCostPol(new DataSet(itemColumns(), this))
    , mdTempCostSrc(new DataSet(sourceColumns(), this))
    , mdTempCostPol(new DataSet(itemColumns(), this))
    , m_app(app)
    , m_id(ID)
    , m_idVer(IDVer)
{
    setObjectName(u"dmProjectCost"_s);
    mdCostSrc->setObjectName(u"mdCostSrc"_s);
    mdCostPol->setObjectName(u"mdCostPol"_s);
    mdTempCostSrc->setObjectName(u"mdTempCostSrc"_s);
    mdTempCostPol->setObjectName(u"mdTempCostPol"_s);
    // The items follow the current source; moving to another source starts at its first item.
    connect(mdCostSrc, &DataSet::afterScroll, this, [this] {
        // While controls are disabled the current row moves through half-built tables; refiltering
        // then would follow a line that may be about to disappear. Whoever disables controls must
        // set the filter again itself.
        if (mdCostSrc->controlsDisabled())
            return;
        filterItems(true);
        mdCostPol->first();
        emit scrolled();
    });
    connect(mdCostPol, &DataSet::afterScroll, this, [this] {
        if (!mdCostPol->controlsDisabled())
            emit scrolled();
    });
}

// Returns 0 when there are no source lines, which makes the filter pass only items whose ID_SRC is
// 0.
qint64 TdmProjectCost::currentSourceId() const
{
    return mdCostSrc->isEmpty() ? 0 : mdCostSrc->value(u"ID"_s).toLongLong();
}

// Searches the unfiltered copy, so the source need not be the current one. The item being edited
// is passed as exceptItem so that it does not collide with itself: if source 7 has item 21 for
// 2025, asking for 2025 with exceptItem 21 gives false, with exceptItem 22 true.
bool TdmProjectCost::hasYear(qint64 sourceId, int year, qint64 exceptItem) const
{
    for (int row = 0; row < mdTempCostPol->recordCount(); ++row)
        if (mdTempCostPol->value(row, u"ID_SRC"_s).toLongLong() == sourceId
            && mdTempCostPol->value(row, u"COST_YEAR"_s).toInt() == year
            && mdTempCostPol->value(row, u"ID"_s).toLongLong() != exceptItem)
            return true;
    return false;
}

void TdmProjectCost::filterItems(bool on)
{
    if (!on) {
        mdCostPol->setFiltered(false);
        return;
    }
    const qint64 source = currentSourceId();
    // The source ID is captured by value, so the filter does not follow later moves by itself; it
    // has to be installed anew after each change of the current source.
    mdCostPol->setFilter(
        [source](const DataSet::RowRef& row) { return row.value(u"ID_SRC"_s).toLongLong() == source; });
    mdCostPol->setFiltered(true);
}

void TdmProjectCost::rebuildSrc()
{
    mdTempCostSrc->clear();
    mdTempCostSrc->appendFrom(*mdCostSrc);
}

// Lifts the filter before copying, since the copy must hold the items of all sources. If the
// filter was on, it is restored together with the record number; if it was off, the caller turns
// it on when done.
void TdmProjectCost::rebuildPol()
{
    const bool was = mdCostPol->filtered();
    const int row = mdCostPol->recNo();
    mdCostPol->setFiltered(false);
    mdTempCostPol->clear();
    mdTempCostPol->appendFrom(*mdCostPol);
    if (was) {
        filterItems(true);
        mdCostPol->setRecNo(row);
    }
}

void TdmProjectCost::sortTables()
{
    sortQuietly(m_app, this, *mdCostSrc, SrcSort);
    sortQuietly(m_app, this, *mdCostPol, PolSort);
}

void TdmProjectCost::loadCostPol()
{
    mdCostSrc->disableControls();
    mdCostPol->disableControls();
    registers::guarded(m_app, this, u"loadCostPol"_s, [&] {
        TConnectionBracket bracket(m_app);
        if (dmDictionary)
            dmDictionary->loadFinancialDonatorAndSource();
        // The old filter belongs to the previous current source and would hide newly loaded items
        // from the copy.
        mdCostPol->setFiltered(false);
        mdCostSrc->clear();
        mdCostSrc->appendFrom(TdsnProjectCostSrcClient(bracket.channel()).getResult(m_idVer));
        rebuildSrc();
        mdCostPol->clear();
        mdCostPol->appendFrom(TdsnProjectCostPolClient(bracket.channel()).getResult(m_idVer));
        rebuildPol();
        bracket.stop();
    });
    sortTables();
    mdCostSrc->enableControls();
    mdCostPol->enableControls();
    mdCostSrc->first();
    // Set explicitly, so the result does not depend on first() firing a scroll event, for instance
    // when there are no source lines.
    filterItems(true);
    mdCostPol->first();
    emit scrolled();
}

namespace {

// Controls off while a merge runs, on again (and the owner told) on every way out.
class Quiet {
public:
    // The tables and whatever the callback captures must outlive this object, which keeps
    // references to the tables.
    Quiet(DataSet& a, DataSet& b, const std::function<void()>& after)
        : m_a(a)
        , m_b(b)
        , m_after(after)
    {
        m_a.disableControls();
        m_b.disableControls();
    }
    // Both tables are enabled before the callback runs, so listeners see the finished state. It
    // also runs while an exception unwinds, so the callback must not throw.
    ~Quiet()
    {
        m_a.enableControls();
        m_b.enableControls();
        m_after();
    }

private:
    DataSet& m_a;
    DataSet& m_b;
    std::function<void()> m_after;
};

} // namespace

void TdmProjectCost::addCostSrc(qint64 ID)
{
    updCostSrc(ID);
}

// Serves new and changed lines alike: a row with this ID is replaced if present, otherwise the
// record is just appended. The fetch comes before the deletion, so a failed call leaves the old
// row in place.
void TdmProjectCost::updCostSrc(qint64 ID)
{
    Quiet quiet(*mdCostSrc, *mdCostPol, [this] { emit scrolled(); });
    TConnectionBracket bracket(m_app);
    const platform::ResultTable row = TdsnProjectCostSrcClient(bracket.channel()).getRecord(ID);
    bracket.stop();
    if (mdCostSrc->locate(u"ID"_s, { ID }))
        mdCostSrc->deleteRow();
    mdCostSrc->appendFrom(row);
    rebuildSrc();
    sortQuietly(m_app, this, *mdCostSrc, SrcSort);
    // The sort may have moved the line, so it is located again by ID before the items are filtered
    // to it.
    mdCostSrc->locate(u"ID"_s, { ID });
    filterItems(true);
    mdCostPol->first();
}

// Only the ID is filled in the record sent. Callers run this before touching their tables, so an
// exception from the server leaves the local rows unchanged.
template <class Client, class Record> void TdmProjectCost::deleteOnServer(qint64 ID)
{
    TConnectionBracket bracket(m_app);
    Record record;
    record.Id = ID;
    Client(bracket.channel()).delRecord(Record::ToJSON(&record), u"DEFAULT"_s, false);
    bracket.stop();
}

void TdmProjectCost::delCostSrc(qint64 ID)
{
    deleteOnServer<TdsnProjectCostSrcClient, TProjectCostSrcRecord>(ID);
    Quiet quiet(*mdCostSrc, *mdCostPol, [this] { emit scrolled(); });
    // The deleted line need not be the current one, so its items could be hidden by the filter.
    filterItems(false);
    if (mdCostSrc->locate(u"ID"_s, { ID })) {
        // The items go with their source, as they did on the server.
        while (mdCostPol->locate(u"ID_SRC"_s, { ID }))
            mdCostPol->deleteRow();
        const int row = mdCostSrc->recNo();
        mdCostSrc->deleteRow();
        rebuildSrc();
        // Record numbers start at 1, unlike the row indexes of value(). After deleting record 2 of
        // 3, record 2 is the former third; after deleting record 3 of 3, 3 exceeds the count of 2
        // and the cursor goes to the last row.
        if (row <= mdCostSrc->recordCount())
            mdCostSrc->setRecNo(row);
        else
            mdCostSrc->last();
    }
    rebuildPol();
    filterItems(true);
    mdCostPol->first();
}

void TdmProjectCost::addCostPol(qint64 ID)
{
    updCostPol(ID);
}

// Replaces or appends the item as updCostSrc does for a line. The filter is off during the
// exchange so that an item of any source is found and the copy is complete.
void TdmProjectCost::updCostPol(qint64 ID)
{
    Quiet quiet(*mdCostSrc, *mdCostPol, [this] { emit scrolled(); });
    TConnectionBracket bracket(m_app);
    const platform::ResultTable row = TdsnProjectCostPolClient(bracket.channel()).getRecord(ID);
    bracket.stop();
    filterItems(false);
    if (mdCostPol->locate(u"ID"_s, { ID }))
        mdCostPol->deleteRow();
    mdCostPol->appendFrom(row);
    rebuildPol();
    sortQuietly(m_app, this, *mdCostPol, PolSort);
    filterItems(true);
    // Comes after the filter, which decides which rows are visible; the current source line is
    // left as it was.
    mdCostPol->locate(u"ID"_s, { ID });
}

void TdmProjectCost::delCostPol(qint64 ID)
{
    deleteOnServer<TdsnProjectCostPolClient, TProjectCostPolRecord>(ID);
    Quiet quiet(*mdCostSrc, *mdCostPol, [this] { emit scrolled(); });
    if (mdCostPol->locate(u"ID"_s, { ID })) {
        const int row = mdCostPol->recNo();
        mdCostPol->deleteRow();
        // The filter is still on here, so rebuildPol lifts and restores it; the neighbour is then
        // chosen among the current source's items.
        rebuildPol();
        if (row <= mdCostPol->recordCount())
            mdCostPol->setRecNo(row);
        else
            mdCostPol->last();
    }
}

// Adds the field over every row of the unfiltered copy that the match accepts, whatever source is
// current on screen. The match receives a reader for the row's columns; with no matching row the
// sum is 0.
double TdmProjectCost::sum(const Match& match, const QString& field) const
{
    double total = 0;
    const DataSet& items = *mdTempCostPol;
    for (int row = 0; row < items.recordCount(); ++row) {
        const auto value = [&](const QString& column) { return items.value(row, column); };
        if (match(value))
            total += value(field).toDouble();
    }
    return total;
}

double TdmProjectCost::sumCostYearByTypeSrc(
    int Year, const QString& SrcType, const QString& FieldName, qint64 IDSrc) const
{
    return sum(
        [&](const Value& r) {
            // IDSrc is compared with SRC_ID_SRC, because ID_SRC identifies the source line. Lines
            // sharing a financing source and type are thus summed together.
            return r(u"COST_YEAR"_s).toInt() == Year && r(u"SRC_ID_SRC"_s).toLongLong() == IDSrc
                && r(u"EXTERNAL_SRC"_s).toString() == SrcType;
        },
        FieldName);
}

double TdmProjectCost::sumCostYearByTypeDon(
    int Year, const QString& SrcType, const QString& FieldName, qint64 IDDon) const
{
    return sum(
        [&](const Value& r) {
            return r(u"COST_YEAR"_s).toInt() == Year && r(u"ID_DON"_s).toLongLong() == IDDon
                && r(u"EXTERNAL_SRC"_s).toString() == SrcType;
        },
        FieldName);
}

double TdmProjectCost::sumCostYearByType(int Year, const QString& SrcType, const QString& FieldName) const
{
    return sum(
        [&](const Value& r) {
            return r(u"COST_YEAR"_s).toInt() == Year && r(u"EXTERNAL_SRC"_s).toString() == SrcType;
        },
        FieldName);
}

double TdmProjectCost::sumCostYear(int Year, const QString& FieldName) const
{
    return sum([&](const Value& r) { return r(u"COST_YEAR"_s).toInt() == Year; }, FieldName);
}

pivot::Table TdmProjectCost::costPivot() const
{
    std::vector<pivot::Line> lines;
    lines.reserve(size_t(mdTempCostSrc->recordCount()));
    for (int row = 0; row < mdTempCostSrc->recordCount(); ++row) {
        const auto value = [&](const QString& name) { return mdTempCostSrc->value(row, name); };
        lines.push_back(pivot::Line { value(u"ID"_s).toLongLong(),
            { { value(u"EXTERNAL_SRC"_s).toString(), value(u"EXTERNAL_NAME"_s).toString() },
                { value(u"ID_DON"_s).toDouble(), value(u"DONATOR_NAME"_s).toString() } },
            value(u"ID_SRC"_s).toDouble(), value(u"SOURCE_NAME"_s).toString() });
    }
    std::vector<pivot::Amount> amounts;
    amounts.reserve(size_t(mdTempCostPol->recordCount()));
    for (int row = 0; row < mdTempCostPol->recordCount(); ++row)
        amounts.push_back({ mdTempCostPol->value(row, u"ID_SRC"_s).toLongLong(),
            mdTempCostPol->value(row, u"COST_YEAR"_s).toInt(),
            mdTempCostPol->value(row, u"COST"_s).toDouble() });
    return pivot::build(std::move(lines), amounts);
}
