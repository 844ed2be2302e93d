/*
 * Writes de minimis grants into PP_PROJ_DEMINI for category 1 projects with public support 3. The
 * projects are read first with the start date of their active version, then a running number n
 * decides which are left out and how many grants, what amounts and what rates the others get. The
 * projects must already be there, with ACTIVE_VERSION holding a version number, since the join
 * compares it with VERSION.
 */
#include "appserver/demo/DemoRows.h"
#include "appserver/store/Storage.h"

#include <QDate>
#include <QSqlQuery>
#include <cmath>
#include <tuple>
#include <vector>

using namespace Qt::StringLiterals;

namespace appserver {

// De minimis aid granted to most de minimis projects (public support 3): one to three grants a
// project, a year apart from its start, at the day's CZK/EUR rate.
void fillDemoDemini(QSqlDatabase& db, const QDate& today)
{
    QSqlQuery projects = run(db,
        u"SELECT p.ID, substr(v.START_DATE, 1, 10), COALESCE(p.CREATE_ID_AUTH, 1) FROM PP_PROJ p JOIN "
        "PP_PROJ_VER v ON v.ID_PROJ = p.ID AND v.VERSION = p.ACTIVE_VERSION WHERE p.ID_PUB = 3 AND p.ID_CAT "
        "= 1 "
        "ORDER BY p.ID"_s);
    std::vector<std::tuple<qint64, QDate, qint64>> rows;
    while (projects.next())
        rows.emplace_back(projects.value(0).toLongLong(),
            QDate::fromString(projects.value(1).toString(), Qt::ISODate), projects.value(2).toLongLong());
    int n = 0;
    for (const auto& [project, start, author] : rows) {
        // Counted before the skip, so a project without a valid start does not shift the values of
        // those after it.
        ++n;
        if (n % 4 == 0 || !start.isValid())
            continue;
        for (int g = 0; g < 1 + n % 3; ++g) {
            const QDate granted = start.addMonths(2 + 12 * g);
            // Aid is granted in the past only.
            if (granted > today)
                break;
            // The rate runs from 24.50 to 25.95 and the amount from 150000 to 625000 in steps of
            // 25000. For n = 1 and g = 0 that is 24.55 and 325000 CZK, which gives 13238.29 EUR
            // after rounding to cents.
            const double rate = 24.5 + 0.05 * double((n + g) % 30);
            const double czk = 150000.0 + 25000.0 * double((n * 7 + g) % 20);
            const double eur = std::round(czk / rate * 100.0) / 100.0;
            const QString stamp = granted.toString(Qt::ISODate) + u" 10:00:00.000"_s;
            run(db,
                u"INSERT INTO PP_PROJ_DEMINI (ID_PROJ, DEM_GRANT_DATE, DEM_GRANT_CZK, DEM_GRANT_EU, "
                "DEM_GRANT_EXCH, STATE, CREATE_ID_AUTH, CREATE_TIME, CHANGE_ID_AUTH, CHANGE_TIME) VALUES (?, "
                "?, ?, "
                "?, ?, 'A', ?, ?, ?, ?)"_s,
                { project, granted.toString(Qt::ISODate) + u" 00:00:00.000"_s, czk, eur, rate, author, stamp,
                    author, stamp });
        }
    }
}

} // namespace appserver
