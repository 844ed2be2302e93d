/*
 * Builds the declarations of two linked lists, donors and their financial sources, each once in a
 * static that is returned by reference. The source list is scoped to a donor through ID_DON, and
 * its rights depend on the donor's state as well as on the source's own. Building the donor
 * declaration calls financialSources() for its menu rights, so the dependency runs one way: the
 * source declaration must not ask for the donors while it is being built. Closing the donors'
 * window reloads the cached code list through the window catalogue.
 */
#include "budget/u_dmFinancial.h"

#include "app/u_WindowCatalog.h"
#include "budget/u_RecFinancialDonator.h"
#include "budget/u_RecFinancialSource.h"
#include "platform/ColumnBuilder.h"
#include "server/u_ServerClass.h"

using namespace Qt::StringLiterals;
using namespace registers;
using platform::column;
using platform::ColumnType;

namespace budget {

namespace {

// Who made and changed a row, as both lists show it.
std::vector<platform::Column> auditColumns(const QString& created, const QString& changed)
{
    // The author's id travels as a hidden column. Only the two time captions vary: the sources
    // pass two different ones, the donors the same text twice.
    return { column(u"CREATE_ID_AUTH"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"CREATE_PERSON_NAME"_s, ColumnType::Text, 120, u"Založil"_s, 150),
        column(u"CREATE_TIME"_s, ColumnType::DateTime, 0, created, 100),
        column(u"CHANGE_PERSON_NAME"_s, ColumnType::Text, 120, u"Změnil"_s, 150),
        column(u"CHANGE_TIME"_s, ColumnType::DateTime, 0, changed, 100) };
}

// One of the two lists: its names, its rights word ("Financial_Source"), its module.
Declaration list(const QString& name, const QString& word, const QString& caption,
    const QString& dialogCaption, TRegisterProxyFactory proxy)
{
    Declaration d;
    d.name = name;
    d.word = word;
    // The word "Source" gives Financial_Source, which the source list's rights spell out again as
    // a literal, so the two have to stay equal.
    d.rightWord = u"Financial_"_s + word;
    d.caption = caption;
    d.dialogCaption = dialogCaption;
    d.proxy = std::move(proxy);
    return d;
}

bool active(const QString& state)
{
    // Only the letter A counts as active; an empty state is treated like an archived one.
    return state == QLatin1String("A");
}

} // namespace

const Declaration& financialSources()
{
    // The lambda runs once, at the first call, even when several threads arrive together; later
    // calls return the finished object.
    static const Declaration d = [] {
        using Rec = TFinancialSourceRecord;
        Declaration d = list(u"FinancialSource"_s, u"Source"_s, u"Zdroje"_s, u"Karta finančního zdroje"_s,
            registerProxy<TdsnFinancialSourceClient>());
        d.scope = Scope::Master;
        d.scopeColumn = u"ID_DON"_s;
        d.columns = { column(u"ID"_s, ColumnType::Id, 0, {}, 0, false),
            column(u"ID_DON"_s, ColumnType::Id, 0, {}, 0, false),
            column(u"STATE"_s, ColumnType::Text, 1, u"<>"_s, 18),
            column(u"EXTERNAL_SRC"_s, ColumnType::Text, 1, u"E"_s, 18),
            column(u"NAME"_s, ColumnType::Text, 200, u"Název"_s, 300),
            column(u"ID_GROUP"_s, ColumnType::Id, 0, {}, 0, false),
            column(u"GROUP_NAME"_s, ColumnType::Text, 200, u"Skupina"_s, 200),
            column(u"DESCRIPTION"_s, ColumnType::Text, 2000, {}, 0, false) };
        const auto audit = auditColumns(u"Vytvořeno"_s, u"Změněno"_s);
        d.columns.insert(d.columns.end(), audit.begin(), audit.end());
        d.icons = { { u"STATE"_s, RowIcon::State }, { u"EXTERNAL_SRC"_s, RowIcon::Check } };
        d.sortKeys = { { u"GROUP_NAME"_s, u"ID_GROUP"_s } };
        d.actions = New | Edit | Delete | Renew | Select;
        // Nothing is done to the sources of an archived donor.
        d.rights = [](Action action, const RightsContext& c) {
            // The donor's state is tested before the row's, so a source in state A under an
            // archived donor still allows no action, Select included.
            if (!active(c.masterState))
                return false;
            // Choosing a source asks for no role, only for a current row that is active; the
            // remaining actions go through the standalone role check.
            if (action == Select)
                return c.hasRow && active(c.state);
            return standaloneRights(u"Financial_Source"_s)(action, c);
        };
        d.record = recordClass<Rec>(&Rec::ID);
        // A negative id marks a record not yet saved: with id -1 the group and the external flag
        // can be edited, with id 25 they are locked.
        auto fixedOnceSaved = [](const Values& value) { return value(IdColumn).toLongLong() < 0; };
        // The donor's id has no visible control but must be among the fields, so that the record
        // keeps its link to the donor.
        Field donor = field<Rec>(Field::Kind::Hidden, u"ID_DON"_s, {}, &Rec::IDDonator);
        Field name = field<Rec>(Field::Kind::Text, u"NAME"_s, u"Název"_s, &Rec::Name).mandatory();
        Field group = field<Rec>(Field::Kind::Lookup, u"ID_GROUP"_s, u"Součtová skupina"_s, &Rec::IDGroup)
                          .mandatory();
        group.lookupTable = u"mdFinancialSourceGroup"_s;
        group.enabled = fixedOnceSaved;
        // A field with picked set to false is left out of what a selection in this list hands
        // back.
        group.picked = false;
        Field external
            = field<Rec>(Field::Kind::Check, u"EXTERNAL_SRC"_s, u"Externí zdroj"_s, &Rec::ExternalSource);
        external.enabled = fixedOnceSaved;
        Field description = field<Rec>(Field::Kind::Memo, u"DESCRIPTION"_s, u"Popis"_s, &Rec::Description);
        description.picked = false;
        d.fields = { donor, name, group, external, description };
        d.captions = { { New, { u"Nový zdroj"_s, u"Zložit nový finanční zdroj"_s } },
            { Edit, { u"Editace zdroje"_s, u"Editovat finanční zdroj"_s } },
            { Delete, { u"Smazat zdroj"_s, u"Smazat/archivovat finanční zdroj"_s } },
            { Renew, { u"Obnovit zdroj"_s, u"Obnovit finanční zdroj z archivu"_s } },
            { Select, { u"Vyber zdroj"_s, u"Vybrat záznam"_s } } };
        d.deleteQuestion = u"frmFinancial\\Delete_Source"_s;
        d.renewQuestion = u"frmFinancial\\UnDelete_Source"_s;
        d.logNames = { { Operation::GetRecords, u"pgntnSourceGetRecords"_s },
            { Operation::TitleClick, u"dbgSourceTitleBtnClick"_s },
            { Operation::Renew, u"btnSourceRenewClick"_s } };
        d.rowInfo
            = { { u"NAME"_s, u"Donátor"_s, false, true }, { u"DESCRIPTION"_s, u" Popis"_s, true, false } };
        return d;
    }();
    return d;
}

const Declaration& financialDonators()
{
    static const Declaration d = [] {
        using Rec = TFinancialDonatorRecord;
        Declaration d = list(u"Financial"_s, u"Donator"_s, u"Finanční zdroje"_s, u"Karta donátora"_s,
            registerProxy<TdsnFinancialDonatorClient>());
        d.menuAction = u"actFinancial"_s;
        d.cacheLoader = u"loadFinancialDonatorAndSource"_s;
        d.columns = { column(u"ID"_s, ColumnType::Id, 0, {}, 0, false),
            column(u"STATE"_s, ColumnType::Text, 1, u"<>"_s, 18),
            column(u"NAME"_s, ColumnType::Text, 200, u"Název"_s, 300),
            column(u"DESCRIPTION"_s, ColumnType::Text, 2000, {}, 0, false) };
        const auto audit = auditColumns(u"Datum a čas"_s, u"Datum a čas"_s);
        d.columns.insert(d.columns.end(), audit.begin(), audit.end());
        d.icons = { { u"STATE"_s, RowIcon::State } };
        d.actions = New | Edit | Delete | Renew;
        // Donors have no master row, so the plain role check on Financial_Donator is enough here.
        d.rights = standaloneRights(d.rightWord);
        d.record = recordClass<Rec>(&Rec::ID);
        d.fields = { field<Rec>(Field::Kind::Text, u"NAME"_s, u"Název"_s, &Rec::Name).mandatory(),
            field<Rec>(Field::Kind::Memo, u"DESCRIPTION"_s, u"Popis"_s, &Rec::Description) };
        d.captions = { { New, { u"Nový donátor"_s, u"Založit nového donátora"_s } },
            { Edit, { u"Editace donátora"_s, u"Editovat donátora"_s } },
            { Delete, { u"Smazat donátora"_s, u"Smazat/archivovat donátora"_s } },
            { Renew, { u"Obnovit donátora"_s, u"Obnovit donátora z archivu"_s } } };
        d.logNames = { { Operation::GetRecords, u"pgntnDonatorGetRecords"_s },
            { Operation::TitleClick, u"dbgDonatorTitleBtnClick"_s } };
        d.rowInfo = { { u"DESCRIPTION"_s, u" Popis"_s, true, false } };
        // The register's menu rights join those of both lists and the administrator's role; this
        // call also builds the source declaration if nothing has asked for it yet.
        d.moreMenuRights = financialSources().menuRights() + QStringList { u"Role_Admin"_s };
        // The budget dialogs' choosers read the cached donors and sources.
        const QString loader = d.cacheLoader;
        // The loader name is captured by value because the callback is called long after this
        // local declaration has gone.
        d.onClose = [loader] {
            // The catalogue's reload function may be unset, in which case closing the window
            // reloads nothing.
            if (const auto& reload = TWindowCatalog::instance().codeLists.reload)
                reload(loader);
        };
        d.window = openFinancialWindow;
        return d;
    }();
    return d;
}

} // namespace budget
