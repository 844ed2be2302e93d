/*
 * Makes four register declarations from four small Member descriptions through one template, and
 * gives each a modal window in the main window's catalogue. The declarations are built on the
 * first call of projectCodeLists and stay for the life of the program, so the catalogue's
 * functions can hold plain pointers to them. Closing a window asks the code-list cache to reload
 * its copy of that list.
 */
#include "registers/u_ProjectCodeLists.h"

#include "app/u_WindowCatalog.h"
#include "app/u_dmApp.h"
#include "registers/u_RecProjectCodeLists.h"
#include "registers/u_frmRegister.h"
#include "server/u_ServerClass.h"

using namespace Qt::StringLiterals;

using namespace registers;
using platform::Column;
using platform::ColumnType;

namespace {

// What tells one member of the family from another.
struct Member {
    const char* stem; // ProjPlaces
    const char* word; // Place
    const char* caption;
    const char* dialogCaption;
    const char* menuAction;
    const char* cacheLoader;
    TRegisterProxyFactory proxy;
};

// Labels are read as UTF-8 because they hold Czech letters, while names are read as Latin-1. A
// hidden column is still part of the row: CREATE_ID_AUTH is not shown, yet the register view reads
// it for the rights rule.
Column column(const char* name, ColumnType type, int size, const char* label, int width, bool visible = true)
{
    Column c;
    c.name = QLatin1String(name);
    c.type = type;
    c.size = size;
    c.label = QString::fromUtf8(label);
    c.width = width;
    c.visible = visible;
    return c;
}

// Rec must have Id, Name and DefaultValue; Code is optional. The word and the name are set first
// because the rights and the log names below are built from them.
template <class Rec> Declaration codeList(const Member& m)
{
    // True when Rec has a Code member. It decides both the list column and the dialog field, so
    // the two cannot disagree.
    constexpr bool withCode = requires
    {
        &Rec::Code;
    };
    Declaration d;
    d.name = QLatin1String(m.stem);
    d.word = QLatin1String(m.word);
    d.caption = QString::fromUtf8(m.caption);
    d.dialogCaption = QString::fromUtf8(m.dialogCaption);
    d.proxy = m.proxy;
    d.columns
        = { column("ID", ColumnType::Id, 0, "", 0, false), column("STATE", ColumnType::Text, 1, "<>", 18),
              column("DEFAULT_VALUE", ColumnType::Text, 1, "VH", 18) };
    if (withCode)
        d.columns.push_back(column("CODE", ColumnType::Text, 6, "Kód", 60));
    // Added after CODE because the vector's order is the grid's order: CODE stands between
    // DEFAULT_VALUE and NAME.
    d.columns.insert(d.columns.end(),
        { column("NAME", ColumnType::Text, 200, "Název", 300),
            column("ORDER_FIELD", ColumnType::Integer, 0, "", 0, false),
            column("CREATE_ID_AUTH", ColumnType::Id, 0, "", 0, false),
            column("CREATE_PERSON_NAME", ColumnType::Text, 120, "Založil", 150),
            column("CREATE_TIME", ColumnType::DateTime, 0, "Datum a čas", 150),
            column("CHANGE_ID_AUTH", ColumnType::Id, 0, "", 0, false),
            column("CHANGE_PERSON_NAME", ColumnType::Text, 120, "Změnil", 150),
            column("CHANGE_TIME", ColumnType::DateTime, 0, "Datum a čas", 150) });
    d.icons = { { u"STATE"_s, RowIcon::State }, { u"DEFAULT_VALUE"_s, RowIcon::Check } };
    d.actions = New | Edit | Delete | Renew;
    d.rights = standaloneRights(d.word);
    d.record = recordClass<Rec>(&Rec::Id);
    d.fields.push_back(field<Rec>(Field::Kind::Text, u"NAME"_s, u"Název"_s, &Rec::Name).mandatory());
    // This has to be if constexpr: for a record without Code, &Rec::Code would not compile even in
    // a branch that never runs.
    if constexpr (withCode)
        d.fields.push_back(field<Rec>(Field::Kind::Text, u"CODE"_s, u"Kód"_s, &Rec::Code).mandatory());
    d.fields.push_back(
        field<Rec>(Field::Kind::Check, u"DEFAULT_VALUE"_s, u"Výchozí hodnota"_s, &Rec::DefaultValue));
    // These three names use the stem where the defaults use the word: for ProjPlaces an edit is
    // logged as btnProjPlacesEditClick, not actPlaceEditExecute. The other operations keep their
    // defaults.
    d.logNames = { { Operation::Edit, u"btn%1EditClick"_s.arg(d.name) },
        { Operation::Delete, u"act%1DelExecute"_s.arg(d.name) },
        { Operation::Renew, u"act%1RenewExecute"_s.arg(d.name) } };
    const QString loader = QLatin1String(m.cacheLoader);
    d.onClose = [loader] {
        // The hook is looked up when the window closes, so it may be set after the declarations
        // are built. While it is empty, closing reloads nothing.
        if (const auto& reload = TWindowCatalog::instance().codeLists.reload)
            reload(loader);
    };
    return d;
}

} // namespace

const std::vector<CodeListEntry>& registers::projectCodeLists()
{
    static const Member places { "ProjPlaces", "Place", "Místa projektu", "Karta místa", "actProjectPlaces",
        "loadProjectPlaces", registerProxy<TdsnProjectPlacesClient>() };
    static const Member tenab { "ProjTenab", "Tenab", "Udržitelnost", "Karta udržitelnosti",
        "actProjectTenab", "loadProjectTenab", registerProxy<TdsnProjectTenabClient>() };
    static const Member ratio { "ProjRatio", "Ratio", "Podíl", "Karta podílu", "actProjectRatio",
        "loadProjectRatio", registerProxy<TdsnProjectRatioClient>() };
    static const Member ipr { "ProjIpr", "Ipr", "Integrovaný plán rozvoje",
        "Karta integrovaného plánu rozvoje", "actProjectIPR", "loadProjectIPR",
        registerProxy<TdsnProjectIprClient>() };
    // The entries below store the addresses of these declarations, so they must be static too and
    // never be replaced.
    static const Declaration placesList = codeList<TProjectPlacesRecord>(places);
    static const Declaration tenabList = codeList<TProjectTenabRecord>(tenab);
    static const Declaration ratioList = codeList<TProjectRatioRecord>(ratio);
    static const Declaration iprList = codeList<TProjectIPRRecord>(ipr);
    static const std::vector<CodeListEntry> lists {
        { QLatin1String(places.menuAction), QLatin1String(places.cacheLoader), &placesList },
        { QLatin1String(tenab.menuAction), QLatin1String(tenab.cacheLoader), &tenabList },
        { QLatin1String(ratio.menuAction), QLatin1String(ratio.cacheLoader), &ratioList },
        { QLatin1String(ipr.menuAction), QLatin1String(ipr.cacheLoader), &iprList },
    };
    return lists;
}

void registerCodeListWindows()
{
    for (const CodeListEntry& entry : projectCodeLists()) {
        const Declaration* declaration = entry.declaration;
        // The lambda keeps the declaration's pointer, not the loop's entry. Each opening makes a
        // new window and reads dmApp at that moment, so the application module must exist by then,
        // not yet at registration.
        TWindowCatalog::instance().setModal(entry.menuAction, [declaration](QWidget* owner) {
            TfrmRegister window(*declaration, *dmApp, owner);
            window.exec();
        });
    }
}
