#pragma once

#include "appserver/store/Catalogue.h"
#include "appserver/store/ListSpec.h"
#include "appserver/store/Storage.h"
#include "appserver/store/TableJson.h"
#include "appserver/store/UserIdentity.h"
#include "platform/ResultTable.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <functional>
#include <map>

namespace appserver {

// A module's list under a store's filter and order, as SQL with every value bound.
// Only the module's columns, display columns and filter rules are accepted as names.
class ListQuery {
public:
    // The user is the caller, for conditions about "me" and the module's rows he may read.
    ListQuery(const Module& module, const ListState& state, const UserIdentity& user);

    // Refuses a filter or order naming something the module does not know.
    static void check(const Module& module, const ListState& state, const UserIdentity& user);

    // Answers in the wire's table form, a large one produced as it is sent. from is 1-based.
    TableAnswer page(QSqlDatabase& db, qint64 from, qint64 count) const;
    TableAnswer all(QSqlDatabase& db) const;
    qint64 count(QSqlDatabase& db) const;
    // The count in a read of its own. A new search's count reads beside it, on a helper's
    // connection, the first page of `firstRows` rows (the caller's page), which the page call then
    // answers: the page's display columns cost as much as SQLite's search of thousands of rows.
    // A costly count of a large table is read in parts side by side (CountParts).
    qint64 count(Storage& storage, qint64 firstRows) const;
    // The 1-based place of the row in the list, 0 when the filter leaves it out, in a read of its
    // own: after a save has committed, never inside it, as finding the place may read the whole list
    // (seconds for a costly search), which would hold every other save.
    qint64 position(Storage& storage, qint64 id) const;

    // The record with the id regardless of the filter, as a one-row table (empty when missing or
    // not the user's to read).
    static std::string record(QSqlDatabase& db, const Module& module, qint64 id, const UserIdentity& user);

    // The list's ids in its order. Inside a Storage read or write they are remembered, and after a
    // write brought up to date once for every reader (read anew where the write cannot be followed
    // to the list's rows), so counting, paging anywhere and finding a row cost no more than the page.
    Storage::IdList ids(QSqlDatabase& db) const;

private:
    // Answers a list's first call (a new search's count or first page) without its ids, where it
    // can: true when it did.
    using FirstAnswer = std::function<bool(Storage& storage, const QString& key, quint64 generation)>;
    // The remembered list, brought up to date or read anew; null when `first` answered instead.
    Storage::IdList ids(QSqlDatabase& db, const FirstAnswer& first) const;
    // A new search's count; `beside`, where given, is its first page of `firstRows` rows, read by
    // the first helper of `together`; the count's parts take the helpers after it.
    qint64 count(QSqlDatabase& db, Storage::Together* together, const std::optional<std::string>* beside,
        qint64 firstRows, const std::vector<qint64>& bounds = {}) const;
    // The count in parts split at `bounds` (CountParts): the first part here, the others on the
    // helpers of `together` from `firstHelper` on.
    qint64 countInParts(QSqlDatabase& db, Storage::Together& together, const std::vector<qint64>& bounds,
        size_t firstHelper) const;
    // The count's statement, with the conditions of a part's range: ids from one bound, below another.
    QString countSql(bool from, bool below) const;
    // The first page of a list counted and not read: its rows as SQLite's LIMIT finds them, the
    // list's order mostly from an index.
    TableAnswer firstPage(QSqlDatabase& db, qint64 rows) const;
    QString memoKey() const;
    QString idsSql() const;
    // The list of older data brought up to date after the writes since: the rows they reached
    // taken out, and those of them the filter keeps put back in their places. Null when a write
    // cannot be followed to the list's rows, or reached so many that reading anew costs less;
    // then `readWhole` says which.
    Storage::IdList updated(
        QSqlDatabase& db, const Storage::Since& since, Storage::ListAnswer& readWhole) const;
    void addCondition(const FilterCondition& c);
    // Conditions joined by the value of one filter field (ID_SUBJ_YES_AND, SRC_AND).
    struct Group {
        bool all = true;
        QStringList conditions;
        QVariantList binds;
    };
    std::map<QString, Group> m_groups;
    void addLike(const QString& text);

    const Module& m_module;
    qint64 m_authId;
    QString m_where;
    QVariantList m_binds;
    QString m_order;
    int m_idOrder = 0; // 1 or -1: ordered by the id, ascending or descending, first
};

// A table answer of a method of its own: the query's columns in order, typed as declared.
platform::ResultTable queryTable(QSqlDatabase& db, const std::vector<TableColumn>& columns,
    const QString& sql, const QVariantList& binds = {});

// Selected columns and their reading into a result table, shared by every list of a module.
QString selectList(const Module& module, qint64 caller = 0);
std::vector<TableColumn> tableColumns(const Module& module);
platform::ResultTable readTable(const Module& module, QSqlQuery& query);

// One term of an order: an SQL expression over t, text compared in Czech.
struct OrderTerm {
    QString sql; // with its COLLATE CZECH when it is text
    QString column; // the module's plain column it sorts by, empty for other expressions
    bool descending = false;
};
// The module's default order, read from its declaration ("t.A, t.B DESC").
std::vector<OrderTerm> defaultOrder(const Module& module);
// The default order as SQL, for queries of a module's own methods.
QString orderSql(const Module& module);

} // namespace appserver
