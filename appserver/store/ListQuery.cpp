#include "appserver/store/ListQuery.h"

#include "appserver/sched/TimeBound.h"
#include "appserver/store/Collation.h"
#include "appserver/store/Errors.h"
#include "appserver/store/Schema.h"
#include "appserver/store/Storage.h"
#include "appserver/store/Values.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <algorithm>
#include <memory>
#include <numeric>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

struct Resolved {
    QString sql;
    ColumnType type = ColumnType::Text;
    QString key; // the column's sort key, where it has one
    QString folded; // its case-folded text, where it has one
};

// A keyed column's key and folded text, computed here for rows another program wrote.
Resolved keyed(const Module& m, const Column& c)
{
    Resolved r { u"t."_s + c.name, c.type, {}, {} };
    if (m.collationKeys.contains(c.name)) {
        r.key = u"COALESCE(t.%1, czech_key(t.%2))"_s.arg(sortKeyColumn(c.name), c.name);
        r.folded = u"COALESCE(t.%1, czech_fold(t.%2))"_s.arg(foldedColumn(c.name), c.name);
    }
    return r;
}

std::optional<Resolved> resolveName(const Module& m, const QString& name)
{
    if (const Column* c = m.column(name))
        return keyed(m, *c);
    // A column that depends on the reader is shown, never filtered or sorted by: the kept id
    // lists are shared by every reader.
    if (const Joined* j = m.joinedColumn(name); j && !j->sql.contains(QString::fromUtf16(callerToken)))
        return Resolved { j->sql, j->type, {}, {} };
    for (const FilterRule& r : m.filters) {
        if (!r.isCondition() && r.name.compare(name, Qt::CaseInsensitive) == 0)
            return Resolved { r.sql, r.valueType, {}, {} };
    }
    return std::nullopt;
}

// A display column that reads one column of the row its key names, "(SELECT a.C FROM T a WHERE
// a.ID = t.K)", as the condition "t.K IN (SELECT a.ID FROM T a WHERE a.C <op>)": the rows are
// found through the indexes of T.C and of K instead of by looking up every row's value (a card's
// rows of one project, held through their versions). Ids only: they compare alike either way,
// where a text could meet another collation. Empty for any other column.
QString throughKey(const Resolved& r, const QString& test)
{
    if (r.type != ColumnType::Id)
        return {};
    static const QRegularExpression lookup(
        u"^\\(SELECT (\\w+)\\.(\\w+) FROM (\\w+) \\1 WHERE \\1\\.ID = t\\.(\\w+)\\)$"_s);
    const auto m = lookup.match(r.sql);
    if (!m.hasMatch())
        return {};
    return u"t.%4 IN (SELECT %1.ID FROM %3 %1 WHERE %1.%2 %5)"_s.arg(
        m.captured(1), m.captured(2), m.captured(3), m.captured(4), test);
}

ServerError unknownColumn(const QString& name)
{
    return ServerError(CodeBadRequest, u"Filtr: neznámý sloupec %1."_s.arg(name.left(100)));
}

// The longest search text: the client's longest search field takes 200 characters. Past it a text
// is no search a user types, and each row's search costs its length besides the row's texts.
constexpr qsizetype maxSearchChars = 200;

QString searchText(const QString& value)
{
    const QString text = value.trimmed();
    if (text.size() > maxSearchChars)
        throw badRequest(u"hledaný text smí mít nejvýše %1 znaků."_s.arg(maxSearchChars));
    return text;
}

QString escapeLike(QString text)
{
    text.replace(QLatin1Char('\\'), u"\\\\"_s);
    text.replace(QLatin1Char('%'), u"\\%"_s);
    text.replace(QLatin1Char('_'), u"\\_"_s);
    return QLatin1Char('%') + text + QLatin1Char('%');
}

