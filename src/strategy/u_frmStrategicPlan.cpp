/*
 * Describes the strategic plan as four chained registers, plan, domain, goal and action, and the
 * window that shows them as pages. The levels differ in little, so a Level holds their names and
 * depth, and one template, declare(), turns it into a register description. Each lower level is
 * scoped by its parent's ID, and the states of the rows above decide what may be done below. As a
 * picker, the window yields an action with the names of its goal, domain and plan.
 */
#include "strategy/u_frmStrategicPlan.h"

#include "lists/u_dmDictionary.h"
#include "platform/ColumnBuilder.h"
#include "platform/DataSet.h"
#include "server/u_ServerClass.h"

#include <QTabWidget>
#include <algorithm>

using namespace Qt::StringLiterals;
using namespace registers;
using platform::column;
using platform::ColumnType;

namespace {

// What tells one level from another: its names, its parent column and its right codes' stem.
struct Level {
    const char* name; // grid and pager
    const char* word; // actions
    const char* logWord; // "btn<word>NewClick"
    const char16_t* deleteQuestion; // language keys
    const char16_t* renewQuestion;
    const char* parentColumn; // none for the plan
    // Put between Role_ and the suffix: Strategic_Plan_Goal with _Edit gives
    // Role_Strategic_Plan_Goal_Edit.
    const char* rightWord;
    const char* dialogCaption;
    // From 0 for the plan to 3 for the action; 0 adds the year columns, 3 the Select action.
    int depth; // lists above it
};

// A level is active with a current row whose STATE is "A", archived with one whose STATE is "N";
// nothing below a level that is not active can change or be picked.
bool rights(Action action, const RightsContext& c, const QString& rightWord)
{
    // The administrator's right stands in for any single right, but the state checks still apply
    // to it.
    const auto may = [&](const char* suffix) {
        return c.hasRights(u"Role_"_s + rightWord + QLatin1String(suffix)) || c.hasRights(u"Role_Admin"_s);
    };
    // all_of is true for an empty list, so a register with nothing above it passes, as the plan
    // must.
    const bool parentsActive = std::all_of(
        c.masterStates.begin(), c.masterStates.end(), [](const QString& state) { return state == u"A"_s; });
    const bool active = c.hasRow && c.state == u"A"_s;
    const bool archived = c.hasRow && c.state == u"N"_s;
    // Tested before the switch, so it also stops New and Select: under an archived domain no goal
    // can be added and no action picked.
    if (!parentsActive)
        return false;
    switch (action) {
    case New:
        return may("_New");
    case Edit:
        return active && may("_Edit");
    case Delete:
        return active && may("_Delete");
    // Renewing undoes a deletion and needs the same right; no separate renew right is asked for.
    case Renew:
        return archived && may("_Delete");
    // Picking changes nothing, so an active row is enough and no right is tested.
    case Select:
        return active;
    default:
        return false;
    }
}

std::vector<platform::Column> levelColumns(const Level& level)
{
    std::vector<platform::Column> columns = { column(u"STATE"_s, ColumnType::Text, 1, u"<>"_s, 18),
        column(u"NAME"_s, ColumnType::Text, 200, u"Název"_s, 380) };
    if (level.depth == 0) {
        columns.push_back(column(u"YEAR_FROM"_s, ColumnType::Integer, 0, u"Období od"_s, 75));
        columns.push_back(column(u"YEAR_TO"_s, ColumnType::Integer, 0, u"Období do"_s, 75));
    }
    for (platform::Column c : auditGridColumns(150, 130)) {
        if (c.type == ColumnType::DateTime)
            c.label = u"Datum a čas"_s;
        columns.push_back(c);
    }
    columns.push_back(column(u"ID"_s, ColumnType::Id, 0, {}, 0, false));
    if (level.parentColumn)
        columns.push_back(column(QLatin1String(level.parentColumn), ColumnType::Id, 0, {}, 0, false));
    columns.push_back(column(u"DESCRIPTION"_s, ColumnType::Text, 2000, u"Popis"_s, 0, false));
    return columns;
}

// Rec is the level's record and parent its member holding the ID of the row above, null for the
// plan. The captions come in the order New, Edit, Delete, Renew, four at most.
template <class Rec>
Declaration declare(const Level& level, const TRegisterProxyFactory& proxy, qint64 Rec::*parent,
    std::vector<std::pair<QString, QString>> captions)
{
    Declaration d;
    d.name = QLatin1String(level.name);
    d.word = QLatin1String(level.word);
    d.rightWord = QLatin1String(level.rightWord);
    d.caption = u"Strategický plán"_s;
    d.dialogCaption = QString::fromUtf8(level.dialogCaption);
    d.windowSize = QSize(980, 620);
    d.minimumSize = QSize(780, 530);
    d.proxy = proxy;
    // The window works with whatever filter and order the server holds for its stores.
    d.resetOnOpen = false;
    if (level.parentColumn) {
        d.scope = Scope::Master;
        d.scopeColumn = QLatin1String(level.parentColumn);
    }
    // Select joins the actions at depth 3, since a pick must end at an action, not at a plan,
    // domain or goal.
    d.actions = New | Edit | Delete | Renew | (level.depth == 3 ? Select : 0u);
    d.record = recordClass<Rec>(&Rec::ID);
    d.columns = levelColumns(level);
    d.icons = { { u"STATE"_s, RowIcon::State } };
    // The lambda keeps its own copy of the string, because d is a local that may be gone when the
    // rights are asked for.
    const QString rightWord = d.rightWord;
    d.rights = [rightWord](Action action, const RightsContext& c) { return rights(action, c, rightWord); };

    Field name = field<Rec>(Field::Kind::Text, u"NAME"_s, u"Název"_s, &Rec::Name);
    name.maxLength = 200;
    d.fields.push_back(name.mandatory());
    // The year members belong to the plan record; if constexpr spares the other three records from
    // having to have them.
    if constexpr (std::is_same_v<Rec, TStrategicPlanRecord>) {
        Field from = field<Rec>(Field::Kind::Number, u"YEAR_FROM"_s, u"Období od"_s, &Rec::YearFrom);
        from.positive = true;
        Field to = field<Rec>(Field::Kind::Number, u"YEAR_TO"_s, u"Období do"_s, &Rec::YearTo);
        to.positive = true;
        to.beside = true;
        d.fields.push_back(from.mandatory());
        d.fields.push_back(to.mandatory());
        // A plan ends in the year it starts or later.
        d.saveEnabled = [](const Values& value) {
            // 2024 to 2024 can be saved, 2025 to 2024 cannot.
            return value(u"YEAR_TO"_s).toLongLong() >= value(u"YEAR_FROM"_s).toLongLong();
        };
    }
    Field description = field<Rec>(Field::Kind::Memo, u"DESCRIPTION"_s, u"Popis"_s, &Rec::Description);
    description.maxLength = 2000;
    d.fields.push_back(description);
    if (parent)
        d.fields.push_back(field<Rec>(Field::Kind::Hidden, d.scopeColumn, {}, parent));

    // Under the list: the names of the rows above and the description of its own row.
    const QString above[] = { u"Plán"_s, u"Oblast"_s, u"Cíl"_s };
    // The farthest level comes first. For an action, up runs 3, 2, 1 and takes Plán, Oblast, Cíl;
    // for a domain it is 1 and takes Plán; for the plan the loop does not run.
    for (int up = level.depth; up >= 1; --up)
        d.rowInfo.push_back({ u"NAME"_s, above[level.depth - up], false, false, up });
    d.rowInfo.push_back({ u"DESCRIPTION"_s, u" Popis"_s, true });

    // The word becomes part of the action names: Goal gives actGoalNew, actGoalEdit, actGoalDel
    // and actGoalRenew.
    const QString w = d.word;
    d.toolbar = { u"act%1New"_s.arg(w), u"act%1Edit"_s.arg(w), u"act%1Del"_s.arg(w), u"|"_s,
        u"act%1Renew"_s.arg(w) };
    if (d.has(Select))
        d.toolbar << u"|"_s << u"actSelect"_s;
    d.popup = d.toolbar;
    const Action order[] = { New, Edit, Delete, Renew };
    for (size_t i = 0; i < captions.size(); ++i)
        d.captions[order[i]] = captions[i];
    d.captions[Select] = { u"Vybrat záznam"_s, u"Výběr záznamu"_s };

    const QString logWord = QLatin1String(level.logWord);
    // The plan logs btnPlainNewClick but btnPlanRenewClick; the other levels use one word
    // throughout.
    d.logNames = { { Operation::New, u"btn%1NewClick"_s.arg(logWord) },
        { Operation::Edit, u"btn%1EditClick"_s.arg(logWord) },
        { Operation::Delete, u"btn%1DelClick"_s.arg(logWord) },
        { Operation::Renew, u"btn%1RenewClick"_s.arg(level.depth == 0 ? u"Plan"_s : logWord) } };
    d.deleteQuestion = QString::fromUtf16(level.deleteQuestion);
    d.renewQuestion = QString::fromUtf16(level.renewQuestion);
    return d;
}

const Level PlanLevel { "Plan", "Plan", "Plain", u"frmStrategicPlan\\Delete_Plain",
    u"frmStrategicPlan\\UnDelete_Plain", nullptr, "Strategic_Plan", "Karta strategického plánu", 0 };
const Level DomainLevel { "Domain", "Domain", "Domain", u"frmStrategicPlan\\Delete_Domain",
    u"frmStrategicPlan\\UnDelete_Domain", "ID_PLAIN", "Strategic_Plan_Domain",
    "Karta oblasti strategického plánu", 1 };
const Level GoalLevel { "Goal", "Goal", "Goal", u"frmStrategicPlan\\Delete_Goal",
    u"frmStrategicPlan\\UnDelete_Goal", "ID_DOMAIN", "Strategic_Plan_Goal", "Karta cíle strategického plánu",
    2 };
const Level ActionLevel { "Action", "Action", "Action", u"frmStrategicPlan\\Delete_Action",
    u"frmStrategicPlan\\UnDelete_Action", "ID_GOAL", "Strategic_Plan_Action",
    "Karta opatření strategického plánu", 3 };

} // namespace

