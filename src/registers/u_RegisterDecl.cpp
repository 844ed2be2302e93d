/*
 * Supplies what a register falls back on when its declaration says nothing special: the
 * stand-alone rights rule and the default log names, together with the search for a column and for
 * a lookup table. The source of lookup tables is one function shared by all registers, and
 * setLookupTables replaces it for all of them.
 */
#include "registers/u_RegisterDecl.h"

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

platform::DataSet* lookupTable(const QString& name)
{
    // Until a source is set every name gives null, the same answer a caller must expect for an
    // unknown table.
    return lookupTables() ? lookupTables()(name) : nullptr;
}

// For the word "Place" deleting needs Role_Place_Delete or Role_Admin. Role_Admin stands in for
// the right only: the list must still be loaded and the row in the fitting state.
RightsRule standaloneRights(const QString& rightWord)
{
    const QString prefix = QStringLiteral("Role_") + rightWord;
    return [prefix](Action action, const RightsContext& c) {
        auto may = [&](const QString& suffix) {
            return c.hasRights(prefix + suffix) || c.hasRights(QStringLiteral("Role_Admin"));
        };
        const bool active = c.hasRow && c.state == QLatin1String("A");
        switch (action) {
        case New:
            return c.loaded && may(QStringLiteral("_New"));
        case Edit:
            return c.loaded && may(QStringLiteral("_Edit")) && active;
        case Delete:
            return c.loaded && may(QStringLiteral("_Delete")) && active;
        case Renew:
            // Delete wants state "A" and renew "N", so the two are never allowed for the same row.
            return c.loaded && may(QStringLiteral("_Delete")) && c.hasRow && c.state == QLatin1String("N");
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
    if (auto it = logNames.find(operation); it != logNames.end())
        return it->second;
    switch (operation) {
    case Operation::InitModule:
        return QStringLiteral("initModule");
    case Operation::GetRecords:
        return QStringLiteral("pgntn%1GetRecords").arg(name);
    // Pager and grid names take the component stem, record operations the word: ProjPlaces with
    // Place gives pgntnProjPlacesGetRecords but PlaceSetOrder.
    case Operation::SetOrder:
        return word + QStringLiteral("SetOrder");
    case Operation::TitleClick:
        return QStringLiteral("dbg%1TitleBtnClick").arg(name);
    case Operation::New:
        return QStringLiteral("act%1NewExecute").arg(word);
    case Operation::Edit:
        return QStringLiteral("act%1EditExecute").arg(word);
    case Operation::Delete:
        return QStringLiteral("act%1DelExecute").arg(word);
    case Operation::Renew:
        return QStringLiteral("act%1RenewExecute").arg(word);
    case Operation::Export:
        return QStringLiteral("actExportExecute");
    case Operation::Search:
        return QStringLiteral("actSearchExecute");
    }
    return {};
}

const platform::Column* Declaration::column(const QString& columnName) const
{
    // Letter case is ignored and the first match wins. The pointer leads into the columns vector,
    // so it is lost when that vector is changed.
    for (const auto& c : columns)
        if (c.name.compare(columnName, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

} // namespace registers
