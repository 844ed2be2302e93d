#pragma once

#include "app/u_ProjectRights.h"
#include "platform/DataColumn.h"
#include "server/RecordClass.h"
#include "toolkit/u_RegisterProxy.h"
#include "toolkit/u_TreeRows.h"

class TChangeNotifier;

#include <QSize>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

class QWidget;
class TFiltrList;
class TRegisterDialog;
class TRegisterView;
class TdmAppSession;
namespace platform {
class DataSet;
}

// What a register is: its server module, its stores, the columns of its list, its dialog's
// fields, the actions it has, who may use them and what runs after its writes. The data module,
// the list window and the edit dialog read everything from here; a register is one of these.
namespace registers {

// The key column of every register's table.
inline const QString IdColumn = u"ID"_s;

enum Action : unsigned {
    New = 1,
    Edit = 2,
    Delete = 4,
    Renew = 8,
    Export = 16,
    Select = 32,
    Search = 64,
};
// Not an action of the mask, only the key of the search reset's caption and hint.
inline constexpr Action FiltrReset = static_cast<Action>(128);

// What the record count makes of a failure: every failure a count of 0, or only a server error,
// any other failure reaching the caller of the page move.
enum class CountFailure { AnyAsZero, ServerErrorAsZero };

// The lists that hang on a parent send the parent's id as their filter on every page.
enum class Scope { None, Project, Version, Master };

// The row pictures a grid column can show, by the application module's getters.
// Approval: the approval picture of "none yet" for a count of 0, the other one for any count.
// Count: the check of "A" for a number above 0, else of "N".
// LinkKind: a project task ("TASK") or a schedule step ("TSH").
enum class RowIcon {
    State,
    StateDoc,
    Check,
    Source,
    Flag,
    Lock,
    BudgCalc,
    Approval,
    Count,
    External,
    LinkKind
};

struct IconColumn {
    QString column;
    RowIcon icon;
    // When set, the picture shows only on rows whose this column is "A"; other cells stay empty.
    QString onlyWhen = {};
};

// The current value of a column, as a rule reads the dialog's controls or a list's row.
using Values = std::function<QVariant(const QString& column)>;

// One edited field of the dialog: its column of the dialog's row, its control, whether it must be
// filled, and where its value goes in the record sent to the server. Fields come in the dialog's
// tab order; the first editable one has the focus when the dialog opens.
struct Field {
    enum class Kind {
        Text,
        Memo,
        Check,
        Date,
        Lookup,
        Number, // a whole number; empty is null
        Money, // "0,00" with the server's decimal separator
        ReadOnly, // shown, never edited nor read back
        Radio, // one of `choices`
        Button, // the row's text, changed only by its buttons: pick (and clear)
        Hidden, // not shown: the row's value (a parent's id) goes into the record as it stands
    };
    QString column;
    QString label;
    Kind kind = Kind::Text;
    bool required = false;
    // Lookup: the code-list table the combo lists (key ID, text NAME), found by name.
    QString lookupTable;
    // Radio: caption and stored value of each button, in order.
    std::vector<std::pair<QString, QVariant>> choices;
    // Button: the first button changes the dialog's row (a picker writes the id and the text it
    // shows) and answers whether it did; the clear button, when `clears` is not empty, sets
    // those columns to null. `column` is the one shown, `required` checks `idColumn` >= 1.
    std::function<bool(platform::DataSet& row, QWidget* dialog)> pick;
    QStringList clears;
    QString idColumn;
    std::function<void(wire::Record& record, const QVariant& value)> store;
    // Check: the values stored for ticked and not ticked.
    QVariant checked = u"A"_s;
    QVariant unchecked = u"N"_s;
    // Lookup: the column of the code-list table shown for its ID.
    QString lookupText = u"NAME"_s;
    // Enabled only while this holds (a kind fixed once the record exists); always without.
    std::function<bool(const Values& value)> enabled = {};
    // The picker's Selected record carries it.
    bool picked = true;
    // Button: the hints of its pick and clear buttons, and more pick buttons after the first
    // (one picker per kind of source).
    QString pickHint = u"Vybrat"_s;
    QString clearHint = u"Vymazat"_s;
    struct Pick {
        QString hint;
        std::function<bool(platform::DataSet& row, QWidget* dialog)> run;
    };
    std::vector<Pick> morePicks;
    // Lookup: only the rows whose column of this name holds the dialog row's value of it.
    QString lookupMatch;
    // Text: at most this many characters; the column's size when 0.
    int maxLength = 0;
    // Number and Money: a required one holds a value only above 0.
    bool positive = false;
    // Stands on the row of the field before it, after a label of its own.
    bool beside = false;
    // The hint the field's control shows under the mouse.
    QString hint = {};
    // Lookup: a first choice standing for none, stored as 0 ("neuvedeno"); none without.
    QString emptyCaption = {};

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
    else if constexpr (std::is_floating_point_v<M>)
        return M(v.toDouble());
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

// What the rights rule sees at one moment: plain values of the list and, on a card, of the
// project; no window.
struct RightsContext {
    bool loaded = false; // the pager loaded a page since it was made or emptied
    bool hasRow = false;
    QString state; // the current row's STATE
    QString masterState; // the STATE of the master's current row, empty without one
    // The STATE of the current row of every list above, nearest first; empty where one has none.
    std::vector<QString> masterStates = {};
    qint64 createdBy = 0; // the current row's CREATE_ID_AUTH
    qint64 identity = 0; // the logged-in user's
    bool asDialog = false; // picker mode
    std::optional<ProjectRights> card; // on a project card
    std::function<bool(const QString& code)> hasRights;
    Values value = {}; // the current row's column; null without a row
    Values filter = {}; // the search panel's field

