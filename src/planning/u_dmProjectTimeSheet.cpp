/*
 * Keeps the schedule of one project version in tables in memory, loads it from the server, changes
 * single steps and sends the whole back in one transaction. Assignments and dependencies are tied
 * to steps by a text key that each step gets here, so steps not stored yet can be referred to as
 * well. m_stepTemp mirrors the steps row for row and adds row numbers and a child flag; every edit
 * rebuilds it and then widens the parents' dates. Assignments and dependencies are filtered to the
 * current step, so work on all rows first switches the filters off. m_loaded blocks edits and
 * saving until a load was whole.
 */
#include "planning/u_dmProjectTimeSheet.h"

#include "app/u_dmAppSession.h"
#include "planning/u_TimeSheetTree.h"
#include "platform/DataSet.h"
#include "platform/MessageBoxes.h"
#include "platform/ResultTable.h"
#include "platform/ScreenCursor.h"
#include "platform/ServerError.h"
#include "server/u_AnswerColumns.h"
#include "server/u_Filtr.h"
#include "server/u_RecProjectTimeSheet.h"
#include "server/u_ServerClass.h"
#include "server/u_globalFunctions.h"

#include <QHash>
#include <QLocale>
#include <QRandomGenerator>
#include <QSet>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

using namespace Qt::StringLiterals;
using platform::Column;
using platform::ColumnType;
using platform::DataSet;
using platform::DateTime;

namespace {

// The team's filter is set and its result fetched under this name; both calls in loadProjectTeam()
// must use the same one.
const QString kTeamStore = u"TIMESHEET"_s;
// Shown on the page while the schedule is not whole in memory.
const QString kNotLoaded = u"Harmonogram se nepodařilo načíst celý. Úpravy a uložení nejsou možné, dokud "
                           u"se harmonogram znovu nenačte."_s;

Column col(const QString& name, ColumnType type, int size = 0)
{
    Column c;
    c.name = name;
    c.type = type;
    c.size = size;
    return c;
}

Column lookupCol(const QString& name, ColumnType type, int size, const QString& key, const DataSet* table,
    const QString& tableKey, const QString& result)
{
    Column c = col(name, type, size);
    c.lookup = platform::Lookup { key, table, tableKey, result };
    return c;
}

// An empty date counts as 0.
qint64 msecsOf(const QVariant& v)
{
    return v.isValid() && !v.isNull() ? v.value<DateTime>().msecs() : 0;
}

// The way back from msecsOf(): 0 becomes a null value again, so an empty date stays empty in the
// table instead of turning into the date that 0 milliseconds stand for.
QVariant dateValue(qint64 msecs)
{
    return msecs == 0 ? QVariant() : QVariant::fromValue(DateTime::fromMsecs(msecs));
}

QVariant dateValue(const DateTime& d)
{
    return dateValue(d.msecs());
}

DateTime dateOf(const QVariant& v)
{
    return DateTime::fromMsecs(msecsOf(v));
}

// Levels are stored as floating numbers and cut towards zero here: 2.9 gives 2. A value that is no
// number, or not finite, counts as level 0.
int levelOf(const QVariant& v)
{
    const double d = v.toDouble();
    return std::isfinite(d) ? int(std::trunc(d)) : 0;
}

// Both ends count and the time of day does not: day numbers 10.4 to 12.1 give 12 - 10 + 1 = 3.
// Equal dates give 1, and so do two empty ones.
int durationOf(const QVariant& start, const QVariant& stop)
{
    return timesheet::stepDuration(dateOf(start).toDays(), dateOf(stop).toDays());
}

// A step's key in the client: a GUID in the text form newGuidString gives, drawn from the
// seeded generator, since the system's source costs a call into the kernel per key and a load
// keys thousands of steps.
QString newStepKey()
{
    std::array<quint32, 4> words {};
    QRandomGenerator::global()->fillRange(words.data(), qsizetype(words.size()));
    std::array<quint8, 16> b {};
    std::memcpy(b.data(), words.data(), b.size());
    // Keeps the low four bits and sets the high ones: 0xAB becomes 0x4B. The next line does the
    // same with the top two bits, where 0xFF becomes 0xBF.
    b[6] = quint8((b[6] & 0x0F) | 0x40); // version 4
    b[8] = quint8((b[8] & 0x3F) | 0x80); // the variant of the standard
    static constexpr char16_t hex[] = u"0123456789ABCDEF";
    // 32 digits, 4 dashes and 2 braces make 38 characters. The string starts uninitialised, so the
    // code below has to write every place.
    QString key(38, Qt::Uninitialized);
    QChar* out = key.data();
    int at = 0;
    out[at++] = u'{';
    for (size_t i = 0; i < b.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out[at++] = u'-';
        out[at++] = hex[b[i] >> 4];
        out[at++] = hex[b[i] & 0x0F];
    }
    out[at] = u'}';
    return key;
}

qint64 idOf(const QVariant& v)
{
    return v.isValid() && !v.isNull() ? v.toLongLong() : 0;
}

// A 64-bit id of an answer's row, read where the answer keeps it (0 for none).
qint64 idAt(const platform::ResultTable& t, int column, size_t row)
{
    // columnIndex() results are passed in unchecked, so a negative index, for a column the answer
    // lacks, means no id in any row.
    if (column < 0)
        return 0;
    // An answer may be held by columns or by rows. A column of whole numbers is read directly,
    // without building a QVariant for each cell; anything else goes through idOf().
    if (const auto* cells = t.rows.columnCells()) {
        const platform::ColumnCells& c = (*cells)[size_t(column)];
        if (c.isNull(row))
            return 0;
        if (c.kind == platform::ColumnCells::Kind::Whole)
            return c.whole[row];
        return idOf(c.value(row));
    }
    return idOf(t.rows[row][size_t(column)]);
}

// Gives an answer a key column (null where a row has none) before it is copied into a table, so
// the table takes the keys with the rest in one copy instead of row by row.
void putKeys(platform::ResultTable& t, const QString& name, const std::vector<const QString*>& keys)
{
    // Expects one entry in `keys` for each row. A column of this name that the answer already has
    // is replaced, otherwise one is added at the end; either way the column list and the cells
    // must stay in the same order.
    int at = t.columnIndex(name);
    const platform::ResultColumn column { name, platform::FieldType::WideString, platform::FieldSubType::None,
        64 };
    if (const auto* given = t.rows.columnCells()) {
        platform::ColumnCells c;
        c.kind = platform::ColumnCells::Kind::Text;
        size_t chars = 0;
        for (const QString* k : keys)
            chars += k ? size_t(k->size()) : 0;
        c.chars.reserve(chars);
        c.textAt.reserve(keys.size());
        c.textLength.reserve(keys.size());
        for (const QString* k : keys) {
            // The start is noted before the text is added, and length -1 marks a null, which
            // differs from an empty text of length 0. The keys "AB", null and "C" give starts 0,
            // 2, 2 and lengths 2, -1, 1.
            c.textAt.push_back(quint32(c.chars.size()));
            c.textLength.push_back(k ? qint32(k->size()) : -1);
            if (k)
                c.chars.insert(c.chars.end(), k->utf16(), k->utf16() + k->size());
        }
        // `given` points into t.rows and is read-only, so the columns are copied, changed and then
        // put back as new rows.
        std::vector<platform::ColumnCells> cells = *given;
        if (at < 0) {
            cells.push_back(std::move(c));
            t.columns.push_back(column);
        } else {
            cells[size_t(at)] = std::move(c);
            t.columns[size_t(at)] = column;
        }
        t.rows = platform::ResultRows::fromColumns(std::move(cells), keys.size());
        return;
    }
    if (at < 0) {
        t.columns.push_back(column);
        at = int(t.columns.size()) - 1;
    }
    for (size_t r = 0; r < t.rows.size(); ++r) {
        auto& row = t.rows[r];
        // Brings the row to the width of the column list before the key's cell is written; without
        // it a newly added column would lie past the row's end.
        row.resize(t.columns.size());
        row[size_t(at)] = keys[r] ? QVariant(*keys[r]) : QVariant();
    }
}

// The limits themselves are inside: 10..20 is not outside 10..20, but 9..20 is. Both ends are
// tested against both limits, so an interval with its ends swapped is caught too. An empty date
// counts as 0 and lies before any later lower limit.
bool outside(qint64 start, qint64 stop, qint64 from, qint64 to)
{
    return start < from || stop < from || start > to || stop > to;
}

// Disables a table's views for a scope and enables them on every way out.
class ControlsOff {
public:
    explicit ControlsOff(std::initializer_list<DataSet*> tables)
        : m_tables(tables)
    {
        for (DataSet* t : m_tables)
            t->disableControls();
    }
    ~ControlsOff()
    {
        for (DataSet* t : m_tables)
            t->enableControls();
    }
    // A copy would enable the same tables a second time when it ends, hence none can be made.
    ControlsOff(const ControlsOff&) = delete;
    ControlsOff& operator=(const ControlsOff&) = delete;

private:
    std::vector<DataSet*> m_tables;
};

} // namespace

