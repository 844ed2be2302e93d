/*
 * Describes the parties of a contract version: their list, the card, the picker and the export. On
 * the card the ID_SUBJ column steers everything. A new row starts with -1 there, picking an
 * organization copies its data into the row together with its id, and that id closes the contact
 * fields and opens saving. On saving, fillRecord adds to the record what the editable fields do
 * not carry.
 */
#include "contracts/u_frmProjectSubj.h"

#include "addressbook/u_frmExtOrganization.h"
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

using ProjectSubjRec = TProjectSubjRecord;

// The obligations tab has the same test in its own file, so a change of who may edit a contract's
// details has to be made in both.
bool subjEditor(const RightsContext& c)
{
    return c.card && c.card->flag(ProjectFlag::Editable) && c.card->flag(ProjectFlag::CanEditProject);
}

// Contacts are typed only on a new card before an organization is picked; picking overwrites them.
bool noOrganization(const Values& value)
{
    // The -1 of a new row gives true, a picked id such as 12 false. A missing value converts to 0
    // and counts as picked here, though saving refuses it.
    return value(u"ID_SUBJ"_s).toLongLong() < 0;
}

// The party is a copy of the organization as it stands now.
bool pickOrganization(platform::DataSet& row, QWidget* dialog)
{
    TfrmExtOrganization picker(*dmApp, dialog, true);
    // Leaving without a choice returns before the first setValue, so the row keeps what it had, an
    // earlier pick included.
    if (execModal(picker) != QDialog::Accepted || !picker.Selected())
        return false;
    const TExtOrganizationRecord& o = *picker.Selected();
    row.setValue(u"ID_SUBJ"_s, o.ID);
    row.setValue(u"ID_FORM"_s, o.IDForm);
    // The flag also decides what may be done later: the rights let the user edit or delete only a
    // party that has "A" here.
    row.setValue(u"EXTERNAL_FLAG"_s, u"A"_s);
    row.setValue(u"BUSSINESS_NAME"_s, o.BussinessName);
    row.setValue(u"ICO"_s, o.ICO);
    row.setValue(u"DIC"_s, o.DIC);
    row.setValue(u"PHONE"_s, o.Phone);
    row.setValue(u"EMAIL"_s, o.Email);
    row.setValue(u"FAX"_s, o.Fax);
    row.setValue(u"GSM"_s, o.Gsm);
    row.setValue(u"WEB"_s, o.Web);
    row.setValue(u"ADDRESS"_s, o.Address);
    return true;
}

// Makes a contact field that is open only while no organization is picked. The member pointer
// names the place in the record where the text goes.
Field contact(const QString& columnName, const QString& label, QString ProjectSubjRec::*member)
{
    Field f = field<ProjectSubjRec>(Field::Kind::Text, columnName, label, member);
    f.enabled = noOrganization;
    return f;
}

