/*
 * Describes the project team register in one declaration and builds the tab that shows the members
 * beside their work reports. A new member starts as typed in by hand, with a negative ID_AUTH;
 * taking a contact from the address book replaces that identity and the contact data, and the
 * fields' enabling rules follow ID_AUTH. The tab moves the register's view into the first page of
 * a tab widget and refreshes the reports page whenever the current member or the page changes.
 */
#include "planning/u_frmProjectTeam.h"

#include "addressbook/u_frmContact.h"
#include "app/u_dmApp.h"
#include "planning/u_frmTeamSheets.h"
#include "platform/ColumnBuilder.h"
#include "platform/DataSet.h"
#include "server/u_ServerClass.h"
#include "toolkit/u_RegisterErrors.h"
#include "toolkit/u_RegisterView.h"
#include "toolkit/u_dmRegister.h"

#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;
using namespace registers;
using platform::column;
using platform::ColumnType;

// Stands behind adding, editing, removing and renewing members, and is one of the two ways to be
// allowed a refresh.
bool registers::teamEditor(const RightsContext& c)
{
    return cardEditRight(c, ProjectFlag::CanEditProjectTeam);
}

// The identity must be positive, because an empty ID_AUTH reads as 0 and a typed-in member has -1;
// neither may pass as the user's own row.
bool registers::ownTeamRow(const RightsContext& c)
{
    return c.hasRow && c.identity > 0 && c.value(u"ID_AUTH"_s).toLongLong() == c.identity;
}