TdmProjectTimeSheet::TdmProjectTimeSheet(TdmAppSession& app, QObject* Owner, qint64 ID, qint64 IDVer)
    : QObject(Owner)
    , m_app(app)
    , _iIDProject(ID)
    , _iIDVersion(IDVer)
    , m_steps(new DataSet(this))
    , m_stepTemp(new DataSet(this))
    , m_sources(new DataSet(this))
    , m_relations(new DataSet(this))
    , m_team(new DataSet(this))
    , m_summary(new DataSet(this))
    , m_msProjects(new DataSet(this))
    , m_preview(new DataSet(this))
{
    setObjectName(u"dmProjectTimeSheet"_s);
    buildTables();
    // Moving to another step changes which assignments and dependencies are shown, so the filter
    // is renewed before listeners are told to update.
    connect(m_steps, &DataSet::afterScroll, this, [this] {
        refilter();
        emit UpdateControls();
    });
    connect(m_sources, &DataSet::afterScroll, this, &TdmProjectTimeSheet::UpdateControls);
    connect(m_msProjects, &DataSet::afterScroll, this, &TdmProjectTimeSheet::UpdateControls);
}

TdmProjectTimeSheet::~TdmProjectTimeSheet() = default;

void TdmProjectTimeSheet::buildTables()
{
    const auto T = ColumnType::Text;
    const auto D = ColumnType::DateTime;
    const auto F = ColumnType::Float;
    const auto I = ColumnType::Id;
    m_steps->setObjectName(u"mdSteps"_s);
    m_steps->setColumns({ col(u"ID"_s, I), col(u"ID_VER"_s, I), col(u"STEP_NUMBER"_s, F),
        col(u"NAME"_s, T, 200), col(u"START_DATE"_s, D), col(u"STOP_DATE"_s, D), col(u"STEP_DURATION"_s, F),
        col(u"STEP_LEVEL"_s, F), col(u"CREATE_ID_AUTH"_s, I), col(u"CHANGE_ID_AUTH"_s, I),
        col(u"CREATE_PERSON_NAME"_s, T, 120), col(u"CHANGE_PERSON_NAME"_s, T, 120), col(u"CREATE_TIME"_s, D),
        col(u"CHANGE_TIME"_s, D), col(u"STATE"_s, T, 1), col(u"STEP_TYPE"_s, T, 4), col(u"NOTIF"_s, T, 1),
        col(u"NOTIF_DATE"_s, D), col(u"ID_NOTIF"_s, I), col(u"STEP_GUID"_s, T, 64), col(u"FINISH_DATE"_s, D),
        col(u"ID_PHASE"_s, I), col(u"ID_TEMP"_s, T, 64) });
    m_stepTemp->setObjectName(u"mdStepTemp"_s);
    // Filled from m_steps, so the shared columns carry the same names in both tables. STEP_ROW and
    // HAS_CHILD exist only here and are worked out in initStepsTemporary().
    m_stepTemp->setColumns({ col(u"ID"_s, I), col(u"ID_TEMP"_s, T, 64),
        col(u"STEP_ROW"_s, ColumnType::Integer), col(u"HAS_CHILD"_s, ColumnType::Boolean),
        col(u"START_DATE"_s, D), col(u"STOP_DATE"_s, D), col(u"STEP_LEVEL"_s, F), col(u"ID_PHASE"_s, I) });
    m_team->setObjectName(u"mdProjectTeam"_s);
    m_team->setColumns({ col(u"ID"_s, I), col(u"ID_VER"_s, I), col(u"ID_AUTH"_s, I),
        col(u"CREATE_ID_AUTH"_s, I), col(u"CHANGE_ID_AUTH"_s, I), col(u"CON_TYPE"_s, T, 4),
        col(u"FULL_NAME"_s, T, 120), col(u"PHONE"_s, T, 16), col(u"GSM"_s, T, 16), col(u"EMAIL"_s, T, 16),
        col(u"BUSSINESS_NAME_ORG"_s, T, 200), col(u"BUSSINESS_NAME_DEPT"_s, T, 200),
        col(u"CREATE_PERSON_NAME"_s, T, 120), col(u"CHANGE_PERSON_NAME"_s, T, 120), col(u"CREATE_TIME"_s, D),
        col(u"CHANGE_TIME"_s, D), col(u"STATE"_s, T, 1) });
    m_sources->setObjectName(u"mdSources"_s);
    // The member's name is not stored in the assignment; it is looked up in the team by ID_MEM.
    m_sources->setColumns({ col(u"ID"_s, I), col(u"ID_MEM"_s, I), col(u"ID_TSH"_s, I),
        col(u"ID_TEMP"_s, T, 64),
        lookupCol(u"FULL_NAME"_s, T, 120, u"ID_MEM"_s, m_team, u"ID"_s, u"FULL_NAME"_s), col(u"SNIP"_s, F) });
    m_relations->setObjectName(u"mdRelations"_s);
    // Both ends of a dependency have a stored id and a key. The row number shown for the preceding
    // step is looked up in m_stepTemp by its key, since numbers change when steps are added or
    // deleted.
    m_relations->setColumns({ col(u"ID"_s, I), col(u"ID_TSH"_s, I), col(u"ID_PREV_TSH"_s, I),
        col(u"ID_TEMP"_s, T, 64), col(u"ID_TEMP_PREV"_s, T, 64),
        lookupCol(u"STEP_ROW"_s, ColumnType::Integer, 0, u"ID_TEMP_PREV"_s, m_stepTemp, u"ID_TEMP"_s,
            u"STEP_ROW"_s) });
    m_summary->setObjectName(u"mdSummary"_s);
    m_summary->setColumns({ col(u"PROJ_START"_s, D), col(u"PROJ_STOP"_s, D), col(u"START_DATE_PREP"_s, D),
        col(u"START_DATE_RUN"_s, D), col(u"STOP_DATE"_s, D), col(u"BILL_DATE"_s, D) });
    m_msProjects->setObjectName(u"mdMSProjectList"_s);
    m_msProjects->setColumns({ col(u"PROJ_GUID"_s, T, 200), col(u"NAME"_s, T, 2000) });
    m_preview->setObjectName(u"mdSourcePreview"_s);
    // Two kinds of rows share this table: a member's line fills just FULL_NAME, and the lines of
    // his steps below it fill the other columns.
    m_preview->setColumns(
        { col(u"FULL_NAME"_s, T, 120), col(u"NAME"_s, T, 200), col(u"SNIP"_s, ColumnType::Integer),
            col(u"ID_TEMP"_s, T, 64), col(u"START_DATE"_s, D), col(u"STOP_DATE"_s, D) });
}

