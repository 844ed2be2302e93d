/*
 * Describes the list of resolutions of a project version as data and builds the card tab that
 * works from it. declareProjectDeci fills in columns, rights, dialog fields and texts, and
 * projectDeci hands out the one shared result. A tab takes its own copy and completes the import
 * command there, because that command needs the application session and the tab's project. The
 * import itself runs on the server, and the list is read again only when the server reports
 * success.
 */
#include "projectinfo/u_frmProjectDeci.h"

#include "app/u_dmAppSession.h"
#include "platform/ColumnBuilder.h"
#include "platform/DataSet.h"
#include "server/u_ServerClass.h"
#include "server/u_recProjectDeci.h"
#include "toolkit/u_DialogParts.h"
#include "toolkit/u_RegisterView.h"

using namespace Qt::StringLiterals;
using namespace registers;
using platform::column;
using platform::ColumnType;

namespace {

// Either flag is enough, and no row is needed, so this also serves an empty list. The import
// command starts from the same rule.
bool mayAdd(const RightsContext& c)
{
    return cardEditRight(c, ProjectFlag::CanEditProjectDecision)
        || cardEditRight(c, ProjectFlag::InProjectTeam);
}

// A row the user may change: of the version's current phase, and his own unless he edits the
// project or its resolutions.
bool mayChangeRow(const RightsContext& c, const char* state)
{
    // The card is tested for null first because the lines below dereference it. The state argument
    // separates live rows from archived ones: Edit and Delete pass "A", Renew passes "N".
    if (!c.card || !c.card->flag(ProjectFlag::Editable) || !c.hasRow || c.state != QLatin1String(state))
        return false;
    // The first two flags cover anyone's rows. Team membership alone covers only a row for which
    // ownRow() holds.
    const bool rights = c.card->flag(ProjectFlag::CanEditProject)
        || c.card->flag(ProjectFlag::CanEditProjectDecision)
        || (c.card->flag(ProjectFlag::InProjectTeam) && c.ownRow());
    // A row with ID_STATE 3 can be changed while the card's state is 3; once the project moves to
    // 4, the same row is refused even to someone with full rights. An empty ID_STATE converts to
    // 0.
    return rights && qint64(c.value(u"ID_STATE"_s).toInt()) == c.card->state;
}

Declaration declareProjectDeci()
{
    using T = TProjectDeciRecord;
    Declaration d;
    d.name = u"ProjectDeci"_s;
    d.word = u"Deci"_s;
    d.caption = u"Usnesení"_s;
    d.dialogCaption = u"Karta usnesení"_s;
    d.proxy = registerProxy<TdsnProjectDeciClient>();
    d.scope = Scope::Version;
    d.scopeColumn = u"ID_VER"_s;
    d.actions = New | Edit | Delete | Renew | Export;
    // Ties the declaration to TProjectDeciRecord, with ID as its key. The static_cast in
    // fillRecord relies on the record being of this class.
    d.record = recordClass<T>(&T::ID);
    d.columns = { column(u"STATE"_s, ColumnType::Text, 1, u"<>"_s, 18),
        column(u"DECI_NUM"_s, ColumnType::Text, 120, u"Číslo usnesení"_s, 300),
        column(u"DECI_DATE"_s, ColumnType::DateTime, 0, u"Datum usnesení"_s, 150),
        column(u"AGENCY_NAME"_s, ColumnType::Text, 200, u"Rozhodnul"_s, 100),
        column(u"TYPE_NAME"_s, ColumnType::Text, 200, u"Usnesení"_s, 100),
        column(u"STATE_NAME"_s, ColumnType::Text, 200, u"Stav projektu"_s, 150) };
    // The audit columns follow the visible ones, so the order of these appends is the order of the
    // columns.
    for (const platform::Column& c : auditGridColumns())
        d.columns.push_back(c);
    // These columns are not shown but must be present: mayChangeRow reads ID_STATE, the sort keys
    // name three of the ids, and the export list refers to them too.
    for (const char* hidden :
        { "ID", "ID_VER", "ID_AGENCY", "ID_TYPE", "ID_STATE", "VERSION", "ID_PROJ", "ACTIVE_VERSION" })
        d.columns.push_back(column(QLatin1String(hidden), ColumnType::Id, 0, {}, 0, false));
    d.columns.push_back(column(u"DECI_BODY"_s, ColumnType::Text, 4000, u"Obsah"_s, 0, false));
    d.columns.push_back(column(u"GENERATED"_s, ColumnType::Text, 1, {}, 0, false));
    // The grid shows names while the sort is given the matching id column, so a sort on
    // AGENCY_NAME goes by ID_AGENCY.
    d.sortKeys = { { u"AGENCY_NAME"_s, u"ID_AGENCY"_s }, { u"TYPE_NAME"_s, u"ID_TYPE"_s },
        { u"STATE_NAME"_s, u"ID_STATE"_s } };
    d.icons = { { u"STATE"_s, RowIcon::State } };
    d.rowInfo = { { u"DECI_BODY"_s, u"Obsah"_s, true } };
    // Export is open to everyone who sees the list. An action without a case of its own is
    // refused, so a new action added to d.actions also needs a case here.
    d.rights = [](Action action, const RightsContext& c) {
        switch (action) {
        case Export:
            return true;
        case New:
            return mayAdd(c);
        case Edit:
        case Delete:
            return mayChangeRow(c, "A");
        case Renew:
            return mayChangeRow(c, "N");
        default:
            return false;
        }
    };
    // The record keeps the id, and the choices come from the table named in lookupTable. The field
    // is a separate variable because that name has to be set before it goes into d.fields.
    Field agency = field<T>(Field::Kind::Lookup, u"ID_AGENCY"_s, u"Rozhodující orgán"_s, &T::IDAgency);
    agency.lookupTable = u"mdProjectDeciAgency"_s;
    Field kind = field<T>(Field::Kind::Lookup, u"ID_TYPE"_s, u"Rozhodnutí"_s, &T::IDType);
    kind.lookupTable = u"mdProjectDeciType"_s;
    d.fields
        = { field<T>(Field::Kind::Text, u"DECI_NUM"_s, u"Číslo usnesení"_s, &T::DecisionNumber).mandatory(),
              field<T>(Field::Kind::Date, u"DECI_DATE"_s, u"Datum usnesení"_s, &T::DecisionDate).mandatory(),
              agency.mandatory(), kind.mandatory(),
              field<T>(Field::Kind::Memo, u"DECI_BODY"_s, u"Obsah"_s, &T::Body),
              field<T>(Field::Kind::Hidden, u"ID_VER"_s, {}, &T::IDVer) };
    // The card writes every resolution as its own.
    d.fillRecord
        = [](wire::Record& record, const platform::DataSet&) { static_cast<T&>(record).Generated = u"N"_s; };
    d.requiredBackground = RequiredBackground;
    d.newOnEmptyDoubleClick = true;
    // The import: its rule needs the server's interface flag too, and its work the card's project
    // number; the tab completes both.
    d.commands = { { u"actDeciLoad"_s, u"Načíst seznam usnesení"_s, u"Načíst seznam usnesení ze SSL"_s,
        mayAdd, nullptr, false, true } };
    // The import stands last under its command name, next to the standard actions; the popup menu
    // below copies the same list, so a change here reaches both.
    d.toolbar = { u"actDeciNew"_s, u"actDeciEdit"_s, u"actDeciDel"_s, u"|"_s, u"actDeciRenew"_s, u"|"_s,
        u"actDeciExport"_s, u"|"_s, u"actDeciLoad"_s };
    d.popup = d.toolbar;
    d.captions = { { New, { u"Nové usnesení"_s, u"Přidat nové usnesení"_s } },
        { Edit, { u"Editovat usnesení"_s, u"Editovat usnesení projektu"_s } },
        { Delete, { u"Odebrat usnesení"_s, u"Odebrat usnesení projektu"_s } },
        { Renew, { u"Obnovit usnesení"_s, u"Obnovit usnesení z archivu"_s } },
        { Export, { u"Export"_s, u"Export do XLS"_s } } };
    d.deleteQuestion = u"frmProjectDeci\\Delete_Deci"_s;
    d.renewQuestion = u"frmProjectDeci\\UnDelete_Deci"_s;
    d.exportName = u"SeznamUsneseni"_s;
    // The export carries the resolution's text, which the list shows only below the grid.
    d.exportColumns = exportColumnsOf(d.columns,
        { { u"ID"_s, {} }, { u"ID_VER"_s, {} }, { u"DECI_NUM"_s, u"Číslo usnesení"_s },
            { u"DECI_DATE"_s, u"Datum usnesení"_s }, { u"ID_AGENCY"_s, {} }, { u"ID_TYPE"_s, {} },
            { u"DECI_BODY"_s, u"Obsah"_s }, { u"STATE"_s, u"<>"_s }, { u"CREATE_ID_AUTH"_s, {} },
            { u"CREATE_PERSON_NAME"_s, u"Založil"_s }, { u"CREATE_TIME"_s, u"Datum a čas"_s },
            { u"CHANGE_ID_AUTH"_s, {} }, { u"CHANGE_PERSON_NAME"_s, u"Změnil"_s },
            { u"CHANGE_TIME"_s, u"Datum a čas"_s }, { u"GENERATED"_s, {} }, { u"VERSION"_s, {} },
            { u"ID_PROJ"_s, {} }, { u"ACTIVE_VERSION"_s, {} }, { u"ID_STATE"_s, {} },
            { u"AGENCY_NAME"_s, u"Rozhodl"_s }, { u"TYPE_NAME"_s, u"Typ"_s },
            { u"STATE_NAME"_s, u"Stav projektu"_s } });
    d.logNames = { { Operation::GetRecords, u"pgntnProjectDeciGetRecords"_s },
        { Operation::TitleClick, u"dbgProjectDeciTitleBtnClick"_s },
        { Operation::SetOrder, u"DeciSetOrder"_s }, { Operation::New, u"actDeciNewExecute"_s },
        { Operation::Edit, u"actDeciEditExecute"_s }, { Operation::Delete, u"actDeciDelExecute"_s },
        { Operation::Renew, u"actDeciRenewExecute"_s }, { Operation::Export, u"getAllRecordsDeci"_s } };
    return d;
}

} // namespace