namespace {

using ProjectTeamRec = TProjectSourceRecord;

// A negative ID_AUTH marks a member without a contact. Only then may the name, phones and e-mail
// be edited by hand; the position in the team stays editable for everyone.
bool typedIn(const Values& value)
{
    return value(u"ID_AUTH"_s).toLongLong() < 0;
}

// A member taken from the address book: his name and contacts come from the contact.
bool pickContact(platform::DataSet& row, QWidget* dialog)
{
    // Only a row of type UNKN, as newRow creates it, takes a contact. The type is not changed
    // here, so another contact can be chosen while the card is open.
    if (row.value(u"CON_TYPE"_s).toString() != u"UNKN"_s)
        return false;
    TfrmContact picker(*dmApp, dialog, true);
    if (execModal(picker) != QDialog::Accepted || !picker.Selected())
        return false;
    // Points into the picker, so the values are copied before the picker goes out of scope at the
    // end of the function.
    const auto* chosen = picker.Selected();
    // With an identity that is not negative, typedIn turns false and the copied name and contacts
    // are locked.
    row.setValue(u"ID_AUTH"_s, chosen->Identity);
    row.setValue(u"FULL_NAME"_s, chosen->FullName);
    row.setValue(u"PHONE"_s, chosen->Phone);
    row.setValue(u"EMAIL"_s, chosen->Email);
    row.setValue(u"GSM"_s, chosen->Gsm);
    return true;
}

// "Aktualizace údajů": the server copies the contact's data onto the member again.
void refreshMember(TRegisterView& view)
{
    TdmAppSession& app = view.dmData()->app();
    const platform::DataSet& list = *view.dmData()->md();
    // Only the two IDs are filled in: the member's row and his identity. The contact data comes
    // from the server's side, not from the list.
    ProjectTeamRec record;
    record.ID = list.value(u"ID"_s).toLongLong();
    record.IDAuth = list.value(u"ID_AUTH"_s).toLongLong();
    qint64 position = 0;
    {
        // The inner block ends the connection bracket before the view is moved.
        TConnectionBracket bracket(app);
        const std::unique_ptr<TResultRecord> answer
            = TdsnProjectTeamClient(bracket.channel())
                  .actualContact(ProjectTeamRec::ToJSON(&record), view.dmData()->listStore(), true);
        // The exception leaves the list where it was, since moveTo is not reached.
        if (!answer)
            throw ERegisterNoAnswer("the server answered the refresh with no result");
        position = answer->Position;
    }
    view.moveTo(position);
}

// An ordinary text field with the typedIn rule added, shared by the phone, the mobile and the
// e-mail.
Field contactField(const QString& column, const QString& label, QString ProjectTeamRec::*member)
{
    Field f = field<ProjectTeamRec>(Field::Kind::Text, column, label, member);
    f.enabled = typedIn;
    return f;
}

Declaration declareProjectTeam()
{
    Declaration d;
    d.name = u"ProjectTeam"_s;
    d.word = u"Person"_s; // the actions are actPersonNew, actPersonEdit, ...
    d.caption = u"Projektový tým"_s;
    d.dialogCaption = u"Karta člena týmu"_s;
    d.proxy = registerProxy<TdsnProjectTeamClient>();
    d.scope = Scope::Version;
    d.scopeColumn = u"ID_VER"_s;
    // The picker counts and reads the same store.
    d.pickerStore = u"DICTIONARY"_s;
    d.resetOnOpen = false;
    d.saveStore = u"DEFAULT"_s;
    d.actions = New | Edit | Delete | Renew | Export | Select;
    // The schedule and the task card pick a member; the team is changed on its tab only.
    d.pickerOnlyPicks = true;
    d.record = recordClass<ProjectTeamRec>(&ProjectTeamRec::ID);
    // ID_AUTH is not shown but drives much of the behaviour: typedIn, saveEnabled, ownTeamRow and
    // the picker's result all read it.
    d.columns = { column(u"STATE"_s, ColumnType::Text, 1, u"<>"_s, 18),
        column(u"CON_TYPE"_s, ColumnType::Text, 4, u"TP"_s, 18),
        column(u"FULL_NAME"_s, ColumnType::Text, 120, u"Jméno člena/název"_s, 200),
        column(u"PHONE"_s, ColumnType::Text, 16, u"Tel."_s, 100),
        column(u"GSM"_s, ColumnType::Text, 16, u"Mobil"_s, 100),
        column(u"EMAIL"_s, ColumnType::Text, 100, u"E-mail"_s, 100),
        column(u"FUNC_POSITION"_s, ColumnType::Text, 100, u"Pozice"_s, 150),
        column(u"BUSSINESS_NAME_DEPT"_s, ColumnType::Text, 200, u"Odbor"_s, 200),
        column(u"BUSSINESS_NAME_ORG"_s, ColumnType::Text, 200, u"Organizace"_s, 200),
        column(u"NAME"_s, ColumnType::Text, 200, {}, 0, false),
        column(u"ID"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"ID_VER"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"ID_AUTH"_s, ColumnType::Id, 0, {}, 0, false) };
    // Must be appended before exportColumnsOf is called, as the export below names the CREATE_ and
    // CHANGE_ columns and picks them out of d.columns.
    for (const platform::Column& c : auditGridColumns(100, 100))
        d.columns.push_back(c);
    // The export's order and titles over the list's columns; an empty title hides the column.
    d.exportColumns = exportColumnsOf(d.columns,
        { { u"ID"_s, u"ID"_s }, { u"ID_VER"_s, u"ID_VER"_s }, { u"CON_TYPE"_s, u"CON_TYPE"_s },
            { u"ID_AUTH"_s, {} }, { u"FULL_NAME"_s, u"Jméno/název"_s }, { u"PHONE"_s, u"Telefon"_s },
            { u"GSM"_s, u"Mobil"_s }, { u"EMAIL"_s, u"Email"_s },
            { u"BUSSINESS_NAME_ORG"_s, u"Organizace"_s }, { u"BUSSINESS_NAME_DEPT"_s, u"Útvar"_s },
            { u"CREATE_ID_AUTH"_s, {} }, { u"CREATE_PERSON_NAME"_s, u"Založil"_s },
            { u"CREATE_TIME"_s, u"Datum a čas"_s }, { u"CHANGE_ID_AUTH"_s, {} },
            { u"CHANGE_PERSON_NAME"_s, u"Změnil"_s }, { u"CHANGE_TIME"_s, u"Datum a čas"_s },
            { u"STATE"_s, u"<>"_s }, { u"FUNC_POSITION"_s, u"Pozice"_s }, { u"NAME"_s, u"Název"_s } });
    d.icons = { { u"STATE"_s, RowIcon::State }, { u"CON_TYPE"_s, RowIcon::Source } };

    // Assembled by hand because a single control fills two members of the record.
    Field name;
    name.column = u"FULL_NAME"_s;
    name.label = u"Jméno/název"_s;
    name.kind = Field::Kind::Text;
    name.enabled = typedIn;
    // The card sends the shown name as the member's name too.
    name.store = [](wire::Record& record, const QVariant& value) {
        auto& r = static_cast<ProjectTeamRec&>(record);
        r.FullName = value.toString();
        r.Name = r.FullName;
    };
    // ID_AUTH travels as a hidden field, so the identity taken from the address book reaches the
    // server although the card never shows it.
    d.fields = { name,
        field<ProjectTeamRec>(
            Field::Kind::Text, u"FUNC_POSITION"_s, u"Pozice"_s, &ProjectTeamRec::FuncPosition),
        contactField(u"PHONE"_s, u"Telefon"_s, &ProjectTeamRec::Phone),
        contactField(u"GSM"_s, u"Mobil"_s, &ProjectTeamRec::Gsm),
        contactField(u"EMAIL"_s, u"E-mail"_s, &ProjectTeamRec::Email),
        field<ProjectTeamRec>(Field::Kind::Hidden, u"ID_VER"_s, {}, &ProjectTeamRec::IDVer),
        field<ProjectTeamRec>(Field::Kind::Hidden, u"ID_AUTH"_s, {}, &ProjectTeamRec::IDAuth) };
    d.dialogButtons = { { u"btnContact"_s, u"Adresář"_s, u"Vybrat z adresáře"_s, pickContact } };
    // These two values belong together: -1 opens the contact fields for typing and UNKN lets
    // pickContact run.
    d.newRow = [](platform::DataSet& row) {
        row.setValue(u"ID_AUTH"_s, qint64(-1));
        row.setValue(u"CON_TYPE"_s, u"UNKN"_s);
    };
    // Blanks do not count as a name: "  " with ID_AUTH -1 keeps saving off, while a positive
    // ID_AUTH allows it even with an empty name.
    d.saveEnabled = [](const Values& value) {
        return !value(u"FULL_NAME"_s).toString().trimmed().isEmpty() || value(u"ID_AUTH"_s).toLongLong() > 0;
    };
    // Hands the chosen member to whoever opened the picker; the task card takes IDAuth and
    // FullName from it for the solver.
    d.pick = [](const platform::DataSet& row) {
        auto r = std::make_unique<ProjectTeamRec>();
        r->ID = row.value(u"ID"_s).toLongLong();
        r->FullName = row.value(u"FULL_NAME"_s).toString();
        r->Phone = row.value(u"PHONE"_s).toString();
        r->Gsm = row.value(u"GSM"_s).toString();
        r->Email = row.value(u"EMAIL"_s).toString();
        r->Name = row.value(u"NAME"_s).toString();
        r->IDAuth = row.value(u"ID_AUTH"_s).toLongLong();
        return std::unique_ptr<wire::Record>(std::move(r));
    };
    // Changing the team needs the editing right plus a row in the fitting state, A for editing and
    // removing, N for renewing. Picking needs only an active row, and export needs nothing.
    d.rights = [](Action action, const RightsContext& c) {
        const bool active = c.hasRow && c.state == u"A"_s;
        switch (action) {
        case New:
            return teamEditor(c);
        case Edit:
        case Delete:
            return teamEditor(c) && active;
        case Renew:
            return teamEditor(c) && c.hasRow && c.state == u"N"_s;
        case Select:
            return active;
        case Export:
            return true;
        default:
            return false;
        }
    };
    d.commands = { { u"actPersonActual"_s, u"Aktualizace údajů"_s, u"Aktualizace údajů člena týmu"_s,
        [](const RightsContext& c) {
            // A member without the right to edit the team may still refresh his own row while the
            // project is editable. The card pointer is tested before its flag is read.
            const bool mayWrite
                = teamEditor(c) || (c.card && c.card->flag(ProjectFlag::Editable) && ownTeamRow(c));
            // Only type MEMB qualifies, so a row still marked UNKN, with no contact to copy from,
            // is left out.
            return mayWrite && c.hasRow && c.state == u"A"_s
                && c.value(u"CON_TYPE"_s).toString() == u"MEMB"_s;
        },
        refreshMember, false } };
    d.toolbar = { u"actPersonNew"_s, u"actPersonEdit"_s, u"actPersonDel"_s, u"actPersonActual"_s, u"|"_s,
        u"actPersonRenew"_s, u"|"_s, u"actPersonExport"_s, u"|"_s, u"actSelect"_s };
    d.popup = { u"actPersonNew"_s, u"actPersonEdit"_s, u"actPersonDel"_s, u"|"_s, u"actPersonActual"_s,
        u"|"_s, u"actPersonRenew"_s, u"|"_s, u"actSelect"_s };
    d.captions = { { New, { u"Nový člen"_s, u"Přidat nového člena týmu"_s } },
        { Edit, { u"Editace člena"_s, u"Editovat člena týmu"_s } },
        { Delete, { u"Odebrat člena"_s, u"Odebrat/archivovat člena týmu"_s } },
        { Renew, { u"Obnovit člena projektového týmu"_s, u"Obnovit člena týmu z archivu"_s } },
        { Export, { u"Export"_s, u"Export do XLS"_s } },
        { Select, { u"Vybrat záznam"_s, u"Výběr záznamu"_s } } };
    d.deleteQuestion = u"frmProjectTeam\\Delete_Member"_s;
    d.renewQuestion = u"frmProjectTeam\\UnDelete_Member"_s;
    d.exportName = u"SeznamProjektovyTym"_s;
    d.logNames = { { Operation::GetRecords, u"pgntnProjectTeamGetRecords"_s },
        { Operation::TitleClick, u"dbgProjectTeamTitleBtnClick"_s },
        { Operation::SetOrder, u"TeamSetOrder"_s }, { Operation::New, u"actPersonNewExecute"_s },
        { Operation::Edit, u"actPersonEditExecute"_s }, { Operation::Delete, u"actPersonDelExecute"_s },
        { Operation::Renew, u"actPersonRenewExecute"_s }, { Operation::Export, u"getAllRecordsTeam"_s } };
    d.contractLook.caption = u"Realizační tým smlouvy"_s;
    // A contract's team keeps no work reports.
    d.contractLook.hiddenPages = { u"tsSheet"_s };
    d.contractLook.more = [](QWidget& tab) {
        // Finds the tab widget by the object name set in the TfrmProjectTeam constructor, so the
        // two names must stay equal. Index 0 is the members' page, which is added first there.
        if (auto* const pages = tab.findChild<QTabWidget*>(u"pcTeam"_s))
            pages->setTabText(0, u"Realizační tým"_s);
    };
    return d;
}

} // namespace

