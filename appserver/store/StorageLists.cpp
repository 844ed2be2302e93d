#include "appserver/sched/LongCalls.h"
#include "appserver/sched/TimeBound.h"
#include "appserver/store/Collation.h"
#include "appserver/store/Storage.h"
#include "appserver/store/StorageState.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

int noteRead(void* tables, int action, const char* table, const char*, const char*, const char*)
{
    if (action == SQLITE_READ && table)
        static_cast<std::set<QString>*>(tables)->insert(QString::fromUtf8(table).toUpper());
    return SQLITE_OK;
}

constexpr size_t maxRememberedIds = 4'000'000;
constexpr size_t maxRememberedValues = 1024;
// New searches' first pages kept for their next call, of a hundred rows at most: a hundred
// kilobytes each.
constexpr size_t maxRememberedPages = 32;
// Lists remembered at most: each search typed leaves one.
constexpr size_t maxRememberedLists = 512;

} // namespace

bool Storage::holds(const Remembered& r, quint64 generation) const
{
    // Inside a write, its own changes are not yet marked.
    if (t_changed && t_current == this) {
        for (const QString& table : r.tables) {
            if (t_changed->count(table))
                return false;
        }
    }
    if (r.generation == generation)
        return true;
    if (r.tables.isEmpty())
        return false;
    const quint64 earlier = std::min(r.generation, generation);
    if (m_kept.writtenAll > earlier)
        return false;
    for (const QString& table : r.tables) {
        const auto it = m_kept.written.find(table);
        if (it != m_kept.written.end() && it->second > earlier)
            return false;
        if (writtenUncountedSince(table, earlier))
            return false;
    }
    return true;
}

bool Storage::writtenUncountedSince(const QString& table, quint64 generation) const
{
    return m_kept.writtenUncounted > generation && !m_countedTables.count(table);
}

bool Storage::writesKnownSince(const Remembered& r) const
{
    return !writesUnknownSince(r);
}

std::optional<Storage::ListAnswer> Storage::writesUnknownSince(const Remembered& r) const
{
    if (!r.updatable || r.tables.isEmpty())
        return ListAnswer::NotUpdatable;
    if (m_kept.writtenAll > r.generation)
        return ListAnswer::UnknownWrite;
    for (const QString& table : r.tables) {
        const auto it = m_kept.writtenElsewhere.find(table);
        if ((it != m_kept.writtenElsewhere.end() && it->second > r.generation)
            || writtenUncountedSince(table, r.generation))
            return ListAnswer::UnknownWrite;
    }
    if (m_kept.logFrom > r.generation)
        return ListAnswer::LogDropped;
    for (const QString& table : r.tables) {
        const auto it = m_kept.writtenWhole.find(table);
        if (it != m_kept.writtenWhole.end() && it->second > r.generation)
            return ListAnswer::LargeWrite;
    }
    return std::nullopt;
}

std::variant<std::map<QString, std::vector<qint64>>, Storage::ListAnswer> Storage::writtenSince(
    const Remembered& r) const
{
    if (const auto unknown = writesUnknownSince(r))
        return *unknown;
    std::map<QString, std::vector<qint64>> out;
    // The log is in the order of the writes: the latest, back to the list's data.
    for (auto w = m_kept.log.rbegin(); w != m_kept.log.rend() && w->generation > r.generation; ++w) {
        if (!r.tables.contains(w->table))
            continue;
        if (w->all)
            return ListAnswer::LargeWrite;
        std::vector<qint64>& rows = out[w->table];
        rows.insert(rows.end(), w->rows.begin(), w->rows.end());
    }
    return out;
}

