/*
 * Declares two opinion catalogues, a general one and one for sectoral departments, each with a
 * detail register of authorized persons, and builds the two master-detail windows over them.
 * entries() and persons() make the common part of the declarations; declareApproach() and
 * declareApproachOO() add their own fields, search and questions, and the accessors in registers
 * build each declaration once. Both windows serve as catalogue or picker. TfrmApproach adds a pick
 * rule by phase and type, while TfrmApproachOO has the department list reloaded before its base
 * class is built.
 */
#include "opinions/u_frmApproach.h"

#include "addressbook/u_frmContact.h"
#include "app/u_WindowCatalog.h"
#include "app/u_dmApp.h"
#include "platform/ColumnBuilder.h"
#include "platform/DataSet.h"
#include "server/u_ServerClass.h"
#include "toolkit/u_ModalRunner.h"
#include "toolkit/u_dmRegister.h"

using namespace Qt::StringLiterals;
using namespace registers;
using platform::column;
using platform::ColumnType;

namespace {

bool approachActive(const RightsContext& c)
{
    // With no current row the answer is false whatever the state holds, so an empty list offers no
    // Edit, Delete or Select.
    return c.hasRow && c.state == u"A"_s;
}

// The catalogue's rule: the row rules read the row alone, not whether the pager has loaded.
RightsRule entryRights(const QString& stem)
{
    // The stem is captured by value because the rule is kept in the declaration long after this
    // call. With the stem Approach_OO, Edit asks for Role_Approach_OO_Edit; Role_Admin stands in
    // for each of these rights.
    return [stem](Action action, const RightsContext& c) {
        auto may = [&](const QString& suffix) {
            return c.hasRights(u"Role_"_s + stem + suffix) || c.hasRights(u"Role_Admin"_s);
        };
        switch (action) {
        case New:
            // Needs no row, only a loaded list, so the first entry of an empty catalogue can be
            // made.
            return c.loaded && may(u"_New"_s);
        case Edit:
            return approachActive(c) && may(u"_Edit"_s);
        case Delete:
            return approachActive(c) && may(u"_Delete"_s);
        case Renew:
            // Renew asks for the same _Delete right as Delete and the state tells them apart: a
            // row in A can be deleted, a row in N renewed, and no row allows both.
            return c.hasRow && c.state == u"N"_s && may(u"_Delete"_s);
        case Select:
            // Picking asks for no role. What a picker accepts beyond an active row is set on the
            // view with setPickRule().
            return approachActive(c);
        case Search:
            return true;
        default:
            return false;
        }
    };
}

std::vector<platform::Column> approachAuditColumns()
{
    // Two columns bear the same heading, so only their place after the creating or the changing
    // person tells the reader which time is meant.
    return { column(u"CREATE_PERSON_NAME"_s, ColumnType::Text, 120, u"Založil"_s, 150),
        column(u"CREATE_TIME"_s, ColumnType::DateTime, 0, u"Datum a čas"_s, 150),
        column(u"CHANGE_PERSON_NAME"_s, ColumnType::Text, 120, u"Změnil"_s, 150),
        column(u"CHANGE_TIME"_s, ColumnType::DateTime, 0, u"Datum a čas"_s, 150),
        column(u"CREATE_ID_AUTH"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"CHANGE_ID_AUTH"_s, ColumnType::Id, 0, {}, 0, false) };
}

// What both catalogues share: the actions and their captions, the search's full text, the
// description under the list, the toolbar.
// The list shows the state, the name, the catalogue's own columns and who made and changed the
// entry; its ids and the description go hidden.
Declaration entries(const QString& name, const QString& caption, const QString& dialogCaption,
    const QString& rightStem, TRegisterProxyFactory proxy, const std::vector<platform::Column>& own,
    std::initializer_list<const char*> ids)
{
    Declaration d;
    // The grid takes the columns in the order they are appended here, so the catalogue's own
    // columns stand between the name and the audit columns.
    d.columns = { column(u"STATE"_s, ColumnType::Text, 1, u"<>"_s, 18),
        column(u"NAME"_s, ColumnType::Text, 200, u"Název"_s, 300) };
    d.columns.insert(d.columns.end(), own.begin(), own.end());
    for (const platform::Column& c : approachAuditColumns())
        d.columns.push_back(c);
    for (const char* id : ids)
        d.columns.push_back(column(QLatin1String(id), ColumnType::Id, 0, {}, 0, false));
    d.columns.push_back(column(u"DESCRIPTION"_s, ColumnType::Text, 2000, {}, 0, false));
    d.name = name;
    d.word = name;
    // Kept apart from the name because the two can differ: the departments' catalogue is named
    // ApproachOO, but its rights start with Role_Approach_OO.
    d.rightWord = rightStem;
    d.caption = caption;
    d.dialogCaption = dialogCaption;
    d.windowSize = QSize(1000, 640);
    d.proxy = std::move(proxy);
    d.actions = New | Edit | Delete | Renew | Select | Search;
    d.rights = entryRights(rightStem);
    d.icons = { { u"STATE"_s, RowIcon::State } };
    d.captions = { { New, { u"Nové stanovisko"_s, u"Nové stanovisko"_s } },
        { Edit, { u"Editace stanoviska"_s, u"Editace stanoviska"_s } },
        { Delete, { u"Smazat stanovisko"_s, u"Smazat stanovisko"_s } },
        { Renew, { u"Obnovit stanovisko"_s, u"Obnovit stanovisko z archivu"_s } },
        { Select, { u"Vybrat stanovisko"_s, u"Vybrat záznam"_s } }, { Search, { u"Nastavit filtr"_s, {} } },
        { FiltrReset, { u"Vymazat filtr"_s, {} } } };
    d.rowInfo = { { u"DESCRIPTION"_s, u" Popis"_s, true, false } };
    // Action names are put together from the word: Approach gives actApproachNew, actApproachEdit,
    // actApproachDel and actApproachRenew. Delete is shortened to Del here but written out in the
    // right's name, and a misspelt action name would not be noticed by the compiler.
    const QString w = name;
    d.toolbar
        = { u"actSearch"_s, u"actFiltrReset"_s, u"|"_s, u"act"_s + w + u"New"_s, u"act"_s + w + u"Edit"_s,
              u"act"_s + w + u"Del"_s, u"|"_s, u"act"_s + w + u"Renew"_s, u"|"_s, u"actSelect"_s };
    d.popup = { u"act"_s + w + u"New"_s, u"act"_s + w + u"Edit"_s, u"act"_s + w + u"Del"_s, u"|"_s,
        u"act"_s + w + u"Renew"_s, u"|"_s, u"actSelect"_s };
    const QString stem = u"Role_"_s + rightStem;
    // The last right is not asked by entryRights(). It is the one persons() receives, so someone
    // who may only edit the authorized persons is listed for the menu entry too.
    d.menuAnyOf = { stem + u"_New"_s, stem + u"_Edit"_s, stem + u"_Delete"_s, stem + u"_Person_Edit"_s };
    return d;
}

// A contact from the address book becomes an authorized person of the current entry.
template <class Rec> std::unique_ptr<wire::Record> pickPerson(TRegisterView& persons)
{
    // Read before the picker opens, so the person is linked to the entry that was current when the
    // command started.
    const qint64 entry = persons.dmData()->scopeKey();
    TfrmContact picker(persons.dmData()->app(), persons.window(), true);
    // A cancelled picker, or one accepted without a selection, gives null instead of a half-filled
    // record.
    if (execModal(picker) != QDialog::Accepted || !picker.Selected())
        return nullptr;
    auto record = std::make_unique<Rec>();
    // Both person record types have members named IDAppr and IDAuth, which is what lets one
    // template serve both catalogues. Fields not set here keep the record's defaults.
    record->IDAppr = entry;
    record->IDAuth = picker.Selected()->Identity;
    return record;
}

// The authorized persons of the current entry of a catalogue, added from the contacts and
// removed; read, counted, written and sorted on the store the list reads.
template <class Rec>
Declaration persons(const QString& question, const QString& name, const QString& word, const QString& store,
    const QString& entryColumn, const QString& right, TRegisterProxyFactory proxy)
{
    Declaration d;
    d.name = name;
    d.word = word;
    d.caption = u"Kontakty"_s;
    d.proxy = std::move(proxy);
    d.store = store;
    d.scope = Scope::Master;
    // The column that ties a person to the entry, ID_APPR or ID_OO_APPR. It has to be among the
    // columns as well, where it is added hidden.
    d.scopeColumn = entryColumn;
    // Delete is the only built-in action; adding is a command of its own below because it goes
    // through the contact picker instead of an edit card.
    d.actions = Delete;
    d.record = recordClass<Rec>(&Rec::ID);
    d.columns = { column(u"FULL_NAME"_s, ColumnType::Text, 120, u"Příjmení a jméno"_s, 200),
        column(u"BUSSINESS_NAME_ORG"_s, ColumnType::Text, 200, u"Organizace"_s, 200),
        column(u"BUSSINESS_NAME_DEPT"_s, ColumnType::Text, 200, u"Odbor/útvar"_s, 200),
        column(u"CREATE_PERSON_NAME"_s, ColumnType::Text, 120, u"Založil"_s, 150),
        column(u"CREATE_TIME"_s, ColumnType::DateTime, 0, u"Datum a čas"_s, 150),
        column(u"ID"_s, ColumnType::Id, 0, {}, 0, false),
        column(entryColumn, ColumnType::Id, 0, {}, 0, false),
        column(u"ID_AUTH"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"CREATE_ID_AUTH"_s, ColumnType::Id, 0, {}, 0, false),
        // A link is removed for good; it has no state of its own and the column stays empty.
        column(u"STATE"_s, ColumnType::Text, 1, {}, 0, false) };
    // Only the persons of an active entry change.
    auto may = [right](const RightsContext& c) {
        return c.masterState == u"A"_s && (c.hasRights(right) || c.hasRights(u"Role_Admin"_s));
    };
    // The same condition, copied into both lambdas, guards removing and adding. Removing also
    // needs a current row, adding only a loaded list, so the first person can be added to an entry
    // that has none.
    d.rights
        = [may](Action action, const RightsContext& c) { return action == Delete && c.hasRow && may(c); };
    const QString add = u"act"_s + word + u"Add"_s;
    d.commands = { { add, u"Přidat kontakt ke stanovisku"_s, u"Přidat oprávněnou osobu stanoviska"_s,
        [may](const RightsContext& c) { return c.loaded && may(c); },
        [add](TRegisterView& view) {
            // Rec is fixed when the declaration is built, so each register's command creates its
            // own record type. The word Person gives the command actPersonAdd and the log name
            // actPersonAddExecute.
            view.addPicked(add + u"Execute"_s, [&view] { return pickPerson<Rec>(view); });
        },
        false } };
    d.captions
        = { { Delete, { u"Odebrat kontakt stanoviska"_s, u"Odebrat oprávněnou osobu stanoviska"_s } } };
    d.toolbar = { add, u"act"_s + word + u"Del"_s };
    d.popup = d.toolbar;
    // NAME is not one of this register's columns; it is a column of the entries.
    d.rowInfo = { { u"NAME"_s, u"Název stanoviska"_s, false, true } };
    d.deleteQuestion = question;
    // mid(1) drops the word's capital so that it continues the small p: Person becomes
    // actpersonDelExecute and PersonOO becomes actpersonOODelExecute. The other two log names keep
    // the capital, as in pgntnPersonGetRecords.
    d.logNames = { { Operation::Delete, u"actp"_s + word.mid(1) + u"DelExecute"_s },
        { Operation::GetRecords, u"pgntn"_s + word + u"GetRecords"_s },
        { Operation::TitleClick, u"dbg"_s + word + u"TitleBtnClick"_s } };
    return d;
}

Declaration declareApproach()
{
    using Rec = TApproachRecord;
    // The ids at the end are hidden but needed: lookups and sort keys refer to ID_TYPE and
    // ID_STATE, and the pick rule of TfrmApproach reads both from the row.
    Declaration d = entries(u"Approach"_s, u"Číselník stanovisek"_s, u"Karta stanoviska"_s, u"Approach"_s,
        registerProxy<TdsnApproachClient>(),
        { column(u"TYPE_NAME"_s, ColumnType::Text, 200, u"Typ stanoviska"_s, 100),
            column(u"REQUIRED_APPR"_s, ColumnType::Text, 1, u"R"_s, 18),
            column(u"GENERATED_APPR"_s, ColumnType::Text, 1, u"G"_s, 18),
            column(u"STATE_NAME"_s, ColumnType::Text, 200, u"Pro stav projektu"_s, 200) },
        { "ID", "ID_TYPE", "ID_STATE" });
    d.menuAction = u"actApproach"_s;
    d.record = recordClass<Rec>(&Rec::ID);
    d.lookups = { { u"TYPE_NAME"_s, u"ID_TYPE"_s, u"mdApproachType"_s },
        { u"STATE_NAME"_s, u"ID_STATE"_s, u"mdProjectStates"_s } };
    d.sortKeys = { { u"TYPE_NAME"_s, u"ID_TYPE"_s }, { u"STATE_NAME"_s, u"ID_STATE"_s } };
    // Appended, not assigned, because entries() has already put the state icon into the list.
    d.icons.push_back({ u"REQUIRED_APPR"_s, RowIcon::Flag });
    d.icons.push_back({ u"GENERATED_APPR"_s, RowIcon::Check });
    d.search = { { u"FULL_TEXT"_s, u"Hledaný text"_s, SearchField::Kind::FullText, {} },
        { u"ID_TYPE"_s, u"Typ stanoviska"_s, SearchField::Kind::Lookup, u"mdApproachType"_s, u"NAME"_s, false,
            {}, false, u"vše"_s, 0 },
        { u"ID_STATE"_s, u"Stav projektu"_s, SearchField::Kind::Lookup, u"mdProjectStates"_s, u"NAME"_s,
            false, {}, false, u"vše"_s, 0 } };

    // The type and the phase are chosen for a new entry only.
    auto isNew = [](const Values& value) { return value(IdColumn).toLongLong() < 0; };
    // isNew goes by the sign of the id: a row with id -1 lets the type be chosen, while 0 or a
    // stored id such as 15 locks it.
    Field type = field<Rec>(Field::Kind::Lookup, u"ID_TYPE"_s, u"Typ stanoviska"_s, &Rec::IDType);
    type.lookupTable = u"mdApproachType"_s;
    type.enabled = isNew;
    type.picked = false;
    Field phase = field<Rec>(Field::Kind::Lookup, u"ID_STATE"_s, u"Stav projektu"_s, &Rec::IDState);
    phase.lookupTable = u"mdProjectStates"_s;
    phase.enabled = isNew;
    phase.picked = false;
    // The fields are copied into the list here, so a later change to type or phase would no longer
    // reach the card.
    d.fields = { type.mandatory(), phase.mandatory(),
        field<Rec>(Field::Kind::Text, u"NAME"_s, u"Název"_s, &Rec::Name).mandatory(),
        field<Rec>(Field::Kind::Memo, u"DESCRIPTION"_s, u"Popis"_s, &Rec::Description),
        field<Rec>(Field::Kind::Check, u"REQUIRED_APPR"_s, u"Povinné stanovisko"_s, &Rec::Required),
        field<Rec>(Field::Kind::Check, u"GENERATED_APPR"_s, u"Automaticky připojit"_s, &Rec::Generated) };
    d.deleteQuestion = u"frmApproach\\Delete_Approach"_s;
    d.renewQuestion = u"frmApproach\\UnDelete_Approach"_s;
    // Opened as a catalogue: phase -1 and both type flags let the pick rule accept types 1, 2 and
    // 3 in whatever phase. The window lives on the stack and is destroyed once execModal()
    // returns.
    d.window = [](QWidget* owner) {
        TfrmApproach window(owner, -1, true, true, false);
        execModal(window);
    };
    return d;
}

Declaration declareApproachOO()
{
    using Rec = TApproachOORecord;
    // The department and its organization are plain text columns here, without the lookups and
    // sort keys of the other catalogue. The rights stem has an underscore that the name lacks.
    Declaration d = entries(u"ApproachOO"_s, u"Číselník stanovisek odvětvových odborů"_s,
        u"Karta stanoviska odvětvového odboru"_s, u"Approach_OO"_s, registerProxy<TdsnApproachOOClient>(),
        { column(u"BUSSINESS_NAME"_s, ColumnType::Text, 200, u"Odvětvový odbor"_s, 200),
            column(u"BUSSINESS_NAME_ORG"_s, ColumnType::Text, 200, u"Organizace"_s, 200) },
        { "ID", "ID_SUBJ_OO", "ID_SUBJ_ORG" });
    d.menuAction = u"actApproachOO"_s;
    d.record = recordClass<Rec>(&Rec::ID);
    d.search = { { u"FULL_TEXT"_s, u"Hledaný text"_s, SearchField::Kind::FullText, {} },
        { u"ID_SUBJ_OO"_s, u"Odvětvový odbor"_s, SearchField::Kind::Lookup, u"mdOrganizationOO"_s, u"NAME"_s,
            false, {}, false, u"vše"_s, 0 } };
    // The department is chosen for a new entry only; every change and leaving re-evaluates "Uložit".
    Field department
        = field<Rec>(Field::Kind::Lookup, u"ID_SUBJ_OO"_s, u"Odvětvový odb."_s, &Rec::IdSubjOO).mandatory();
    department.lookupTable = u"mdOrganizationOO"_s;
    // The same test as in declareApproach(): a negative id means a new row, so the department of a
    // stored entry stays locked.
    department.enabled = [](const Values& value) { return value(IdColumn).toLongLong() < 0; };
    d.fields = { department, field<Rec>(Field::Kind::Text, u"NAME"_s, u"Název"_s, &Rec::Name).mandatory(),
        field<Rec>(Field::Kind::Memo, u"DESCRIPTION"_s, u"Popis"_s, &Rec::Description) };
    // A new row starts with department 0 instead of a null cell, held as a 64-bit value like the
    // other ids.
    d.newRow = [](platform::DataSet& row) { row.setValue(u"ID_SUBJ_OO"_s, qint64(0)); };
    d.deleteQuestion = u"frmApproachOO\\Delete_Approach_OO"_s;
    d.renewQuestion = u"frmApproachOO\\UnDelete_Approach_OO"_s;
    d.window = [](QWidget* owner) {
        TfrmApproachOO window(owner, 0, false);
        execModal(window);
    };
    return d;
}

// The cached department list is read again when the server's copy changed since its last load,
// so the search and the card offer a department added meanwhile.
const Declaration& withFreshDepartments()
{
    // The hook may be unset; then the cached list is used as it stands. The reload is tied to
    // fetching the declaration so that it can run inside the constructor's initializer list, ahead
    // of the base class.
    if (const auto& reload = TWindowCatalog::instance().codeLists.reload) {
        try {
            reload(u"loadOrganizationsOO"_s);
        } catch (...) {
            // The cache reports its own failures; the window opens with the list it has.
            logCaught(nullptr, u"withFreshDepartments"_s);
        }
    }
    return approachOO();
}

} // namespace