// One shared object, created on first use and alive until the program ends; the tab's constructor
// passes it to its base and reads the caption from it.
const Declaration& registers::projectTeam()
{
    static const Declaration d = declareProjectTeam();
    return d;
}

TfrmProjectTeam::TfrmProjectTeam(TdmAppSession& app, QWidget* Owner, qint64 ID, qint64 IDVer, bool Dialog)
    : TRegisterTab(projectTeam(), app, Owner, ID, IDVer, Dialog)
    , m_pages(new QTabWidget(this))
{
    // The members on the first page, their monthly work reports on the second.
    m_pages->setObjectName(u"pcTeam"_s);
    // The base class has already laid the view out in the tab; it is taken out of that layout
    // before the tab widget becomes its new parent.
    layout()->removeWidget(view());
    view()->setObjectName(u"tsTeam"_s);
    m_pages->addTab(view(), projectTeam().caption);
    // Receives the members' view, so it has to be created after the base has built that view.
    m_sheets = new TTeamSheetPage(app, *view(), ID, IDVer, m_pages);
    m_pages->addTab(m_sheets, u"Výkazy"_s);
    layout()->addWidget(m_pages);
    // Connected after both pages are in place, so the signal that Qt sends when the first page is
    // added is not handled. The reports are loaded on each switch to their page, which spares the
    // load for users who stay on the members.
    connect(m_pages, &QTabWidget::currentChanged, this, [this](int index) {
        if (m_pages->widget(index) == m_sheets) {
            m_sheets->loadTeamSheet();
            m_sheets->UpdateControls();
        }
    });
    // The reports page depends on the current member, so each move in the list updates its
    // controls, whichever page is showing.
    connect(view()->dmData()->md(), &platform::DataSet::afterScroll, this,
        [this] { m_sheets->UpdateControls(); });
    // Sets the starting state, as no page switch or row change need have happened since the
    // connections were made.
    m_sheets->UpdateControls();
}

void TfrmProjectTeam::UpdateControls()
{
    TRegisterTab::UpdateControls();
    // The page exists only once the constructor has created it, hence the test.
    if (m_sheets)
        m_sheets->UpdateControls();
}
