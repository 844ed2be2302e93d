/*
 * Answers the questions a register's declaration raises: which code-list table a lookup uses,
 * which actions are allowed, which name an operation is logged under and which columns are
 * exported. The rights functions work from the RightsContext passed in, and gatedRights and
 * standaloneRights return closures that hold their own gate or prefix. The source behind
 * lookupTable is one value shared by the whole program, so setLookupTables affects the
 * tableColumns calls made after it, not columns already bound.
 */
#include "toolkit/u_RegisterDecl.h"

#include "lists/u_dmDictionary.h"
#include "platform/ColumnBuilder.h"
#include "platform/DataSet.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace registers {

namespace {
LookupTables& lookupTables()
{
    static LookupTables tables;
    return tables;
}
} // namespace

void setLookupTables(LookupTables tables)
{
    lookupTables() = std::move(tables);
}

// A source that is set replaces the cache completely: a null from it is not looked up again in
// dmDictionary. Setting an empty function brings the cache back.
platform::DataSet* lookupTable(const QString& name)
{
    if (lookupTables())
        return lookupTables()(name);
    // Without another source the lookup combos list the tables of the session's code-list cache.
    return dmDictionary ? dmDictionary->table(name) : nullptr;
}

std::vector<platform::Column> tableColumns(
    const std::vector<platform::Column>& columns, const std::vector<LookupColumn>& lookups)
{
    std::vector<platform::Column> bound = columns;
    for (const LookupColumn& l : lookups) {
        platform::DataSet* const table = lookupTable(l.table);
        if (!table)
            continue;
        for (platform::Column& c : bound)
            if (c.name == l.column)
                c.lookup = platform::Lookup { l.keyColumn, table, u"ID"_s, l.text };
    }
    return bound;
}

// The gate is asked before hasRow is tested, so it must cope with a context without a row. Select
// and Search fall to the default and are refused.
RightsRule gatedRights(std::function<bool(const RightsContext&)> may)
{
    return [may = std::move(may)](Action action, const RightsContext& c) {
        switch (action) {
        case New:
            return may(c);
        case Edit:
        case Delete:
            return may(c) && c.hasRow && c.state == u"A"_s;
        case Renew:
            return may(c) && c.hasRow && c.state == u"N"_s;
        case Export:
            return true;
        default:
            return false;
        }
    };
}

bool cardEditRight(const RightsContext& c, ProjectFlag own)
{
    // Outside a project card the optional is empty, and the answer is false before any flag is
    // read.
    return c.card && c.card->flag(ProjectFlag::Editable)
        && (c.card->flag(ProjectFlag::CanEditProject) || c.card->flag(own));
}

RightsRule standaloneRights(const QString& rightWord)
{
    const QString prefix = u"Role_"_s + rightWord;
    return [prefix](Action action, const RightsContext& c) {
        // For the word "Place" and the suffix "_New" this asks for Role_Place_New, then for
        // Role_Admin. The cases below test c.loaded first, so hasRights is not called before a
        // page is loaded.
        auto may = [&](const QString& suffix) {
            return c.hasRights(prefix + suffix) || c.hasRights(u"Role_Admin"_s);
        };
        const bool active = c.hasRow && c.state == QLatin1String("A");
        switch (action) {
        case New:
            return c.loaded && may(u"_New"_s);
        case Edit:
            return c.loaded && may(u"_Edit"_s) && active;
        case Delete:
            return c.loaded && may(u"_Delete"_s) && active;
        case Renew:
            return c.loaded && may(u"_Delete"_s) && c.hasRow && c.state == QLatin1String("N");
        case Select:
            return active;
        case Export:
        case Search:
            return c.loaded;
        }
        return false;
    };
}

