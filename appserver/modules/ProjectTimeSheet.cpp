/*
 * Lets a client read a project version's schedule (steps, assignments of team members,
 * dependencies) and replace it as a whole. A save runs as startTransaction, then one add call per
 * row, then commitTransaction; in between, the rows wait in a TimeSheetStage held by the session
 * under timeSheetModule and guarded by workMutex. The add calls check what a single row can show,
 * while commitStage checks the rows against each other and the database before it writes the first
 * of them. Rows that match stored ones keep their ids, and stored rows nobody claimed are deleted.
 * The functions outside the unnamed namespace check the right to edit and the row limit, and
 * create or move the schedule's first row from the version's dates.
 */
#include "appserver/modules/ProjectTimeSheet.h"

#include "appserver/access/ProjectRights.h"
#include "appserver/store/Audit.h"
#include "appserver/store/Catalogue.h"
#include "appserver/store/ListQuery.h"
#include "appserver/store/RecordFields.h"
#include "appserver/store/Records.h"
#include "appserver/store/ServerConfig.h"
#include "appserver/store/Storage.h"
#include "appserver/store/Values.h"
#include "appserver/wire/Methods.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

// Serves twice: as the module name of the methods, and as the key of the stage in session.work.
// Start, add and commit find the same stage because they share this constant.
const QString timeSheetModule = u"TdsnProjectTimeSheet"_s;
const QString stepTable = u"PP_PROJ_TSH"_s;
const QString sourceTable = u"PP_PROJ_TSH_SRC"_s;
const QString relationTable = u"PP_PROJ_TSH_REL"_s;
constexpr qint64 msPerDay = 86'400'000;
// In percent, and allowed itself. The refusal text in sourceOf spells out 0 and 200, so a change
// here needs a change there.
constexpr double maxShare = 200.0;

// The rows of a version's schedule: replaced as a whole by a save, never archived one by one.
Module scheduleRows(const QString& table, std::vector<Column> columns, const QString& order)
{
    Module m = keptTable(table, std::move(columns));
    m.columns.push_back(stateColumn());
    const auto audit = auditColumns();
    m.columns.insert(m.columns.end(), audit.begin(), audit.end());
    m.joined = auditNames();
    m.order = order;
    m.scopeFields = { u"ID_VER"_s };
    return m;
}

void declareTimeSheet(Catalogue& c)
{
    Module steps = scheduleRows(stepTable,
        { parentColumn(id(u"ID_VER"_s)), integer(u"STEP_NUMBER"_s), text(u"NAME"_s, 200),
            date(u"START_DATE"_s), date(u"STOP_DATE"_s),
            fromField(integer(u"STEP_DURATION"_s), u"Duration"_s),
            fromField(integer(u"STEP_LEVEL"_s), u"Level"_s), text(u"STEP_TYPE"_s, 4), integer(u"STEP_CODE"_s),
            fromField(flag(u"NOTIF"_s), u"Notification"_s),
            fromField(date(u"NOTIF_DATE"_s), u"NotificationDate"_s),
            serverKept(fromField(id(u"ID_NOTIF"_s), u"IDNotification"_s)),
            fromField(text(u"STEP_GUID"_s, 64), u"GUID"_s), date(u"FINISH_DATE"_s), id(u"ID_PHASE"_s) },
        u"t.STEP_NUMBER"_s);
    steps.otherFields = { u"HasChild"_s };
    c.add(steps);

    Module sources = scheduleRows(sourceTable,
        { parentColumn(id(u"ID_VER"_s)), fromField(id(u"ID_TSH"_s), u"IDStep"_s),
            fromField(id(u"ID_MEM"_s), u"IDSource"_s), number(u"SNIP"_s) },
        u"t.ID"_s);
    sources.otherFields = { u"GUID"_s, u"GUIDSource"_s };
    // Read from the sent record by sourceOf. It is not among the columns written at commit: it
    // serves to find the step, whose id is stored instead.
    sources.requestFields = { text(u"GUID_STEP"_s, 64) };
    c.add(sources);

    Module relations = scheduleRows(relationTable,
        { parentColumn(id(u"ID_VER"_s)), fromField(id(u"ID_TSH"_s), u"IDChildStep"_s),
            fromField(id(u"ID_PREV_TSH"_s), u"IDParentStep"_s) },
        u"t.ID"_s);
    relations.otherFields = { u"GUID"_s };
    relations.requestFields = { text(u"GUID_CHILD"_s, 64), text(u"GUID_PARENT"_s, 64) };
    c.add(relations);
}

const Module& tableModule(const QString& table)
{
    // For tables added in declareTimeSheet: the result of find is dereferenced without a test, so
    // a name the catalogue does not know must not get here.
    return *Catalogue::instance().find(table);
}

ServerError scheduleRefused(const QString& what)
{
    // Builds the error and leaves the throw to the caller. The argument is the middle of a
    // sentence, without capital or full stop, because the text around it supplies both.
    return badRequest(u"harmonogram nelze uložit: %1."_s.arg(what));
}

// A text of a staged row: its place among the stage's texts.
struct StagedText {
    // Kept as position and length, not as a pointer or view: the buffer may move when it grows,
    // and offsets stay right when it does.
    quint32 at = 0;
    quint32 size = 0;
};

// The rows of one save as the session keeps them until its commit: what the records said, in
// the order they came, small enough that a large save costs little memory.
struct StagedStep {
    // An id of 0 or less means the client knows no stored row for it; commitStage then tries the
    // GUID, and a row matched by neither is inserted. A phase of 0 means none.
    qint64 id = 0;
    qint64 phase = 0;
    StagedText guid;
    StagedText name;
    platform::DateTime start, stop;
    std::optional<platform::DateTime> notifyOn, finish;
    int level = 0;
    bool main = false;
    bool notify = false;
};

// The step is named by stepGuid, by the stored id in step, or by both. Which step that is gets
// settled at commit, so an assignment may arrive before its step.
struct StagedSource {
    qint64 id = 0;
    qint64 step = 0;
    qint64 member = 0;
    double share = 0;
    StagedText stepGuid;
};