    bool ownRow() const { return hasRow && identity > 0 && createdBy == identity; }
};
using RightsRule = std::function<bool(Action action, const RightsContext& context)>;

// The code-list tables that lookup combos list (key ID, text NAME), by name: those of the
// code-list cache unless another source is set. Null when there is no such table.
using LookupTables = std::function<platform::DataSet*(const QString& name)>;
void setLookupTables(LookupTables tables);
platform::DataSet* lookupTable(const QString& name);

// A field of a list's search panel: the full text, a lookup id or a tree node's id, sent as the
// panel's filter (ids above 0 only).
struct SearchField {
    enum class Kind { FullText, Lookup, Number, Tree };
    QString column; // FULLTEXT or FULL_TEXT; the id column of a lookup ("ID_COGE"); a number's
    QString label;
    Kind kind = Kind::FullText;
    QString lookupTable; // also a tree's rows (shape: the declaration's searchTree)
    QString lookupText = u"NAME"_s;
    // A lookup that is always part of the filter, also as the list opens (0 for none chosen),
    // starting at `initial`; the others count only when chosen.
    bool always = false;
    std::function<QVariant()> initial = {};
    // A new record takes the chosen value into its column of the same name.
    bool fillsNew = false;
    // Lookup: the first choice, standing for none chosen ("vše" = 0); an empty line = -1 without.
    QString emptyCaption = {};
    qint64 emptyValue = -1;
};

// The rule of a version's rows that its team writes too (actions, addenda): who edits the project
// adds and changes any active row, a member of the team adds rows and changes the ones he
// created; a version closed to changes or finished (state 40) takes nothing. A picker hands back
// an active row, never none; the export is always there.
bool teamRowRights(Action action, const RightsContext& context);

// A card tab's rule behind one gate: new when `may` holds, edit and delete an active row and renew
// an archived one under the same gate; the export always.
RightsRule gatedRights(std::function<bool(const RightsContext&)> may);
// The card opens the version for changes and the user holds the project's edit right or `own`.
bool cardEditRight(const RightsContext& context, ProjectFlag own);

// The stand-alone rule: "Role_<word>_New", "_Edit", "_Delete" or "Role_Admin"; renew needs delete.
RightsRule standaloneRights(const QString& rightWord);

// An action beyond the fixed seven: lock, new version, year shift, import, pick... Its rule
// sees the same context; its handler runs under the error rule, then the list reloads.
struct Command {
    QString name; // the action's object name, also its log name with "Execute"
    QString caption;
    QString hint;
    std::function<bool(const RightsContext& context)> enabled;
    std::function<void(TRegisterView& view)> run;
    bool reload = true;
    bool separator = false; // a toolbar separator before it
};

// Server calls beyond the uniform set. A list keyed by an id (the scope id: project, version or
// master row) sends no filter: it passes the key to its own calls. Null members use the uniform
// methods of the module on the store.
struct ServerCalls {
    std::function<platform::ResultTable(platform::ServerChannel&, qint64 key, qint32 from, qint32 count)>
        page;
    std::function<qint64(platform::ServerChannel&, qint64 key)> count;
    // The whole set: the export, and the page of a list that is not paged.
    std::function<platform::ResultTable(platform::ServerChannel&, qint64 key)> all;
    std::function<platform::ResultTable(platform::ServerChannel&, qint64 id)> record;
    // A new record's first values from the server (getRecordInit and the like), by the key.
    std::function<platform::ResultTable(platform::ServerChannel&, qint64 key)> newRecord;
    // The dialog's save through other writes (addRecordInit, updRecordInit): the server's answer,
    // null when it answered none.
    std::function<std::unique_ptr<TResultRecord>(
        platform::ServerChannel&, bool add, const wire::Json& record, const QString& store, bool getPosition)>
        save;
    bool paged = true;