// "1,2,'a,b'": numbers bare, texts in single quotes ('' inside a text is one quote). What stands
// between a closing quote and the next comma is left out. Taken a run at a time: a list of 12,000
// ids is a filter a client sends.
QStringList splitInList(const QString& list)
{
    QStringList out;
    QString item;
    bool wasQuoted = false;
    const QStringView text(list);
    for (qsizetype i = 0; i < text.size();) {
        const QChar ch = text.at(i);
        if (ch == QLatin1Char('\'')) {
            wasQuoted = true;
            // The quoted text, '' read as one quote.
            for (++i;;) {
                const qsizetype close = text.indexOf(QLatin1Char('\''), i);
                if (close < 0)
                    throw ServerError(CodeBadRequest, u"Filtr: neukončený text v seznamu hodnot."_s);
                item += text.sliced(i, close - i);
                i = close + 1;
                if (i < text.size() && text.at(i) == QLatin1Char('\'')) {
                    item += QLatin1Char('\'');
                    ++i;
                    continue;
                }
                break;
            }
        } else if (ch == QLatin1Char(',')) {
            out << (wasQuoted ? item : item.trimmed());
            item.clear();
            wasQuoted = false;
            ++i;
        } else {
            qsizetype end = i;
            while (end < text.size() && text.at(end) != QLatin1Char(',') && text.at(end) != QLatin1Char('\''))
                ++end;
            if (!wasQuoted)
                item += text.sliced(i, end - i);
            i = end;
        }
    }
    if (wasQuoted || !item.trimmed().isEmpty())
        out << (wasQuoted ? item : item.trimmed());
    return out;
}

} // namespace

QString selectList(const Module& m, qint64 caller)
{
    QStringList cols;
    for (const Column& c : m.columns)
        cols << u"t."_s + c.name;
    for (const Joined& j : m.joined)
        cols << QString(j.sql).replace(QString::fromUtf16(callerToken), QString::number(caller)) + u" AS "_s
                + j.name;
    return cols.join(u", "_s);
}

namespace {

platform::ResultTable readRows(std::vector<TableColumn> columns, QSqlQuery& q)
{
    platform::ResultTable table;
    std::vector<ColumnType> types;
    for (const TableColumn& c : columns) {
        table.columns.push_back(wireColumn(c.name, c.type, c.size));
        types.push_back(c.type);
    }
    while (q.next()) {
        std::vector<QVariant> row(types.size());
        for (size_t i = 0; i < types.size(); ++i)
            row[i] = cellValue(types[i], q.value(int(i)));
        table.rows.push_back(std::move(row));
    }
    return table;
}

} // namespace

std::vector<TableColumn> tableColumns(const Module& m)
{
    std::vector<TableColumn> columns;
    for (const Column& c : m.columns)
        columns.push_back({ c.name, c.type, c.size });
    for (const Joined& j : m.joined)
        columns.push_back({ j.name, j.type, j.size });
    return columns;
}

platform::ResultTable readTable(const Module& m, QSqlQuery& q)
{
    return readRows(tableColumns(m), q);
}

namespace {

bool isText(ColumnType t)
{
    return t == ColumnType::Text || t == ColumnType::Flag;
}

QString czech(const Resolved& r)
{
    if (!r.key.isEmpty())
        return r.key;
    return isText(r.type) ? r.sql + u" COLLATE CZECH"_s : r.sql;
}

} // namespace

std::vector<OrderTerm> defaultOrder(const Module& m)
{
    static const QRegularExpression term(
        u"^\\s*(t\\.)?([A-Za-z_][A-Za-z0-9_]*)(\\s+COLLATE\\s+[A-Za-z]+)?(\\s+(ASC|DESC))?\\s*$"_s,
        QRegularExpression::CaseInsensitiveOption);
    std::vector<OrderTerm> out;
    for (const QString& part : m.order.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const auto match = term.match(part);
        const Column* c = match.hasMatch() ? m.column(match.captured(2)) : nullptr;
        if (!c) {
            out.push_back({ part.trimmed(), {}, false }); // an expression of its own, kept as declared
            continue;
        }
        const bool desc = match.captured(5).compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
        out.push_back({ czech(keyed(m, *c)), c->name, desc });
    }
    return out;
}

QString orderSql(const Module& m)
{
    QStringList terms;
    for (const OrderTerm& t : defaultOrder(m))
        terms << t.sql + (t.descending ? u" DESC"_s : QString());
    return terms.join(u", "_s);
}