// Both ends are named the way a source names its step, by GUID or stored id, and are resolved at
// commit.
struct StagedRelation {
    qint64 id = 0;
    qint64 child = 0;
    qint64 parent = 0;
    StagedText childGuid, parentGuid;
};

// Owned by session.work from startTransaction until a commit takes it out, a new start erases it
// or the session's work goes. Its destructor returns the rows counted against the account, so none
// of these ways needs to do it separately.
struct TimeSheetStage : SessionWork {
    qint64 version = 0;
    bool broken = false; // a row was refused: the commit must not write what is left
    std::vector<StagedStep> steps;
    std::vector<StagedSource> sources;
    std::vector<StagedRelation> relations;
    // The rows' texts side by side in one buffer: a block of its own for each, a large save's
    // thousands of small blocks, living on between the load's short-lived ones, kept the
    // allocator's pages from the system long after the load.
    QString texts;

    StagedText keep(const QString& text)
    {
        // The position has to be read before the append. With 36 characters already held, a text
        // of 8 gets { 36, 8 } and the buffer grows to 44.
        const StagedText t { quint32(texts.size()), quint32(text.size()) };
        texts.append(text);
        return t;
    }
    QString text(StagedText t) const { return texts.mid(qsizetype(t.at), qsizetype(t.size)); }

    // The rows held count against the account's bound until the save goes.
    std::shared_ptr<AccountBound> account;
    qint64 authId = 0;
    // Rows the account has granted, which can be one more than rows(): stager counts a row before
    // decoding it, so a row refused in decoding is given back too.
    size_t taken = 0;

    ~TimeSheetStage() override { giveBack(); }
    // Setting taken to 0 makes a second call harmless: after drop() has returned the rows, the
    // destructor finds nothing left to return.
    void giveBack()
    {
        if (account && taken > 0)
            account->giveBack(authId, qint64(taken));
        taken = 0;
    }
    size_t rows() const { return steps.size() + sources.size() + relations.size(); }
    // Frees the rows but leaves the stage itself in the session, marked broken, so that later add
    // calls and the commit report a refused row and not a save that was never started.
    void drop()
    {
        giveBack();
        broken = true;
        // Swapping with an empty vector releases the memory at once; clear() would empty the
        // vector but keep its capacity.
        std::vector<StagedStep>().swap(steps);
        std::vector<StagedSource>().swap(sources);
        std::vector<StagedRelation>().swap(relations);
        QString().swap(texts);
    }
};

ServerError noStart()
{
    return badRequest(u"uložení harmonogramu nebylo zahájeno."_s);
}

std::optional<platform::DateTime> dateOf(const RecordFields& f, const QString& column)
{
    const QVariant v = f.value(column);
    if (v.isNull())
        return std::nullopt;
    return platform::DateTime::fromWireText(v.toString());
}

// A date the schedule needs: empty, 0 (30.12.1899) and before it are no dates.
bool isDay(const std::optional<platform::DateTime>& d)
{
    // Counted in milliseconds from 30.12.1899, so the first value accepted is 86,400,000, the
    // start of 31.12.1899. A time within day 0, such as 18:00, is still no date.
    return d && d->msecs() >= msPerDay;
}

void requireVersion(const RecordFields& f, qint64 version, const QString& row)
{
    // A record without ID_VER reads as version 0 and is refused like one of a foreign version, so
    // each staged row belongs to the version whose rights were checked.
    const qint64 sent = f.number(u"ID_VER"_s, 0);
    if (sent != version)
        throw scheduleRefused(
            u"%1 patří k verzi projektu %2, ne k ukládané verzi %3"_s.arg(row).arg(sent).arg(version));
}

// Checks what one step can show by itself; the MAIN row's place, unique GUIDs, levels relative to
// the first row and known phases need the other rows or the database and wait for commitStage.
// Throwing here makes stager drop the whole save.
StagedStep stepOf(const RecordFields& f, TimeSheetStage& stage)
{
    // The row is appended only after decoding, so the current size plus one is its number: with
    // two steps staged, this one is row 3.
    const QString row = u"úkol na řádku %1"_s.arg(stage.steps.size() + 1);
    requireVersion(f, stage.version, row);
    StagedStep s;
    s.id = f.number(u"ID"_s, 0);
    const QString guid = f.text(u"STEP_GUID"_s, {}).trimmed();
    if (guid.isEmpty())
        throw scheduleRefused(row + u" nemá GUID"_s);
    const QString name = f.text(u"NAME"_s, {});
    if (name.trimmed().isEmpty())
        throw scheduleRefused(row + u" nemá název"_s);
    const QString type = f.text(u"STEP_TYPE"_s, {});
    if (type != QLatin1String("MAIN") && type != QLatin1String("STEP"))
        throw scheduleRefused(u"%1 má neznámý typ '%2'"_s.arg(row, type));
    s.main = type == QLatin1String("MAIN");
    const qint64 level = f.number(u"STEP_LEVEL"_s, 0);
    if (level < 1)
        throw scheduleRefused(u"%1 má úroveň %2, nejmenší je 1"_s.arg(row).arg(level));
    s.level = int(level);
    const auto start = dateOf(f, u"START_DATE"_s);
    const auto stop = dateOf(f, u"STOP_DATE"_s);
    if (!isDay(start) || !isDay(stop))
        throw scheduleRefused(row + u" nemá vyplněný začátek a konec"_s);
    // Compares days, not times: a step from 14:00 to 08:00 of the same day passes and later counts
    // as one day long.
    if (stop->date() < start->date())
        throw scheduleRefused(row + u" končí dříve, než začíná"_s);
    s.start = *start;
    s.stop = *stop;
    // A record without the flag counts as N, no notification; a value other than A or N is
    // refused.
    const QString notify = f.text(u"NOTIF"_s, u"N"_s);
    if (notify != QLatin1String("A") && notify != QLatin1String("N"))
        throw scheduleRefused(u"%1 má neznámý příznak notifikace '%2'"_s.arg(row, notify));
    s.notify = notify == QLatin1String("A");
    // Unlike start and stop, this date and the finish date are optional: an empty or zero one is
    // left out and written as null, with no refusal.
    if (const auto d = dateOf(f, u"NOTIF_DATE"_s); isDay(d))
        s.notifyOn = d;
    if (const auto d = dateOf(f, u"FINISH_DATE"_s); isDay(d))
        s.finish = d;
    // Negative ids are folded into 0, so that commitStage has one value for no phase: it skips the
    // lookup and writes null.
    s.phase = std::max<qint64>(f.number(u"ID_PHASE"_s, 0), 0);
    s.guid = stage.keep(guid);
    s.name = stage.keep(name);
    return s;
}