    bool keyed() const { return page || all; }
};

// A failed check of the dialog's row: the message names the field, the cursor goes there.
struct Invalid {
    QString column;
    QString message;
};

// A read-only line or memo under the list showing a column of its current row (or of the row of
// the master it follows).
struct RowInfo {
    QString column;
    QString label;
    bool memo = false;
    bool ofMaster = false;
    // Of a list further up the chain: 2 the master's master, and so on (1 is ofMaster).
    int above = 0;

    int levelsUp() const { return above > 0 ? above : ofMaster ? 1 : 0; }
};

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

// A list column shown from a code list of the cache: the `text` of the row of `table` whose ID
// is the list row's `keyColumn` (a verdict's name by its id).
struct LookupColumn {
    QString column;
    QString keyColumn;
    QString table;
    QString text = u"NAME"_s;
};

// The columns of a list's table with the declared lookups bound to the cache's tables; a lookup
// whose table the cache lacks stays a plain column.
std::vector<platform::Column> tableColumns(
    const std::vector<platform::Column>& columns, const std::vector<LookupColumn>& lookups);

// The columns who made and who last changed a row, shown at the end of a list as "Založil",
// "Založeno dne", "Změnil" and "Změněno dne", with the two authors' ids hidden.
std::vector<platform::Column> auditGridColumns(int personWidth = 150, int timeWidth = 150);
// The audit columns of an export table in their order: who and when made and changed a row.
std::vector<platform::Column> auditExportColumns();

// The export's columns: these of the list's, in this order, each with its title; an empty title
// hides the column. Names the list lacks are left out.
std::vector<platform::Column> exportColumnsOf(
    const std::vector<platform::Column>& listed, const std::vector<std::pair<QString, QString>>& titled);

// A read-only box beside the pager bar, filled at every page move from a call of its own on the
// page's connection, after the list's filter (the time of a list's last import).
struct PageNote {
    QString name; // the box's object name
    std::function<QString(platform::ServerChannel&, qint64 key)> read;
};

struct Declaration {
    QString name; // component stem: "ProjPlaces" gives frmProjPlaces, mdProjPlaces, ...
    QString menuAction; // the main window's action that opens it; none for tabs
    QString rightWord; // "Place" gives Role_Place_New, _Edit, _Delete; the word by default
    QString cacheLoader; // the code-list cache's loader of its copy, refreshed as it closes
    QString word; // record word: "Place" gives PlaceSetOrder, delPlace, Delete_Place
    QString caption; // the window's
    QSize windowSize; // the stand-alone window's first size; a default one when invalid
    QSize minimumSize;
    QString dialogCaption; // the edit dialog's
    TRegisterProxyFactory proxy;
    // The list's store: its filter, order, pages, export, archive and renew.
    QString store = u"DEFAULT"_s;
    // The list's store in picker mode ("DICTIONARY"); the list's own without.
    QString pickerStore;
    // Where the count is read and where the dialog saves (and so whose position it answers);
    // the store the list reads without.
    QString countStore;
    QString saveStore;
    // One list of a larger window: that window's name, for its layouts and message keys.
    QString hostWindow;

