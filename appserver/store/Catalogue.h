#pragma once

#include "appserver/store/ListSpec.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <nlohmann/json.hpp>

class QSqlDatabase;

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace appserver {

class MethodTable;
struct ServerConfig;
struct UserIdentity;

enum class ColumnType { Id, Integer, Text, Flag, Money, Number, Date };

// Where a column's value comes from on a write.
enum class ColumnSource {
    Record, // the record's field of the same name (underscores and case ignored) or `field`
    State, // "A" on add, "N" on archive; never taken from a record
    Order, // next free number on add when the record leaves it 0
    Audit, // who and when: set by the server
    Server, // kept by the server's own work (a module's write hooks or methods)
};

struct Column {
    QString name;
    ColumnType type = ColumnType::Text;
    int size = 0;
    ColumnSource source = ColumnSource::Record;
    QString field; // record field name when the plain rule does not find it
    bool parent = false; // the row's parent: given on add, never null
    bool fixed = false; // once it holds a value, no update changes it
    bool keptWhenBlank = false; // an update that sends it empty or blank keeps the stored value
    // A text of several lines: tabs and line breaks are its own, other control characters not.
    bool memo = false;
    // A raw name the module cleans of control characters itself (a file's name as sent).
    bool cleaned = false;
};

enum class WriteKind { Add, Update, Archive, Renew };

struct UserIdentity;
class RecordFields;

// A write as a module's hooks see it: `id` is the record's (0 on add) before the write, and the
// written row's after it; `fields` the record as the writer reads it.
struct WriteRequest {
    WriteKind kind;
    qint64 id;
    const RecordFields& fields;
    const UserIdentity& user;
};

// A display column computed from other tables; `sql` is an expression over the alias t. The token
// `callerToken` in it stands for the reading user's login identity (a number, never user text).
inline constexpr const char16_t* callerToken = u":CALLER";
struct Joined {
    QString name;
    ColumnType type = ColumnType::Text;
    int size = 0;
    QString sql;
};

// A filter name that is not a column: an SQL expression compared with the value by the
// condition's operator, or a condition of its own that binds what it needs ("0" may stand for
// the caller). Conditions of rules with the same `joinedBy` are joined by the value of that filter
// field: "A" (or none sent) all of them, else any. A rule with a `listCondition` takes a comma
// list ('quoted' texts allowed) as one condition of the group, met by any of its items or, where
// the group joins by all, by every one: one lookup in the list a row, however long it is.
struct FilterRule {
    QString name;
    QString sql;
    ColumnType valueType = ColumnType::Integer;
    std::function<QString(const QString& value, QVariantList& binds, qint64 authId)> condition;
    QString joinedBy;
    std::function<QString(const QStringList& items, bool all, QVariantList& binds)> listCondition;

    // A condition of its own, not an expression to compare.
    bool isCondition() const { return condition || listCondition; }
};

// One server module answering the uniform method set over one table.
struct Module {
    QString name; // TdsnProjectPlaces; matched case-insensitively
    QString table; // also the name lastTableChange answers for
    std::vector<Column> columns; // the first is the key ID
    std::vector<Joined> joined;
    std::vector<FilterRule> filters;
    QString order; // default order over t, before the tie-break on t.ID
    QStringList scopeFields; // "-1" or "" there gives no rows
    QStringList lookupColumns; // further columns reads find rows by, an index each (ids get one anyway)
    // Text columns the lists sort and search by in bulk: each has a sort key (<column>_CZKEY) and
    // a case-folded copy (<column>_CZFOLD) beside it in the table, which a view of it selects too.
    QStringList collationKeys;
    // Conditions a store adds to whatever filter its client sent (the card's own rows: active only).
    std::map<QString, std::vector<FilterCondition>> storeConditions;
    // Store names the module's client sends besides none, "DEFAULT" (its list) and "DICTIONARY" (its
    // picker) and those with conditions above; a name ending in "_#" stands for that stem followed
    // by a number. No other store is listed or keeps a filter.
    QStringList stores;
    QStringList rightNew, rightEdit, rightDelete; // any of them (or "Role_Admin"); empty: only "Role_Admin"
    QStringList rightsRead; // any of them (or "Role_Admin") reads rows; empty: every user
    QStringList required; // text columns a write may not leave blank
    // Fields of the module's record that the server does not keep; sent, they are read and dropped.
    QStringList otherFields;
    // Fields a record carries for its request alone (keys tying together the rows of one save):
    // decoded like columns, never stored.
    std::vector<Column> requestFields;
    // Rows the user may read: an SQL condition over t, binding what it needs; none: every row.
    std::function<QString(const UserIdentity&, QVariantList& binds)> readScope;
    bool editsActiveOnly = false; // an archived row is renewed before it is changed
    // A module's own rules and work of a write, both inside its transaction; either throws to
    // refuse. `beforeWrite` sees the row as it was (deadlines, a department that stays, the right
    // on the row before a change; an existing row for anything but an add); `afterWrite` sees the
    // row as written (what the client enforces by greying out, the right on the row after an add
    // or update, rows the server keeps).
    std::function<void(QSqlDatabase&, const WriteRequest& request)> beforeWrite;
    std::function<void(QSqlDatabase&, const WriteRequest& request)> afterWrite;
    // A rule that reads the server's settings (an outside system switched on or off), run by the
    // uniform write methods inside the write's transaction, after `afterWrite`.
    std::function<void(QSqlDatabase&, WriteKind, qint64 id, const ServerConfig&)> settingsRule;
    // Writes decided by the row itself (its project's edit right, asked in the hooks) instead of
    // the right codes above.
    bool rightsByRow = false;
    bool writable = true;
    bool undelete = true;
    bool singleDefault = false; // DEFAULT_VALUE "A" on one row at most
    bool ownsTable = true; // false: another module creates the table
    bool methods = true; // false: a table the server keeps, with no methods of its own
    QString viewSql; // the table is a view of other tables, defined by this SELECT
    // How a written row of another table reaches the module's rows, for lists brought up to date
    // after a write instead of read anew (a table's own rows reach themselves, a view's none): by
    // table (upper case), SQL giving each written id that is still there (bound as a JSON array)
    // with the id of the module's row it belongs to; empty SQL: the written row's id is the
    // module row's. A list that reads another table written since, or a written row no longer
    // found, is read anew.
    std::map<QString, QString> rowsOfWrites;
    // Statements run once every table and view is made, at each start (triggers, mending of rows
    // an older server left); each must do nothing the second time.
    QStringList schemaSql;
    qint64 idsAbove = 0; // a new table's ids start above this, so tables can share one id space
    // Rows that belong to a project version: SQL over the row alias t giving the version's id.
    // Every write of such a row leaves an audit entry of the version, naming `auditName`.
    QString auditVersion;
    QString auditName;

    const Column* column(const QString& name) const;
    const Joined* joinedColumn(const QString& name) const;
    bool hasColumn(const QString& name) const { return column(name) != nullptr; }
    bool knowsStore(const QString& store) const;
};

// The modules the server knows; each area adds its own with a declaration.
class Catalogue {
public:
    static const Catalogue& instance();

    void add(Module module);
    const Module* find(const QString& name) const;
    const std::vector<std::unique_ptr<Module>>& modules() const { return m_modules; }

private:
    std::vector<std::unique_ptr<Module>> m_modules;
};

// One area of the server: the modules it declares and the handlers of their deviating methods.
// An area is one file under modules/ holding one `const AreaRegistration` of its own; nothing
// else names it.
struct Area {
    void (*declare)(Catalogue&) = nullptr;
    void (*methods)(MethodTable&) = nullptr;
    const char* file = nullptr; // set by the registration
};
struct AreaRegistration {
    explicit AreaRegistration(Area area, const char* file = __builtin_FILE());
};
// Every registered area, in the order of their files' names; their modules are declared and their
// methods added in this order, whatever order the linker put the files' objects in (a unity build
// links its batches back to front).
const std::vector<Area>& areas();

// Declaration helpers shared by the areas.
Column idColumn();
Column text(const QString& name, int size);
Column memo(const QString& name, int size); // a text of several lines
Column cleanedText(const QString& name, int size); // a raw name the module cleans itself
Column flag(const QString& name);
Column id(const QString& name);
Column integer(const QString& name);
Column money(const QString& name);
Column number(const QString& name);
Column date(const QString& name);
Column stateColumn();
Column serverKept(Column c); // kept by the server's own work, never taken from a record
Column fromField(Column c, const QString& field); // read from a record field of another name
Column parentColumn(Column c); // the row's parent, never null
Column fixedOnceSet(Column c);
// A text a client's form does not show and sends back empty: an empty one changes nothing stored.
Column keptWhenBlank(Column c);
std::vector<Column> auditColumns();
std::vector<Joined> auditNames();
// The NAME of the code-list row that the row's id column names.
Joined codeName(const char* name, const char* table, const char* idColumn);

// A table the server keeps, with no methods of its own; named as its table.
Module keptTable(const QString& table, std::vector<Column> columns);

// A plain code list: ID, NAME, STATE, DEFAULT_VALUE, ORDER_FIELD and what `extra` adds.
Module codeList(const QString& module, const QString& table, const QString& rightStem,
    std::vector<Column> extra = {}, bool audit = false);

} // namespace appserver