// Checks the version and the share only. Whether the member is in the team and the step exists is
// decided in commitStage, where both are at hand.
StagedSource sourceOf(const RecordFields& f, TimeSheetStage& stage)
{
    const QString row = u"zdroj na řádku %1"_s.arg(stage.sources.size() + 1);
    requireVersion(f, stage.version, row);
    StagedSource s;
    s.id = f.number(u"ID"_s, 0);
    s.step = f.number(u"ID_TSH"_s, 0);
    s.member = f.number(u"ID_MEM"_s, 0);
    s.share = f.value(u"SNIP"_s).toDouble();
    // Both bounds are allowed: 0 and 200 pass, 200.5 is refused. A missing share converts to 0 and
    // passes.
    if (s.share < 0 || s.share > maxShare)
        throw scheduleRefused(u"%1 má podíl %2 %, podíl leží mezi 0 a 200 %"_s.arg(row).arg(s.share));
    s.stepGuid = stage.keep(f.text(u"GUID_STEP"_s, {}).trimmed());
    return s;
}

StagedRelation relationOf(const RecordFields& f, TimeSheetStage& stage)
{
    requireVersion(f, stage.version, u"vazba na řádku %1"_s.arg(stage.relations.size() + 1));
    StagedRelation r;
    r.id = f.number(u"ID"_s, 0);
    r.child = f.number(u"ID_TSH"_s, 0);
    r.parent = f.number(u"ID_PREV_TSH"_s, 0);
    r.childGuid = stage.keep(f.text(u"GUID_CHILD"_s, {}).trimmed());
    r.parentGuid = stage.keep(f.text(u"GUID_PARENT"_s, {}).trimmed());
    return r;
}

// The session's open save; throws when there is none.
TimeSheetStage& openStage(Session& session)
{
    const auto it = session.work.find(timeSheetModule);
    if (it == session.work.end())
        throw noStart();
    // The cast holds because startTransaction stores nothing but a TimeSheetStage under this key.
    // The caller must hold workMutex for as long as it uses the reference, since a commit or a new
    // start takes the stage out of the map.
    return static_cast<TimeSheetStage&>(*it->second);
}

// Makes the handler of one add method; the three differ in table, parameter name, decoder and the
// vector the row goes to. The handler copies these values, as it is called long after this
// function has returned.
template <typename Row>
Handler stager(const QString& table, const char* parameter,
    Row (*decode)(const RecordFields&, TimeSheetStage&), std::vector<Row> TimeSheetStage::*rows)
{
    return [table, parameter, decode, rows](CallContext& ctx, const Params& p) {
        // Held for the whole call, so that add calls of one session running side by side cannot
        // interleave their rows and texts, and a commit cannot take the stage away midway.
        std::lock_guard lock(ctx.session.workMutex);
        TimeSheetStage& stage = openStage(ctx.session);
        if (stage.broken)
            throw badRequest(u"uložení harmonogramu obsahovalo odmítnutý řádek, nic nebude uloženo."_s);
        try {
            // Tested before the row is added, so the limit itself can be reached: with a limit of
            // 1000, the row arriving at 999 goes in and the next is refused. Being inside the try,
            // that refusal also drops all rows staged before it.
            if (stage.rows() >= size_t(ctx.config.maxScheduleRows))
                throw badRequest(
                    u"uložení harmonogramu smí mít nejvýše %1 řádků (úkolů, zdrojů a vazeb dohromady)."_s.arg(
                        ctx.config.maxScheduleRows));
            if (!stage.account->take(stage.authId, 1))
                throw badRequest(u"rozpracovaná uložení harmonogramů tohoto účtu mají dohromady nejvýše %1 "
                                 "řádků; dokončete nebo zavřete ostatní uložení a zkuste to znovu."_s.arg(
                                     ctx.config.maxAccountStagedRows));
            // Counted only after take has succeeded and before the decoding that may throw, so
            // that drop() returns exactly what was granted.
            ++stage.taken;
            const RecordFields fields(tableModule(table), p.value(parameter));
            (stage.*rows).push_back(decode(fields, stage));
        } catch (...) {
            // What is left of a save with a refused row is never written; its memory goes now.
            stage.drop();
            throw;
        }
        return noAnswer();
    };
}

// The values of a stored or staged row, compared as text to tell a changed row.
QString same(const QVariant& v)
{
    // Makes null and empty text equal, so a column stored as null does not count as changed when
    // the save brings an empty value.
    return v.isNull() ? QString() : v.toString();
}
// Compares the first `count` values by position; both lists must follow the same column order and
// hold at least that many.
bool differ(const QVariantList& a, const QVariantList& b, qsizetype count)
{
    for (qsizetype i = 0; i < count; ++i) {
        if (same(a.at(i)) != same(b.at(i)))
            return true;
    }
    return false;
}

QVariant wireDateOrNull(const std::optional<platform::DateTime>& d)
{
    return d ? QVariant(d->toWireText()) : QVariant();
}
// Turns the staged 0 for no id into a null column, so that no row points to an id 0.
QVariant idValue(qint64 id)
{
    return id > 0 ? QVariant(id) : QVariant();
}

