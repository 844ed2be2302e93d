#include "appserver/store/Catalogue.h"

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

Module level(const QString& module, const QString& table, const QString& rightStem, std::vector<Column> own)
{
    Module m;
    m.name = module;
    m.table = table;
    m.columns = { idColumn() };
    m.columns.insert(m.columns.end(), own.begin(), own.end());
    m.columns.insert(m.columns.end(), { text(u"NAME"_s, 200), text(u"DESCRIPTION"_s, 2000), stateColumn() });
    const auto audit = auditColumns();
    m.columns.insert(m.columns.end(), audit.begin(), audit.end());
    m.joined = auditNames();
    m.order = u"t.NAME COLLATE NOCASE"_s;
    m.rightNew = { u"Role_%1_New"_s.arg(rightStem) };
    m.rightEdit = { u"Role_%1_Edit"_s.arg(rightStem) };
    m.rightDelete = { u"Role_%1_Delete"_s.arg(rightStem) };
    return m;
}

Column parent(const char* column, const char* field)
{
    return fromField(id(QLatin1String(column)), QLatin1String(field));
}

Joined nameOf(const char* name, const char* sql)
{
    return { QLatin1String(name), ColumnType::Text, 200, QLatin1String(sql) };
}

// The strategic plan: plans, their domains, goals and actions, each level scoped to its parent.
void declareStrategicPlan(Catalogue& c)
{
    c.add(level(u"TdsnStrategicPlan"_s, u"SP_PLAIN"_s, u"Strategic_Plan"_s,
        { integer(u"YEAR_FROM"_s), integer(u"YEAR_TO"_s) }));

    Module domain = level(u"TdsnStrategicPlanDomain"_s, u"SP_DOMAIN"_s, u"Strategic_Plan_Domain"_s,
        { parent("ID_PLAIN", "IDPlan") });
    domain.scopeFields = { u"ID_PLAIN"_s };
    c.add(domain);

    Module goal = level(u"TdsnStrategicPlanGoal"_s, u"SP_GOAL"_s, u"Strategic_Plan_Goal"_s,
        { parent("ID_DOMAIN", "IDDomain") });
    goal.scopeFields = { u"ID_DOMAIN"_s };
    c.add(goal);

    Module action = level(u"TdsnStrategicPlanAction"_s, u"SP_ACTION"_s, u"Strategic_Plan_Action"_s,
        { parent("ID_GOAL", "IDGoal") });
    action.scopeFields = { u"ID_GOAL"_s };
    const auto audit = action.joined;
    action.joined = { nameOf("NAME_GOAL", "(SELECT g.NAME FROM SP_GOAL g WHERE g.ID = t.ID_GOAL)"),
        nameOf("NAME_DOMAIN",
            "(SELECT d.NAME FROM SP_GOAL g JOIN SP_DOMAIN d ON d.ID = g.ID_DOMAIN "
            "WHERE g.ID = t.ID_GOAL)"),
        nameOf("NAME_PLAN",
            "(SELECT p.NAME FROM SP_GOAL g JOIN SP_DOMAIN d ON d.ID = g.ID_DOMAIN "
            "JOIN SP_PLAIN p ON p.ID = d.ID_PLAIN WHERE g.ID = t.ID_GOAL)") };
    action.joined.insert(action.joined.end(), audit.begin(), audit.end());
    c.add(action);
}

const AreaRegistration registration({ declareStrategicPlan, nullptr });

} // namespace

} // namespace appserver
