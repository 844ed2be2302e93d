#include "appserver/store/Catalogue.h"
#include "appserver/store/PersonName.h"

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

// The people of a project version's team, as the project card reads them: whether the user is a
// member. Read-only here; the team's own register keeps it.
void declareProjectTeam(Catalogue& c)
{
    Module team;
    team.name = u"TdsnProjectTeam"_s;
    team.table = u"PP_PROJ_TEAM"_s;
    team.columns
        = { idColumn(), id(u"ID_VER"_s), id(u"ID_AUTH"_s), text(u"FUNC_POSITION"_s, 100), stateColumn() };
    team.joined = { { u"FULL_NAME"_s, ColumnType::Text, 120, personNameOfAuth(u"t.ID_AUTH"_s) } };
    team.order = u"t.ID"_s;
    team.writable = false;
    // A member who left the team is none.
    team.storeConditions[u"PROJECT_TEAM"_s] = { { u"STATE"_s, FilterOp::Equal, u"A"_s } };
    team.stores = { u"PROJECT_TEAM"_s, u"report_project_detail_store"_s };
    c.add(team);
}

const AreaRegistration registration({ declareProjectTeam, nullptr });

} // namespace

} // namespace appserver