// Pure function of its arguments, with no access to a row or window; the pick rule in TfrmApproach
// supplies the row's values. Both the phase and the type have to match.
bool registers::approachPickable(
    qint64 wantedPhase, bool projectType, bool budgetType, qint64 type, qint64 phase)
{
    // A negative phase passes at once. 0 fails both halves, so nothing can be picked, even an
    // entry whose own phase is 0.
    const bool phaseMatches = wantedPhase < 0 || (wantedPhase > 0 && phase == wantedPhase);
    // For a caller with projectType true and budgetType false and the wanted phase 20, types 1 and
    // 2 of phase 20 pass, while type 3 and entries of phase 30 do not. With both flags false only
    // type 1 is left.
    const bool typeMatches = type == 1 || (type == 2 && projectType) || (type == 3 && budgetType);
    return phaseMatches && typeMatches;
}

const Declaration& registers::approach()
{
    // Built on the first call and never again; initialization of a local static is thread-safe.
    // Callers may keep the reference or its address, as registerOpinionWindows() does.
    static const Declaration d = declareApproach();
    return d;
}

const Declaration& registers::approachPerson()
{
    // The word Person sets this register's action names apart from those of the departments'
    // register, which uses PersonOO.
    static const Declaration d = persons<TApproachPersonRecord>(u"frmApproach\\Delete_Person"_s,
        u"ApproachPerson"_s, u"Person"_s, u"APPROACH"_s, u"ID_APPR"_s, u"Role_Approach_Person_Edit"_s,
        registerProxy<TdsnApproachPersonClient>());
    return d;
}