platform::ResultTable queryTable(
    QSqlDatabase& db, const std::vector<TableColumn>& columns, const QString& sql, const QVariantList& binds)
{
    QSqlQuery q = run(db, sql, binds);
    return readRows(columns, q);
}

ListQuery::ListQuery(const Module& module, const ListState& state, const UserIdentity& user)
    : m_module(module)
    , m_authId(user.authId)
{
    for (const FilterRule& r : module.filters) {
        if (!r.joinedBy.isEmpty())
            m_groups.try_emplace(r.joinedBy.toUpper());
    }
    for (const FilterCondition& c : state.filter) {
        const auto g = m_groups.find(c.field.toUpper());
        if (g != m_groups.end())
            g->second.all = c.value.trimmed() == QLatin1String("A");
    }
    for (const FilterCondition& c : state.filter)
        addCondition(c);
    // A group's binds follow the conditions before it, as its text does.
    for (auto& [name, group] : m_groups) {
        if (group.conditions.isEmpty())
            continue;
        m_where += u" AND (%1)"_s.arg(group.conditions.join(group.all ? u" AND "_s : u" OR "_s));
        m_binds += group.binds;
    }
    if (module.readScope)
        m_where += u" AND (%1)"_s.arg(module.readScope(user, m_binds));
    QStringList order;
    QStringList sorted; // a term repeated later changes nothing and would hide an index
    for (const SortKey& k : state.sort) {
        const auto r = resolveName(module, k.field);
        if (!r)
            throw ServerError(CodeBadRequest, u"Řazení: neznámý sloupec %1."_s.arg(k.field.left(100)));
        const QString term = czech(*r);
        if (sorted.contains(term))
            continue;
        sorted << term;
        order << term + (k.descending ? u" DESC"_s : u" ASC"_s);
    }
    for (const OrderTerm& t : defaultOrder(module)) {
        if (!sorted.contains(t.sql))
            order << t.sql + (t.descending ? u" DESC"_s : QString());
    }
    // An order whose first term is the id: a row's place follows from its id alone.
    if (order.isEmpty() || order.first() == u"t.ID"_s || order.first() == u"t.ID ASC"_s)
        m_idOrder = 1;
    else if (order.first() == u"t.ID DESC"_s)
        m_idOrder = -1;
    order << u"t.ID"_s;
    m_order = order.join(u", "_s);
}

void ListQuery::check(const Module& module, const ListState& state, const UserIdentity& user)
{
    ListQuery probe(module, state, user);
}