// `kept` is set when a row of the save claims this stored row. It stops a second row from claiming
// it, and writeRows deletes whatever is still unclaimed.
struct Stored {
    QVariantList values;
    bool kept = false;
};

// Stored rows of the version, by id, with the columns asked for.
std::map<qint64, Stored> storedRows(
    QSqlDatabase& db, const QString& table, const QStringList& columns, qint64 version)
{
    std::map<qint64, Stored> rows;
    QSqlQuery q
        = run(db, u"SELECT ID, %1 FROM %2 WHERE ID_VER = ?"_s.arg(columns.join(u", "_s), table), { version });
    while (q.next()) {
        Stored s;
        // The id is result column 0, so column i of the list is at i + 1. The values stand in the
        // order of `columns`, which commitStage relies on when it picks values[1] or
        // values.last().
        for (qsizetype i = 0; i < columns.size(); ++i)
            s.values << q.value(int(i) + 1);
        rows.emplace(q.value(0).toLongLong(), std::move(s));
    }
    return rows;
}

// Writes the rows of one table of the schedule: kept rows updated where they changed (their last
// change stamped only when more than `quiet` trailing columns differ), new rows inserted, the
// rest deleted. Returns the ids in the order of `rows`.
std::vector<qint64> writeRows(QSqlDatabase& db, const QString& table, const QStringList& columns,
    std::map<qint64, Stored>& stored, const std::vector<std::pair<qint64, QVariantList>>& rows,
    qsizetype quiet, const UserIdentity& user, const QString& now)
{
    // Rows not sent go in batches, one statement for many.
    constexpr qsizetype batch = 100;
    QVariantList gone;
    const auto dropGone = [&] {
        if (gone.isEmpty())
            return;
        // One mark per id without a trailing comma: three ids give "?, ?, ?". The list is never
        // empty here, as dropGone returns early then.
        const QString marks = u"?, "_s.repeated(gone.size() - 1) + u"?"_s;
        Prepared drop(db, u"DELETE FROM %1 WHERE ID IN (%2)"_s.arg(table, marks), gone);
        gone.clear();
    };
    for (const auto& [id, s] : stored) {
        if (s.kept)
            continue;
        gone << id;
        if (gone.size() == batch)
            dropGone();
    }
    // Sends the incomplete last batch: with 250 rows to delete, the loop sends 100 and 100, and
    // this call the remaining 50.
    dropGone();
    QStringList sets;
    for (const QString& c : columns)
        sets << c + u" = ?"_s;
    const QString update = u"UPDATE %1 SET %2 WHERE ID = ?"_s.arg(table, sets.join(u", "_s));
    const QString stamped = u"UPDATE %1 SET %2, CHANGE_ID_AUTH = ?, CHANGE_TIME = ? WHERE ID = ?"_s.arg(
        table, sets.join(u", "_s));
    // The marks for all columns but the last come from the repetition, the last from the text
    // itself. Four columns give four marks, then the fixed state, then four marks for author and
    // time of creation and change.
    const QString insert
        = u"INSERT INTO %1 (%2, STATE, CREATE_ID_AUTH, CREATE_TIME, CHANGE_ID_AUTH, CHANGE_TIME) "
          "VALUES (%3?, 'A', ?, ?, ?, ?)"_s.arg(
              table, columns.join(u", "_s), u"?, "_s.repeated(columns.size() - 1));
    std::vector<qint64> ids;
    ids.reserve(rows.size());
    for (const auto& [id, values] : rows) {
        if (id > 0) {
            // An id above 0 must be a key of `stored`, or at() throws; commitStage passes only ids
            // it found there.
            const QVariantList& was = stored.at(id).values;
            // Steps have 14 columns and pass quiet 1, so a change in the first 13 stamps the row,
            // while a new STEP_GUID alone falls to the plain update below. With quiet 0 both tests
            // compare the same values and the second branch is not reached. Unchanged rows cost no
            // statement.
            if (differ(was, values, values.size() - quiet)) {
                Prepared changed(db, stamped, QVariantList(values) << user.authId << now << id);
            } else if (differ(was, values, values.size())) {
                Prepared rekeyed(db, update, QVariantList(values) << id);
            }
            ids.push_back(id);
        } else {
            Prepared p(db, insert, QVariantList(values) << user.authId << now << user.authId << now);
            // Taken straight after the insert, before another one replaces it. For steps, this is
            // where new rows get the ids that assignments and dependencies then point to.
            ids.push_back(p.query().lastInsertId().toLongLong());
        }
    }
    return ids;
}

// The step a relation names: by the key sent with it when there is one, else by its stored id;
// both sent, they must name the same step.
size_t namedStep(const QString& guid, qint64 id, const QHash<QString, size_t>& byGuid,
    const QHash<qint64, size_t>& byId, const std::vector<qint64>& stepIds, const QString& row)
{
    // Returns the step's index in the save, not its id, because a new step has no id yet. With an
    // id sent as well, the two must agree; a new step has 0 in stepIds, so naming it by GUID
    // together with some stored id is refused.
    if (!guid.isEmpty()) {
        const auto it = byGuid.constFind(guid);
        if (it == byGuid.constEnd())
            throw scheduleRefused(u"%1 odkazuje na neznámý úkol (GUID %2)"_s.arg(row, guid.left(64)));
        if (id > 0 && stepIds[*it] != id)
            throw scheduleRefused(
                u"%1 odkazuje na úkol GUID %2 a zároveň na jiný úkol ID %3"_s.arg(row, guid.left(64))
                    .arg(id));
        return *it;
    }
    const auto it = byId.constFind(id);
    // Reached without a GUID. byId holds just the steps that match stored rows, so a new step can
    // be named by its GUID alone.
    if (id <= 0 || it == byId.constEnd())
        throw scheduleRefused(u"%1 odkazuje na neznámý úkol (ID %2)"_s.arg(row).arg(id));
    return *it;
}

