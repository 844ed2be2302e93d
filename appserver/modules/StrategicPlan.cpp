#include "appserver/Catalogue.h"

namespace appserver {

namespace {

Module level(const QString& module, const QString& table, const QString& rightStem, std::vector<Column> own)
{
    Module m;
    m.name = module;
    m.table = table;
    m.columns = { idColumn() };
    m.columns.insert(m.columns.end(), own.begin(), own.end());
    m.columns.insert(m.columns.end(), { text(QStringLiteral("NAME"), 200), text(QStringLiteral("DESCRIPTION"), 2000), stateColumn() });
    const auto audit = auditColumns();
    m.columns.insert(m.columns.end(), audit.begin(), audit.end());
    m.joined = auditNames();
    m.order = QStringLiteral("t.NAME COLLATE NOCASE");
    m.rightNew = QStringLiteral("Role_%1_New").arg(rightStem);
    m.rightEdit = QStringLiteral("Role_%1_Edit").arg(rightStem);
    m.rightDelete = QStringLiteral("Role_%1_Delete").arg(rightStem);
    return m;
}

Column parent(const char* column, const char* field)
{
    Column c = id(QLatin1String(column));
    c.field = QLatin1String(field);
    return c;
}

Joined nameOf(const char* name, const char* sql)
{
    return { QLatin1String(name), ColumnType::Text, 200, QLatin1String(sql) };
}

} // namespace

// The strategic plan: plans, their domains, goals and actions, each level scoped to its parent.
void declareStrategicPlan(Catalogue& c)
{
    c.add(level(QStringLiteral("TdsnStrategicPlan"), QStringLiteral("SP_PLAIN"), QStringLiteral("Strategic_Plan"),
                { integer(QStringLiteral("YEAR_FROM")), integer(QStringLiteral("YEAR_TO")) }));

    Module domain = level(QStringLiteral("TdsnStrategicPlanDomain"), QStringLiteral("SP_DOMAIN"),
                          QStringLiteral("Strategic_Plan_Domain"), { parent("ID_PLAIN", "IDPlan") });
    domain.scopeFields = { QStringLiteral("ID_PLAIN") };
    c.add(domain);

    Module goal = level(QStringLiteral("TdsnStrategicPlanGoal"), QStringLiteral("SP_GOAL"), QStringLiteral("Strategic_Plan_Goal"),
                        { parent("ID_DOMAIN", "IDDomain") });
    goal.scopeFields = { QStringLiteral("ID_DOMAIN") };
    c.add(goal);

    Module action = level(QStringLiteral("TdsnStrategicPlanAction"), QStringLiteral("SP_ACTION"),
                          QStringLiteral("Strategic_Plan_Action"), { parent("ID_GOAL", "IDGoal") });
    action.scopeFields = { QStringLiteral("ID_GOAL") };
    const auto audit = action.joined;
    action.joined = { nameOf("NAME_GOAL", "(SELECT g.NAME FROM SP_GOAL g WHERE g.ID = t.ID_GOAL)"),
                      nameOf("NAME_DOMAIN", "(SELECT d.NAME FROM SP_GOAL g JOIN SP_DOMAIN d ON d.ID = g.ID_DOMAIN "
                                            "WHERE g.ID = t.ID_GOAL)"),
                      nameOf("NAME_PLAN", "(SELECT p.NAME FROM SP_GOAL g JOIN SP_DOMAIN d ON d.ID = g.ID_DOMAIN "
                                          "JOIN SP_PLAIN p ON p.ID = d.ID_PLAIN WHERE g.ID = t.ID_GOAL)") };
    action.joined.insert(action.joined.end(), audit.begin(), audit.end());
    c.add(action);
}

} // namespace appserver