void ListQuery::addCondition(const FilterCondition& c)
{
    if (c.field.isEmpty())
        return; // a filter panel's choice that narrows nothing
    if (c.field.compare(QLatin1String("LIKE"), Qt::CaseInsensitive) == 0) {
        addLike(searchText(c.value));
        return;
    }
    for (const QString& scope : m_module.scopeFields) {
        const QString v = c.value.trimmed();
        if (scope.compare(c.field, Qt::CaseInsensitive) == 0 && (v.isEmpty() || v == QLatin1String("-1"))) {
            m_where += u" AND 0"_s;
            return;
        }
    }
    for (const FilterRule& rule : m_module.filters) {
        if (rule.isCondition() && rule.name.compare(c.field, Qt::CaseInsensitive) == 0) {
            if (!rule.joinedBy.isEmpty()) {
                Group& group = m_groups[rule.joinedBy.toUpper()];
                if (!rule.listCondition) {
                    group.conditions << rule.condition(c.value.trimmed(), group.binds, m_authId);
                    return;
                }
                const QStringList items = splitInList(c.value);
                if (!items.isEmpty())
                    group.conditions << rule.listCondition(items, group.all, group.binds);
                return;
            }
            const QString cond = rule.condition(c.value.trimmed(), m_binds, m_authId);
            m_where += c.isNot ? u" AND NOT (%1)"_s.arg(cond) : u" AND (%1)"_s.arg(cond);
            return;
        }
    }
    FilterOp op = c.op;
    auto r = resolveName(m_module, c.field);
    if (!r) {
        // A range bound or a value list named after its column.
        static const std::pair<const char*, FilterOp> suffixes[] = { { "_FROM", FilterOp::GreaterOrEqual },
            { "_TO", FilterOp::LessOrEqual }, { "_IN", FilterOp::In } };
        for (const auto& [suffix, forced] : suffixes) {
            const QString s = QLatin1String(suffix);
            if (c.field.endsWith(s, Qt::CaseInsensitive)) {
                r = resolveName(m_module, c.field.chopped(s.size()));
                op = forced;
                break;
            }
        }
    }
    if (!r)
        throw unknownColumn(c.field);

    QString cond;
    switch (op) {
    case FilterOp::Like:
        if (!r->folded.isEmpty()) {
            // The same match as LIKE '%text%' with the case folded, found in the kept folded copy.
            cond = u"instr(%1, ?) > 0"_s.arg(r->folded);
            m_binds << foldCase(searchText(c.value));
            break;
        }
        cond = r->sql + u" LIKE ? ESCAPE '\\'"_s;
        m_binds << escapeLike(searchText(c.value));
        break;
    case FilterOp::In: {
        const QStringList items = splitInList(c.value);
        if (items.isEmpty()) {
            cond = u"0"_s;
            break;
        }
        // One array of the values, which SQLite makes an index of for the statement: each row is
        // looked up in it. Bound one by one, each value cost the driver a search of the statement's
        // parameters, the list's length squared (1.7 s a count at 24,000 values).
        m_binds << jsonValueList(r->type, items, c.field);
        const QString test = u"IN (SELECT value FROM json_each(?))"_s;
        // Negated, a row whose key names no row would differ: NOT (NULL IN ...) leaves it out.
        const QString through = c.isNot ? QString() : throughKey(*r, test);
        cond = through.isEmpty() ? r->sql + QLatin1Char(' ') + test : through;
        break;
    }
    default: {
        static const char* const ops[] = { "=", "<", "<=", ">", ">=" };
        const QVariant v = filterValue(r->type, c.value, c.field);
        if (!v.isValid()) {
            cond = r->sql + u" IS NULL"_s;
            break;
        }
        const QString test = QLatin1String(ops[int(op)]) + u" ?"_s;
        const QString through = c.isNot || op != FilterOp::Equal ? QString() : throughKey(*r, test);
        cond = through.isEmpty() ? r->sql + QLatin1Char(' ') + test : through;
        m_binds << v;
    }
    }
    m_where += c.isNot ? u" AND NOT (%1)"_s.arg(cond) : u" AND (%1)"_s.arg(cond);
}

void ListQuery::addLike(const QString& text)
{
    if (text.isEmpty())
        return;
    QStringList parts;
    const QString pattern = escapeLike(text);
    auto add = [&](const QString& sql) {
        parts << sql + u" LIKE ? ESCAPE '\\'"_s;
        m_binds << pattern;
    };
    for (const Column& c : m_module.columns) {
        if (c.type == ColumnType::Text)
            add(u"t."_s + c.name);
    }
    // Who created or last changed a row is not what a search over the list looks for: a person's
    // name would find every row that person typed.
    auto audit = [](const QString& name) {
        return name.startsWith(QLatin1String("CREATE_")) || name.startsWith(QLatin1String("CHANGE_"));
    };
    for (const Joined& j : m_module.joined) {
        if (j.type == ColumnType::Text && !audit(j.name))
            add(j.sql);
    }
    m_where += parts.isEmpty() ? u" AND 0"_s : u" AND (%1)"_s.arg(parts.join(u" OR "_s));
}

namespace {

QString idArray(const std::vector<qint64>& ids)
{
    QString out = u"["_s;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(',');
        out += QString::number(ids[i]);
    }
    return out + QLatin1Char(']');
}

// The longest first page read beside a new search's count: a window's page, not a whole list.
constexpr qint64 maxRowsBesideCount = 100;

// Beyond this many rows reached by the writes since, a list is read anew rather than brought up
// to date.
constexpr size_t maxUpdatedRows = 512;

// The first column of every row of a statement, as numbers, stepped by SQLite's own calls with the
// values bound as UTF-8: read one by one through QtSql, with its text bound as UTF-16, the ids of a
// new search of thousands of rows cost a fifth more than SQLite's count of them.
std::vector<qint64> readIds(QSqlDatabase& db, const QString& sql, const QVariantList& binds)
{
    std::vector<qint64> out;
    Prepared p(db, sql, binds, Prepared::Stepped {});
    while (p.step())
        out.push_back(p.int64(0));
    return out;
}

} // namespace