QString TdmProjectTimeSheet::loadFailure() const
{
    if (m_loaded)
        return {};
    return m_loadError.isEmpty() ? kNotLoaded : kNotLoaded + u' ' + m_loadError;
}

// A server error is logged in detail and shown without its prefix. A schedule over the server's
// bound is shown but not logged, as its text is already meant for the user. Everything else goes
// to the log alone, with no box.
void TdmProjectTimeSheet::report(const std::exception& e, const QString& where)
{
    if (const auto* server = dynamic_cast<const platform::ServerError*>(&e)) {
        m_app.AddToLogAnswerDetail(this, where, *server);
        platform::MessageBoxes::error(stripErrorPrefix(server->message()));
    } else if (dynamic_cast<const TTimeSheetTooLarge*>(&e))
        platform::MessageBoxes::error(QString::fromUtf8(e.what()));
    else
        m_app.AddToLogError(this, where, QString::fromUtf8(e.what()));
}

// --- filters ---------------------------------------------------------------------------------

void TdmProjectTimeSheet::refilter(bool force)
{
    // While the filters are off, scrolling through the steps must not bring them back;
    // setFilters(true) catches up with a forced call.
    if (!m_filters)
        return;
    // The assignments and dependencies shown are those of the current step.
    QString key;
    if (!m_steps->isEmpty())
        key = m_steps->value(u"ID_TEMP"_s).toString();
    // Scrolling can end on the same step, and then the filter already fits. A forced call goes on
    // regardless, because the rows may have changed while the filters were off.
    if (!force && key == m_filterKey)
        return;
    m_filterKey = key;
    for (DataSet* table : { m_sources, m_relations }) {
        const int column = table->columnIndex(u"ID_TEMP"_s);
        // The key is captured by value, so the filter keeps to this step until the next
        // refilter(). An empty key hides every row; rows whose step was not found have an empty
        // key themselves and must not show up as belonging together.
        table->setFilter([this, key, column](const DataSet::RowRef& row) {
            try {
                return !key.isEmpty() && row.value(column).toString() == key;
            } catch (...) {
                // A row that cannot be read is logged and hidden, so one bad value does not stop
                // the filtering of the others.
                m_app.AddToLogCaught(this, u"refilter"_s);
                return false;
            }
        });
    }
}

void TdmProjectTimeSheet::setFilters(bool on)
{
    // Set before refilter(), which does nothing while the flag is off. When switching off, only
    // the setFiltered() calls below take effect, and the old filter stays in place unused.
    m_filters = on;
    refilter(true);
    m_sources->setFiltered(on);
    m_relations->setFiltered(on);
}

// Each call needs its enableControls(). Code in this class uses ControlsOff instead, which also
// covers exceptions.
void TdmProjectTimeSheet::disableControls()
{
    m_steps->disableControls();
    m_sources->disableControls();
    m_relations->disableControls();
}

void TdmProjectTimeSheet::enableControls()
{
    m_steps->enableControls();
    m_sources->enableControls();
    m_relations->enableControls();
}

// --- loading ---------------------------------------------------------------------------------

void TdmProjectTimeSheet::initDataModul()
{
    loadTimeSheet();
}

void TdmProjectTimeSheet::loadData()
{
    loadTimeSheet();
}

void TdmProjectTimeSheet::loadTimeSheet()
{
    const platform::WaitCursor wait;
    // Cleared first, so a load that fails halfway leaves edits and saving blocked rather than
    // resting on the state of the load before.
    m_loaded = false;
    m_loadError.clear();
    bool whole = false;
    {
        const ControlsOff off({ m_steps, m_sources, m_relations });
        // The tables are emptied and filled without filters, and the scrolling this causes on the
        // steps does not renew them.
        setFilters(false);
        for (DataSet* t : { m_steps, m_sources, m_relations, m_stepTemp })
            t->clear();
        try {
            TConnectionBracket bracket(m_app);
            // Reports its own failure and returns false instead of throwing. The rest is still
            // read and shown, but the schedule does not count as loaded.
            const bool main = loadTimeSheetMain();
            TdsnProjectTimeSheetClient client(bracket.channel());
            const platform::ResultTable head = client.getRecord(_iIDVersion);
            const int guid = head.columnIndex(u"VER_GUID"_s);
            // Without the column or a row the link's GUID becomes empty, so no value from an
            // earlier load remains.
            sGUID = guid >= 0 && !head.rows.empty() ? head.rows[0][size_t(guid)].toString() : QString();
            // Every step gets a fresh key; assignments and dependencies find their steps by the
            // stored 64-bit id. A row whose step is not there keeps an empty key.
            platform::ResultTable steps = client.getStepResult(_iIDVersion);
            // Sized once and never grown: keyOf and stepKeys hold pointers into it, which a
            // reallocation would leave dangling.
            std::vector<QString> keys(steps.rows.size());
            QHash<qint64, const QString*> keyOf;
            keyOf.reserve(qsizetype(keys.size()));
            const int stepId = steps.columnIndex(u"ID"_s);
            std::vector<const QString*> stepKeys(keys.size());
            for (size_t i = 0; i < keys.size(); ++i) {
                keys[i] = newStepKey();
                stepKeys[i] = &keys[i];
                // A step without an id is not entered. Its own key still stands, but no assignment
                // or dependency can find it by id.
                if (const qint64 id = idAt(steps, stepId, i))
                    keyOf.insert(id, &keys[i]); // a repeated id keeps its last step
            }
            putKeys(steps, u"ID_TEMP"_s, stepKeys);
            m_steps->appendFrom(steps);
            // The dependencies look up their STEP_ROW in this copy, so it is built before they are
            // added.
            initStepsTemporary();
            // Takes the answer by value and returns it with a key column added. A missing id
            // column or an unknown id leads to a null pointer and so to a null key, not to an
            // error.
            const auto keyed = [&](platform::ResultTable t, const char* idColumn, const QString& keyColumn) {
                const int c = t.columnIndex(QLatin1String(idColumn));
                std::vector<const QString*> found(t.rows.size(), nullptr);
                for (size_t i = 0; i < found.size(); ++i)
                    found[i] = keyOf.value(idAt(t, c, i), nullptr);
                putKeys(t, keyColumn, found);
                return t;
            };
            m_sources->appendFrom(keyed(client.getSourceRelationResult(_iIDVersion), "ID_TSH", u"ID_TEMP"_s));
            // Passed through twice, as each dependency needs the key of its own step and that of
            // the step before it.
            m_relations->appendFrom(
                keyed(keyed(client.getStepRelationResult(_iIDVersion), "ID_TSH", u"ID_TEMP"_s), "ID_PREV_TSH",
                    u"ID_TEMP_PREV"_s));
            loadProjectTeam();
            bracket.stop();
            // Reached only when nothing threw, the closing of the bracket included. A local value
            // holds the result until the tables have their filters and views back.
            whole = main;
            if (!main)
                m_loadError = u"Klíčová data projektu nebyla načtena."_s;
        } catch (const std::exception& e) {
            // What was read stays to be seen, but it is not the whole schedule: a save would
            // replace the stored one by it.
            if (const auto* server = dynamic_cast<const platform::ServerError*>(&e))
                m_loadError = stripErrorPrefix(server->message());
            report(e, u"_loadTimeSheet"_s);
        }
        // Stands after the catch, so the filters return after a failed load as well.
        setFilters(true);
    }
    // The can...() methods read this flag, so it has its final value before first() and the signal
    // below can make listeners ask them.
    m_loaded = whole;
    m_steps->first();
    m_sources->first();
    m_relations->first();
    emit UpdateControls();
}