const Declaration& registers::strategicPlan()
{
    // The lambda is called at once, to add onClose before the declaration becomes const.
    static const Declaration d = [] {
        Declaration plan
            = declare<TStrategicPlanRecord>(PlanLevel, registerProxy<TdsnStrategicPlanClient>(), nullptr,
                { { u"Nový plán"_s, u"Založit nový strategický plán"_s },
                    { u"Editovat plán"_s, u"Editovat strategický plán"_s },
                    { u"Smazat plán"_s, u"Smazat/archivovat strategický plán"_s },
                    { u"Obnovit plán"_s, u"Obnovit plán z archivu"_s } });
        // Edits made here reach the cached tree as the window goes; the cache reads the tree
        // again only when the server's plan tables changed since its last load.
        plan.onClose = [] {
            // Without a dictionary there is no cache to bring up to date, so closing does nothing
            // more.
            if (dmDictionary)
                dmDictionary->loadStrategicPlan();
        };
        return plan;
    }();
    return d;
}

const Declaration& registers::strategicPlanDomain()
{
    // The parent is the IDPlan member, though its column is called ID_PLAIN.
    static const Declaration d = declare<TStrategicPlanDomainRecord>(DomainLevel,
        registerProxy<TdsnStrategicPlanDomainClient>(), &TStrategicPlanDomainRecord::IDPlan,
        { { u"Nová oblast"_s, u"Založit novou oblast plánu"_s },
            { u"Editovat oblast"_s, u"Editovat oblast plánu"_s },
            { u"Smazat oblast"_s, u"Smazat/archivovat oblast plánu"_s },
            { u"Obnovit oblast"_s, u"Obnovit oblast plánu z archivu"_s } });
    return d;
}