// Built on the first call and kept until the program ends, so references and pointers to it stay
// valid. It is const and shared: anything belonging to one tab goes into that tab's copy.
const Declaration& registers::projectDeci()
{
    static const Declaration d = declareProjectDeci();
    return d;
}

bool importDecisions(platform::ServerChannel& channel, qint64 versionId, const QString& projectNumber)
{
    // The answer is owned here and freed on return. The null test must come before Position is
    // read.
    const std::unique_ptr<TResultRecord> answer
        = TdsnProjectDeciClient(channel).importDecisions(versionId, projectNumber, u"DEFAULT"_s);
    return answer && answer->Position >= 0;
}

// The declaration is copied into the first base, so it already exists when TRegisterTab receives
// it. The lambdas set here hold the tab and the session by pointer or reference, therefore they go
// into this copy and never into the shared declaration.
TfrmProjectDeci::TfrmProjectDeci(TdmAppSession& app, QWidget* Owner, qint64 ID, qint64 IDVer)
    : TDeciDeclaration { registers::projectDeci() }
    , TRegisterTab(declaration, app, Owner, ID, IDVer)
{
    setWindowTitle(u"Usnesení"_s);
    // Relies on the import being the first entry of d.commands; a command placed before it would
    // be overwritten instead.
    Command& load = declaration.commands.front();
    // Replaces the plain mayAdd rule, so the import needs the interface switched on as well as the
    // right to add.
    load.enabled = [&app](const RightsContext& c) { return app.SSLEnabled() && mayAdd(c); };
    load.run = [this, &app](TRegisterView& view) {
        bool imported = false;
        {
            // The inner block closes the bracket before the reload, which therefore does not run
            // inside the import's connection.
            TConnectionBracket bracket(app);
            imported = importDecisions(bracket.channel(), IDVersion(), ProjectID());
        }
        // After a refused import the list stays as it was, as the server reported nothing new to
        // show.
        if (imported)
            view.ReloadData();
    };
}