bool TdmProjectTimeSheet::loadTimeSheetMain()
{
    m_summary->clear();
    // The summary gets its one row before anything can fail. After a failure the dates not yet
    // read stay empty in it, and the row is still posted below.
    m_summary->append();
    bool read = false;
    try {
        const platform::WaitCursor wait;
        TConnectionBracket bracket(m_app);
        const platform::ResultTable ver = TdsnProjectClient(bracket.channel()).getRecordVer(_iIDVersion);
        const auto cell = [&](const QString& name) { return answers::versionKeyDates.first(ver, name); };
        const QVariant prep = cell(u"START_DATE_PREP"_s);
        const QVariant run = cell(u"START_DATE_RUN"_s);
        const QVariant stop = cell(u"STOP_DATE"_s);
        m_summary->setValue(u"START_DATE_PREP"_s, prep);
        m_summary->setValue(u"START_DATE_RUN"_s, run);
        m_summary->setValue(u"STOP_DATE"_s, stop);
        m_summary->setValue(u"BILL_DATE"_s, cell(u"BILL_DATE"_s));
        // The project begins with its preparation when that date is given, otherwise with the
        // realisation.
        m_summary->setValue(
            u"PROJ_START"_s, msecsOf(m_summary->value(u"START_DATE_PREP"_s)) > 0 ? prep : run);
        m_summary->setValue(u"PROJ_STOP"_s, stop);
        bracket.stop();
        read = true;
    } catch (const std::exception& e) {
        report(e, u"loadTimeSheetMain"_s);
    }
    m_summary->post();
    m_summary->first();
    return read;
}

void TdmProjectTimeSheet::applyKeyDates()
{
    try {
        loadTimeSheetMain();
        // The summary is renewed in any case; the step rows are touched only in a schedule that
        // was loaded whole.
        if (!m_loaded || m_steps->isEmpty())
            return;
        const int keep = m_steps->recNo();
        const QVariant start = m_summary->value(u"PROJ_START"_s);
        const QVariant stop = m_summary->value(u"PROJ_STOP"_s);
        {
            const ControlsOff off({ m_steps, m_sources, m_relations });
            // Row 1 stands for the whole project and takes over its new dates.
            m_steps->first();
            m_steps->edit();
            m_steps->setValue(u"START_DATE"_s, dateValue(msecsOf(start)));
            m_steps->setValue(u"STOP_DATE"_s, dateValue(msecsOf(stop)));
            postStep();
            initStepsTemporary();
            // Can widen row 1 again: if the project now ends on 10 June but a step below it ends
            // on 20 June, row 1 ends on 20 June. The copy is rebuilt first, because this call
            // writes into it by place.
            calculateDate();
        }
        m_steps->setRecNo(std::min(keep, m_steps->recordCount()));
    } catch (const std::exception&) {
        // The dates are written; the schedule shows them after its next load.
        m_app.AddToLogCaught(this, u"applyKeyDates"_s);
    }
    emit UpdateControls();
}

void TdmProjectTimeSheet::loadProjectTeam()
{
    const platform::WaitCursor wait;
    m_team->clear();
    TConnectionBracket bracket(m_app);
    TFiltrList filter;
    filter.AddField(TFiltrField::Condition(u"ID_VER"_s, TOperator::opEqual, QString::number(_iIDVersion)));
    {
        // The filter must be on the server before the result is asked for below. The filtering
        // client lives in its own block and is gone when the next one is made.
        TdsnProjectTeamClient team(bracket.channel());
        team.setFiltr(TFiltrList::ToJSON(&filter), kTeamStore);
    }
    m_team->appendFrom(TdsnProjectTeamClient(bracket.channel()).getResult(kTeamStore));
    m_team->first();
    bracket.stop();
}

void TdmProjectTimeSheet::initStepsTemporary()
{
    const ControlsOff off({ m_stepTemp });
    m_stepTemp->clear();
    // Copies the rows in their present order; later code relies on row i here and row i of m_steps
    // being the same step.
    m_stepTemp->appendFrom(*m_steps);
    const int n = m_stepTemp->recordCount();
    const int level = m_stepTemp->columnIndex(u"STEP_LEVEL"_s);
    std::vector<int> levels(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        levels[size_t(i)] = levelOf(m_stepTemp->value(i, level));
        // The cut level is written back, so readers of the copy work with the same whole number as
        // the child test.
        m_stepTemp->putValue(i, level, levels[size_t(i)]);
    }
    // A row has a child when the next one is deeper: levels 0, 1, 2, 1 give yes, yes, no, no.
    const std::vector<bool> child = timesheet::hasChild(levels);
    const int row = m_stepTemp->columnIndex(u"STEP_ROW"_s);
    const int has = m_stepTemp->columnIndex(u"HAS_CHILD"_s);
    for (int i = 0; i < n; ++i) {
        // Numbered from 1, like recNo(). These are the numbers the limit checks return and the
        // messages show.
        m_stepTemp->putValue(i, row, i + 1);
        m_stepTemp->putValue(i, has, bool(child[size_t(i)]));
    }
    m_stepTemp->first();
}

// --- roll-up ---------------------------------------------------------------------------------