// Replaces the version's schedule by the staged rows, or refuses them all.
void commitStage(QSqlDatabase& db, const TimeSheetStage& stage, const UserIdentity& user)
{
    const qint64 version = stage.version;
    // Asked again although startTransaction asked already: rights and the project's state may have
    // changed while the rows were being sent.
    const VersionRights rights = requireScheduleEdit(db, user, version);
    const auto& steps = stage.steps;
    // Has to precede the calls to front() below, which need at least one step.
    if (steps.empty())
        throw scheduleRefused(u"harmonogram nemá žádný úkol"_s);
    if (!steps.front().main)
        throw scheduleRefused(u"první řádek musí být celý projekt (typ MAIN)"_s);
    // Loaded once, so that checking the phase of each step needs no query of its own.
    QSet<qint64> phases;
    {
        QSqlQuery q = run(db, u"SELECT ID FROM PP_TS_PHA"_s);
        while (q.next())
            phases.insert(q.value(0).toLongLong());
    }
    QHash<QString, size_t> byGuid;
    for (size_t i = 0; i < steps.size(); ++i) {
        const StagedStep& s = steps[i];
        if (i > 0 && s.main)
            throw scheduleRefused(u"úkol na řádku %1 je typu MAIN, ten má jen první řádek"_s.arg(i + 1));
        // The first row stands above all others: when it has level 1, the rest need at least 2.
        if (i > 0 && s.level <= steps.front().level)
            throw scheduleRefused(u"úkol na řádku %1 musí mít větší úroveň než první řádek"_s.arg(i + 1));
        const QString guid = stage.text(s.guid);
        // Duplicates are refused because namedStep resolves references through this map, where a
        // GUID must lead to one step.
        if (byGuid.contains(guid))
            throw scheduleRefused(u"GUID %1 má více úkolů"_s.arg(guid.left(64)));
        byGuid.insert(guid, i);
        if (s.phase > 0 && !phases.contains(s.phase))
            throw scheduleRefused(u"úkol na řádku %1 má neznámou fázi %2"_s.arg(i + 1).arg(s.phase));
    }

    // Steps keep their stored ids: named by the id, or by the key of the previous save.
    const QStringList stepColumns = { u"ID_VER"_s, u"STEP_NUMBER"_s, u"NAME"_s, u"START_DATE"_s,
        u"STOP_DATE"_s, u"STEP_DURATION"_s, u"STEP_LEVEL"_s, u"STEP_TYPE"_s, u"STEP_CODE"_s, u"NOTIF"_s,
        u"NOTIF_DATE"_s, u"FINISH_DATE"_s, u"ID_PHASE"_s, u"STEP_GUID"_s };
    auto storedSteps = storedRows(db, stepTable, stepColumns, version);
    QHash<QString, qint64> storedGuid;
    // last() is STEP_GUID because stepColumns ends with it. The `quiet` count of 1 passed to
    // writeRows for steps depends on the same place, so a new column has to go before it.
    for (const auto& [id, s] : storedSteps)
        storedGuid.insert(s.values.last().toString(), id);
    std::vector<qint64> stepIds(steps.size(), 0);
    // Ids are claimed in a pass of their own before GUIDs are tried. Say the stored step 7 has
    // GUID G, row 1 brings G without an id and row 2 brings id 7: row 2 gets 7 and row 1 becomes a
    // new step, whichever comes first.
    for (size_t i = 0; i < steps.size(); ++i) {
        const qint64 id = steps[i].id;
        if (id <= 0)
            continue;
        const auto it = storedSteps.find(id);
        if (it == storedSteps.end())
            throw scheduleRefused(
                u"úkol ID %1 (řádek %2) nepatří do harmonogramu této verze"_s.arg(id).arg(i + 1));
        if (it->second.kept)
            throw scheduleRefused(u"úkol ID %1 je v harmonogramu dvakrát"_s.arg(id));
        it->second.kept = true;
        stepIds[i] = id;
    }
    for (size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].id > 0)
            continue;
        const auto it = storedSteps.find(storedGuid.value(stage.text(steps[i].guid), 0));
        // A stored row already claimed by id is left alone, and stepIds stays 0, which later means
        // an insert.
        if (it != storedSteps.end() && !it->second.kept) {
            it->second.kept = true;
            stepIds[i] = it->first;
        }
    }
    QHash<qint64, size_t> byId;
    for (size_t i = 0; i < steps.size(); ++i) {
        if (stepIds[i] > 0)
            byId.insert(stepIds[i], i);
    }

    const QString now = platform::DateTime::currentDateTime().toWireText();
    std::vector<std::pair<qint64, QVariantList>> stepRows;
    stepRows.reserve(steps.size());
    for (size_t i = 0; i < steps.size(); ++i) {
        const StagedStep& s = steps[i];
        // A step is a parent when the next row lies deeper, so the order of rows carries the tree.
        // Levels 1, 2, 3, 2 give the codes 1, 1, 0, 0; the last row is never a parent.
        const bool parent = i + 1 < steps.size() && steps[i + 1].level > s.level;
        // The values follow stepColumns one by one. Number, duration and code are worked out here
        // and not taken from the client. The duration counts both end days: 3 March to 7 March is
        // 4 + 1 = 5, a single day is 1.
        stepRows.push_back({ stepIds[i],
            { version, qint64(i + 1), stage.text(s.name), s.start.toWireText(), s.stop.toWireText(),
                s.start.date().daysTo(s.stop.date()) + 1, s.level, s.main ? u"MAIN"_s : u"STEP"_s,
                parent ? 1 : 0, s.notify ? u"A"_s : u"N"_s, wireDateOrNull(s.notifyOn),
                wireDateOrNull(s.finish), idValue(s.phase), stage.text(s.guid) } });
    }

    // Assignments: members of the version's team, once per step; a pair stored before keeps its id.
    // An archived member keeps the steps he held, but is given no new one.
    QSet<qint64> team;
    // A subset of `team`: archived members pass the test for team membership and are held back by
    // the separate check for new assignments below.
    QSet<qint64> archived;
    {
        QSqlQuery q = run(db, u"SELECT ID, STATE FROM PP_PROJ_TEAM WHERE ID_VER = ?"_s, { version });
        while (q.next()) {
            team.insert(q.value(0).toLongLong());
            if (q.value(1).toString() != QLatin1String("A"))
                archived.insert(q.value(0).toLongLong());
        }
    }
    const QStringList sourceColumns = { u"ID_VER"_s, u"ID_TSH"_s, u"ID_MEM"_s, u"SNIP"_s };
    auto storedSources = storedRows(db, sourceTable, sourceColumns, version);
    // Holds step indexes, not ids, because new steps get their ids only when they are written. The
    // duplicate check below uses indexes for the same reason; by id, all new steps would look like
    // step 0.
    std::vector<size_t> sourceStep(stage.sources.size());
    QHash<QPair<size_t, qint64>, size_t> pairs;
    for (size_t i = 0; i < stage.sources.size(); ++i) {
        const StagedSource& s = stage.sources[i];
        const QString row = u"zdroj na řádku %1"_s.arg(i + 1);
        sourceStep[i] = namedStep(stage.text(s.stepGuid), s.step, byGuid, byId, stepIds, row);
        if (!team.contains(s.member))
            throw scheduleRefused(u"%1: člen %2 není v týmu této verze projektu"_s.arg(row).arg(s.member));
        if (pairs.contains({ sourceStep[i], s.member }))
            throw scheduleRefused(
                u"člen týmu %1 je u úkolu na řádku %2 dvakrát"_s.arg(s.member).arg(sourceStep[i] + 1));
        pairs.insert({ sourceStep[i], s.member }, i);
    }
    std::vector<qint64> sourceIds(stage.sources.size(), 0);
    QHash<QPair<qint64, qint64>, qint64> storedPairs;
    // Positions 1 and 2 are ID_TSH and ID_MEM in sourceColumns; reordering that list would break
    // the keys.
    for (const auto& [id, s] : storedSources)
        storedPairs.insert({ s.values[1].toLongLong(), s.values[2].toLongLong() }, id);
    for (size_t i = 0; i < stage.sources.size(); ++i) {
        const qint64 member = stage.sources[i].member;
        // The pair is looked up by the step's stored id. A new step still has 0 there, so it
        // matches no pair of a stored step and the archived member is refused on it.
        if (archived.contains(member) && !storedPairs.contains({ stepIds[sourceStep[i]], member }))
            throw scheduleRefused(
                u"zdroj na řádku %1: člen %2 je z týmu odebrán (archivován)"_s.arg(i + 1).arg(member));
    }
    for (size_t i = 0; i < stage.sources.size(); ++i) {
        const qint64 id = stage.sources[i].id;
        if (id <= 0)
            continue;
        const auto it = storedSources.find(id);
        // Also refuses an id sent twice, since the first row has already claimed it. Rows without
        // an id are left for keptPair, once the steps have their final ids.
        if (it == storedSources.end() || it->second.kept)
            throw scheduleRefused(u"zdroj ID %1 nepatří do harmonogramu této verze"_s.arg(id));
        it->second.kept = true;
        sourceIds[i] = id;
    }

    // Dependencies: between two steps of the save, once per pair, never of a step on itself.
    const QStringList relationColumns = { u"ID_VER"_s, u"ID_TSH"_s, u"ID_PREV_TSH"_s };
    auto storedRelations = storedRows(db, relationTable, relationColumns, version);
    // Child and parent as step indexes, turned into ids after the steps are written.
    std::vector<std::pair<size_t, size_t>> relationSteps(stage.relations.size());
    QSet<QPair<size_t, size_t>> links;
    for (size_t i = 0; i < stage.relations.size(); ++i) {
        const StagedRelation& r = stage.relations[i];
        const QString row = u"vazba na řádku %1"_s.arg(i + 1);
        const size_t child = namedStep(stage.text(r.childGuid), r.child, byGuid, byId, stepIds, row);
        const size_t parent = namedStep(stage.text(r.parentGuid), r.parent, byGuid, byId, stepIds, row);
        if (child == parent)
            throw scheduleRefused(u"úkol na řádku %1 nemůže předcházet sám sobě"_s.arg(child + 1));
        if (links.contains({ child, parent }))
            throw scheduleRefused(
                u"vazba úkolu na řádku %1 na úkol na řádku %2 je uvedena dvakrát"_s.arg(child + 1).arg(
                    parent + 1));
        links.insert({ child, parent });
        relationSteps[i] = { child, parent };
    }
    std::vector<qint64> relationIds(stage.relations.size(), 0);
    QHash<QPair<qint64, qint64>, qint64> storedLinks;
    for (const auto& [id, s] : storedRelations)
        storedLinks.insert({ s.values[1].toLongLong(), s.values[2].toLongLong() }, id);
    for (size_t i = 0; i < stage.relations.size(); ++i) {
        const qint64 id = stage.relations[i].id;
        if (id <= 0)
            continue;
        const auto it = storedRelations.find(id);
        // Refuses ids of other versions as well as a second use of the same id, as with the
        // sources.
        if (it == storedRelations.end() || it->second.kept)
            throw scheduleRefused(u"vazba ID %1 nepatří do harmonogramu této verze"_s.arg(id));
        it->second.kept = true;
        relationIds[i] = id;
    }

    // Everything checked: the steps first, so that new ones have the ids the rest point to. A
    // changed key alone (the client makes new ones on every load) is no change to stamp.
    stepIds = writeRows(db, stepTable, stepColumns, storedSteps, stepRows, 1, user, now);

    // Gives a row without an id the stored row with the same pair, so that a client sending no ids
    // does not cause a delete and an insert. It must run after all sent ids are claimed, else it
    // could take a row that another one names. If pair (7, 3) is stored as 12 and unclaimed, the
    // row becomes 12; otherwise its id stays 0 and it is inserted.
    const auto keptPair = [](auto& stored, auto& storedKeys, const QPair<qint64, qint64>& key, qint64& id) {
        if (id > 0)
            return;
        const auto it = stored.find(storedKeys.value(key, 0));
        if (it != stored.end() && !it->second.kept) {
            it->second.kept = true;
            id = it->first;
        }
    };
    std::vector<std::pair<qint64, QVariantList>> sourceRows;
    sourceRows.reserve(stage.sources.size());
    for (size_t i = 0; i < stage.sources.size(); ++i) {
        const StagedSource& s = stage.sources[i];
        // From here on stepIds holds real ids for new steps too, as the writing of the steps
        // returned them in the order of the save.
        const qint64 step = stepIds[sourceStep[i]];
        keptPair(storedSources, storedPairs, { step, s.member }, sourceIds[i]);
        sourceRows.push_back({ sourceIds[i], { version, step, s.member, s.share } });
    }
    // Comes after the loop has finished, because writeRows starts by deleting the stored rows that
    // no row has claimed.
    writeRows(db, sourceTable, sourceColumns, storedSources, sourceRows, 0, user, now);

    std::vector<std::pair<qint64, QVariantList>> relationRows;
    relationRows.reserve(stage.relations.size());
    for (size_t i = 0; i < stage.relations.size(); ++i) {
        const qint64 child = stepIds[relationSteps[i].first];
        const qint64 parent = stepIds[relationSteps[i].second];
        keptPair(storedRelations, storedLinks, { child, parent }, relationIds[i]);
        relationRows.push_back({ relationIds[i], { version, child, parent } });
    }
    writeRows(db, relationTable, relationColumns, storedRelations, relationRows, 0, user, now);

    for (const QString& table : { stepTable, sourceTable, relationTable })
        Storage::touch(db, table);
    writeAudit(db, rights.project, version, WriteKind::Update, u"harmonogram"_s, user);
}

