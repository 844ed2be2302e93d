/*
 * Describes the incident register as data: one Declaration holds its columns, export, dialog
 * fields, rights, menus and log names, and the tab type in the header is instantiated over it.
 * declareProjectInci fills the value once and projectInci hands out that same const object
 * afterwards. Column names tie the parts together, as icons, sort keys, row info, export and
 * fields all refer to the grid's columns by the same strings. Rights combine the state of the
 * card, tested by inciOpen, with the owner and state of the row.
 */
#include "projectinfo/u_frmProjectInci.h"

#include "platform/ColumnBuilder.h"
#include "platform/DataSet.h"
#include "server/u_ServerClass.h"

using namespace Qt::StringLiterals;
using namespace registers;
using platform::column;
using platform::ColumnType;

namespace {

using ProjectInciRec = TProjectInciRecord;

// Of the card's rights only an open version counts; the rows are their authors'.
bool inciOpen(const RightsContext& c)
{
    // The null test comes first, so a context without a card yields false instead of being
    // dereferenced. A card flagged Editable is still refused when its state is 40.
    return c.card && c.card->flag(ProjectFlag::Editable) && c.card->state != 40;
}

Declaration declareProjectInci()
{
    Declaration d;
    d.name = u"ProjectInci"_s;
    d.word = u"Inci"_s;
    d.caption = u"Incidenty"_s;
    d.dialogCaption = u"Karta incidentu"_s;
    d.proxy = registerProxy<TdsnProjectInciClient>();
    // Scope and scope column belong together: rows are tied to the card's version through ID_VER,
    // which therefore also travels as a hidden dialog field.
    d.scope = Scope::Version;
    d.scopeColumn = u"ID_VER"_s;
    // The actions are combined as bits. The rights, captions and log names below cover these same
    // five, so a further action needs an entry in each, and its right is refused until it has a
    // case.
    d.actions = New | Edit | Delete | Renew | Export;
    d.record = recordClass<ProjectInciRec>(&ProjectInciRec::ID);
    // Columns with no caption and zero width still matter: DESCRIPTION feeds the row info and
    // ID_COGE the sort key below, so neither can be dropped as unused.
    d.columns = { column(u"STATE"_s, ColumnType::Text, 1, u"<>"_s, 18),
        column(u"NAME"_s, ColumnType::Text, 200, u"Název"_s, 200),
        column(u"AUTH_PERSON_NAME"_s, ColumnType::Text, 120, u"Zadal"_s, 150),
        column(u"INCI_DATE"_s, ColumnType::DateTime, 0, u"Datum vzniku"_s, 100),
        column(u"SOLVE_DATE"_s, ColumnType::DateTime, 0, u"Datum vyřešení"_s, 100),
        column(u"COGE_NAME"_s, ColumnType::Text, 200, u"Závažnost"_s, 100),
        column(u"CREATE_PERSON_NAME"_s, ColumnType::Text, 120, u"Založil"_s, 150),
        column(u"CREATE_TIME"_s, ColumnType::DateTime, 0, u"Založeno dne"_s, 150),
        column(u"CHANGE_PERSON_NAME"_s, ColumnType::Text, 120, u"Změnil"_s, 150),
        column(u"CHANGE_TIME"_s, ColumnType::DateTime, 0, u"Změněno dne"_s, 150),
        column(u"DESCRIPTION"_s, ColumnType::Text, 2000, {}, 0, false),
        column(u"ACTION"_s, ColumnType::Text, 2000, {}, 0, false),
        column(u"ID"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"ID_VER"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"ID_AUTH"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"ID_COGE"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"CREATE_ID_AUTH"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"CHANGE_ID_AUTH"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"ID_NOTIF"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"ID_PROJ"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"VERSION"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"ACTIVE_VERSION"_s, ColumnType::Id, 0, {}, 0, false) };
    // Needs d.columns already filled, since it is passed in here. Order and headings are the
    // export's own: CREATE_TIME reads "Datum a čas" here but "Založeno dne" in the grid.
    d.exportColumns = exportColumnsOf(d.columns,
        { { u"NAME"_s, u"Název"_s }, { u"DESCRIPTION"_s, u"Popis"_s }, { u"ACTION"_s, u"Akce"_s },
            { u"AUTH_PERSON_NAME"_s, u"Zadal"_s }, { u"INCI_DATE"_s, u"Datum vzniku"_s },
            { u"SOLVE_DATE"_s, u"Datum vyřešení"_s }, { u"STATE"_s, u"Stav"_s },
            { u"CREATE_PERSON_NAME"_s, u"Založil"_s }, { u"CREATE_TIME"_s, u"Datum a čas"_s },
            { u"CHANGE_PERSON_NAME"_s, u"Změnil"_s }, { u"CHANGE_TIME"_s, u"Datum a čas"_s },
            { u"COGE_NAME"_s, u"Závažnost"_s } });
    d.icons = { { u"STATE"_s, RowIcon::State } };
    // Sorting by the severity's name goes by its id instead, so the order is that of ID_COGE and
    // not alphabetical.
    d.sortKeys = { { u"COGE_NAME"_s, u"ID_COGE"_s } };
    d.rowInfo = { { u"DESCRIPTION"_s, u"Obsah"_s, true } };

    // Kept in a variable because the lookup table must be set before the field is copied into
    // d.fields. The grid shows COGE_NAME, while the dialog writes the id into IDCoge.
    Field severity
        = field<ProjectInciRec>(Field::Kind::Lookup, u"ID_COGE"_s, u"Závažnost"_s, &ProjectInciRec::IDCoge);
    severity.lookupTable = u"mdProjectInciCoge"_s;
    // The solve date is not mandatory, so an incident can be saved before it has one.
    d.fields = {
        field<ProjectInciRec>(Field::Kind::Text, u"NAME"_s, u"Název"_s, &ProjectInciRec::Name).mandatory(),
        field<ProjectInciRec>(
            Field::Kind::Date, u"INCI_DATE"_s, u"Datum vzniku"_s, &ProjectInciRec::IncidentDate)
            .mandatory(),
        field<ProjectInciRec>(
            Field::Kind::Date, u"SOLVE_DATE"_s, u"Datum vyřešení"_s, &ProjectInciRec::SolveDate),
        severity.mandatory(),
        field<ProjectInciRec>(Field::Kind::Memo, u"DESCRIPTION"_s, u"Popis"_s, &ProjectInciRec::Description),
        field<ProjectInciRec>(Field::Kind::Memo, u"ACTION"_s, u"Řešení"_s, &ProjectInciRec::Action),
        field<ProjectInciRec>(Field::Kind::Hidden, u"ID_VER"_s, {}, &ProjectInciRec::IDVer)
    };
    // Here c.state is the row's letter, unlike the card's numeric state in inciOpen. On an open
    // card, the user's own row in state "A" can be edited or deleted but not renewed; in "N" it
    // can only be renewed. New looks at no row, so it needs the open card alone.
    d.rights = [](Action action, const RightsContext& c) {
        switch (action) {
        case New:
            return inciOpen(c);
        case Edit:
        case Delete:
            return inciOpen(c) && c.ownRow() && c.state == u"A"_s;
        case Renew:
            return inciOpen(c) && c.ownRow() && c.state == u"N"_s;
        // Export changes no row, so it is allowed even when the card is missing or not open.
        case Export:
            return true;
        default:
            return false;
        }
    };
    d.toolbar = { u"actInciNew"_s, u"actInciEdit"_s, u"actInciDel"_s, u"actInciRenew"_s, u"actInciExport"_s };
    d.popup = { u"actInciNew"_s, u"actInciEdit"_s, u"actInciDel"_s, u"|"_s, u"actInciRenew"_s, u"|"_s,
        u"actInciExport"_s };
    d.captions = { { New, { u"Nový incident"_s, u"Přidat nový incident"_s } },
        { Edit, { u"Editovat incident"_s, u"Editovat incident projektu"_s } },
        { Delete, { u"Smazat incident"_s, u"Odebrat incident projektu"_s } },
        { Renew, { u"Obnovit incident"_s, u"Obnovit incident z archivu"_s } },
        { Export, { u"Export"_s, u"Export do XLS"_s } } };
    d.exportName = u"SeznamIncidentu"_s;
    d.logNames = { { Operation::InitModule, u"initModule"_s },
        { Operation::GetRecords, u"pgntnProjectInciGetRecords"_s },
        { Operation::TitleClick, u"dbgProjectInciTitleBtnClick"_s },
        { Operation::SetOrder, u"InciSetOrder"_s }, { Operation::New, u"actInciNewExecute"_s },
        { Operation::Edit, u"actInciEditExecute"_s }, { Operation::Delete, u"actInciDelExecute"_s },
        { Operation::Renew, u"actInciRenewExecute"_s }, { Operation::Export, u"getAllRecordsInci"_s } };
    return d;
}

} // namespace

const Declaration& registers::projectInci()
{
    // Initialised on the first call, once even with several threads, and kept until the program
    // ends, so a reference to it does not dangle while tabs are open.
    static const Declaration d = declareProjectInci();
    return d;
}