void TdmProjectTimeSheet::calculateDate()
{
    const int n = m_steps->recordCount();
    if (n == 0)
        return;
    // The copy mirrors the steps row for row; rows are matched by their place.
    if (m_stepTemp->recordCount() != n)
        initStepsTemporary();
    const int start = m_steps->columnIndex(u"START_DATE"_s);
    const int stop = m_steps->columnIndex(u"STOP_DATE"_s);
    const int level = m_steps->columnIndex(u"STEP_LEVEL"_s);
    const int duration = m_steps->columnIndex(u"STEP_DURATION"_s);
    std::vector<int> levels(static_cast<size_t>(n));
    std::vector<timesheet::Interval> own(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        levels[size_t(i)] = levelOf(m_steps->value(i, level));
        own[size_t(i)] = { msecsOf(m_steps->value(i, start)), msecsOf(m_steps->value(i, stop)) };
    }
    // The unwidened intervals are kept for comparison, so that only dates which really moved are
    // written to the steps.
    std::vector<timesheet::Interval> wide = own;
    // A step of days 5..8 with a sub-step of days 3..9 becomes 3..9. Intervals only grow here, so
    // shortening a sub-step does not shorten its parent.
    timesheet::rollUp(levels, wide);

    const ControlsOff off({ m_stepTemp });
    const int tStart = m_stepTemp->columnIndex(u"START_DATE"_s);
    const int tStop = m_stepTemp->columnIndex(u"STOP_DATE"_s);
    for (int i = 0; i < n; ++i) {
        const timesheet::Interval& w = wide[size_t(i)];
        const QVariant s = dateValue(w.start);
        const QVariant t = dateValue(w.stop);
        // The copy always receives the widened dates, since controlLimitOut() and
        // controlLimitSubStep() read them from there.
        m_stepTemp->putValue(i, tStart, s);
        m_stepTemp->putValue(i, tStop, t);
        if (w.start != own[size_t(i)].start)
            m_steps->putValue(i, start, s);
        if (w.stop != own[size_t(i)].stop)
            m_steps->putValue(i, stop, t);
        // Every row's duration follows its dates, as a post would set it.
        const double days = durationOf(s, t);
        // Checked for every row, not just widened ones, because a loaded duration may not fit its
        // dates.
        const QVariant was = m_steps->value(i, duration);
        if (!was.isValid() || was.toDouble() != days)
            m_steps->putValue(i, duration, days);
    }
}

// --- limit checks ----------------------------------------------------------------------------

bool TdmProjectTimeSheet::controlLimitIn(DateTime StartDate, DateTime StopDate) const
{
    // Without a summary row there are no limits to compare with, and the dates are refused.
    if (m_summary->isEmpty())
        return false;
    const qint64 from = msecsOf(m_summary->value(0, u"PROJ_START"_s));
    const qint64 to = msecsOf(m_summary->value(0, u"PROJ_STOP"_s));
    return !outside(StartDate.msecs(), StopDate.msecs(), from, to);
}

// Finds the first step that would fall outside new project dates and returns its row number, or 0
// when all fit. It starts at index 1, because row 1 is the project itself and would follow the new
// dates.
int TdmProjectTimeSheet::controlLimitOut(DateTime StartDate, DateTime StopDate) const
{
    const int start = m_stepTemp->columnIndex(u"START_DATE"_s);
    const int stop = m_stepTemp->columnIndex(u"STOP_DATE"_s);
    for (int i = 1, n = m_stepTemp->recordCount(); i < n; ++i) {
        if (outside(msecsOf(m_stepTemp->value(i, start)), msecsOf(m_stepTemp->value(i, stop)),
                StartDate.msecs(), StopDate.msecs()))
            return i + 1;
    }
    return 0;
}

int TdmProjectTimeSheet::controlLimitSubStep(DateTime StartDate, DateTime StopDate) const
{
    if (m_steps->isEmpty())
        return 0;
    const QString key = m_steps->value(u"ID_TEMP"_s).toString();
    int at = m_steps->recNo() - 1;
    // The copy normally has the step at the same place. The key confirms that, and only a mismatch
    // costs a search through the table.
    if (at >= m_stepTemp->recordCount() || m_stepTemp->value(at, u"ID_TEMP"_s).toString() != key)
        at = m_stepTemp->findRow(u"ID_TEMP"_s, { key });
    if (at < 0 || !m_stepTemp->value(at, u"HAS_CHILD"_s).toBool())
        return 0;
    const int start = m_stepTemp->columnIndex(u"START_DATE"_s);
    const int stop = m_stepTemp->columnIndex(u"STOP_DATE"_s);
    const int level = m_stepTemp->columnIndex(u"STEP_LEVEL"_s);
    const int own = levelOf(m_stepTemp->value(at, level));
    // The descendants are the rows that follow with a greater level. From level 1 in 1, 2, 3, 1
    // the loop tests two rows and stops at the second 1. The first row found outside is reported.
    for (int i = at + 1, n = m_stepTemp->recordCount(); i < n && levelOf(m_stepTemp->value(i, level)) > own;
         ++i) {
        if (outside(msecsOf(m_stepTemp->value(i, start)), msecsOf(m_stepTemp->value(i, stop)),
                StartDate.msecs(), StopDate.msecs()))
            return m_stepTemp->value(i, u"STEP_ROW"_s).toInt();
    }
    return 0;
}

// --- step edits ------------------------------------------------------------------------------

bool TdmProjectTimeSheet::canNewStep() const
{
    // Nothing is put beside row 1, which stands for the whole project.
    return m_loaded && m_steps->recNo() > 1;
}

// Row 1 is allowed here, unlike in canNewStep(): the top steps of a project are its sub-steps.
bool TdmProjectTimeSheet::canNewSubStep() const
{
    return m_loaded && m_steps->recNo() >= 1;
}

bool TdmProjectTimeSheet::canEditStep() const
{
    return m_loaded && m_steps->recNo() > 1;
}

bool TdmProjectTimeSheet::canDeleteStep() const
{
    // Becomes -1 without a current row and 0 on row 1; neither can be deleted.
    const int at = m_steps->recNo() - 1;
    if (!m_loaded || at < 1)
        return false;
    // A step with sub-steps is refused, so a deletion never leaves rows that would slip under
    // another parent. If the copy lacks the row, its children are unknown and the answer is no as
    // well.
    if (at < m_stepTemp->recordCount())
        return !m_stepTemp->value(at, u"HAS_CHILD"_s).toBool();
    return false;
}

TdmProjectTimeSheet::TStepCard TdmProjectTimeSheet::stepCard() const
{
    TStepCard card;
    // An empty schedule gives the card's default values.
    if (m_steps->isEmpty())
        return card;
    card.name = m_steps->value(u"NAME"_s).toString();
    card.start = dateOf(m_steps->value(u"START_DATE"_s));
    card.stop = dateOf(m_steps->value(u"STOP_DATE"_s));
    card.notifyDate = dateOf(m_steps->value(u"NOTIF_DATE"_s));
    card.idPhase = idOf(m_steps->value(u"ID_PHASE"_s));
    // "A" stands for yes; every other value, null included, reads as no.
    card.notify = m_steps->value(u"NOTIF"_s).toString() == u"A";
    return card;
}