const Declaration& registers::strategicPlanGoal()
{
    static const Declaration d = declare<TStrategicPlanGoalRecord>(GoalLevel,
        registerProxy<TdsnStrategicPlanGoalClient>(), &TStrategicPlanGoalRecord::IDDomain,
        { { u"Nový cíl"_s, u"Založit nový cíl oblasti"_s }, { u"Editovat cíl"_s, u"Editovat cíl oblasti"_s },
            { u"Smazat cíl"_s, u"Smazat/archivovat cíl oblasti"_s },
            { u"Obnovit cíl"_s, u"Obnvoit cíl oblasti z archivu"_s } });
    return d;
}

const Declaration& registers::strategicPlanAction()
{
    static const Declaration d = [] {
        Declaration action = declare<TStrategicPlanActionRecord>(ActionLevel,
            registerProxy<TdsnStrategicPlanActionClient>(), &TStrategicPlanActionRecord::IDGoal,
            { { u"Nové opatření"_s, u"Založit nové opatření cíle"_s },
                { u"Editovat opatření"_s, u"Editovat opatření cíle"_s },
                { u"Smazat opatření"_s, u"Smazat/archivovat opatření cíle"_s },
                { u"Obnovit opatření"_s, u"Obnovit opatření cíle z archivu"_s } });
        action.newOnEmptyDoubleClick = true;
        // The pick names the action and, from the current rows above it, its goal, domain and plan.
        action.pickUnder
            = [](const platform::DataSet& row, const std::vector<const platform::DataSet*>& masters) {
                  // A fresh record holding the ID and names; members not set here keep their
                  // defaults, so a caller can't rely on them.
                  auto r = std::make_unique<TStrategicPlanActionRecord>();
                  r->ID = row.value(u"ID"_s).toLongLong();
                  r->Name = row.value(u"NAME"_s).toString();
                  // Masters are counted upwards from the nearest: 0 goal, 1 domain, 2 plan. A
                  // missing or empty list gives an empty name rather than a failed read.
                  const auto nameOf = [&masters](size_t up) {
                      const platform::DataSet* rows = up < masters.size() ? masters[up] : nullptr;
                      return rows && !rows->isEmpty() ? rows->value(u"NAME"_s).toString() : QString();
                  };
                  r->NameGoal = nameOf(0);
                  r->NameDomain = nameOf(1);
                  r->NamePlan = nameOf(2);
                  // The conversion to the base pointer is written out because it fixes the
                  // lambda's return type.
                  return std::unique_ptr<wire::Record>(std::move(r));
              };
        return action;
    }();
    return d;
}

// The order matters: each list is scoped by the one before it, and depth in the Level constants
// counts the same positions from 0.
TfrmStrategicPlan::TfrmStrategicPlan(TdmAppSession& app, QWidget* Owner, bool Dialog)
    : TfrmChain({ { &registers::strategicPlan(), u"Plán"_s, true },
                    { &registers::strategicPlanDomain(), u"Oblast"_s, true },
                    { &registers::strategicPlanGoal(), u"Cíl"_s, true },
                    { &registers::strategicPlanAction(), u"Opatření"_s } },
        Layout::Pages, app, Owner, Dialog)
{
    setObjectName(u"frmStrategicPlan"_s);
    const char* const pages[] = { "tsPlain", "tsDomain", "tsGoal", "tsAction" };
    // The names go by position, so a level added to the chain needs an entry in pages too.
    for (size_t i = 0; i < levelCount(); ++i)
        view(i)->setObjectName(QLatin1String(pages[i]));
}
