/*
 * Builds the declaration of the register that links a project version to actions of the strategic
 * plan: its grid, export, card fields, rights and captions. The generic register code works from
 * this one description, so behaviour is set here by data and small callbacks. On the card,
 * pickAction opens the strategic plan window, and the chosen action's ID and names go into the
 * row; the record itself carries the ID, while the names are there to be read.
 */
#include "strategy/u_frmProjectPlan.h"

#include "app/u_dmApp.h"
#include "platform/ColumnBuilder.h"
#include "platform/DataSet.h"
#include "server/u_ServerClass.h"
#include "strategy/u_frmStrategicPlan.h"
#include "toolkit/u_ModalRunner.h"

using namespace Qt::StringLiterals;
using namespace registers;
using platform::column;
using platform::ColumnType;

namespace {

using ProjectPlanRec = TProjectPlanRecord;

bool open(const RightsContext& c)
{
    return cardEditRight(c, ProjectFlag::CanEditProjectPlan);
}

// The action comes from the strategic plan window as a picker, with the names of its plan,
// domain and goal.
bool pickAction(platform::DataSet& row, QWidget* dialog)
{
    // True opens the window as a dialog to pick from. It lives to the end of this function, which
    // chosen, a reference into its selection, relies on.
    TfrmStrategicPlan picker(*dmApp, dialog, true);
    // A cancelled dialog, or an accepted one with no selection, returns before the first setValue,
    // so the row keeps its former action.
    if (execModal(picker) != QDialog::Accepted || !picker.Selected())
        return false;
    const TStrategicPlanActionRecord& chosen = *picker.Selected();
    // The ID and the four names are set together; setting the ID alone would leave the card
    // showing the names of the former action.
    row.setValue(u"ID_ACTION"_s, chosen.ID);
    row.setValue(u"NAME_ACTION"_s, chosen.Name);
    row.setValue(u"NAME_PLAIN"_s, chosen.NamePlan);
    row.setValue(u"NAME_DOMAIN"_s, chosen.NameDomain);
    row.setValue(u"NAME_GOAL"_s, chosen.NameGoal);
    return true;
}

// Columns without label or width, carried for their values: the card's action button, for
// instance, reads ID to tell a new row.
std::vector<platform::Column> hidden(std::initializer_list<const char*> names)
{
    std::vector<platform::Column> columns;
    for (const char* name : names)
        columns.push_back(column(QLatin1String(name), ColumnType::Id, 0, {}, 0, false));
    return columns;
}

// Shared by the grid and the export, so both show the looked-up name under the same heading.
platform::Column iprName()
{
    return column(u"IPR_NAME"_s, ColumnType::Text, 200, u"IPR"_s, 200);
}

Declaration declareProjectPlan()
{
    Declaration d;
    d.name = u"ProjectPlan"_s;
    d.word = u"Plan"_s;
    d.caption = u"Opatření"_s;
    d.dialogCaption = u"Karta opatření projektu"_s;
    d.windowSize = QSize(916, 610);
    d.proxy = registerProxy<TdsnProjectPlanClient>();
    d.scope = Scope::Version;
    d.scopeColumn = u"ID_VER"_s;
    d.actions = New | Edit | Delete | Renew | Export;
    d.record = recordClass<ProjectPlanRec>(&ProjectPlanRec::Id);
    d.countFailure = CountFailure::ServerErrorAsZero;
    d.columns = { column(u"STATE"_s, ColumnType::Text, 1, u"<>"_s, 18),
        column(u"NAME_PLAIN"_s, ColumnType::Text, 200, u"Strategický plán"_s, 200),
        column(u"NAME_DOMAIN"_s, ColumnType::Text, 200, u"Oblast"_s, 200),
        column(u"NAME_GOAL"_s, ColumnType::Text, 200, u"Cíl"_s, 200),
        column(u"NAME_ACTION"_s, ColumnType::Text, 200, u"Opatření"_s, 200) };
    for (const platform::Column& c : auditGridColumns())
        d.columns.push_back(c);
    d.columns.push_back(iprName());
    for (const platform::Column& c :
        hidden({ "ID", "ID_VER", "ID_ACTION", "ID_PROJ", "ACTIVE_VERSION", "VERSION", "ID_IPR" }))
        d.columns.push_back(c);
    d.columns.push_back(column(u"DESCRIPTION"_s, ColumnType::Text, 2000, u"Poznámka"_s, 0, false));
    // IPR_NAME is found through ID_IPR in the mdProjectIPR table, so the hidden ID_IPR column must
    // stay in the grid.
    d.lookups = { { u"IPR_NAME"_s, u"ID_IPR"_s, u"mdProjectIPR"_s } };
    d.icons = { { u"STATE"_s, RowIcon::State } };

    // A text column gets length 2000 and another type 0; a null label gives an empty heading.
    // Labels pass through fromUtf8 because they hold Czech letters, which a Latin-1 reading would
    // garble.
    const auto titled = [](const char* name, ColumnType type, const char* label, bool visible = true) {
        return column(QLatin1String(name), type, type == ColumnType::Text ? 2000 : 0,
            label ? QString::fromUtf8(label) : QString(), 0, visible);
    };
    d.exportColumns = { titled("ID", ColumnType::Id, nullptr), titled("ID_VER", ColumnType::Id, nullptr),
        titled("ID_ACTION", ColumnType::Id, nullptr),
        titled("CREATE_ID_AUTH", ColumnType::Id, nullptr, false),
        titled("CREATE_PERSON_NAME", ColumnType::Text, "Založil"),
        titled("CREATE_TIME", ColumnType::DateTime, "Datum a čas"), titled("STATE", ColumnType::Text, "<>"),
        titled("CHANGE_ID_AUTH", ColumnType::Id, nullptr, false),
        titled("CHANGE_PERSON_NAME", ColumnType::Text, "Změnil"),
        titled("CHANGE_TIME", ColumnType::DateTime, "Datum a čas"),
        titled("DESCRIPTION", ColumnType::Text, "Poznámka"), titled("ID_PROJ", ColumnType::Id, nullptr),
        titled("ACTIVE_VERSION", ColumnType::Id, nullptr), titled("VERSION", ColumnType::Id, nullptr, false),
        titled("NAME_PLAIN", ColumnType::Text, "Plán"), titled("NAME_DOMAIN", ColumnType::Text, "Oblast"),
        titled("NAME_GOAL", ColumnType::Text, "Cíl"), titled("NAME_ACTION", ColumnType::Text, "Opatření"),
        titled("ID_IPR", ColumnType::Id, nullptr, false) };
    d.exportColumns.push_back(iprName());
    d.exportName = u"SeznamOpatreni"_s;

    // The plan, domain and goal are shown greyed; the action is picked, only on a new measure.
    const auto greyed = [](const char* name, const char* label) {
        Field f;
        f.column = QLatin1String(name);
        f.label = QString::fromUtf8(label);
        f.kind = Field::Kind::ReadOnly;
        // Disabled whatever the row holds; the values change through pickAction.
        f.enabled = [](const Values&) { return false; };
        return f;
    };
    Field action = field<ProjectPlanRec>(
        Field::Kind::Button, u"NAME_ACTION"_s, u"Opatření"_s, &ProjectPlanRec::IdAction);
    // The button shows NAME_ACTION but keeps its choice in ID_ACTION, the column pickAction fills.
    action.idColumn = u"ID_ACTION"_s;
    action.pick = pickAction;
    action.pickHint = u"Vybrat opatření strategického plánu"_s;
    // A negative ID marks a new row: -1 lets the action be picked, 25 does not.
    action.enabled = [](const Values& value) { return value(u"ID"_s).toLongLong() < 0; };
    Field ipr = field<ProjectPlanRec>(Field::Kind::Lookup, u"ID_IPR"_s, u"IPR"_s, &ProjectPlanRec::IDIpr);
    ipr.lookupTable = u"mdProjectIPR"_s;
    ipr.emptyCaption = u"neuvedeno"_s;
    Field description = field<ProjectPlanRec>(
        Field::Kind::Memo, u"DESCRIPTION"_s, u"Popis"_s, &ProjectPlanRec::Description);
    description.maxLength = 2000;
    // The hidden field has no label; it puts the version's ID into the record without showing it.
    d.fields = { greyed("NAME_PLAIN", "Strategický plán"), greyed("NAME_DOMAIN", "Oblast"),
        greyed("NAME_GOAL", "Cíl"), action.mandatory(), ipr, description,
        field<ProjectPlanRec>(Field::Kind::Hidden, u"ID_VER"_s, {}, &ProjectPlanRec::IdVer) };
    // No development plan item until one is chosen.
    d.newRow = [](platform::DataSet& row) { row.setValue(u"ID_IPR"_s, 0); };

    d.rights = gatedRights(open);
    d.toolbar = { u"actPlanNew"_s, u"actPlanEdit"_s, u"actPlanDel"_s, u"|"_s, u"actPlanRenew"_s, u"|"_s,
        u"actPlanExport"_s };
    // Copied after the toolbar is filled, so the popup menu offers the same actions and
    // separators.
    d.popup = d.toolbar;
    d.captions = { { New, { u"Přidat opatření"_s, u"Přidat opatření strategického plánu"_s } },
        { Edit, { u"Editace opatření"_s, u"Editace opatření strategického plánu"_s } },
        { Delete, { u"Odebrat opatření"_s, u"Odebrat opatření strategického plánu"_s } },
        { Renew, { u"Obnovit opatření"_s, u"Obnovit opatření z archivu"_s } },
        { Export, { u"Export"_s, u"Export do XLS"_s } } };
    d.deleteQuestion = u"frmProjectPlan\\Delete_Action"_s;
    d.renewQuestion = u"frmProjectPlan\\UnDelete_Action"_s;
    d.logNames = { { Operation::Export, u"getAllRecordsAction"_s } };
    return d;
}

} // namespace

const Declaration& registers::projectPlan()
{
    // Built on the first call and kept for the life of the program, so references and addresses
    // handed out stay valid.
    static const Declaration d = declareProjectPlan();
    return d;
}