// Expects the row to be in edit or insert state with both dates already set, as the duration is
// taken from them just before the post.
void TdmProjectTimeSheet::postStep()
{
    m_steps->setValue(u"STEP_DURATION"_s,
        double(durationOf(m_steps->value(u"START_DATE"_s), m_steps->value(u"STOP_DATE"_s))));
    m_steps->post();
}

void TdmProjectTimeSheet::afterStepEdit(int keepRecNo)
{
    {
        const ControlsOff off({ m_steps, m_sources, m_relations });
        // The order matters: the rebuilt copy takes its dates from the steps, and calculateDate()
        // then widens both. The other way round, a copy with a changed row order would be written
        // first and thrown away.
        initStepsTemporary();
        calculateDate();
    }
    // After the last row was deleted the old number is one too high: with 4 rows left, 5 becomes
    // 4.
    m_steps->setRecNo(std::min(keepRecNo, m_steps->recordCount()));
    bProjectTimeSheetChanged = true;
    emit UpdateControls();
}

TdmProjectTimeSheet::TStepEditResult TdmProjectTimeSheet::placeNewStep(const TStepCard& card, bool subStep)
{
    if (!(subStep ? canNewSubStep() : canNewStep()))
        return { TStepEditResult::Refused, {} };
    // Only the project's limits are checked. A new step may reach beyond its parent, whose dates
    // are then widened by afterStepEdit().
    if (!controlLimitIn(card.start, card.stop))
        return { TStepEditResult::InvalidDate,
            m_app.getMess(u"frmProjectTimeSheet\\Invalid_Project_Date"_s) };
    const int n = m_steps->recordCount();
    const int cur = m_steps->recNo() - 1;
    const int level = m_steps->columnIndex(u"STEP_LEVEL"_s);
    const int L = levelOf(m_steps->value(cur, level));
    // A new step goes after the current row's sub-steps, a new sub-step right after the row.
    int before = cur + 1;
    // With levels 0, 1, 2, 2, 1 and row 2 current, a new step skips the two deeper rows and
    // becomes row 5. A new sub-step stays directly below and becomes row 3.
    if (!subStep) {
        while (before < n && levelOf(m_steps->value(before, level)) > L)
            ++before;
    }
    int placed = 0;
    {
        const ControlsOff off({ m_steps, m_sources, m_relations });
        // insert() puts the row in front of the current one, so the row that is to follow is made
        // current first. At the end there is none, and the row is appended.
        if (before >= n) {
            m_steps->append();
        } else {
            m_steps->setRecNo(before + 1);
            m_steps->insert();
        }
        // Marks a step the server has not stored yet. Until it is, assignments and dependencies
        // can point to it only through ID_TEMP.
        m_steps->setValue(u"ID"_s, qlonglong(-1));
        m_steps->setValue(u"STEP_LEVEL"_s, double(subStep ? L + 1 : L));
        m_steps->setValue(u"ID_TEMP"_s, newStepKey());
        m_steps->setValue(u"NAME"_s, card.name);
        m_steps->setValue(u"START_DATE"_s, dateValue(card.start));
        m_steps->setValue(u"STOP_DATE"_s, dateValue(card.stop));
        // Whatever the card says, a new step starts without a notification; editStep() is the
        // place that writes the card's choice.
        m_steps->setValue(u"NOTIF"_s, u"N"_s);
        m_steps->setValue(u"ID_PHASE"_s, qlonglong(card.idPhase));
        postStep();
        placed = before >= n ? m_steps->recordCount() : before + 1;
    }
    afterStepEdit(placed);
    return { TStepEditResult::Done, {} };
}

TdmProjectTimeSheet::TStepEditResult TdmProjectTimeSheet::newStep(const TStepCard& card)
{
    return placeNewStep(card, false);
}

TdmProjectTimeSheet::TStepEditResult TdmProjectTimeSheet::newSubStep(const TStepCard& card)
{
    return placeNewStep(card, true);
}

TdmProjectTimeSheet::TStepEditResult TdmProjectTimeSheet::editStep(const TStepCard& card)
{
    if (!canEditStep())
        return { TStepEditResult::Refused, {} };
    if (!controlLimitIn(card.start, card.stop))
        return { TStepEditResult::InvalidDate,
            m_app.getMess(u"frmProjectTimeSheet\\Invalid_Project_Date"_s) };
    // The new dates must still enclose all sub-steps; otherwise the roll-up would stretch the step
    // again and undo the user's entry. The message names the first row in the way.
    if (const int row = controlLimitSubStep(card.start, card.stop))
        return { TStepEditResult::InvalidDate,
            m_app.getMess(u"frmProjectTimeSheet\\Step_Invalid_Step_Date"_s) + u' ' + QString::number(row) };
    const int keep = m_steps->recNo();
    {
        const ControlsOff off({ m_steps, m_sources, m_relations });
        m_steps->edit();
        m_steps->setValue(u"NAME"_s, card.name);
        m_steps->setValue(u"START_DATE"_s, dateValue(card.start));
        m_steps->setValue(u"STOP_DATE"_s, dateValue(card.stop));
        m_steps->setValue(u"NOTIF_DATE"_s, dateValue(card.notifyDate));
        m_steps->setValue(u"NOTIF"_s, card.notify ? u"A"_s : u"N"_s);
        postStep();
    }
    afterStepEdit(keep);
    return { TStepEditResult::Done, {} };
}

TdmProjectTimeSheet::TStepEditResult TdmProjectTimeSheet::deleteStep()
{
    if (!canDeleteStep())
        return { TStepEditResult::Refused, {} };
    const int keep = m_steps->recNo();
    {
        const ControlsOff off({ m_steps, m_sources, m_relations });
        // Read before anything is removed, as it ties the step's assignments and dependencies to
        // it.
        const QString key = m_steps->value(u"ID_TEMP"_s).toString();
        // The loops below go by row index and must see every row, such as dependencies listed
        // under other steps that name this one as their predecessor.
        setFilters(false);
        const auto dropWhere = [&](DataSet* table, const QStringList& columns) {
            std::vector<int> cols;
            for (const QString& c : columns)
                cols.push_back(table->columnIndex(c));
            // Runs backwards, so deleting row i does not shift the rows still to be visited.
            for (int i = table->recordCount(); i-- > 0;) {
                for (int c : cols) {
                    if (!key.isEmpty() && table->value(i, c).toString() == key) {
                        table->setRecNo(i + 1);
                        table->deleteRow();
                        // Needed because index i now means another row, or none; testing the
                        // second column would look at the wrong one.
                        break;
                    }
                }
            }
        };
        dropWhere(m_sources, { u"ID_TEMP"_s });
        // A dependency goes when the step is at either end of it.
        dropWhere(m_relations, { u"ID_TEMP"_s, u"ID_TEMP_PREV"_s });
        // deleteRow() removes the current row, so the step is made current again right before it.
        m_steps->setRecNo(keep);
        m_steps->deleteRow();
        setFilters(true);
    }
    afterStepEdit(keep);
    return { TStepEditResult::Done, {} };
}

// --- resource overview -----------------------------------------------------------------------