// The rows of a version's schedule, in the table's order.
Handler rowsOfVersion(const QString& table)
{
    // The table name is copied into the handler, which outlives this call. The filter on ID_VER
    // limits the list to the version asked for.
    return [table](CallContext& ctx, const Params& p) {
        return wholeList(ctx, table, { { u"ID_VER"_s, FilterOp::Equal, QString::number(p.int64("IDVer")) } });
    };
}

void addTimeSheetMethods(MethodTable& t)
{
    const Signature byVersion = { { "IDVer", ParamType::Int64 } };
    // The schedule's head: its link to an external project, empty while it has none.
    t.add(timeSheetModule, u"getRecord"_s, byVersion, [](CallContext& ctx, const Params& p) {
        const qint64 version = p.int64("IDVer");
        return answer(tableToJson(ctx.storage.read([&](QSqlDatabase& db) {
            // Tells a version that does not exist from one without a link: the former is an error,
            // the latter a row with an empty VER_GUID.
            if (!scalar(db, u"SELECT 1 FROM PP_PROJ_VER WHERE ID = ?"_s, { version }).isValid())
                throw notFound(u"verze projektu %1 neexistuje."_s.arg(version));
            // The version's id fills both ID and ID_VER. The column list and the SELECT go by
            // position and must be changed together.
            return queryTable(db,
                { { u"ID"_s, ColumnType::Id }, { u"ID_VER"_s, ColumnType::Id },
                    { u"VER_GUID"_s, ColumnType::Text, 64 } },
                u"SELECT v.ID, v.ID, COALESCE((SELECT l.PROJ_GUID FROM MSP_VER_LINK l WHERE l.ID_VER = "
                u"v.ID), "
                "'') FROM PP_PROJ_VER v WHERE v.ID = ?"_s,
                { version });
        })));
    });
    t.add(timeSheetModule, u"getStepResult"_s, byVersion, rowsOfVersion(stepTable));
    t.add(timeSheetModule, u"getSourceRelationResult"_s, byVersion, rowsOfVersion(sourceTable));
    t.add(timeSheetModule, u"getStepRelationResult"_s, byVersion, rowsOfVersion(relationTable));

    t.add(timeSheetModule, u"startTransaction"_s, byVersion, [](CallContext& ctx, const Params& p) {
        const qint64 version = p.int64("IDVer");
        std::lock_guard lock(ctx.session.workMutex);
        // A new start drops what an earlier one left, refused or not.
        ctx.session.work.erase(timeSheetModule);
        // Refuses early, before the client sends its rows. The earlier stage is gone by now even
        // when this throws, so add calls after a refused start find no open save.
        ctx.storage.read([&](QSqlDatabase& db) { return requireScheduleEdit(db, ctx.user, version); });
        auto stage = std::make_unique<TimeSheetStage>();
        stage->version = version;
        // The stage shares ownership of the account's bound, so its destructor can still return
        // the rows whenever it runs.
        stage->account = ctx.sessions.stagedRows();
        stage->authId = ctx.user.authId;
        ctx.session.work[timeSheetModule] = std::move(stage);
        return noAnswer();
    });
    // The three kinds of rows may arrive mixed, since references are resolved at commit. Among the
    // steps the order counts: it gives their numbers, the tree, and the first row, which must be
    // MAIN.
    t.add(timeSheetModule, u"addStep"_s, { { "Step", ParamType::Json } },
        stager(stepTable, "Step", stepOf, &TimeSheetStage::steps));
    t.add(timeSheetModule, u"addSourceRelation"_s, { { "SourceRelation", ParamType::Json } },
        stager(sourceTable, "SourceRelation", sourceOf, &TimeSheetStage::sources));
    t.add(timeSheetModule, u"addStepRelation"_s, { { "StepRelation", ParamType::Json } },
        stager(relationTable, "StepRelation", relationOf, &TimeSheetStage::relations));
    t.add(timeSheetModule, u"commitTransaction"_s, {}, [](CallContext& ctx, const Params&) {
        // Declared outside the locked block so that it owns the stage during the write, which then
        // runs without holding workMutex. It is destroyed on return and on a throw alike, giving
        // the rows back to the account.
        std::unique_ptr<SessionWork> work;
        {
            std::lock_guard lock(ctx.session.workMutex);
            const auto it = ctx.session.work.find(timeSheetModule);
            if (it == ctx.session.work.end())
                throw noStart();
            // Committed or refused, the save is over.
            work = std::move(it->second);
            ctx.session.work.erase(it);
        }
        const auto& stage = static_cast<const TimeSheetStage&>(*work);
        if (stage.broken)
            throw badRequest(u"uložení harmonogramu obsahovalo odmítnutý řádek, nic nebylo uloženo."_s);
        // The limit is checked after the rows are written and within the same write, so it counts
        // what the tables now hold for the version.
        ctx.storage.write([&](QSqlDatabase& db) {
            commitStage(db, stage, ctx.user);
            requireScheduleWithin(db, stage.version, ctx.config.maxScheduleRows);
        });
        return noAnswer();
    });
}

