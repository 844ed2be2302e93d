#pragma once

#include "appserver/Catalogue.h"
#include "appserver/ListSpec.h"
#include "platform/ResultTable.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <map>

namespace appserver {

// A module's list under a store's filter and order, as SQL with every value bound.
// Only the module's columns, display columns and filter rules are accepted as names.
class ListQuery {
public:
    // authId is the caller, for conditions about "me".
    ListQuery(const Module& module, const ListState& state, qint64 authId);

    // Refuses a filter or order naming something the module does not know.
    static void check(const Module& module, const ListState& state, qint64 authId);

    platform::ResultTable page(QSqlDatabase& db, qint64 from, qint64 count) const; // from is 1-based
    platform::ResultTable all(QSqlDatabase& db) const;
    qint64 count(QSqlDatabase& db) const;
    // The 1-based place of the row in the list, 0 when the filter leaves it out.
    qint64 position(QSqlDatabase& db, qint64 id) const;

    // The record with the id regardless of the filter, as a one-row table (empty when missing).
    static platform::ResultTable record(QSqlDatabase& db, const Module& module, qint64 id);

private:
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
};

// A table answer of a method of its own: the query's columns in order, typed as declared.
struct TableColumn {
    QString name;
    ColumnType type = ColumnType::Text;
    int size = 0;
};
platform::ResultTable queryTable(QSqlDatabase& db, const std::vector<TableColumn>& columns,
    const QString& sql, const QVariantList& binds = {});

// Selected columns and their reading into a result table, shared by every list of a module.
QString selectList(const Module& module);
platform::ResultTable readTable(const Module& module, QSqlQuery& query);

} // namespace appserver