void TdmProjectTimeSheet::loadSources()
{
    const int keep = m_steps->recNo();
    {
        const ControlsOff off({ m_steps, m_sources, m_relations, m_preview });
        m_preview->clear();
        // A schedule that was not loaded whole gives an empty overview rather than a partial one.
        if (m_loaded) {
            setFilters(false);
            // The steps by their keys, so that each assignment finds its step once.
            const int stepKey = m_steps->columnIndex(u"ID_TEMP"_s);
            const int stepName = m_steps->columnIndex(u"NAME"_s);
            const int stepStart = m_steps->columnIndex(u"START_DATE"_s);
            const int stepStop = m_steps->columnIndex(u"STOP_DATE"_s);
            QHash<QString, int> stepAt;
            stepAt.reserve(m_steps->recordCount());
            for (int s = 0, steps = m_steps->recordCount(); s < steps; ++s) {
                const QString step = m_steps->value(s, stepKey).toString();
                if (!step.isEmpty())
                    stepAt.insert(step, s);
            }
            // The first share of each member on each step, by the member's id: the step's row and
            // the share. A member with any assignment gets his line, found steps or not.
            QHash<qint64, std::vector<std::pair<int, double>>> shares;
            QSet<QPair<qint64, int>> met;
            const int mem = m_sources->columnIndex(u"ID_MEM"_s);
            const int key = m_sources->columnIndex(u"ID_TEMP"_s);
            const int snip = m_sources->columnIndex(u"SNIP"_s);
            for (int i = 0, n = m_sources->recordCount(); i < n; ++i) {
                // The index operator creates the member's entry even if the step is unknown or
                // repeated, which is what gives him his line further down.
                auto& ofMember = shares[idOf(m_sources->value(i, mem))];
                const auto step = stepAt.constFind(m_sources->value(i, key).toString());
                if (step == stepAt.cend() || met.contains({ idOf(m_sources->value(i, mem)), *step }))
                    continue;
                // Remembers member and step as a pair, so a second assignment of the same member
                // to the same step is passed over.
                met.insert({ idOf(m_sources->value(i, mem)), *step });
                ofMember.emplace_back(*step, m_sources->value(i, snip).toDouble());
            }
            const int teamId = m_team->columnIndex(u"ID"_s);
            const int teamName = m_team->columnIndex(u"FULL_NAME"_s);
            const int name = m_preview->columnIndex(u"NAME"_s);
            const int fullName = m_preview->columnIndex(u"FULL_NAME"_s);
            const int start = m_preview->columnIndex(u"START_DATE"_s);
            const int stop = m_preview->columnIndex(u"STOP_DATE"_s);
            const int share = m_preview->columnIndex(u"SNIP"_s);
            const int previewKey = m_preview->columnIndex(u"ID_TEMP"_s);
            for (int m = 0, members = m_team->recordCount(); m < members; ++m) {
                // The team's order sets the order of the overview. Members without an assignment
                // are left out, and so are assignments whose member is not in the team.
                const auto found = shares.find(idOf(m_team->value(m, teamId)));
                if (found == shares.end())
                    continue;
                m_preview->append();
                m_preview->setValue(fullName, m_team->value(m, teamName));
                m_preview->post();
                // His steps in schedule order.
                std::sort(found->begin(), found->end());
                for (const auto& [row, value] : *found) {
                    m_preview->append();
                    m_preview->setValue(name, m_steps->value(row, stepName));
                    m_preview->setValue(start, m_steps->value(row, stepStart));
                    m_preview->setValue(stop, m_steps->value(row, stepStop));
                    // With the usual rounding mode halves go to the even number: 12.5 gives 12 and
                    // 13.5 gives 14. saveTimeSheet() rounds the same way, so the overview shows
                    // the share that would be sent.
                    m_preview->setValue(share, qlonglong(std::nearbyint(value)));
                    m_preview->setValue(previewKey, m_steps->value(row, stepKey));
                    m_preview->post();
                }
            }
            setFilters(true);
        }
        m_steps->setRecNo(keep);
    }
    m_preview->first();
}

// --- external project server -----------------------------------------------------------------

void TdmProjectTimeSheet::loadMsProjectList()
{
    const platform::WaitCursor wait;
    {
        // The block ends before first(), so the views are on again when the list moves to its
        // first project. An error leaves through the same scope and reaches the caller.
        const ControlsOff off({ m_msProjects });
        m_msProjects->clear();
        TConnectionBracket bracket(m_app);
        m_msProjects->appendFrom(TdsnProjectTimeSheetClient(bracket.channel()).loadMSProjectList());
        bracket.stop();
    }
    m_msProjects->first();
    emit UpdateControls();
}

void TdmProjectTimeSheet::attachMSProject(const QString& GUID, bool StartDate)
{
    updateFromMsProject(GUID, StartDate);
}

// Only passes ids to the server and touches no table here, so the rows in memory stay as they were
// until loadTimeSheet() is called.
void TdmProjectTimeSheet::updateFromMsProject(const QString& GUID, bool StartDate)
{
    const platform::WaitCursor wait;
    TConnectionBracket bracket(m_app);
    TdsnProjectTimeSheetClient(bracket.channel()).updateFromMSProject(_iIDVersion, GUID, StartDate);
    bracket.stop();
}

void TdmProjectTimeSheet::updateToMsProject(const QString& GUID)
{
    const platform::WaitCursor wait;
    TConnectionBracket bracket(m_app);
    TdsnProjectTimeSheetClient(bracket.channel()).updateToMSProject(_iIDVersion, GUID);
    bracket.stop();
}

// sGUID is left as it is; the next load reads it anew.
void TdmProjectTimeSheet::removeMsProject()
{
    const platform::WaitCursor wait;
    TConnectionBracket bracket(m_app);
    TdsnProjectTimeSheetClient(bracket.channel()).removeMSProject(_iIDVersion);
    bracket.stop();
}

QString TdmProjectTimeSheet::currentMsProject() const
{
    return m_msProjects->isEmpty() ? QString() : m_msProjects->value(u"PROJ_GUID"_s).toString();
}

// A linked version keeps to its stored GUID, whatever is selected in the list. Otherwise the
// list's current project is taken, and the result is empty when the list is.
QString TdmProjectTimeSheet::linkTarget() const
{
    return linked() ? sGUID.trimmed() : currentMsProject();
}

// --- save ------------------------------------------------------------------------------------

