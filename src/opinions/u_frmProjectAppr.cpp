/*
 * Declares the register of opinions attached to a project version and shows it as a tab of the
 * project card. The rights rules combine the card's flags and state with the current row. Adding
 * runs the catalogue as a picker and yields a record with the version and entry ids; issuing is
 * the Edit action, whose card takes a verdict and a text. Below the list the tab keeps a second
 * grid, filled and shown by a double click with the persons authorized for the current row's kind,
 * and emptied and hidden again when the list scrolls.
 */
#include "opinions/u_frmProjectAppr.h"

#include "app/u_ChangeNotifier.h"
#include "app/u_dmApp.h"
#include "opinions/u_frmApproach.h"
#include "platform/ColumnBuilder.h"
#include "platform/DataSet.h"
#include "platform/widgets/DataGrid.h"
#include "server/u_Filtr.h"
#include "server/u_RecProjectAppr.h"
#include "server/u_ServerClass.h"
#include "toolkit/u_ModalRunner.h"
#include "toolkit/u_RegisterErrors.h"
#include "toolkit/u_dmRegister.h"

#include <QAction>
#include <QLayout>
#include <algorithm>

using namespace Qt::StringLiterals;
using namespace registers;
using platform::column;
using platform::ColumnType;

namespace {

using ProjectApprRec = TProjectApprRecord;

// Names the command in the declaration, in the toolbar and in doubleClicked(), which looks it up
// by this name.
const QString AddOpinion = u"actApprAdd"_s;

bool editable(const RightsContext& c)
{
    // The card may be null. The rules below test editable() first, and only that lets them
    // dereference c.card afterwards.
    return c.card && c.card->flag(ProjectFlag::Editable);
}

bool apprOpen(const RightsContext& c)
{
    // State 40 stops adding, removing and renewing even while the card is editable. Issuing does
    // not pass through this test.
    return editable(c) && c.card->state != 40;
}

bool apprMayAdd(const RightsContext& c)
{
    // Any one of the three flags is enough. No row is asked for, so the first opinion can be added
    // to an empty list.
    return apprOpen(c)
        && (c.card->flag(ProjectFlag::CanEditProject) || c.card->flag(ProjectFlag::CanEditProjectAppr)
            || c.card->flag(ProjectFlag::InProjectTeam));
}

// Only the current phase's rows change; a team member changes the rows he added.
bool apprMayChange(const RightsContext& c)
{
    // With the card in state 20, a row of phase 10 is closed to everybody, whatever flags they
    // hold. The row must also carry exactly N in GENERATED_APPR, so an empty value blocks it too.
    // ownRow() restricts only those whose sole claim is the team flag; the two edit flags also
    // open other people's rows.
    return apprOpen(c) && c.hasRow && c.value(u"ID_STATE"_s).toLongLong() == c.card->state
        && c.value(u"GENERATED_APPR"_s).toString() == u"N"_s
        && (c.card->flag(ProjectFlag::CanEditProject) || c.card->flag(ProjectFlag::CanEditProjectAppr)
            || (c.card->flag(ProjectFlag::InProjectTeam) && c.ownRow()));
}

// An authorized person issues the current phase's opinions, also in a finished version.
bool mayIssue(const RightsContext& c)
{
    // Built on editable() and not on apprOpen(), so state 40 does not block issuing. A null
    // CON_IN_GROUP converts to 0 and refuses.
    return editable(c) && c.hasRow && c.state == u"A"_s
        && c.value(u"ID_STATE"_s).toLongLong() == c.card->state
        && c.value(u"CON_IN_GROUP"_s).toLongLong() > 0;
}

// The catalogue as a picker: active entries of the version's phase, of every use or for projects.
std::unique_ptr<wire::Record> pickEntry(TRegisterView& view)
{
    const RightsContext c = view.rightsContext();
    // The card's state becomes the wanted phase, so a card in state 0 offers nothing to pick.
    // Without a card the phase is -1, which takes every phase.
    TfrmApproach picker(&view, c.card ? c.card->state : -1, true, false, true);
    if (execModal(picker) != QDialog::Accepted || !picker.Selected())
        return nullptr;
    auto record = std::make_unique<ProjectApprRec>();
    // The register is scoped by ID_VER, so its scope key is the version's id. Only the two ids are
    // set; verdict and text come later, when the opinion is issued.
    record->IdVer = view.dmData()->scopeKey();
    record->IdAppr = picker.Selected()->ID;
    return record;
}

Declaration declareProjectAppr()
{
    Declaration d;
    d.name = u"ProjectAppr"_s;
    d.word = u"Appr"_s;
    d.caption = u"Stanoviska"_s;
    d.dialogCaption = u"Karta stanoviska k projektu"_s;
    d.proxy = registerProxy<TdsnProjectApprClient>();
    d.scope = Scope::Version;
    d.scopeColumn = u"ID_VER"_s;
    // New is left out on purpose of the built-in actions: an opinion is added by the command
    // below, through the picker.
    d.actions = Edit | Delete | Renew | Export;
    d.record = recordClass<ProjectApprRec>(&ProjectApprRec::Id);
    d.reloadsCard = true;
    d.columns = { column(u"STATE"_s, ColumnType::Text, 1, u"<>"_s, 18),
        column(u"APPR_NAME"_s, ColumnType::Text, 200, u"Název stanoviska"_s, 200),
        column(u"REQUIRED_APPR"_s, ColumnType::Text, 1, u" !"_s, 18),
        column(u"PERSON_NAME"_s, ColumnType::Text, 120, u"Stanovisko dal"_s, 150),
        column(u"VERDICT_NAME"_s, ColumnType::Text, 200, u"Stanovisko"_s, 58),
        column(u"STATE_NAME"_s, ColumnType::Text, 200, u"Fáze projektu"_s, 200),
        column(u"CREATE_PERSON_NAME"_s, ColumnType::Text, 120, u"Založil"_s, 150),
        column(u"CREATE_TIME"_s, ColumnType::DateTime, 0, u"Založeno dne"_s, 150),
        column(u"CHANGE_PERSON_NAME"_s, ColumnType::Text, 120, u"Změnil"_s, 150),
        column(u"CHANGE_TIME"_s, ColumnType::DateTime, 0, u"Změněno dne"_s, 150),
        column(u"APPROACH"_s, ColumnType::Text, 2000, u"Stanovisko"_s, 0, false),
        column(u"GENERATED_APPR"_s, ColumnType::Text, 1, u"GS"_s, 0, false),
        column(u"CON_IN_GROUP"_s, ColumnType::Integer, 0, {}, 0, false) };
    // Hidden but not spare: the rights read ID_STATE and ID_AUTH, the lookups use ID_VERDICT and
    // ID_STATE, and loadApprPerson() filters by ID_APPR.
    for (const char* hidden : { "ID", "ID_VER", "ID_APPR", "ID_AUTH", "ID_VERDICT", "ID_STATE",
             "CREATE_ID_AUTH", "CHANGE_ID_AUTH" })
        d.columns.push_back(column(QLatin1String(hidden), ColumnType::Id, 0, {}, 0, false));
    d.lookups = { { u"VERDICT_NAME"_s, u"ID_VERDICT"_s, u"mdApproachVerdict"_s },
        { u"STATE_NAME"_s, u"ID_STATE"_s, u"mdProjectStates"_s } };
    d.sortKeys = { { u"VERDICT_NAME"_s, u"ID_VERDICT"_s }, { u"STATE_NAME"_s, u"ID_STATE"_s } };
    d.icons = { { u"STATE"_s, RowIcon::State }, { u"REQUIRED_APPR"_s, RowIcon::Flag } };
    // The export's columns and titles, in its order; the others go hidden.
    const std::pair<const char16_t*, const char16_t*> exported[] = { { u"REQUIRED_APPR", u"PS" },
        { u"PERSON_NAME", u"Stanovisko vydal" }, { u"APPROACH", u"Stanovisko" },
        { u"CREATE_PERSON_NAME", u"Založil" }, { u"CREATE_TIME", u"Datum a čas" },
        { u"CHANGE_PERSON_NAME", u"Změnil" }, { u"CHANGE_TIME", u"Datum a čas" },
        { u"GENERATED_APPR", u"GS" }, { u"STATE", u"Stav" }, { u"APPR_NAME", u"Název stanoviska" },
        { u"VERDICT_NAME", u"Rozhodnutí" }, { u"STATE_NAME", u"Stav" } };
    // The outer loop runs over the titles, so their order decides the export and not the grid's. A
    // title whose name matches no column is dropped without a message, so renaming a column above
    // means renaming it here.
    for (const auto& [name, title] : exported)
        for (const platform::Column& c : d.columns)
            if (c.name == QString::fromUtf16(name)) {
                // Works on a copy, so the grid keeps its own headings and visibility: APPROACH and
                // GENERATED_APPR are hidden in the list but visible in the export.
                platform::Column shown = c;
                shown.label = QString::fromUtf16(title);
                shown.visible = true;
                d.exportColumns.push_back(shown);
            }
    // Has to follow the loop above, since it adds what that one left out. Of the 21 columns 12 are
    // exported with titles, and the other 9, the ids and CON_IN_GROUP, follow hidden, so each
    // column occurs exactly once.
    for (const platform::Column& c : d.columns)
        if (std::none_of(d.exportColumns.begin(), d.exportColumns.end(),
                [&c](const platform::Column& e) { return e.name == c.name; })) {
            platform::Column hidden = c;
            hidden.visible = false;
            d.exportColumns.push_back(hidden);
        }
    d.rowInfo = { { u"APPROACH"_s, u"Popis"_s, true, false } };

    // The issue card: the verdict is required, the text may stay empty. It sends the row's id, the
    // verdict and the text, every other field left at 0 or empty.
    Field verdict = field<ProjectApprRec>(
        Field::Kind::Lookup, u"ID_VERDICT"_s, u"Stanovisko"_s, &ProjectApprRec::IdVerdict);
    verdict.lookupTable = u"mdApprVerdict"_s;
    // Made without field<>(), so it is bound to no record member: the card shows the name but does
    // not send it.
    Field name;
    name.column = u"APPR_NAME"_s;
    name.label = u"Název stanoviska"_s;
    name.kind = Field::Kind::ReadOnly;
    name.picked = false;
    d.fields = { name, verdict.mandatory(),
        field<ProjectApprRec>(Field::Kind::Memo, u"APPROACH"_s, u"Popis"_s, &ProjectApprRec::Approach) };

    d.rights = [](Action action, const RightsContext& c) {
        switch (action) {
        case Edit:
            return mayIssue(c);
        case Delete:
            // A row whose ID_AUTH is above 0 can no longer be removed; a null id converts to 0 and
            // passes. Renew below makes no such check.
            return apprMayChange(c) && c.state == u"A"_s && c.value(u"ID_AUTH"_s).toLongLong() <= 0;
        case Renew:
            return apprMayChange(c) && c.state == u"N"_s;
        case Export:
            // Exporting is open to everyone who sees the tab, with no look at the card or the row.
            return true;
        default:
            return false;
        }
    };
    d.commands = { { AddOpinion, u"Přidat stanovisko"_s, u"Přidat nové stanovisko"_s, apprMayAdd,
        [](TRegisterView& view) {
            view.addPicked(u"actApprAddExecute"_s, [&view] { return pickEntry(view); });
        },
        false } };
    // A write to an opinion is announced as a change of the Projects table, so listeners to
    // project changes hear of it as well.
    d.afterWrite
        = [](TChangeNotifier& changes) { emit changes.tableChanged(TChangeNotifier::Table::Projects); };
    d.captions = { { Edit, { u"Vydat stanovisko"_s, u"Vydat stanovisko k projektu"_s } },
        { Delete, { u"Odebrat stanovisko"_s, u"Odebrat stanovisko projektu"_s } },
        { Renew, { u"Obnovit stanovisko"_s, u"Obnovit stanovisko z archivu"_s } },
        { Export, { u"Export"_s, u"Export do XLS"_s } } };
    d.toolbar = { AddOpinion, u"actApprDel"_s, u"|"_s, u"actApprRenew"_s, u"|"_s, u"actApprEdit"_s, u"|"_s,
        u"actApprExport"_s };
    d.popup = d.toolbar;
    d.exportName = u"SeznamStanovisek"_s;
    // The log name for Edit differs from the action's name: the toolbar has actApprEdit, the log
    // actApprSetExecute.
    d.logNames
        = { { Operation::Edit, u"actApprSetExecute"_s }, { Operation::Export, u"getAllRecordsAppr"_s } };
    return d;
}

} // namespace