QString ListQuery::memoKey() const
{
    QString key = m_module.table + QChar(0x1F) + m_where + QChar(0x1F) + m_order;
    for (const QVariant& v : m_binds)
        key += QChar(0x1F) + QString::number(v.typeId()) + QLatin1Char(':') + v.toString();
    return key;
}

QString ListQuery::idsSql() const
{
    return u"SELECT t.ID FROM %1 t WHERE 1%2 ORDER BY %3"_s.arg(m_module.table, m_where, m_order);
}

Storage::IdList ListQuery::ids(QSqlDatabase& db) const
{
    return ids(db, {});
}

Storage::IdList ListQuery::ids(QSqlDatabase& db, const FirstAnswer& first) const
{
    const QString sql = idsSql();
    const auto read = [&] { return std::make_shared<const std::vector<qint64>>(readIds(db, sql, m_binds)); };
    Storage* storage = Storage::current();
    if (!storage)
        return read();
    const quint64 generation = storage->generation();
    const QString key = memoKey();
    const Storage::IdsLookup found = storage->lookUpIds(key);
    if (found.ids) {
        storage->countListAnswer(Storage::ListAnswer::Remembered);
        return found.ids;
    }
    Storage::ListAnswer answer = found.readWhole;
    Storage::IdList out = found.since ? updated(db, *found.since, answer) : nullptr;
    if (out) {
        storage->countListAnswer(Storage::ListAnswer::BroughtUpToDate);
    } else {
        storage->countListAnswer(answer);
        // A list never read (or not for this read's data): a new search's count and first page
        // need no ids of every row.
        const bool unread
            = answer == Storage::ListAnswer::NotRemembered || answer == Storage::ListAnswer::Unsettled;
        if (first && unread && first(*storage, key, generation))
            return nullptr;
        out = read();
    }
    const bool updatable = m_module.viewSql.isEmpty() || !m_module.rowsOfWrites.empty();
    storage->rememberIds(key, out, generation, storage->tablesReadBy(db, sql), updatable);
    return out;
}

Storage::IdList ListQuery::updated(
    QSqlDatabase& db, const Storage::Since& since, Storage::ListAnswer& readWhole) const
{
    using enum Storage::ListAnswer;
    // A written row of the module's table reaches its own list row alone, unless the filter or
    // the order reads other rows of the table (a parent's name, a subtree).
    const QRegularExpression word(u"\\b%1\\b"_s.arg(QRegularExpression::escape(m_module.table)),
        QRegularExpression::CaseInsensitiveOption);
    const bool ownRowsAlone
        = m_module.viewSql.isEmpty() && !word.match(m_where).hasMatch() && !word.match(m_order).hasMatch();
    // The list's rows the writes reached.
    std::vector<qint64> touched;
    for (const auto& [table, rows] : since.rows) {
        const auto declared = m_module.rowsOfWrites.find(table);
        const bool own = ownRowsAlone && table.compare(m_module.table, Qt::CaseInsensitive) == 0;
        if (declared == m_module.rowsOfWrites.end() && !own) {
            readWhole = NotFollowed;
            return nullptr;
        }
        if (own || declared->second.isEmpty()) {
            touched.insert(touched.end(), rows.begin(), rows.end());
            continue;
        }
        Prepared p(db, declared->second, { idArray(rows) });
        size_t found = 0;
        while (p.query().next()) {
            ++found;
            touched.push_back(p.query().value(1).toLongLong());
        }
        if (found < rows.size()) {
            readWhole = RowGone; // whose it was is not known
            return nullptr;
        }
    }
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    if (touched.size() > maxUpdatedRows) {
        readWhole = ManyRows;
        return nullptr;
    }
    if (touched.empty())
        return since.ids;
    // Those the filter keeps now, in the list's order.
    QVariantList binds { idArray(touched) };
    binds += m_binds;
    const std::vector<qint64> listed = readIds(db,
        u"SELECT t.ID FROM %1 t WHERE t.ID IN (SELECT value FROM json_each(?))%2 ORDER BY %3"_s.arg(
            m_module.table, m_where, m_order),
        binds);
    std::vector<qint64> rest;
    rest.reserve(since.ids->size());
    for (const qint64 id : *since.ids) {
        if (!std::binary_search(touched.begin(), touched.end(), id))
            rest.push_back(id);
    }
    // Each put back before the first of the rest it sorts before: a search of the rest, whose
    // rows the writes left as they were.
    bool failed = false;
    const auto before = [&](qint64 a, qint64 b) {
        if (m_idOrder != 0)
            return m_idOrder > 0 ? a < b : a > b;
        Prepared p(db,
            u"SELECT t.ID FROM %1 t WHERE t.ID IN (?, ?) ORDER BY %2 LIMIT 1"_s.arg(m_module.table, m_order),
            { a, b });
        const qint64 first = p.query().next() ? p.query().value(0).toLongLong() : 0;
        failed = failed || (first != a && first != b);
        return first == a;
    };
    auto out = std::make_shared<std::vector<qint64>>();
    out->reserve(rest.size() + listed.size());
    size_t at = 0;
    for (const qint64 id : listed) {
        size_t low = at;
        size_t high = rest.size();
        while (low < high) {
            const size_t middle = low + (high - low) / 2;
            if (before(rest[middle], id))
                low = middle + 1;
            else
                high = middle;
        }
        out->insert(out->end(), rest.begin() + qsizetype(at), rest.begin() + qsizetype(low));
        out->push_back(id);
        at = low;
    }
    out->insert(out->end(), rest.begin() + qsizetype(at), rest.end());
    if (failed) {
        readWhole = PlaceUnknown;
        return nullptr;
    }
    return out;
}