Declaration declareProjectSubj()
{
    Declaration d;
    d.name = u"ProjectSubj"_s;
    d.word = u"Subj"_s; // actSubjNew, actSubjEdit, ...
    d.caption = u"Smluvní strany"_s;
    d.dialogCaption = u"Karta smluvní strany"_s;
    d.proxy = registerProxy<TdsnProjectSubjClient>();
    d.scope = Scope::Version;
    d.scopeColumn = u"ID_VER"_s;
    // The picker keeps a filter of its own; it counts, reads and saves on that one store.
    d.pickerStore = u"DICTIONARY"_s;
    d.resetOnOpen = false;
    d.actions = New | Edit | Delete | Renew | Export | Select;
    d.record = recordClass<ProjectSubjRec>(&ProjectSubjRec::ID);
    d.newOnEmptyDoubleClick = true;
    d.columns = { column(u"STATE"_s, ColumnType::Text, 1, u"<>"_s, 18),
        column(u"EXTERNAL_FLAG"_s, ColumnType::Text, 20, u"EX"_s, 18),
        column(u"BUSSINESS_NAME"_s, ColumnType::Text, 120, u"Jméno/název"_s, 200),
        column(u"ADDRESS"_s, ColumnType::Text, 200, u"Adresa"_s, 200),
        column(u"PHONE"_s, ColumnType::Text, 16, u"Tel."_s), column(u"GSM"_s, ColumnType::Text, 16, u"GSM"_s),
        column(u"EMAIL"_s, ColumnType::Text, 100, u"E-mail"_s, 100),
        column(u"FAX"_s, ColumnType::Text, 16, u"Fax"_s), column(u"ICO"_s, ColumnType::Text, 10, u"IČ"_s),
        column(u"DIC"_s, ColumnType::Text, 16, u"DIČ"_s),
        column(u"WEB"_s, ColumnType::Text, 100, {}, 0, false),
        column(u"SUBJ_TYPE"_s, ColumnType::Text, 4, {}, 0, false),
        column(u"ID"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"ID_VER"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"ID_SUBJ"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"ID_FORM"_s, ColumnType::Id, 0, {}, 0, false) };
    // Added before the export list is derived from d.columns, because that list names audit
    // columns too.
    for (const platform::Column& c : auditGridColumns(100, 100))
        d.columns.push_back(c);
    // The export has no address.
    d.exportColumns = exportColumnsOf(d.columns,
        { { u"ID"_s, {} }, { u"ID_VER"_s, {} }, { u"ID_SUBJ"_s, {} }, { u"ID_FORM"_s, {} },
            { u"CREATE_ID_AUTH"_s, {} }, { u"CHANGE_ID_AUTH"_s, {} }, { u"SUBJ_TYPE"_s, u"typ subjektu"_s },
            { u"BUSSINESS_NAME"_s, u"Název"_s }, { u"ICO"_s, u"IČ"_s }, { u"DIC"_s, u"DIČ"_s },
            { u"PHONE"_s, u"Telefon"_s }, { u"GSM"_s, u"Mobil"_s }, { u"FAX"_s, u"Fax"_s },
            { u"EMAIL"_s, u"E-mail"_s }, { u"WEB"_s, u"www"_s }, { u"CREATE_PERSON_NAME"_s, u"Vytvořil"_s },
            { u"CREATE_TIME"_s, u"Vytvořeno"_s }, { u"CHANGE_PERSON_NAME"_s, u"Změnil"_s },
            { u"CHANGE_TIME"_s, u"Změněno"_s }, { u"STATE"_s, u"Stav"_s },
            { u"EXTERNAL_FLAG"_s, u"Externí"_s } });
    d.icons = { { u"STATE"_s, RowIcon::State }, { u"EXTERNAL_FLAG"_s, RowIcon::Flag } };

    // Put together by hand because it shows one column and stores another: the button displays
    // BUSSINESS_NAME, while store writes the id from ID_SUBJ into IDSubj. The name itself gets
    // into the record through fillRecord.
    Field name;
    name.column = u"BUSSINESS_NAME"_s;
    name.label = u"Jméno/název"_s;
    name.kind = Field::Kind::Button;
    name.idColumn = u"ID_SUBJ"_s;
    name.pick = pickOrganization;
    name.pickHint = u"Vybrat z číselníku externích organizací"_s;
    name.store = [](wire::Record& record, const QVariant& value) {
        // The cast is unchecked and holds because d.record names the same record type. Change the
        // two together.
        static_cast<ProjectSubjRec&>(record).IDSubj = value.toLongLong();
    };
    Field external = field<ProjectSubjRec>(
        Field::Kind::Check, u"EXTERNAL_FLAG"_s, u"Externí organizace"_s, &ProjectSubjRec::ExternalFlag);
    // Not for the user to tick; picking an organization sets it.
    external.enabled = [](const Values&) { return false; };
    using K = Field::Kind;
    d.requiredBackground = RequiredBackground;
    d.fields = { name.mandatory(),
        field<ProjectSubjRec>(K::ReadOnly, u"ADDRESS"_s, u"Adresa"_s, &ProjectSubjRec::Address),
        field<ProjectSubjRec>(K::ReadOnly, u"ICO"_s, u"IČ"_s, &ProjectSubjRec::Ico),
        field<ProjectSubjRec>(K::ReadOnly, u"DIC"_s, u"DIČ"_s, &ProjectSubjRec::Dic), external,
        contact(u"PHONE"_s, u"Telefon"_s, &ProjectSubjRec::Phone),
        contact(u"GSM"_s, u"Mobil"_s, &ProjectSubjRec::Gsm),
        contact(u"FAX"_s, u"Fax"_s, &ProjectSubjRec::Fax),
        contact(u"EMAIL"_s, u"Email"_s, &ProjectSubjRec::Email),
        contact(u"WEB"_s, u"WWW"_s, &ProjectSubjRec::Web),
        field<ProjectSubjRec>(K::Hidden, u"ID_VER"_s, {}, &ProjectSubjRec::IDVer) };
    // Below zero on purpose: noOrganization tests for less than 0, so a plain 0 would keep the
    // contact fields closed on a new card.
    d.newRow = [](platform::DataSet& row) { row.setValue(u"ID_SUBJ"_s, qint64(-1)); };
    // A name alone is not enough, there has to be a picked organization: -1 and 0 are refused, 12
    // passes.
    d.saveEnabled = [](const Values& value) { return value(u"ID_SUBJ"_s).toLongLong() > 0; };
    // What the read-only fields show goes out as it stands.
    d.fillRecord = [](wire::Record& record, const platform::DataSet& row) {
        // ID_FORM has no field on the card, so this is where it gets into the record. The subject
        // type is the fixed "MEMB", whatever SUBJ_TYPE the row holds. The contacts are missing
        // here because their own fields store them.
        auto& r = static_cast<ProjectSubjRec&>(record);
        r.SubjType = u"MEMB"_s;
        r.BussinessName = row.value(u"BUSSINESS_NAME"_s).toString();
        r.IDForm = row.value(u"ID_FORM"_s).toLongLong();
        r.ExternalFlag = row.value(u"EXTERNAL_FLAG"_s).toString();
        r.Address = row.value(u"ADDRESS"_s).toString();
        r.Ico = row.value(u"ICO"_s).toString();
        r.Dic = row.value(u"DIC"_s).toString();
    };
    // What the obligations take of a picked party.
    d.pick = [](const platform::DataSet& row) {
        // Only part of the row is copied; ICO, DIC, fax and web stay as a fresh record has them,
        // and whoever needs them of a picked party must add them here. Two ids go along: ID is the
        // party's, which the obligations bind, and IDSubj the organization's.
        auto r = std::make_unique<ProjectSubjRec>();
        r->ID = row.value(u"ID"_s).toLongLong();
        r->BussinessName = row.value(u"BUSSINESS_NAME"_s).toString();
        r->Phone = row.value(u"PHONE"_s).toString();
        r->Gsm = row.value(u"GSM"_s).toString();
        r->Email = row.value(u"EMAIL"_s).toString();
        r->IDSubj = row.value(u"ID_SUBJ"_s).toLongLong();
        r->Address = row.value(u"ADDRESS"_s).toString();
        return std::unique_ptr<wire::Record>(std::move(r));
    };
    d.rights = [](Action action, const RightsContext& c) {
        // The state splits the actions: "A" opens Edit, Delete and Select, "N" opens Renew, so
        // Delete and Renew are never on for the same row. Select asks for no right to edit, so a
        // party can be picked on a contract that is closed to changes, and Export asks for
        // nothing, not even a row.
        const bool active = c.hasRow && c.state == u"A"_s;
        switch (action) {
        case New:
            return subjEditor(c);
        case Edit:
        case Delete:
            // The system's own parties are not the user's to change.
            return subjEditor(c) && active && c.value(u"EXTERNAL_FLAG"_s).toString() == u"A"_s;
        case Renew:
            return subjEditor(c) && c.hasRow && c.state == u"N"_s;
        case Select:
            return active;
        case Export:
            return true;
        default:
            return false;
        }
    };
    d.toolbar = { u"actSubjNew"_s, u"actSubjEdit"_s, u"actSubjDel"_s, u"|"_s, u"actSubjRenew"_s, u"|"_s,
        u"actSubjExport"_s, u"|"_s, u"actSelect"_s };
    // Like the toolbar but without the export, which is offered there alone.
    d.popup = { u"actSubjNew"_s, u"actSubjEdit"_s, u"actSubjDel"_s, u"|"_s, u"actSubjRenew"_s, u"|"_s,
        u"actSelect"_s };
    d.captions = { { New, { u"Nová smluvní strana"_s, u"Přidat novou smluvní stranu"_s } },
        { Edit, { u"Editace smluvní strany"_s, u"Editace smluvní strany"_s } },
        { Delete, { u"Odebrat smluvní stranu"_s, u"Odebrat/archivovat smluvní stranu"_s } },
        { Renew, { u"Obnovit smluvní stranu"_s, u"Obnovit smluvní stranu"_s } },
        { Export, { u"Export"_s, u"Export do XLS"_s } },
        { Select, { u"Vybrat záznam"_s, u"Výběr záznamu"_s } } };
    d.exportName = u"SeznamSmluvnichStran"_s;
    // Reading the records and clicking a title have log names here as well, which the addenda do
    // not set.
    d.logNames = { { Operation::GetRecords, u"pgntnProjectSubjGetRecords"_s },
        { Operation::TitleClick, u"dbgProjectSubjTitleBtnClick"_s },
        { Operation::SetOrder, u"ProjectSubjSetOrder"_s }, { Operation::New, u"actSubjNewExecute"_s },
        { Operation::Edit, u"actSubjEditExecute"_s }, { Operation::Delete, u"actSubjDelExecute"_s },
        { Operation::Renew, u"actSubjRenewExecute"_s }, { Operation::Export, u"getAllRecordsSubj"_s } };
    return d;
}

} // namespace

const Declaration& registers::projectSubj()
{
    // Built by the first call and kept, so each caller shares this one value and none may expect a
    // copy of its own.
    static const Declaration d = declareProjectSubj();
    return d;
}