const Declaration& registers::projectAppr()
{
    // One declaration serves every open tab, so nothing that belongs to a single project may be
    // stored in it.
    static const Declaration d = declareProjectAppr();
    return d;
}

// The data set and the grid are created with the tab as parent, which is why the class has no
// destructor to delete them. The columns mirror what the persons' query delivers; only the first
// three are visible.
TfrmProjectAppr::TfrmProjectAppr(TdmAppSession& app, QWidget* Owner, qint64 ID, qint64 IDVer)
    : TRegisterTab(registers::projectAppr(), app, Owner, ID, IDVer)
    , m_persons(new platform::DataSet(
          { column(u"FULL_NAME"_s, ColumnType::Text, 120, u"Oprávněná osoba k vydání stanoviska"_s, 200),
              column(u"BUSSINESS_NAME_ORG"_s, ColumnType::Text, 200, u"Organizace"_s, 200),
              column(u"BUSSINESS_NAME_DEPT"_s, ColumnType::Text, 200, u"Útvar"_s, 200),
              column(u"ID"_s, ColumnType::Id, 0, {}, 0, false),
              column(u"ID_APPR"_s, ColumnType::Id, 0, {}, 0, false),
              column(u"ID_AUTH"_s, ColumnType::Id, 0, {}, 0, false),
              column(u"CREATE_ID_AUTH"_s, ColumnType::Id, 0, {}, 0, false),
              column(u"CREATE_PERSON_NAME"_s, ColumnType::Text, 120, {}, 0, false),
              column(u"CREATE_TIME"_s, ColumnType::DateTime, 0, {}, 0, false),
              column(u"STATE"_s, ColumnType::Text, 1, {}, 0, false),
              column(u"CON_STATE"_s, ColumnType::Text, 1, {}, 0, false) },
          this))
    , m_personsGrid(new platform::DataGrid(this))
{
    m_persons->setObjectName(u"mdApprPerson"_s);
    m_personsGrid->setObjectName(u"dbgApprPerson"_s);
    m_personsGrid->setDataSet(m_persons);
    m_personsGrid->hide();
    // Uses the layout set up by the base class; being added last puts the persons after the list.
    layout()->addWidget(m_personsGrid);
    view()->setDoubleClick([this] {
        doubleClicked();
        return true;
    });
    // Connected only now that both members exist, because scrolled() uses them; movements of the
    // list before this point do not reach the slot.
    connect(view()->dmData()->md(), &platform::DataSet::afterScroll, this, &TfrmProjectAppr::scrolled);
}