// Nothing else here calls declareTimeSheet or addTimeSheetMethods; they are handed over when this
// constant is constructed.
const AreaRegistration projectTimeSheetRegistration({ declareTimeSheet, addTimeSheetMethods });

} // namespace

// Adds one rule to requireProjectEdit: in state 40, refused as an ended project, the schedule
// cannot be changed. Both the start and the commit of a save go through it.
VersionRights requireScheduleEdit(QSqlDatabase& db, const UserIdentity& user, qint64 version)
{
    const VersionRights r = requireProjectEdit(db, user, version);
    if (r.state == 40)
        throw badRequest(u"harmonogram ukončeného projektu nelze měnit."_s);
    return r;
}

// Counts the three tables together in one query; a table without rows for the version adds 0.
// Exactly maxRows rows are still accepted.
void requireScheduleWithin(QSqlDatabase& db, qint64 version, int maxRows)
{
    const qint64 rows = scalar(db,
        u"SELECT (SELECT COUNT(*) FROM PP_PROJ_TSH WHERE ID_VER = ?) + (SELECT COUNT(*) FROM "
        "PP_PROJ_TSH_SRC WHERE ID_VER = ?) + (SELECT COUNT(*) FROM PP_PROJ_TSH_REL WHERE ID_VER = ?)"_s,
        { version, version, version })
                            .toLongLong();
    if (rows > maxRows)
        throw badRequest(u"harmonogram verze by měl %1 řádků (úkolů, zdrojů a vazeb dohromady), smí jich mít "
                         "nejvýše %2."_s.arg(rows)
                             .arg(maxRows));
}

