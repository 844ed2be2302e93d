/*
 * Builds the register declarations of the four project code lists from one template, since they
 * differ just in record type, names, captions, proxy and an optional code field. A Member supplies
 * the texts and the proxy, codeList() turns it into columns, form fields, rights and log names,
 * and projectCodeLists() keeps the finished declarations for the rest of the program. The onClose
 * hook asks the window catalogue to reload the matching cache.
 */
#include "codelists/u_ProjectCodeLists.h"

#include "app/u_WindowCatalog.h"
#include "codelists/u_RecProjectCodeLists.h"
#include "platform/ColumnBuilder.h"
#include "server/u_ServerClass.h"

using namespace Qt::StringLiterals;

using namespace registers;
using platform::column;
using platform::ColumnType;

namespace {

// What tells one member of the family from another.
struct Member {
    // Stem, word, action and loader are converted as Latin-1 and should stay ASCII; the two
    // captions are read as UTF-8 and may carry accents.
    const char* stem; // ProjPlaces
    const char* word; // Place
    const char* caption;
    const char* dialogCaption;
    const char* menuAction;
    const char* cacheLoader;
    TRegisterProxyFactory proxy;
};

template <class Rec> Declaration codeList(const Member& m)
{
    // True for a record with a Code member, here TProjectPlacesRecord. For the others the test
    // gives false instead of a compile error because it depends on Rec.
    constexpr bool withCode = requires
    {
        &Rec::Code;
    };
    Declaration d;
    d.name = QLatin1String(m.stem);
    d.word = QLatin1String(m.word);
    d.menuAction = QLatin1String(m.menuAction);
    d.cacheLoader = QLatin1String(m.cacheLoader);
    d.caption = QString::fromUtf8(m.caption);
    d.dialogCaption = QString::fromUtf8(m.dialogCaption);
    d.proxy = m.proxy;
    d.columns = { column(u"ID"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"STATE"_s, ColumnType::Text, 1, u"<>"_s, 18),
        column(u"DEFAULT_VALUE"_s, ColumnType::Text, 1, u"VH"_s, 18) };
    // A plain if is enough here because the body doesn't name Rec::Code.
    if (withCode)
        d.columns.push_back(column(u"CODE"_s, ColumnType::Text, 6, u"Kód"_s, 60));
    d.columns.insert(d.columns.end(),
        { column(u"NAME"_s, ColumnType::Text, 200, u"Název"_s, 300),
            column(u"ORDER_FIELD"_s, ColumnType::Integer, 0, {}, 0, false),
            column(u"CREATE_ID_AUTH"_s, ColumnType::Id, 0, {}, 0, false),
            column(u"CREATE_PERSON_NAME"_s, ColumnType::Text, 120, u"Založil"_s, 150),
            column(u"CREATE_TIME"_s, ColumnType::DateTime, 0, u"Datum a čas"_s, 150),
            column(u"CHANGE_ID_AUTH"_s, ColumnType::Id, 0, {}, 0, false),
            column(u"CHANGE_PERSON_NAME"_s, ColumnType::Text, 120, u"Změnil"_s, 150),
            column(u"CHANGE_TIME"_s, ColumnType::DateTime, 0, u"Datum a čas"_s, 150) });
    d.icons = { { u"STATE"_s, RowIcon::State }, { u"DEFAULT_VALUE"_s, RowIcon::Check } };
    d.actions = New | Edit | Delete | Renew;
    d.rights = standaloneRights(d.word);
    d.record = recordClass<Rec>(&Rec::Id);
    d.fields.push_back(field<Rec>(Field::Kind::Text, u"NAME"_s, u"Název"_s, &Rec::Name).mandatory());
    // This one must be if constexpr: &Rec::Code would not compile for the three records without
    // that member.
    if constexpr (withCode)
        d.fields.push_back(field<Rec>(Field::Kind::Text, u"CODE"_s, u"Kód"_s, &Rec::Code).mandatory());
    d.fields.push_back(
        field<Rec>(Field::Kind::Check, u"DEFAULT_VALUE"_s, u"Výchozí hodnota"_s, &Rec::DefaultValue));
    // Stem ProjPlaces gives btnProjPlacesEditClick, actProjPlacesDelExecute and
    // actProjPlacesRenewExecute; New gets no name here.
    d.logNames = { { Operation::Edit, u"btn%1EditClick"_s.arg(d.name) },
        { Operation::Delete, u"act%1DelExecute"_s.arg(d.name) },
        { Operation::Renew, u"act%1RenewExecute"_s.arg(d.name) } };
    // The hook outlives this call, so it holds its own copy of the loader name. The catalogue's
    // reload is looked up when the hook runs, so it may be set after the declaration is built, and
    // is skipped while unset.
    const QString loader = d.cacheLoader;
    d.onClose = [loader] {
        if (const auto& reload = TWindowCatalog::instance().codeLists.reload)
            reload(loader);
    };
    return d;
}

} // namespace

// Built on the first call; the returned pointers stay valid because the declarations are static
// locals.
const std::vector<const Declaration*>& registers::projectCodeLists()
{
    static const Declaration places
        = codeList<TProjectPlacesRecord>({ "ProjPlaces", "Place", "Místa projektu", "Karta místa",
            "actProjectPlaces", "loadProjectPlaces", registerProxy<TdsnProjectPlacesClient>() });
    static const Declaration tenab
        = codeList<TProjectTenabRecord>({ "ProjTenab", "Tenab", "Udržitelnost", "Karta udržitelnosti",
            "actProjectTenab", "loadProjectTenab", registerProxy<TdsnProjectTenabClient>() });
    static const Declaration ratio = codeList<TProjectRatioRecord>({ "ProjRatio", "Ratio", "Podíl",
        "Karta podílu", "actProjectRatio", "loadProjectRatio", registerProxy<TdsnProjectRatioClient>() });
    static const Declaration ipr = codeList<TProjectIPRRecord>(
        { "ProjIpr", "Ipr", "Integrovaný plán rozvoje", "Karta integrovaného plánu rozvoje", "actProjectIPR",
            "loadProjectIPR", registerProxy<TdsnProjectIprClient>() });
    static const std::vector<const Declaration*> lists { &places, &tenab, &ratio, &ipr };
    return lists;
}