void TfrmProjectAppr::doubleClicked()
{
    // With no row there are no persons to show, so the double click offers to add an opinion
    // instead. Triggering the action only when it is enabled keeps apprMayAdd in force on this
    // path.
    if (view()->dmData()->md()->isEmpty()) {
        QAction* const add = view()->command(AddOpinion);
        if (add && add->isEnabled())
            add->trigger();
        return;
    }
    // Read first and shown afterwards, so the grid does not appear before its rows are there.
    loadApprPerson();
    m_personsGrid->show();
}

void TfrmProjectAppr::scrolled()
{
    // This is a slot, and Qt does not support exceptions that leave a slot and pass through its
    // signal code, so they all end here.
    try {
        // The persons belong to the row just left; kept on screen they would be taken for those of
        // the new row.
        m_persons->clear();
        m_personsGrid->hide();
        // The rights depend on the row's phase, state and author, so the buttons have to be
        // evaluated for each new row.
        UpdateControls();
    } catch (...) {
        // The persons show again with the next double click.
        logCaught(this, u"scrolled"_s);
    }
}

void TfrmProjectAppr::loadApprPerson()
{
    TdmRegister& data = *view()->dmData();
    TFiltrList filter;
    // The persons hang on the catalogue entry and not on the attached opinion, so the filter takes
    // ID_APPR and not the row's ID. Two rows of the same kind show the same persons.
    filter.AddField(TFiltrField::Condition(
        u"ID_APPR"_s, TOperator::opEqual, QString::number(data.md()->value(u"ID_APPR"_s).toLongLong())));
    // The grid is kept from following each step of the refill. Clearing happens outside guarded(),
    // so the old persons are gone even if the read fails.
    m_persons->disableControls();
    m_persons->clear();
    guarded(data.app(), this, u"loadApprPerson"_s, [&] {
        // Declared before the client that uses its channel, so it is destroyed after it.
        TConnectionBracket bracket(data.app());
        TdsnApproachPersonClient persons(bracket.channel());
        // The filter has to be set before getResult() and under the same name, PROJECT_APPR.
        persons.setFiltr(TFiltrList::ToJSON(&filter), u"PROJECT_APPR"_s);
        m_persons->appendFrom(persons.getResult(u"PROJECT_APPR"_s));
    });
    m_persons->first();
    m_persons->enableControls();
}