namespace {

// The most ids a page of a view of several tables binds; a longer one names them in its text.
constexpr size_t maxBoundIds = 1024;

// Rows first..last-1 of the ordered ids, in that order, with display columns computed for them
// only: no sort of whole rows, each row found by its id. A large answer spills to a file and is
// sent from it (tableAnswer).
TableAnswer rowsByIds(QSqlDatabase& db, const Module& m, const std::vector<qint64>& ids, size_t first,
    size_t last, qint64 caller)
{
    std::string list = "[";
    list.reserve((last - first) * 8 + 2);
    for (size_t i = first; i < last; ++i) {
        if (i > first)
            list += ',';
        list += std::to_string(ids[i]);
    }
    list += ']';
    const bool severalTables = m.viewSql.contains(u" UNION "_s, Qt::CaseInsensitive);
    if (severalTables && last - first <= maxBoundIds) {
        // A view of several tables' rows would be read whole to join it; the page's ids reach each
        // of its tables' keys instead, and their order puts the rows back. They are bound, their
        // count rounded up to a power of two with ids 0, which no row has (an empty page asks for
        // id 0 alone), so a page's statement is one of a few kept prepared: preparing the view's
        // arms anew took as long as reading the page.
        size_t bound = 1;
        while (bound < last - first)
            bound *= 2;
        QVariantList binds;
        binds.reserve(qsizetype(bound) + 1);
        for (size_t i = first; i < last; ++i)
            binds << ids[i];
        while (size_t(binds.size()) < bound)
            binds << qint64(0);
        binds << QString::fromLatin1(list)
                     .replace(QLatin1Char('['), QLatin1Char(','))
                     .replace(QLatin1Char(']'), QLatin1Char(','));
        QString marks = u"?"_s.repeated(qsizetype(bound));
        for (qsizetype i = qsizetype(bound) - 1; i > 0; --i)
            marks.insert(i, QLatin1Char(','));
        const QString sql
            = u"SELECT %1 FROM %2 t WHERE t.ID IN (%3) ORDER BY instr(?, ',' || t.ID || ',')"_s.arg(
                selectList(m, caller), m.table, marks);
        Prepared p(db, sql, binds);
        return tableAnswer(tableColumns(m), p.query());
    }
    if (severalTables) {
        // A longer page (a whole list) as a list of numbers in the text, not kept.
        const QString inList = first < last ? QString::fromLatin1(list.substr(1, list.size() - 2)) : u"0"_s;
        // Not kept as a prepared statement: its text is the page's own.
        const QString sql
            = u"SELECT %1 FROM %2 t WHERE t.ID IN (%3) ORDER BY instr(?, ',' || t.ID || ',')"_s.arg(
                selectList(m, caller), m.table, inList);
        const QVariantList binds = { u","_s + inList + u","_s };
        return tableAnswer(db, tableColumns(m), sql, binds);
    }
    // CROSS JOIN keeps the id list the outer loop, so rows come in its order; an ORDER BY would
    // make SQLite build and sort every row before the first one is read.
    const QString sql = u"SELECT %1 FROM json_each(?) j CROSS JOIN %2 t ON t.ID = j.value"_s.arg(
        selectList(m, caller), m.table);
    const QVariantList binds = { QString::fromLatin1(list) };
    Prepared p(db, sql, binds);
    return tableAnswer(tableColumns(m), p.query());
}

} // namespace

