#pragma once

#include "platform/DataColumn.h"
#include "registers/u_RegisterProxy.h"
#include "server/RecordClass.h"

#include <QStringList>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

class TProjectDetailForm;

// What a register is: its server module, its stores, the columns of its list, its dialog's
// fields, the actions it has, who may use them and what runs after its writes. The data module,
// the list window and the edit dialog read everything from here; a register is one of these.
namespace registers {

enum Action : unsigned {
    New = 1,
    Edit = 2,
    Delete = 4,
    Renew = 8,
    Export = 16,
    Select = 32,
    Search = 64,
};

// The lists that hang on a parent send the parent's id as their filter on every page.
enum class Scope { None, Project, Version, Master };

// The row pictures a grid column can show, by the application module's getters.
enum class RowIcon { State, StateDoc, Check, Source, Flag };

struct IconColumn {
    QString column;
    RowIcon icon;
};

// One edited field of the dialog: its column of the dialog's row, its control, whether it must be
// filled, and where its value goes in the record sent to the server.
struct Field {
    enum class Kind { Text, Memo, Check, Date, Lookup };
    QString column;
    QString label;
    Kind kind = Kind::Text;
    bool required = false;
    // Lookup: the code-list table the combo lists (key ID, text NAME), found by name.
    QString lookupTable;
    std::function<void(wire::Record& record, const QVariant& value)> store;

    Field& mandatory()
    {
        required = true;
        return *this;
    }
};

namespace detail {
template <class M> M fromValue(const QVariant& v)
{
    if constexpr (std::is_same_v<M, QString>)
        return v.toString();
    else if constexpr (std::is_same_v<M, qint64>)
        return v.isValid() ? v.toLongLong() : qint64(0);
    else
        return v.value<M>();
}
} // namespace detail

// A field whose value goes into the record member as it stands in the row (a check box's "A"/"N").
template <class Rec, class M, class Owner>
Field field(Field::Kind kind, QString column, QString label, M Owner::*member)
{
    Field f;
    f.column = std::move(column);
    f.label = std::move(label);
    f.kind = kind;
    f.store = [member](wire::Record& record, const QVariant& value) {
        static_cast<Rec&>(record).*member = detail::fromValue<M>(value);
    };
    return f;
}

// The record class a register sends: how to make one and where its id goes.
struct RecordClass {
    std::function<std::unique_ptr<wire::Record>()> create;
    std::function<void(wire::Record& record, qint64 id)> setId;
};

template <class Rec, class Base = Rec> RecordClass recordClass(qint64 Base::*id)
{
    return { [] { return std::unique_ptr<wire::Record>(std::make_unique<Rec>()); },
        [id](wire::Record& record, qint64 value) { static_cast<Rec&>(record).*id = value; } };
}

// What the rights rule sees of the window at one moment.
struct RightsContext {
    bool loaded = false; // the pager loaded a page since it was made or emptied
    bool hasRow = false;
    QString state; // the current row's STATE
    qint64 createdBy = 0; // the current row's CREATE_ID_AUTH
    bool asDialog = false; // picker mode
    const TProjectDetailForm* tab = nullptr; // the project card's values, on a tab
    std::function<bool(const QString& code)> hasRights;
};
using RightsRule = std::function<bool(Action action, const RightsContext& context)>;

// The code-list tables that lookup combos list (key ID, text NAME), by name: those of the
// code-list cache unless another source is set. Null when there is no such table.
using LookupTables = std::function<platform::DataSet*(const QString& name)>;
void setLookupTables(LookupTables tables);
platform::DataSet* lookupTable(const QString& name);

// A field of a list's search panel: the full text or a lookup id, sent as the panel's filter.
struct SearchField {
    enum class Kind { FullText, Lookup };
    QString column; // FULLTEXT or FULL_TEXT; the id column of a lookup ("ID_COGE")
    QString label;
    Kind kind = Kind::FullText;
    QString lookupTable;
};

// The stand-alone rule: "Role_<word>_New", "_Edit", "_Delete" or "Role_Admin"; renew needs delete.
RightsRule standaloneRights(const QString& rightWord);

// The operations whose failures are logged under a name; the default names follow the handlers.
enum class Operation {
    InitModule,
    GetRecords,
    SetOrder,
    TitleClick,
    New,
    Edit,
    Delete,
    Renew,
    Export,
    Search
};

struct Declaration {
    QString name; // component stem: "ProjPlaces" gives frmProjPlaces, mdProjPlaces, ...
    QString word; // record word: "Place" gives PlaceSetOrder, delPlace, Delete_Place
    QString caption; // the window's
    QString dialogCaption; // the edit dialog's
    TRegisterProxyFactory proxy;
    QString store = u"DEFAULT"_s;

    // The page table in the grid's order: labels, widths, formats, lookups, hidden columns.
    std::vector<platform::Column> columns;
    std::vector<IconColumn> icons;
    // Some lists keep whatever filter and order the server holds for their store.
    bool resetOnOpen = true;
    Scope scope = Scope::None;
    QString scopeColumn;

    unsigned actions = New | Edit | Delete | Renew;
    RightsRule rights;
    RecordClass record;
    std::vector<Field> fields;
    std::vector<SearchField> search; // the search panel; none without
    QString exportName;

    // After a save, delete or renew that the server took; failures are the hook's own.
    std::function<void()> afterWrite;
    // When the window goes (a cache refresh); never stops the window from closing.
    std::function<void()> onClose;
    std::map<Operation, QString> logNames;

    QString windowName() const { return u"frm"_s + name; }
    QString logName(Operation operation) const;
    const platform::Column* column(const QString& name) const;
    bool has(Action action) const { return (actions & action) != 0; }
};

} // namespace registers
