/*
 * Declares the register of external organizations, which also serves as a picker, as one shared
 * declaration. The card is described by a list of fields that tie dataset columns to record
 * members, with no dialog class of its own. The legal form is not on that card, so two callbacks
 * carry its id past it: one sets it in a new row, the other copies it from the row to the record
 * before it is used. Rights follow a rule written here from the row's state and a single role.
 */
#include "addressbook/u_frmExtOrganization.h"

#include "platform/ColumnBuilder.h"
#include "platform/DataSet.h"
#include "server/u_ServerClass.h"

using namespace Qt::StringLiterals;

using namespace registers;
using platform::column;
using platform::ColumnType;

namespace {

using ExtOrganizationRec = TExtOrganizationRecord;

Declaration declareExtOrganization()
{
    Declaration d;
    d.name = u"ExtOrganization"_s;
    d.word = u"ExtOrg"_s;
    d.menuAction = u"actExtOrganization"_s;
    // These roles concern reaching the register from the menu; changing its records depends on
    // another role, tested in d.rights.
    d.menuAnyOf = { u"Role_Contract_View"_s, u"Role_Project_Admin"_s };
    d.caption = u"Externí Organizace"_s;
    d.dialogCaption = u"Karta externí organizace"_s;
    // Room for the whole toolbar.
    d.windowSize = QSize(1120, 640);
    d.minimumSize = QSize(829, 616);
    d.proxy = registerProxy<TdsnExtOrganizationClient>();
    // The export list is copied from this one further down, so a column added here is exported too
    // unless it is ADDRESS, and the copy must come after this assignment. ID_FORM has no caption
    // but has to stay, because fillRecord reads it from the row.
    d.columns = { column(u"ID"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"STATE"_s, ColumnType::Text, 1, u"<>"_s, 18),
        column(u"BUSSINESS_NAME"_s, ColumnType::Text, 200, u"Název"_s, 200),
        column(u"ADDRESS"_s, ColumnType::Text, 200, u"Adresa"_s, 200),
        column(u"ICO"_s, ColumnType::Text, 10, u"IČO"_s, 75),
        column(u"DIC"_s, ColumnType::Text, 16, u"DIČ"_s, 95),
        column(u"PHONE"_s, ColumnType::Text, 16, u"Tel."_s),
        column(u"GSM"_s, ColumnType::Text, 16, u"Mobil"_s),
        column(u"EMAIL"_s, ColumnType::Text, 100, u"E-mail"_s, 100),
        column(u"FAX"_s, ColumnType::Text, 16, u"Fax"_s),
        column(u"WEB"_s, ColumnType::Text, 100, u"WWW"_s, 0, false),
        column(u"ID_FORM"_s, ColumnType::Id, 0, {}, 0, false) };
    // An export carries no address.
    for (const platform::Column& c : d.columns)
        if (c.name != u"ADDRESS"_s)
            d.exportColumns.push_back(c);
    d.icons = { { u"STATE"_s, RowIcon::State } };
    d.actions = New | Edit | Delete | Renew | Export | Select | Search;
    d.captions
        = { { New, { u"Nová externí organizace"_s, {} } }, { Edit, { u"Editovat externí organizaci"_s, {} } },
              { Delete, { u"Smazat externí organizaci"_s, u"Smazání/archivace externí organizace"_s } },
              { Renew, { u"Obnovit externí organizaci"_s, u"Obnovit z archivu"_s } },
              { Select, { u"Vybrat externí organizaci"_s, u"Výběr záznamu"_s } },
              { Export, { u"Export dat"_s, u"Export dat do XLS"_s } },
              { Search, { u"Nastavit filtr"_s, u"Nastavení filtru"_s } },
              { FiltrReset, { u"Zrušit filtr"_s, u"Nastavit filtr na původní hodnoty"_s } } };
    d.toolbar = { u"actSearch"_s, u"actFiltrReset"_s, u"|"_s, u"actExtOrgNew"_s, u"actExtOrgEdit"_s,
        u"actExtOrgDel"_s, u"|"_s, u"actExtOrgRenew"_s, u"|"_s, u"actSelect"_s, u"|"_s,
        u"actExtOrgExport"_s };
    // Shorter than the toolbar: renewing, searching and resetting the filter are left out of the
    // popup.
    d.popup = { u"actExtOrgNew"_s, u"actExtOrgEdit"_s, u"actExtOrgDel"_s, u"|"_s, u"actSelect"_s, u"|"_s,
        u"actExtOrgExport"_s };
    d.search = { { u"FULLTEXT"_s, u"Hledaný text"_s, SearchField::Kind::FullText, {} } };
    d.exportName = u"SeznamExternichOrganizaci"_s;
    // Changing the register needs the contact role, also inside the picker.
    d.rights = [](Action action, const RightsContext& c) {
        // With the role and a row in state N, renewing is allowed while editing, deleting and
        // selecting are refused; with state A it is the other way round.
        const bool may = c.hasRights(u"Role_I_Am_Contact"_s);
        const bool active = c.hasRow && c.state == QLatin1String("A");
        switch (action) {
        case New:
            // Needs loaded data but no row, so the first firm can be added to an empty list.
            return c.loaded && may;
        case Edit:
        case Delete:
            return active && may;
        case Renew:
            return c.hasRow && c.state == QLatin1String("N") && may;
        case Select:
            // No role is asked for, so a user who may not change the register can still pick an
            // active firm from it.
            return active;
        case Export:
        case Search:
            return true;
        }
        // An action without a case above is refused.
        return false;
    };
    d.record = recordClass<ExtOrganizationRec>(&ExtOrganizationRec::ID);
    using K = Field::Kind;
    // The column name links a field to the dataset row and the member pointer to the record, so
    // both have to name the same value. The business name is the one mandatory field.
    d.fields = { field<ExtOrganizationRec>(
                     K::Text, u"BUSSINESS_NAME"_s, u"Název"_s, &ExtOrganizationRec::BussinessName)
                     .mandatory(),
        field<ExtOrganizationRec>(K::Text, u"ADDRESS"_s, u"Adresa"_s, &ExtOrganizationRec::Address),
        field<ExtOrganizationRec>(K::Text, u"ICO"_s, u"IČ"_s, &ExtOrganizationRec::ICO),
        field<ExtOrganizationRec>(K::Text, u"DIC"_s, u"DIČ"_s, &ExtOrganizationRec::DIC),
        field<ExtOrganizationRec>(K::Text, u"PHONE"_s, u"Telefon"_s, &ExtOrganizationRec::Phone),
        field<ExtOrganizationRec>(K::Text, u"GSM"_s, u"Mobil"_s, &ExtOrganizationRec::Gsm),
        field<ExtOrganizationRec>(K::Text, u"FAX"_s, u"Fax"_s, &ExtOrganizationRec::Fax),
        field<ExtOrganizationRec>(K::Text, u"EMAIL"_s, u"Email"_s, &ExtOrganizationRec::Email),
        field<ExtOrganizationRec>(K::Text, u"WEB"_s, u"WWW"_s, &ExtOrganizationRec::Web) };
    // The card has no legal form: a new firm gets none, an edited one keeps its own.
    d.newRow = [](platform::DataSet& row) { row.setValue(u"ID_FORM"_s, qlonglong(-1)); };
    // The cast relies on d.record naming the same record class. A firm edited with ID_FORM 5 is
    // sent with 5 again, and a new one with the -1 set by newRow.
    d.fillRecord = [](wire::Record& record, const platform::DataSet& row) {
        static_cast<ExtOrganizationRec&>(record).IDForm = row.value(u"ID_FORM"_s).toLongLong();
    };
    d.logNames = { { Operation::Edit, u"btnExtOrgEditClick"_s }, { Operation::Search, u"btnSearchClick"_s },
        { Operation::TitleClick, u"dbgExtOrgTitleBtnClick"_s }, { Operation::SetOrder, u"ExtOrgSetOrder"_s },
        { Operation::GetRecords, u"pgntnExtOrgGetRecords"_s } };
    return d;
}

} // namespace

const Declaration& registers::extOrganization()
{
    // Created at the first call and shared from then on, so callers may keep the reference.
    static const Declaration d = declareExtOrganization();
    return d;
}