    // The page table in the grid's order: labels, widths, formats, lookups, hidden columns.
    std::vector<platform::Column> columns;
    std::vector<IconColumn> icons;
    // Columns of `columns` the client fills from the code-list cache, not the server.
    std::vector<LookupColumn> lookups;
    // Some lists keep whatever filter and order the server holds for their store.
    bool resetOnOpen = true;
    // The order the store's reset sends (newest first); an empty order without a column.
    struct Order {
        QString column;
        bool descending = false;
    };
    Order resetOrder;
    Scope scope = Scope::None;
    QString scopeColumn;
    // A list under a master whose table has no row sends the empty text as the master's id, not -1.
    bool emptyKeyWithoutMaster = false;

    unsigned actions = New | Edit | Delete | Renew;
    RightsRule rights;
    // A picker only picks and exports: its writes and commands stay disabled whatever rights the
    // window that opens it hands down.
    bool pickerOnlyPicks = false;
    RecordClass record;
    std::vector<Field> fields;
    // Checks the dialog's row before a save; nothing when it may go.
    std::function<std::optional<Invalid>(const platform::DataSet& row)> validate;
    // A dialog of the register's own in place of the generic one.
    std::function<std::unique_ptr<TRegisterDialog>(const Declaration&, TdmAppSession&, QWidget* owner)>
        dialog;
    std::vector<Command> commands;
    ServerCalls calls;
    std::vector<SearchField> search; // the search panel; none without
    TreeShape searchTree; // how the rows of a tree search field hang together
    // "Zrušit filtr" sends the emptied search at once; false: it only empties the panel (and a
    // detail's search), the list keeps its filter until the next search.
    bool resetApplies = true;
    QString exportName;
    // The export table's columns and titles where they differ from the grid's.
    std::vector<platform::Column> exportColumns;
    // The list's own filter, built from the window's filter record: SetFiltr sends it, and the
    // export sends it again in its own connection before reading, because the server keeps one
    // filter per user and store and another window may have changed it since.
    std::function<std::unique_ptr<TFiltrList>()> filter;

    // Fills what the fields do not from the row: on save after the fields, and on select.
    std::function<void(wire::Record& record, const platform::DataSet& row)> fillRecord;
    // The picker's result from the current row, in place of the id, fields and fillRecord.
    std::function<std::unique_ptr<wire::Record>(const platform::DataSet& row)> pick;
    // Likewise, from the current row and the tables of the lists above it, nearest first (a pick
    // that names its parents).
    std::function<std::unique_ptr<wire::Record>(
        const platform::DataSet& row, const std::vector<const platform::DataSet*>& masters)>
        pickUnder;
    // The codes of which any one enables the menu entry; the new, edit and delete codes when empty.
    QStringList menuAnyOf;

