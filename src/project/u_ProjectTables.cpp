/*
 * Declares the columns of the register's tables from compact text lists and fills such tables from
 * server answers. projectInitColumns assembles one long list and lets projectTableColumns turn it
 * into columns in the same order.
 */
#include "project/u_ProjectTables.h"

#include "platform/ColumnBuilder.h"
#include "platform/DataSet.h"
#include "platform/ResultTable.h"

#include <QStringList>

using namespace Qt::StringLiterals;

std::vector<platform::Column> projectTableColumns(const QString& spec)
{
    std::vector<platform::Column> columns;
    for (const QString& item : spec.split(u' ', Qt::SkipEmptyParts)) {
        // PROJECT_ID:T splits into the name and the kind T; ID_SUBJ has no second part and stays
        // an id. A colon must be followed by a letter, since its first character is read.
        const QStringList parts = item.split(u':');
        platform::ColumnType type = platform::ColumnType::Id;
        if (parts.size() > 1) {
            const QChar kind = parts[1].at(0);
            type = kind == u'T' ? platform::ColumnType::Text
                : kind == u'D'  ? platform::ColumnType::DateTime
                : kind == u'I'  ? platform::ColumnType::Integer
                                : platform::ColumnType::Id;
        }
        columns.push_back(platform::column(parts[0], type));
    }
    return columns;
}

std::vector<platform::Column> projectInitColumns()
{
    QString spec = u"ID ID_SUBJ PROJECT_ID:T NAME:T GOAL:T DESCRIPTION:T ACTIVE_VERSION CREATE_ID_AUTH "
                   "CREATE_PERSON_NAME:T CREATE_TIME:D CHANGE_ID_AUTH CHANGE_PERSON_NAME:T CHANGE_TIME:D "
                   "PROJECT_YEAR:I PROJECT_NUM:I ID_VER VERSION:I ID_OWNER ID_STATE:I ID_MANAGER ID_CARRIER "
                   "ID_PLACE PLACE:T ID_TENAB ID_RATIO ACTION_DESCRIPTION:T ID_TYPE ID_PUB ID_DMS "
                   "ID_SUBJ_ORG BUSSINESS_NAME_ORG:T BUSSINESS_NAME:T DEMINI_COUNT:I STATE_DESCRIPTION:T "
                   "BUDG_DESCRIPTION:T CONTRACT_NUM:T START_DATE_PREP:D ID_INTF ECO_UCS_YES:T ECO_UCS:T"_s;
    // The leading space keeps the first added name apart from the one before it. The arg call
    // replaces each %1, so every person adds seven columns ending in OWNER, CARRIER or MANAGER.
    for (const char* person : { "OWNER", "CARRIER", "MANAGER" })
        spec += u" ID_VER_CON_%1 FULL_NAME_%1:T PHONE_%1:T GSM_%1:T EMAIL_%1:T BUSSINESS_NAME_ORG_%1:T "
                "BUSSINESS_NAME_DEPT_%1:T"_s.arg(QLatin1String(person));
    return projectTableColumns(spec);
}

void fillFrom(platform::DataSet& table, const platform::ResultTable& answer)
{
    // Rows are appended below, so old ones must go first.
    table.clear();
    table.appendFrom(answer);
    table.first();
}
