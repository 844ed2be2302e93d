/*
 * Declares the register of contacts as data and callbacks: columns, search, rights, extra commands
 * and the record a picker gives back. The declaration is built once and shared by reference with
 * the form template in the header. Three commands go beyond the usual register actions: they set a
 * login, remove it and open the rights dialog, working on the current row of the view they are
 * given. Whether a command is offered is decided by a predicate over the row's state and the
 * user's roles.
 */
#include "addressbook/u_frmContact.h"

#include "addressbook/u_dlgContact.h"
#include "addressbook/u_dlgLogin.h"
#include "addressbook/u_dlgRight.h"
#include "app/u_dmAppSession.h"
#include "lists/u_dmDictionary.h"
#include "platform/ColumnBuilder.h"
#include "platform/DataSet.h"
#include "platform/MessageBoxes.h"
#include "server/u_ServerClass.h"
#include "server/u_globalRecord.h"
#include "server/u_recProfile.h"
#include "toolkit/u_RecordRow.h"
#include "toolkit/u_RegisterErrors.h"
#include "toolkit/u_RegisterView.h"
#include "toolkit/u_dmRegister.h"

using namespace Qt::StringLiterals;

using namespace registers;
using platform::column;
using platform::ColumnType;

namespace {

using ContactRec = TContactRecord;

bool admin(const RightsContext& c)
{
    return c.hasRights(u"Role_Admin"_s);
}

// hasRow is tested first, so the state counts for nothing when no row is selected.
bool contactActive(const RightsContext& c)
{
    return c.hasRow && c.state == QLatin1String("A");
}

// The login profile of the current contact: while the dialog answers OK its save runs, and a
// refused save shows its error and opens the dialog again with the input.
void setLogin(TRegisterView& view)
{
    TdmAppSession& app = view.dmData()->app();
    TdlgLogin dialog(app, &view);
    // Loaded outside the guarded block, so an exception here reaches the caller and the dialog
    // does not open. The dialog object lives outside the loop, which is what keeps the input
    // between attempts.
    dialog.LoadRecord(view.dmData()->currentId());
    while (execModal(dialog) == QDialog::Accepted) {
        if (guarded(app, &view, u"actContactSetLoginExecute"_s, [&] {
                // The bracket spans the save alone; no connection is held by this function while
                // the user is typing.
                TConnectionBracket bracket(app);
                dialog.SaveRecord(false);
            }))
            break;
    }
}

// Asks first and sends nothing unless the answer is Yes. The call is not guarded here, so a failed
// request raises to whoever ran the command.
void removeLogin(TRegisterView& view)
{
    TdmAppSession& app = view.dmData()->app();
    if (platform::MessageBoxes::questionYesNo(app.getMess(u"frmContact\\Reset_Profile"_s))
        != platform::MessageBoxes::Yes)
        return;
    TAuthProfileRecord record;
    // The profile is addressed by the row's ID_AUTH, not by the contact's own ID that the other
    // two commands use.
    record.ID = view.dmData()->md()->value(u"ID_AUTH"_s).toLongLong();
    TConnectionBracket bracket(app);
    TdsnSystemClient(bracket.channel()).resetProfile(TAuthProfileRecord::ToJSON(&record));
}

void openRightsDialog(TRegisterView& view)
{
    TdlgRights dialog(view.dmData()->app(), &view);
    dialog.LoadRecord(view.dmData()->currentId());
    // The result is dropped, as nothing on this side depends on how the dialog was closed.
    execModal(dialog);
}

Declaration declareContact()
{
    Declaration d;
    d.name = u"Contact"_s;
    d.word = u"Contact"_s;
    d.menuAction = u"actContact"_s;
    d.menuAnyOf
        = { u"Role_Contact_New"_s, u"Role_Contact_Edit"_s, u"Role_Contact_Delete"_s, u"Role_Admin"_s };
    d.caption = u"Kontakty"_s;
    d.dialogCaption = u"Karta kontaktu"_s;
    d.windowSize = QSize(1200, 680);
    d.proxy = registerProxy<TdsnContactClient>();
    // ID, ID_AUTH and DISABLE have no caption but the code below needs them: pick reads ID and
    // ID_AUTH, removeLogin reads ID_AUTH, and the rule for removing a login tests DISABLE. The
    // names must stay the same in all these places.
    d.columns = { column(u"ID"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"STATE"_s, ColumnType::Text, 1, u"<>"_s, 18),
        column(u"FULL_NAME"_s, ColumnType::Text, 120, u"Jméno a přijmení"_s, 0, false),
        column(u"DEGREE_BEFORE"_s, ColumnType::Text, 15, u"Tituly před"_s, 70),
        column(u"SURNAME"_s, ColumnType::Text, 50, u"Příjmení"_s, 120),
        column(u"NAME"_s, ColumnType::Text, 30, u"Jméno"_s, 100),
        column(u"DEGREE_AFTER"_s, ColumnType::Text, 15, u"Tituly za"_s, 60),
        column(u"PHONE"_s, ColumnType::Text, 16, u"Tel."_s, 100),
        column(u"GSM"_s, ColumnType::Text, 16, u"Mobil"_s, 100),
        column(u"EMAIL"_s, ColumnType::Text, 100, u"E-mail"_s, 180),
        column(u"FUNC_POSITION"_s, ColumnType::Text, 100, u"Pozice"_s, 150),
        column(u"LOGIN_NAME"_s, ColumnType::Text, 50, u"Přihlašovací jméno"_s, 110),
        column(u"BUSSINESS_NAME_DEPT"_s, ColumnType::Text, 200, u"Odbor"_s, 180),
        column(u"BUSSINESS_NAME_ORG"_s, ColumnType::Text, 200, u"Organizace"_s, 180),
        column(u"CREATE_PERSON_NAME"_s, ColumnType::Text, 120, u"Založil"_s, 120),
        column(u"CREATE_TIME"_s, ColumnType::DateTime, 0, u"Datum a čas"_s, 120),
        column(u"CHANGE_PERSON_NAME"_s, ColumnType::Text, 120, u"Změnil"_s, 120),
        column(u"CHANGE_TIME"_s, ColumnType::DateTime, 0, u"Datum a čas"_s, 120),
        column(u"ID_SUBJ_DEPT"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"ID_SUBJ_ORG"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"IDENTIFY"_s, ColumnType::Text, 20, {}, 0, false),
        column(u"ID_AUTH"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"DISABLE"_s, ColumnType::Text, 1, {}, 0, false) };
    // A list of its own, not a copy of the grid's: it adds FAX and leaves out the login name and
    // the separate name and degree columns, since FULL_NAME covers the person.
    d.exportColumns = { column(u"FULL_NAME"_s, ColumnType::Text, 120, u"Přijmení a jméno"_s),
        column(u"PHONE"_s, ColumnType::Text, 16, u"Telefon"_s),
        column(u"GSM"_s, ColumnType::Text, 16, u"Mobil"_s), column(u"FAX"_s, ColumnType::Text, 16, u"Fax"_s),
        column(u"EMAIL"_s, ColumnType::Text, 100, u"E-mail"_s),
        column(u"FUNC_POSITION"_s, ColumnType::Text, 100, u"Pozice"_s),
        column(u"CREATE_PERSON_NAME"_s, ColumnType::Text, 120, u"Založil"_s),
        column(u"CREATE_TIME"_s, ColumnType::DateTime, 0, u"Datum a čas"_s),
        column(u"CHANGE_PERSON_NAME"_s, ColumnType::Text, 120, u"Změnil"_s),
        column(u"CHANGE_TIME"_s, ColumnType::DateTime, 0, u"Datum a čas"_s),
        column(u"ID_SUBJ_DEPT"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"ID_SUBJ_ORG"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"BUSSINESS_NAME_DEPT"_s, ColumnType::Text, 200, u"Odbor/útvar"_s),
        column(u"BUSSINESS_NAME_ORG"_s, ColumnType::Text, 200, u"Organizace"_s) };
    d.icons = { { u"STATE"_s, RowIcon::State } };
    d.actions = New | Edit | Delete | Renew | Export | Select | Search;
    d.captions = { { New, { u"Nový kontakt"_s, {} } }, { Edit, { u"Editovat kontakt"_s, {} } },
        { Delete, { u"Smazat kontakt"_s, {} } }, { Renew, { u"Obnovit kontakt"_s, {} } },
        { Select, { u"Vybrat kontakt"_s, {} } }, { Export, { u"Export dat"_s, {} } },
        { Search, { u"Nastavit filtr"_s, {} } } };
    d.search = { { u"FULLTEXT"_s, u"Hledaný text"_s, SearchField::Kind::FullText, {} },
        { u"ID_SUBJ"_s, u"Organizace"_s, SearchField::Kind::Tree, u"mdOrganization"_s } };
    d.searchTree.text = u"BUSSINESS_NAME"_s;
    d.exportName = u"SeznamKontaktu"_s;
    // The search field ID_SUBJ picks from the tree mdOrganization, so the organizations are loaded
    // when the register opens. Without the dictionary this step is skipped.
    d.onOpen = [] {
        if (dmDictionary)
            dmDictionary->loadOrganizations();
    };
    // Captured by value below, because the rule is kept in the declaration and outlives this
    // function's locals.
    const RightsRule standalone = standaloneRights(u"Contact"_s);
    d.rights = [standalone](Action action, const RightsContext& c) {
        // Export and search are allowed whatever the row or role; the remaining actions follow the
        // standard rule.
        return action == Export || action == Search || standalone(action, c);
    };
    // Setting a login and opening the rights need an active contact, but removing a login tests
    // DISABLE instead of the state. A contact with state N and DISABLE N therefore still offers
    // the removal to an administrator.
    d.commands = { { u"actContactSetLogin"_s, u"Nastavit přihlášení"_s, {},
                       [](const RightsContext& c) { return contactActive(c) && admin(c); }, &setLogin, true },
        { u"actContactRemoveLogin"_s, u"Odebrat přihlášení"_s, {},
            [](const RightsContext& c) {
                return c.hasRow && c.value(u"DISABLE"_s).toString() == QLatin1String("N") && admin(c);
            },
            &removeLogin, true },
        { u"actContactRights"_s, u"Práva kontaktu"_s, {},
            [](const RightsContext& c) { return contactActive(c) && admin(c); }, &openRightsDialog, false } };
    d.record = recordClass<ContactRec>(&ContactRec::ID);
    // The contact has a card class of its own, so the declaration passed in is not used.
    d.dialog = [](const Declaration&, TdmAppSession& app, QWidget* owner) {
        return std::unique_ptr<TRegisterDialog>(std::make_unique<TdlgContact>(app, owner));
    };
    // Builds the picked record from the grid row alone, without asking the server. Just the
    // members set here are filled, so a caller that needs more of the contact has to load it by
    // ID. ID_AUTH goes to Identity and the department's name to OrganizationUnit.
    d.pick = [](const platform::DataSet& row) {
        auto r = std::make_unique<ContactRec>();
        r->ID = row.value(u"ID"_s).toLongLong();
        r->Identity = row.value(u"ID_AUTH"_s).toLongLong();
        copyTexts(*r, row,
            { { &ContactRec::FullName, "FULL_NAME" }, { &ContactRec::Phone, "PHONE" },
                { &ContactRec::Gsm, "GSM" }, { &ContactRec::Email, "EMAIL" },
                { &ContactRec::OrganizationUnit, "BUSSINESS_NAME_DEPT" },
                { &ContactRec::Organization, "BUSSINESS_NAME_ORG" } });
        // Ownership passes to the caller through the base class pointer.
        return std::unique_ptr<wire::Record>(std::move(r));
    };
    d.logNames = { { Operation::Edit, u"btnContactEditClick"_s }, { Operation::Search, u"btnSearchClick"_s },
        { Operation::Export, u"actContactExportExecute"_s } };
    return d;
}

} // namespace

const Declaration& registers::contact()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid for the forms that use it.
    static const Declaration d = declareContact();
    return d;
}