TableAnswer ListQuery::firstPage(QSqlDatabase& db, qint64 rows) const
{
    const std::vector<qint64> head = rows > 0
        ? readIds(db, idsSql() + u" LIMIT ?"_s, m_binds + QVariantList { rows })
        : std::vector<qint64> {};
    return rowsByIds(db, m_module, head, 0, head.size(), m_authId);
}

TableAnswer ListQuery::page(QSqlDatabase& db, qint64 from, qint64 count) const
{
    std::optional<TableAnswer> first;
    const Storage::IdList all = ids(db, [&](Storage& storage, const QString& key, quint64) {
        // The first page of a list just counted and not read: read beside the count, or found now.
        // Any other page reads the list whole.
        const std::optional<qint64> counted = storage.countedList(key);
        if (from != 1 || !counted)
            return false;
        if (std::optional<std::string> kept = storage.firstPage(key, m_authId, count))
            first = TableAnswer { std::move(*kept), {} };
        else
            first = firstPage(db, *counted > 0 ? count : 0);
        return true;
    });
    if (first)
        return std::move(*first);
    const size_t from0 = size_t(qBound<qint64>(0, from - 1, qint64(all->size())));
    const size_t last = size_t(qMin<qint64>(qint64(all->size()), qint64(from0) + qMax<qint64>(count, 0)));
    return rowsByIds(db, m_module, *all, from0, last, m_authId);
}

TableAnswer ListQuery::all(QSqlDatabase& db) const
{
    const Storage::IdList all = ids(db);
    return rowsByIds(db, m_module, *all, 0, all->size(), m_authId);
}

qint64 ListQuery::count(QSqlDatabase& db) const
{
    return count(db, nullptr, nullptr, 0);
}

qint64 ListQuery::count(Storage& storage, qint64 firstRows) const
{
    // Told before the read begins, so that the helpers' reads begin with it, the first with its
    // page to read.
    const bool newSearch = !storage.knowsList(memoKey());
    const bool withPage = newSearch && firstRows > 0 && firstRows <= maxRowsBesideCount
        && storage.countParts().pageBeside(storage.readsUnderWay());
    const std::vector<qint64> bounds = newSearch
        ? storage.countParts().bounds(m_module.table, countSql(true, true), storage.readsUnderWay())
        : std::vector<qint64>();
    if (!withPage && bounds.empty())
        return storage.read([&](QSqlDatabase& db) { return count(db); });
    std::optional<std::string> beside;
    std::function<void(QSqlDatabase&)> page;
    if (withPage) {
        page = [&](QSqlDatabase& on) {
            // A page that could not be read beside is read by its own call.
            try {
                beside = firstPage(on, firstRows).whole;
            } catch (const std::exception&) {
                beside.reset();
            }
        };
    }
    return storage.readTogether(
        bounds.size() + (withPage ? 1 : 0),
        [&](QSqlDatabase& db, Storage::Together& together) {
            return count(db, &together, withPage ? &beside : nullptr, firstRows, bounds);
        },
        page);
}