Storage::IdsLookup Storage::lookUpIds(const QString& key)
{
    IdsLookup out;
    // Its data may be newer than its generation: what was kept for that is not for this read.
    if (!settledHere()) {
        out.readWhole = ListAnswer::Unsettled;
        step(Step::LogRead);
        return out;
    }
    MutexLock lock(m_keptLock);
    const quint64 now = generation();
    // Inside a write, what it reads may be its own changes, which no other reader sees.
    const bool writing = t_changed && t_current == this;
    for (;;) {
        const auto it = m_kept.lists.find(key);
        if (it != m_kept.lists.end() && holds(it->second, now)) {
            it->second.lastUse = ++m_kept.clock;
            out.ids = it->second.ids;
            return out;
        }
        const auto making = m_kept.making.find(key);
        if (writing || making == m_kept.making.end() || making->second != now) {
            if (writing) {
                out.readWhole = ListAnswer::InsideWrite;
            } else if (it != m_kept.lists.end() && it->second.generation < now) {
                auto rows = writtenSince(it->second);
                if (auto* known = std::get_if<0>(&rows))
                    out.since = Since { it->second.ids, std::move(*known) };
                else
                    out.readWhole = std::get<1>(rows);
            }
            break;
        }
        // Another reader of the same data makes it: remembered when it is done (unless too large).
        // Its maker may wait for a long call's slot: this call's is not held meanwhile.
        LongCalls::stepAside();
        m_made.wait(lock);
    }
    // A call posted as long makes its list for itself alone: a short call waiting for it would
    // wait for its slot and its background turns.
    if (!writing && !m_kept.making.count(key) && !LongCalls::longFromStart()) {
        m_kept.making[key] = now;
        out.m_storage = this;
        out.m_key = key;
    }
    lock.unlock();
    // A row written by several writes is one row of the list: sorted out of the lock.
    if (out.since) {
        for (auto& [table, rows] : out.since->rows) {
            std::sort(rows.begin(), rows.end());
            rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        }
    }
    step(Step::LogRead);
    return out;
}

Storage::IdsLookup::IdsLookup(IdsLookup&& other) noexcept
    : ids(std::move(other.ids))
    , since(std::move(other.since))
    , readWhole(other.readWhole)
    , m_storage(std::exchange(other.m_storage, nullptr))
    , m_key(std::move(other.m_key))
{
}

Storage::IdsLookup::~IdsLookup()
{
    if (!m_storage)
        return;
    {
        const MutexLock lock(m_storage->m_keptLock);
        m_storage->m_kept.making.erase(m_key);
    }
    m_storage->m_made.notifyAll();
}

QStringList Storage::tablesRead(QSqlDatabase& db, const QString& sql)
{
    sqlite3* handle = sqliteHandle(db);
    std::set<QString> tables;
    sqlite3_set_authorizer(handle, noteRead, &tables);
    sqlite3_stmt* statement = nullptr;
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &statement, nullptr);
    sqlite3_finalize(statement);
    sqlite3_set_authorizer(handle, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return {};
    return QStringList(tables.begin(), tables.end());
}

QStringList Storage::tablesReadBy(QSqlDatabase& db, const QString& sql)
{
    {
        const MutexLock lock(m_keptLock);
        if (const auto it = m_kept.tablesRead.find(sql); it != m_kept.tablesRead.end())
            return it->second;
    }
    QStringList tables = tablesRead(db, sql);
    if (tables.isEmpty())
        return tables; // told nothing: asked again next time
    const MutexLock lock(m_keptLock);
    // The texts are the catalogue's lists under the shapes of their filters: a few hundred.
    if (m_kept.tablesRead.size() >= maxStatements)
        m_kept.tablesRead.clear();
    m_kept.tablesRead.emplace(sql, tables);
    return tables;
}

Storage::Value Storage::remembered(Values Kept::*kept, const QString& key)
{
    if (!settledHere())
        return nullptr;
    const MutexLock lock(m_keptLock);
    const Values& values = m_kept.*kept;
    if (values.generation != generation())
        return nullptr;
    const auto it = values.byKey.find(key);
    return it == values.byKey.end() ? nullptr : it->second;
}