void TdmProjectTimeSheet::saveTimeSheet(const TSaveProgress& progress)
{
    // Refused before anything is sent: a partly loaded schedule would replace the whole one on the
    // server.
    if (!m_loaded)
        throw TTimeSheetNotLoaded(kNotLoaded.toStdString());
    const platform::WaitCursor wait;
    const ControlsOff off({ m_steps, m_sources, m_relations });
    // Every row of the version is sent, not only the current step's.
    struct FiltersBack {
        TdmProjectTimeSheet* dm;
        ~FiltersBack() { dm->setFilters(true); }
    } back { this };
    // `back` restores the filters on every way out. It was declared after `off` and is therefore
    // destroyed first, so the filters are set while the views are still disabled.
    setFilters(false);
    // The child flag is read from the copy by row index below, so both tables must have the same
    // number of rows.
    if (m_stepTemp->recordCount() != m_steps->recordCount())
        initStepsTemporary();

    const int total = m_steps->recordCount() + m_sources->recordCount() + m_relations->recordCount();
    int sent = 0;
    // Before each row: a stop leaves the transaction uncommitted, so the server drops it.
    const auto next = [&] {
        // Reports the rows sent before this one, so the first call says 0 of the total. An empty
        // callback means the save cannot be stopped.
        if (progress && !progress(sent, total))
            throw TTimeSheetSaveCancelled("the schedule's save was stopped by the user");
        ++sent;
    };
    TConnectionBracket bracket(m_app);
    // The server takes a save of so many rows at most; a larger one is not begun. A server that
    // does not tell its bound is left to refuse the save itself.
    bool told = false;
    const qint64 bound
        = TdsnSystemClient(bracket.channel()).getSysParam(u"MAX_SCHEDULE_ROWS"_s).trimmed().toLongLong(&told);
    const qint64 rows
        = qint64(m_steps->recordCount()) + m_sources->recordCount() + m_relations->recordCount();
    // A schedule of exactly the bound is still sent. An answer that is not a number leaves `told`
    // false and skips the test.
    if (told && rows > bound)
        throw TTimeSheetTooLarge(u"Harmonogram má %1 řádků (úkolů, zdrojů a vazeb dohromady), server jich "
                                 u"uloží nejvýše %2. Uložení "
                                 "nebylo zahájeno; zmenšete harmonogram a uložte jej znovu."_s
                                     .arg(QLocale().toString(rows), QLocale().toString(bound))
                                     .toStdString());
    TdsnProjectTimeSheetClient client(bracket.channel());
    // Everything up to commitTransaction() belongs to one transaction. Steps go first, then the
    // assignments and dependencies that name them by key.
    client.startTransaction(_iIDVersion);
    for (int i = 0, n = m_steps->recordCount(); i < n; ++i) {
        next();
        const auto v = [&](const QString& column) { return m_steps->value(i, column); };
        TTimeSheetStepField step;
        step.ID = idOf(v(u"ID"_s));
        step.IDVer = _iIDVersion;
        // The key made in memory goes along with the id. For a step with id -1 it is what the
        // GUIDStep, GUIDChild and GUIDParent fields below refer to.
        step.GUID = v(u"ID_TEMP"_s).toString();
        // Numbered by the present place in the table; the STEP_NUMBER column is not read, as edits
        // do not keep it up to date.
        step.StepNumber = i + 1;
        step.Name = v(u"NAME"_s).toString();
        step.State = u"A"_s;
        step.StepType = i == 0 ? u"MAIN"_s : u"STEP"_s;
        // 1 for a step with sub-steps, 0 for one without.
        step.StepCode = m_stepTemp->value(i, u"HAS_CHILD"_s).toBool() ? 1 : 0;
        step.StartDate = dateOf(v(u"START_DATE"_s));
        step.StopDate = dateOf(v(u"STOP_DATE"_s));
        step.FinishDate = dateOf(v(u"FINISH_DATE"_s));
        step.Duration = qint32(std::trunc(v(u"STEP_DURATION"_s).toDouble()));
        step.IDPhase = idOf(v(u"ID_PHASE"_s));
        step.Notification = v(u"NOTIF"_s).toString();
        step.NotificationDate = dateOf(v(u"NOTIF_DATE"_s));
        step.Level = levelOf(v(u"STEP_LEVEL"_s));
        client.addStep(TTimeSheetStepField::ToJSON(&step));
    }
    for (int i = 0, n = m_sources->recordCount(); i < n; ++i) {
        next();
        const auto v = [&](const QString& column) { return m_sources->value(i, column); };
        TTimeSheetSourceRelationField source;
        source.ID = idOf(v(u"ID"_s));
        source.IDVer = _iIDVersion;
        source.IDSource = idOf(v(u"ID_MEM"_s));
        // 0 when the assignment has no stored step id; the key in GUIDStep names the step in that
        // case.
        source.IDStep = idOf(v(u"ID_TSH"_s));
        source.Snip = std::nearbyint(v(u"SNIP"_s).toDouble());
        source.State = u"A"_s;
        source.GUIDStep = v(u"ID_TEMP"_s).toString();
        client.addSourceRelation(TTimeSheetSourceRelationField::ToJSON(&source));
    }
    for (int i = 0, n = m_relations->recordCount(); i < n; ++i) {
        next();
        const auto v = [&](const QString& column) { return m_relations->value(i, column); };
        TTimeSheetStepRelationField relation;
        relation.ID = idOf(v(u"ID"_s));
        relation.IDVer = _iIDVersion;
        // The row's own step is the child and the preceding one the parent. These names describe
        // the dependency, not the levels of the tree.
        relation.IDChildStep = idOf(v(u"ID_TSH"_s));
        relation.IDParentStep = idOf(v(u"ID_PREV_TSH"_s));
        relation.GUIDChild = v(u"ID_TEMP"_s).toString();
        relation.GUIDParent = v(u"ID_TEMP_PREV"_s).toString();
        relation.State = u"A"_s;
        client.addStepRelation(TTimeSheetStepRelationField::ToJSON(&relation));
    }
    // Called once more with all rows sent, the last chance to stop before the commit.
    if (progress && !progress(sent, total))
        throw TTimeSheetSaveCancelled("the schedule's save was stopped by the user");
    client.commitTransaction();
    bracket.stop();
}

bool TdmProjectTimeSheet::saveChanges()
{
    return saveChanges(u"actTimeSheetSaveExecute"_s);
}

bool TdmProjectTimeSheet::saveChanges(const QString& where)
{
    bool saved = false;
    try {
        const platform::WaitCursor wait;
        // m_saveProgress is a factory: each save asks it for a fresh callback. Without a factory
        // an empty one is passed, and the save runs through without reports.
        saveTimeSheet(m_saveProgress ? m_saveProgress() : TSaveProgress());
        // Reached only after the commit. On an error or a stop the flag stays set, so the edits
        // still count as unsaved.
        bProjectTimeSheetChanged = false;
        saved = true;
    } catch (const TTimeSheetSaveCancelled& e) {
        // The user's own choice: no error box, the edits stay to be saved.
        m_app.AddToLogInformation(this, where, QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        report(e, where);
    }
    emit UpdateControls();
    return saved;
}

bool TdmProjectTimeSheet::controlChanges(TChangeGuard guard, const QString& where)
{
    bool failed = false;
    // The question appears only when there are unsaved edits. Answering no is not a failure, so
    // the method then returns true; false means that a wanted save was stopped or went wrong.
    if (bProjectTimeSheetChanged
        && platform::MessageBoxes::questionYesNo(m_app.getMess(u"frmProjectTimeSheet\\TimeSheet_changed"_s))
            == platform::MessageBoxes::Yes)
        failed = !saveChanges(where);
    // DropChanges clears the flag in every case, even after a failed save. DropUnlessSaveFails
    // keeps it then, so the user is asked again. With any other guard the flag changes only
    // through a successful save.
    if (guard == TChangeGuard::DropChanges || (guard == TChangeGuard::DropUnlessSaveFails && !failed))
        bProjectTimeSheetChanged = false;
    return !failed;
}