QString Declaration::logName(Operation operation) const
{
    // A declared name wins even when it is empty.
    if (auto it = logNames.find(operation); it != logNames.end())
        return it->second;
    // With name "ProjPlaces" and word "Place", GetRecords gives pgntnProjPlacesGetRecords and New
    // gives actPlaceNewExecute.
    switch (operation) {
    case Operation::InitModule:
        return u"initModule"_s;
    case Operation::GetRecords:
        return u"pgntn%1GetRecords"_s.arg(name);
    case Operation::SetOrder:
        return word + u"SetOrder"_s;
    case Operation::TitleClick:
        return u"dbg%1TitleBtnClick"_s.arg(name);
    case Operation::New:
        return u"act%1NewExecute"_s.arg(word);
    case Operation::Edit:
        return u"act%1EditExecute"_s.arg(word);
    case Operation::Delete:
        return u"act%1DelExecute"_s.arg(word);
    case Operation::Renew:
        return u"act%1RenewExecute"_s.arg(word);
    case Operation::Export:
        return u"actExportExecute"_s;
    case Operation::Search:
        return u"actSearchExecute"_s;
    }
    return {};
}

// Ignores case, unlike exportColumnsOf. The pointer goes into the columns vector and holds only
// until that vector changes.
const platform::Column* Declaration::column(const QString& columnName) const
{
    for (const auto& c : columns)
        if (c.name.compare(columnName, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

} // namespace registers

std::vector<platform::Column> registers::exportColumnsOf(
    const std::vector<platform::Column>& listed, const std::vector<std::pair<QString, QString>>& titled)
{
    std::vector<platform::Column> exported;
    for (const auto& [wanted, title] : titled) {
        // A plain reference, because a lambda cannot capture a structured binding before C++20.
        const QString& name = wanted;
        const auto found = std::find_if(
            listed.begin(), listed.end(), [&name](const platform::Column& c) { return c.name == name; });
        if (found == listed.end())
            continue;
        // Works on a copy, so the list's own column keeps its label. A pair of "ID" and an empty
        // title still yields a column, only a hidden one.
        platform::Column c = *found;
        c.label = title;
        c.visible = !title.isEmpty();
        exported.push_back(c);
    }
    return exported;
}

std::vector<platform::Column> registers::auditExportColumns()
{
    using platform::column;
    using platform::ColumnType;
    // Both times carry the same title, so only the column name or its place after the person tells
    // them apart.
    return { column(u"CREATE_ID_AUTH"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"CREATE_PERSON_NAME"_s, ColumnType::Text, 120, u"Založil"_s),
        column(u"CREATE_TIME"_s, ColumnType::DateTime, 0, u"Datum a čas"_s),
        column(u"CHANGE_ID_AUTH"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"CHANGE_PERSON_NAME"_s, ColumnType::Text, 120, u"Změnil"_s),
        column(u"CHANGE_TIME"_s, ColumnType::DateTime, 0, u"Datum a čas"_s) };
}

bool registers::teamRowRights(Action action, const RightsContext& c)
{
    const bool active = c.hasRow && c.state == u"A"_s;
    switch (action) {
    case New:
    case Edit:
    case Delete: {
        if (!c.card || !c.card->flag(ProjectFlag::Editable) || c.card->state == 40)
            return false;
        const bool editor = c.card->flag(ProjectFlag::CanEditProject);
        const bool member = c.card->flag(ProjectFlag::InProjectTeam);
        // Adding needs no current row. For identity 5, a plain member may change an active row
        // with createdBy 5 but not one with createdBy 8; an editor may change both.
        return action == New ? editor || member : active && (editor || (member && c.ownRow()));
    }
    case Select:
        return active;
    case Export:
        return true;
    default:
        return false;
    }
}

std::vector<platform::Column> registers::auditGridColumns(int personWidth, int timeWidth)
{
    using platform::column;
    using platform::ColumnType;
    // The hidden ids come last here, while auditExportColumns puts each before its person.
    return { column(u"CREATE_PERSON_NAME"_s, ColumnType::Text, 120, u"Založil"_s, personWidth),
        column(u"CREATE_TIME"_s, ColumnType::DateTime, 0, u"Založeno dne"_s, timeWidth),
        column(u"CHANGE_PERSON_NAME"_s, ColumnType::Text, 120, u"Změnil"_s, personWidth),
        column(u"CHANGE_TIME"_s, ColumnType::DateTime, 0, u"Změněno dne"_s, timeWidth),
        column(u"CREATE_ID_AUTH"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"CHANGE_ID_AUTH"_s, ColumnType::Id, 0, {}, 0, false) };
}
