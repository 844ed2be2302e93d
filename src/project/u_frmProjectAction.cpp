/*
 * Builds the one register declaration that describes the actions of a project version: grid
 * columns, card fields, toolbar, captions and the conversion of a grid row into a record. The
 * declaration is built once and handed out by reference, so the card's tab and the budget's picker
 * work from the same description. Editing goes through the fields, which write into a
 * TProjectActionRecord, while picking goes through a separate function that reads the same columns
 * back from the row. The investor is the one field with a pick function of its own, which opens
 * the organisation picker.
 */
#include "project/u_frmProjectAction.h"

#include "addressbook/u_frmOrganization.h"
#include "app/u_dmApp.h"
#include "platform/ColumnBuilder.h"
#include "platform/DataSet.h"
#include "server/u_ServerClass.h"
#include "toolkit/u_DialogParts.h"

using namespace Qt::StringLiterals;
using namespace registers;
using platform::column;
using platform::ColumnType;

namespace {

using ProjectActionRec = TProjectActionRecord;

// The investor: an organisation or a department of the tree.
bool pickInvestor(platform::DataSet& row, QWidget* dialog)
{
    // The picker hands over ownership of the chosen record, or null when nothing was chosen. Null
    // returns false before either column is written, so the former investor stays in the row.
    const std::unique_ptr<TOrganizationRecord> chosen = TfrmOrganization::pickInvestor(*dmApp, dialog);
    if (!chosen)
        return false;
    // The key and the shown name are written together. Changing only one would leave the row
    // showing one organisation while its key points to another.
    row.setValue(u"ID_SUBJ"_s, chosen->ID);
    row.setValue(u"BUSSINESS_NAME"_s, chosen->BussinessName);
    return true;
}

// Assembles the declaration in one go. Column names are the link between its parts: a field, an
// icon, a sort key and the pick function each find their data by the same name as the grid column,
// so a renamed column has to be changed in all of them.
Declaration declareProjectAction()
{
    Declaration d;
    d.name = u"ProjectAction"_s;
    d.word = u"Action"_s;
    d.caption = u"Akce projektu"_s;
    d.dialogCaption = u"Karta akce"_s;
    d.windowSize = QSize(916, 610);
    d.proxy = registerProxy<TdsnProjectActionClient>();
    d.scope = Scope::Version;
    d.scopeColumn = u"ID_VER"_s;
    d.actions = New | Edit | Delete | Export | Select;
    d.record = recordClass<ProjectActionRec>(&ProjectActionRec::ID);
    d.reloadsCard = true;
    d.newOnEmptyDoubleClick = true;
    d.columns = { column(u"STATE"_s, ColumnType::Text, 1, u"<>"_s, 18),
        column(u"NAME"_s, ColumnType::Text, 200, u"Název akce"_s, 200),
        column(u"START_DATE"_s, ColumnType::DateTime, 0, u"Začátek akce"_s, 94),
        column(u"STOP_DATE"_s, ColumnType::DateTime, 0, u"Konec akce"_s, 86),
        column(u"BUSSINESS_NAME"_s, ColumnType::Text, 200, u"Investor (Org.)"_s, 136),
        column(u"PLACE_NAME"_s, ColumnType::Text, 100, u"Místo realizace"_s, 129),
        column(u"ID"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"ID_VER"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"ID_SUBJ"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"ID_PLACE"_s, ColumnType::Id, 0, {}, 0, false) };
    // The audit columns are appended after the register's own ones, so they stand at the end of
    // the column list.
    for (const platform::Column& c : auditGridColumns())
        d.columns.push_back(c);
    d.icons = { { u"STATE"_s, RowIcon::State } };
    // Pairs the place name shown in the grid with the key column ID_PLACE.
    d.sortKeys = { { u"PLACE_NAME"_s, u"ID_PLACE"_s } };

    Field name
        = field<ProjectActionRec>(Field::Kind::Text, u"NAME"_s, u"Název akce"_s, &ProjectActionRec::Name);
    // The investor is put together by hand because it needs two columns, the name for display and
    // ID_SUBJ for the key, as well as a pick function and a store function.
    Field investor;
    investor.column = u"BUSSINESS_NAME"_s;
    investor.label = u"Investor (org.)"_s;
    investor.kind = Field::Kind::Button;
    investor.idColumn = u"ID_SUBJ"_s;
    investor.pick = pickInvestor;
    // Only the key goes into the record, the name does not. The cast relies on the record being a
    // ProjectActionRec, the class registered in d.record. A null or non-numeric value becomes 0.
    investor.store = [](wire::Record& record, const QVariant& value) {
        static_cast<ProjectActionRec&>(record).IdSubj = value.toLongLong();
    };
    Field place = field<ProjectActionRec>(
        Field::Kind::Lookup, u"ID_PLACE"_s, u"Místo realizace"_s, &ProjectActionRec::IdPlace);
    place.lookupTable = u"mdProjectPlaces"_s;
    // Without a label and not mandatory, this field carries the version's key into the record,
    // which ties the action to its version.
    Field version = field<ProjectActionRec>(Field::Kind::Hidden, u"ID_VER"_s, {}, &ProjectActionRec::IDVer);
    d.requiredBackground = RequiredBackground;
    d.fields = { name.mandatory(), investor.mandatory(), place.mandatory(),
        field<ProjectActionRec>(
            Field::Kind::Date, u"START_DATE"_s, u"Začátek akce"_s, &ProjectActionRec::StartDate)
            .mandatory(),
        field<ProjectActionRec>(
            Field::Kind::Date, u"STOP_DATE"_s, u"Konec akce"_s, &ProjectActionRec::StopDate)
            .mandatory(),
        version };
    // What the budget's coverage line takes of the picked action.
    d.pick = [](const platform::DataSet& row) {
        // A fresh record is filled from the row and passed to the caller, who owns it. The
        // investor's and the place's names are not copied, only their keys. An empty ID cell
        // converts to 0 rather than failing.
        auto r = std::make_unique<ProjectActionRec>();
        r->ID = row.value(u"ID"_s).toLongLong();
        r->IDVer = row.value(u"ID_VER"_s).toLongLong();
        r->Name = row.value(u"NAME"_s).toString();
        r->IdSubj = row.value(u"ID_SUBJ"_s).toLongLong();
        r->IdPlace = row.value(u"ID_PLACE"_s).toLongLong();
        r->StartDate = row.value(u"START_DATE"_s).value<platform::DateTime>();
        r->StopDate = row.value(u"STOP_DATE"_s).value<platform::DateTime>();
        return std::unique_ptr<wire::Record>(std::move(r));
    };
    d.rights = teamRowRights;
    d.toolbar = { u"actActionNew"_s, u"actActionEdit"_s, u"actActionDel"_s, u"|"_s, u"actActionExport"_s,
        u"actSelect"_s };
    // The same entries as the toolbar except actSelect, which only the toolbar offers.
    d.popup = { u"actActionNew"_s, u"actActionEdit"_s, u"actActionDel"_s, u"|"_s, u"actActionExport"_s };
    d.captions = { { New, { u"Nová akce"_s, u"Přidat novou akci"_s } },
        { Edit, { u"Editovat akci"_s, u"Editovat akci"_s } },
        { Delete, { u"Smazat akci"_s, u"Odebrat akci"_s } }, { Export, { u"Export"_s, u"Export do XLS"_s } },
        { Select, { u"Vybrat záznam"_s, u"Vybrat"_s } } };
    d.exportName = u"SeznamAkci"_s;
    d.logNames
        = { { Operation::New, u"actActionNewExecute"_s }, { Operation::Edit, u"actActionEditExecute"_s },
              { Operation::Delete, u"actActionDelExecute"_s }, { Operation::Export, u"getAllRecords"_s } };
    return d;
}

} // namespace

const Declaration& registers::projectAction()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // Initialisation of a local static is thread-safe in C++.
    static const Declaration d = declareProjectAction();
    return d;
}