    // After a save, delete or renew that the server took, to announce it to the other windows;
    // failures are the hook's own.
    std::function<void(TChangeNotifier& changes)> afterWrite;
    // A double click on an empty list (not in a picker) runs the new action when it is enabled.
    bool newOnEmptyDoubleClick = false;
    // The toolbar's actions by object name in the window's order ("|" a separator); the standard
    // actions and then the commands when empty.
    QStringList toolbar;
    // The popup menu's likewise; the standard actions and then the commands when empty.
    QStringList popup;
    // The pager bar's label captions ("lbActualPage=Stránek") in place of its own, and whether
    // it shows the record count.
    QStringList pagerCaptions;
    bool pagerRecordCount = true;
    CountFailure countFailure = CountFailure::AnyAsZero;
    // Such a write also reloads the project card that hosts the list, as a tab or as a picker
    // inside one of its windows; a failing reload is ignored.
    bool reloadsCard = false;
    // The writes of these actions (New, Edit, Delete, Renew) leave the card as it is.
    unsigned keepsCardOn = 0;
    // As the window opens, after the store's reset: what it shows beside its list (a cached tree).
    std::function<void()> onOpen;
    // When the window goes (a cache refresh); never stops the window from closing.
    std::function<void()> onClose;
    std::map<Operation, QString> logNames;
    // Captions and hints of the standard actions in place of the generic ones.
    std::map<Action, std::pair<QString, QString>> captions;
    // The language keys of the delete and renew questions; by the window and word without.
    QString deleteQuestion;
    QString renewQuestion;
    // A new record's first values beside the ones the dialog sets itself.
    std::function<void(platform::DataSet& row)> newRow;
    // What a record read into the dialog's row takes on (a missing year).
    std::function<void(platform::DataSet& row)> afterLoad;
    // The dialog's "Uložit" is enabled only while this holds too.
    std::function<bool(const Values& value)> saveEnabled;
    // After a save the server took: the saved row (values a dialog remembers for the next time).
    std::function<void(const platform::DataSet& row)> afterSave;
    // Buttons of the dialog beyond its fields' own, under the fields: each may change the row and
    // answers whether it did.
    struct DialogButton {
        QString name; // its object name
        QString caption;
        QString hint;
        std::function<bool(platform::DataSet& row, QWidget* dialog)> run;
    };
    std::vector<DialogButton> dialogButtons;
    std::vector<RowInfo> rowInfo;
    // A window of its own (a master and its detail), opened modally by the menu action.
    std::function<void(QWidget* owner)> window;
    // A title click on one of these columns sorts by the other (a name shown for its code's id).
    std::map<QString, QString> sortKeys;
    // More codes of which any one opens it from the menu (those of its detail).
    QStringList moreMenuRights;
    // False: a title click changes nothing (a list in the server's own order).
    bool sorts = true;
    // The dialog's required fields show this background, 0xRRGGBB (the lists' colour on project
    // cards); none when 0.
    quint32 requiredBackground = 0;
    PageNote pageNote;

    // How the tab looks on a contract's card: the card calls LookAsContract right after making it.
    struct ContractLook {
        QString caption; // the tab's; unchanged when empty
        QStringList hiddenPages; // by the page's object name
        std::map<QString, QString> labels; // the dialog's field labels by column
        std::map<Action, std::pair<QString, QString>> captions; // actions' captions and hints
        std::function<void(QWidget& tab)> more; // what the declarations above cannot say
        bool any() const
        {
            return !caption.isEmpty() || !hiddenPages.isEmpty() || !labels.empty() || !captions.empty()
                || more;
        }
    };
    ContractLook contractLook;

    QString listStore(bool asDialog) const
    {
        return asDialog && !pickerStore.isEmpty() ? pickerStore : store;
    }
    QString countStoreFor(bool asDialog) const
    {
        return countStore.isEmpty() ? listStore(asDialog) : countStore;
    }
    QString saveStoreFor(bool asDialog) const
    {
        return saveStore.isEmpty() ? listStore(asDialog) : saveStore;
    }

    QString windowName() const { return hostWindow.isEmpty() ? u"frm"_s + name : hostWindow; }
    // The language key of the delete question (of the renew question with `renew`): the declared
    // one, or the window's name, a backslash, "Delete_" ("UnDelete_") and the record word.
    QString questionKey(bool renew) const
    {
        const QString& own = renew ? renewQuestion : deleteQuestion;
        if (!own.isEmpty())
            return own;
        return windowName() + QLatin1Char('\\') + (renew ? u"UnDelete_"_s : u"Delete_"_s) + word;
    }
    QString rightCode(const QString& suffix) const
    {
        return u"Role_"_s + (rightWord.isEmpty() ? word : rightWord) + suffix;
    }
    // Any of these opens the register from the menu: its new, edit and delete codes.
    QStringList menuRights() const
    {
        if (!menuAnyOf.isEmpty())
            return menuAnyOf;
        return QStringList { rightCode(u"_New"_s), rightCode(u"_Edit"_s), rightCode(u"_Delete"_s) }
        + moreMenuRights;
    }
    QString logName(Operation operation) const;
    const platform::Column* column(const QString& name) const;
    bool has(Action action) const { return (actions & action) != 0; }
};

} // namespace registers