void Storage::remember(Values Kept::*kept, const QString& key, Value value, quint64 generation, size_t most)
{
    if (TimeBound::interruptedHere() || !settledHere())
        return;
    // Freed once the lock is let go.
    std::unordered_map<QString, Value> older;
    const MutexLock lock(m_keptLock);
    if (generation != m_generation)
        return;
    Values& values = m_kept.*kept;
    // Values of older data go first; a few hundred keys are enough.
    if (values.generation != generation || values.byKey.size() >= most) {
        older.swap(values.byKey);
        values.generation = generation;
    }
    values.byKey.insert_or_assign(key, std::move(value));
}

Storage::Value Storage::rememberedValue(const QString& key)
{
    return remembered(&Kept::values, key);
}

void Storage::rememberValue(const QString& key, Value value, quint64 generation)
{
    remember(&Kept::values, key, std::move(value), generation, maxRememberedValues);
}

std::optional<qint64> Storage::countedList(const QString& key)
{
    const Value counted = remembered(&Kept::counted, key);
    return counted ? std::optional<qint64>(*static_cast<const qint64*>(counted.get())) : std::nullopt;
}

void Storage::rememberCount(const QString& key, qint64 count, quint64 generation)
{
    remember(&Kept::counted, key, std::make_shared<const qint64>(count), generation, maxRememberedValues);
}

bool Storage::knowsList(const QString& key)
{
    {
        const MutexLock lock(m_keptLock);
        if (m_kept.lists.contains(key))
            return true;
    }
    return countedList(key).has_value();
}

std::optional<std::string> Storage::firstPage(const QString& key, qint64 caller, qint64 rows)
{
    const Value kept = remembered(&Kept::firstPages, key);
    const auto* page = static_cast<const FirstPage*>(kept.get());
    if (!page || page->caller != caller || page->rows != rows)
        return std::nullopt;
    return page->text;
}

void Storage::rememberFirstPage(const QString& key, FirstPage page, quint64 generation)
{
    remember(&Kept::firstPages, key, std::make_shared<const FirstPage>(std::move(page)), generation,
        maxRememberedPages);
}

void Storage::rememberIds(
    const QString& key, IdList ids, quint64 generation, QStringList tables, bool updatable)
{
    // A read cut short by its call's time bound may have seen only some of the rows.
    if (!ids || ids->size() > maxRememberedIds / 4 || TimeBound::interruptedHere() || !settledHere())
        return;
    // Lists let go are freed once the lock is (a large one gives its pages back to the system).
    std::vector<IdList> dropped;
    const MutexLock lock(m_keptLock);
    Remembered entry { generation, ++m_kept.clock, std::move(ids), std::move(tables), updatable };
    if (!holds(entry, m_generation))
        return;
    const auto drop = [&](std::unordered_map<QString, Remembered>::iterator it) REQUIRES(m_keptLock) {
        m_kept.ids -= it->second.ids->size();
        dropped.push_back(std::move(it->second.ids));
        return m_kept.lists.erase(it);
    };
    // Lists of older data that cannot be brought up to date go first, then the least recently
    // used.
    for (auto it = m_kept.lists.begin(); it != m_kept.lists.end();)
        it = !holds(it->second, m_generation) && !writesKnownSince(it->second) ? drop(it) : std::next(it);
    if (const auto old = m_kept.lists.find(key); old != m_kept.lists.end())
        drop(old);
    while (!m_kept.lists.empty()
        && (m_kept.ids + entry.ids->size() > maxRememberedIds || m_kept.lists.size() >= maxRememberedLists)) {
        auto oldest = m_kept.lists.begin();
        for (auto it = m_kept.lists.begin(); it != m_kept.lists.end(); ++it) {
            if (it->second.lastUse < oldest->second.lastUse)
                oldest = it;
        }
        drop(oldest);
        ++m_listsEvicted;
    }
    m_kept.ids += entry.ids->size();
    m_kept.lists[key] = std::move(entry);
}

quint64 Storage::listAnswers(ListAnswer answer) const
{
    return m_listAnswers[size_t(answer)];
}

quint64 Storage::listsEvicted() const
{
    return m_listsEvicted;
}

void Storage::countListAnswer(ListAnswer answer)
{
    ++m_listAnswers[size_t(answer)];
}

} // namespace appserver