const Declaration& registers::approachOO()
{
    static const Declaration d = declareApproachOO();
    return d;
}

const Declaration& registers::approachOOPerson()
{
    // The link column is ID_OO_APPR here, although the record's member is still called IDAppr;
    // pickPerson() depends on that member name.
    static const Declaration d = persons<TApproachOOPersonRecord>(u"frmApproachOO\\Delete_Person_OO"_s,
        u"ApproachOOPerson"_s, u"PersonOO"_s, u"APPROACH_OO"_s, u"ID_OO_APPR"_s,
        u"Role_Approach_OO_Person_Edit"_s, registerProxy<TdsnApproachOOPersonClient>());
    return d;
}

TfrmApproach::TfrmApproach(QWidget* Owner, qint64 iState, bool ProjectType, bool BudgetType, bool Dialog)
    : TfrmMasterDetail(registers::approach(), registers::approachPerson(), { u"Stanoviska"_s, u"Kontakty"_s },
        *dmApp, Owner, Dialog)
{
    // The arguments are captured by value because the rule is called long after the constructor
    // has returned. A missing type converts to 0 and is refused.
    masterView()->setPickRule([iState, ProjectType, BudgetType](const RightsContext& c) {
        return approachPickable(iState, ProjectType, BudgetType, c.value(u"ID_TYPE"_s).toLongLong(),
            c.value(u"ID_STATE"_s).toLongLong());
    });
    // The base class was built before the rule existed, so the controls are evaluated again now
    // that it is in place.
    UpdateControls();
}

TfrmApproachOO::TfrmApproachOO(QWidget* Owner, qint64 iIDSubj, bool Dialog)
    : TfrmMasterDetail(withFreshDepartments(), registers::approachOOPerson(),
        { u"Stanoviska"_s, u"Kontakty"_s }, *dmApp, Owner, Dialog)
    , _iIDSubj(iIDSubj)
{
}