QString ListQuery::countSql(bool from, bool below) const
{
    return u"SELECT COUNT(*) FROM %1 t WHERE 1%2%3%4"_s.arg(m_module.table, m_where,
        from ? u" AND t.ID >= ?"_s : QString(), below ? u" AND t.ID < ?"_s : QString());
}

qint64 ListQuery::countInParts(QSqlDatabase& db, Storage::Together& together,
    const std::vector<qint64>& bounds, size_t firstHelper) const
{
    // Part i holds the ids from bounds[i - 1] to below bounds[i]; the first and the last are open.
    const auto part = [this, &bounds](QSqlDatabase& on, size_t i) {
        QVariantList binds = m_binds;
        if (i > 0)
            binds << bounds[i - 1];
        if (i < bounds.size())
            binds << bounds[i];
        Prepared p(on, countSql(i > 0, i < bounds.size()), binds, Prepared::Stepped {});
        return p.step() ? p.int64(0) : qint64(0);
    };
    // Shared with the helpers: on a failure here they may still be writing into it as it unwinds,
    // until the read side by side waits for them.
    const auto counts = std::make_shared<std::vector<qint64>>(bounds.size() + 1, 0);
    for (size_t i = 1; i <= bounds.size(); ++i)
        together.run(
            firstHelper + i - 1, [part, counts, i](QSqlDatabase& on) { (*counts)[i] = part(on, i); });
    (*counts)[0] = part(db, 0);
    together.wait();
    return std::accumulate(counts->begin(), counts->end(), qint64(0));
}

qint64 ListQuery::count(QSqlDatabase& db, Storage::Together* together,
    const std::optional<std::string>* beside, qint64 firstRows, const std::vector<qint64>& bounds) const
{
    qint64 counted = 0;
    const Storage::IdList all = ids(db, [&](Storage& storage, const QString& key, quint64 generation) {
        // Counted as SQLite counts, the first time; a list counted again (a page turn, another
        // reader of it) is read whole and kept, to be paged anywhere and brought up to date.
        if (storage.countedList(key))
            return false;
        // Read alone (its reads side by side begun again too often, or no helpers free): whole.
        if (bounds.empty() || !together || together->size() == 0) {
            Prepared p(db, countSql(false, false), m_binds, Prepared::Stepped {});
            counted = p.step() ? p.int64(0) : 0;
            storage.countParts().learn(db, m_module.table, countSql(true, true), p.stepsTaken());
        } else {
            counted = countInParts(db, *together, bounds, beside ? 1 : 0);
        }
        storage.rememberCount(key, counted, generation);
        if (!together || !beside)
            return true;
        together->wait();
        // A page of no rows reads none; one spilled to a file is left to its call.
        if (*beside && counted > 0 && !(*beside)->empty())
            storage.rememberFirstPage(key, { m_authId, firstRows, **beside }, generation);
        return true;
    });
    return all ? qint64(all->size()) : counted;
}

qint64 ListQuery::position(Storage& storage, qint64 id) const
{
    // Read once a save has committed: its failure must not tell the user that the save failed, or
    // the same record is saved again. The time bound's own message says so already.
    try {
        return storage.read([&](QSqlDatabase& db) {
            const Storage::IdList all = ids(db);
            const auto it = std::find(all->begin(), all->end(), id);
            return it == all->end() ? 0 : qint64(it - all->begin()) + 1;
        });
    } catch (const std::exception& e) {
        if (TimeBound::interruptedHere())
            throw;
        qWarning("%s: the list position after a save failed: %s", qPrintable(m_module.name), e.what());
        throw ServerError(CodeGeneral,
            u"Databáze: změny se uložily, ale místo záznamu v seznamu se nepodařilo zjistit. Načtěte "
            "prosím zobrazená data znovu."_s);
    }
}

std::string ListQuery::record(QSqlDatabase& db, const Module& module, qint64 id, const UserIdentity& user)
{
    QVariantList binds { id };
    const QString scope = module.readScope ? u" AND (%1)"_s.arg(module.readScope(user, binds)) : QString();
    Prepared p(db,
        u"SELECT %1 FROM %2 t WHERE t.ID = ?%3"_s.arg(selectList(module, user.authId), module.table, scope),
        binds);
    return tableJson(tableColumns(module), p.query());
}

} // namespace appserver