namespace {
// Row 1's dates and inclusive length in days from the version `v`: the project's start is its
// preparation when it has one, else its realisation.
const QString headStart = u"COALESCE(NULLIF(v.START_DATE, ''), v.START_DATE_RUN)"_s;
// Cutting both dates to their first 10 characters drops the time, so the difference is in whole
// days: 1 March to 5 March gives 4 + 1 = 5. It is null when either date is missing. It uses
// headStart and must stay defined after it.
const QString headDuration = u"CASE WHEN %1 IS NULL OR v.STOP_DATE IS NULL THEN NULL ELSE "
                             "CAST(julianday(substr(v.STOP_DATE, 1, 10)) - julianday(substr(%1, 1, 10)) "
                             "AS INTEGER) + 1 END"_s.arg(headStart);
} // namespace

// Creates the first row for a version whose schedule is still empty and leaves one that has any
// row untouched, so calling it again adds nothing.
void addScheduleHead(QSqlDatabase& db, qint64 versionId, const UserIdentity& user)
{
    if (scalar(db, u"SELECT 1 FROM PP_PROJ_TSH WHERE ID_VER = ?"_s, { versionId }).isValid())
        return;
    const QString now = platform::DateTime::currentDateTime().toWireText();
    // Takes the name from the project and the dates from the version. Type MAIN, number 1 and
    // level 1 fit what commitStage demands of a first row. The marks take the four author and time
    // values first, the version last.
    run(db,
        u"INSERT INTO PP_PROJ_TSH (ID_VER, STEP_NUMBER, NAME, START_DATE, STOP_DATE, STEP_DURATION, "
        u"STEP_LEVEL, "
        "STEP_TYPE, STEP_CODE, STATE, NOTIF, CREATE_ID_AUTH, CREATE_TIME, CHANGE_ID_AUTH, CHANGE_TIME) "
        "SELECT v.ID, 1, p.NAME, %1, v.STOP_DATE, %2, 1, 'MAIN', 0, 'A', 'N', ?, ?, ?, ? "
        "FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = v.ID_PROJ WHERE v.ID = ?"_s.arg(headStart, headDuration),
        { user.authId, now, user.authId, now, versionId });
    Storage::touch(db, u"PP_PROJ_TSH"_s);
}

// Brings the first row's dates and length in line with the version after these have changed; its
// name and the other steps stay as they are. The row is stamped as changed even if the dates come
// out the same.
void moveScheduleHead(QSqlDatabase& db, qint64 versionId, const UserIdentity& user)
{
    const QString now = platform::DateTime::currentDateTime().toWireText();
    // The five columns are set together from one subquery, tied to the updated row by its ID_VER.
    // The subquery's two marks precede the one in WHERE, hence the order of the values.
    const int moved = run(db,
        u"UPDATE PP_PROJ_TSH SET (START_DATE, STOP_DATE, STEP_DURATION, CHANGE_ID_AUTH, CHANGE_TIME) = "
        "(SELECT %1, v.STOP_DATE, %2, ?, ? FROM PP_PROJ_VER v WHERE v.ID = PP_PROJ_TSH.ID_VER) "
        "WHERE ID_VER = ? AND STEP_NUMBER = 1"_s.arg(headStart, headDuration),
        { user.authId, now, versionId })
                          .numRowsAffected();
    // A version without a first row updates nothing, and the table is then not reported as
    // touched.
    if (moved > 0)
        Storage::touch(db, u"PP_PROJ_TSH"_s);
}

} // namespace appserver
