#include "appserver/demo/DemoRows.h"
#include "appserver/modules/ProjectTeam.h"
#include "appserver/store/Storage.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

// A version's key dates: the preparation start, the realisation start (none while it is not
// planned yet) and the end, on the 28th of a month.
struct DemoDates {
    QDate start, startRun, stop;
};

QDate monthEnd(const QDate& first)
{
    return QDate(first.year(), first.month(), 28);
}

// Dates that fit the project's state on the demo day: a new or preparing project ends ahead (some
// preparing ones have planned their realisation), one in realisation has started and ends ahead,
// a finished one ended before the day. Only plans lie after it.
DemoDates projectDates(int i, int state, const QDate& day)
{
    const QDate month(day.year(), day.month(), 1);
    DemoDates d;
    switch (state) {
    case 10:
        d.start = month.addMonths(i % 5 - 2);
        d.stop = monthEnd(d.start.addMonths(12 + (i * 7) % 36));
        break;
    case 20:
        d.start = month.addMonths(-(1 + i % 20));
        d.stop = monthEnd(month.addMonths(6 + (i * 5) % 36));
        if (i % 8 == 1)
            d.startRun = month.addMonths(1 + i % 5);
        break;
    case 30:
        d.startRun = month.addMonths(-(1 + i % 18));
        d.start = d.startRun.addMonths(-(2 + i % 10));
        d.stop = monthEnd(month.addMonths(2 + (i * 7) % 30));
        break;
    default:
        d.stop = monthEnd(month.addMonths(-(1 + (i * 7) % 52)));
        d.start = QDate(d.stop.year(), d.stop.month(), 1).addMonths(-(10 + (i * 5) % 26));
        d.startRun = d.start.addMonths(2 + i % 4);
        break;
    }
    return d;
}

// A contract in realisation was concluded before the demo day (a few are still to be concluded,
// on the first of one of the next three months), takes effect two weeks later and expires after it.
DemoDates contractDates(int i, const QDate& day)
{
    const QDate month(day.year(), day.month(), 1);
    DemoDates d;
    // Every sixth: counted in sixes, so that the months ahead take turns (i % 3 would be 0 for all).
    d.start = i % 6 == 0 ? month.addMonths(1 + (i / 6) % 3) : month.addMonths(-(1 + i % 30));
    d.startRun = d.start.addDays(14);
    d.stop = monthEnd(month.addMonths(3 + (i * 5) % 36));
    return d;
}

std::vector<DemoAmount> years(int first, int count, double amount)
{
    std::vector<DemoAmount> out;
    for (int y = 0; y < count; ++y)
        out.push_back({ first + y, amount * (y + 1) });
    return out;
}

qint64 orgId(QSqlDatabase& db, const QString& name)
{
    return scalar(db, u"SELECT ID FROM RO_SUBJ WHERE BUSSINESS_NAME = ?"_s, { name }).toLongLong();
}

// An earlier version has no budget, so no price either.
qint64 addDemoVersion(
    QSqlDatabase& db, qint64 project, int version, int state, const DemoProject& p, double costs)
{
    const QString start = p.start + u" 00:00:00.000"_s;
    const QString created = demoStamp(p.founded, "09:00:00.000");
    return run(db,
        u"INSERT INTO PP_PROJ_VER (ID_PROJ, VERSION, ID_STATE, ID_TYPE, ID_PLACE, ID_TENAB, ID_RATIO, "
        u"ID_IPR, "
        "ID_INTF, ID_OWNER, ID_CARRIER, ID_MANAGER, START_DATE, START_DATE_RUN, STOP_DATE, COSTS, "
        "ECO_UCS_YES, "
        "STATE, CREATE_ID_AUTH, CREATE_TIME, CHANGE_ID_AUTH, CHANGE_TIME) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 2, ?, ?, ?, ?, ?, ?, ?, 'N', 'A', ?, ?, ?, ?)"_s,
        { project, version, state, p.type, p.place, p.tenab, p.ratio, p.ipr, p.owner + 1, p.carrier + 1,
            p.manager + 1, start,
            // An earlier version had not planned the realisation yet.
            state == p.state && !p.startRun.isEmpty() ? QVariant(p.startRun + u" 00:00:00.000"_s)
                                                      : QVariant(),
            p.stop + u" 00:00:00.000"_s, costs, p.creator + 1, created, p.creator + 1, created })
        .lastInsertId()
        .toLongLong();
}

// A budget or the operating costs: drawn up with the project, or by its start where that came
// within three weeks.
QString drawnUp(const DemoProject& p, const char* time)
{
    const QDate start = QDate::fromString(p.start, Qt::ISODate);
    return demoStamp(std::max(p.founded, std::min(start, p.founded.addDays(21))), time);
}

// Budget classification of the coverage lines: paragraph, item, budget organisation unit.
const char* const classification[][3] = { { "2212", "6121", "0400" }, { "3113", "6121", "0300" },
    { "3745", "5169", "0600" }, { "2219", "6122", "0400" } };

qint64 addBudgetVersion(QSqlDatabase& db, qint64 project, qint64 version, const DemoProject& p, int number,
    double factor, bool locked)
{
    const QString created = drawnUp(p, "10:00:00.000");
    const qint64 budget = insertRow(db,
        u"INSERT INTO PP_BILL (ID_VER, ID_PROJ, VERSION, BUDG_YEAR, BUDG_LOCK, CALC_YES, FIN_REPORT, "
        u"BUDG_OO_LOCK, "
        "CALC_OO_YES, OO_DISABLE, BUDG_APPR_COUNT, STATE, CREATE_ID_AUTH, CREATE_TIME, CHANGE_ID_AUTH, "
        "CHANGE_TIME) "
        "VALUES (?, ?, ?, ?, ?, 'N', 'N', 'N', 'N', 'N', 0, 'A', ?, ?, ?, ?)"_s,
        { version, project, number, p.start.left(4).toInt(), locked ? u"A"_s : u"N"_s, p.creator + 1, created,
            p.creator + 1, created });
    int n = 0;
    for (const DemoSourceLine& line : p.budget) {
        const qint64 src = insertRow(db,
            u"INSERT INTO PP_BILL_SRC (ID_BUDG, ID_SRC, ID_PHASE, ID_CAT, STATE, CREATE_ID_AUTH, "
            u"CREATE_TIME) "
            "VALUES (?, ?, ?, ?, 'A', ?, ?)"_s,
            { budget, line.source, line.phase, line.category, p.creator + 1, created });
        for (const DemoAmount& a : line.items) {
            const double amount = std::round(a.amount * factor * 100.0) / 100.0;
            const qint64 item = insertRow(db,
                u"INSERT INTO PP_BILL_POL (ID_SRC, POL_YEAR, STATE, CREATE_ID_AUTH, CREATE_TIME) "
                "VALUES (?, ?, 'A', ?, ?)"_s,
                { src, a.year, p.creator + 1, created });
            // A larger amount is covered from two classifications.
            const std::vector<double> parts = amount >= 400000
                ? std::vector<double> { amount - std::round(amount * 25.0) / 100.0,
                      std::round(amount * 25.0) / 100.0 }
                : std::vector<double> { amount };
            for (const double part : parts) {
                const auto& c = classification[n++ % 4];
                Prepared(db,
                    u"INSERT INTO PP_BILL_COV (ID_POL, COVER_PAR, COVER_POL, COVER_ORJ, COST_REQ, COST_ACC, "
                    "COST_PUMP, COST_CARE, CALC_YES, ID_ACTION, STATE, CREATE_ID_AUTH, CREATE_TIME) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?, 0, 'A', ?, ?)"_s,
                    { item, QLatin1String(c[0]), QLatin1String(c[1]), QLatin1String(c[2]), part, part * 0.9,
                        part * 0.5, n % 3 == 0 ? u"N"_s : u"A"_s, p.creator + 1, created });
            }
            Prepared(db,
                u"UPDATE PP_BILL_POL SET COST_REQ = s.R, COST_ACC = s.A, COST_PUMP = s.P, COST_CARE = s.C "
                u"FROM "
                "(SELECT SUM(COST_REQ) R, SUM(COST_ACC) A, SUM(COST_PUMP) P, SUM(COST_CARE) C FROM "
                "PP_BILL_COV "
                "WHERE ID_POL = ?) s WHERE PP_BILL_POL.ID = ?"_s,
                { item, item });
        }
        Prepared(db,
            u"UPDATE PP_BILL_SRC SET COST_REQ = s.R, COST_ACC = s.A, COST_PUMP = s.P, COST_CARE = s.C FROM "
            "(SELECT COALESCE(SUM(COST_REQ), 0) R, COALESCE(SUM(COST_ACC), 0) A, COALESCE(SUM(COST_PUMP), 0) "
            "P, "
            "COALESCE(SUM(COST_CARE), 0) C FROM PP_BILL_POL WHERE ID_SRC = ?) s WHERE PP_BILL_SRC.ID = ?"_s,
            { src, src });
    }
    return budget;
}

// The budget's versions: earlier drafts, locked, with smaller amounts; the last one current.
void addBudget(QSqlDatabase& db, qint64 project, qint64 version, const DemoProject& p)
{
    if (p.budget.empty())
        return;
    for (int v = 1; v <= p.budgetVersions; ++v) {
        const bool current = v == p.budgetVersions;
        addBudgetVersion(db, project, version, p, v, current ? 1.0 : 0.8 + 0.05 * v, !current);
    }
}

void addOperatingCosts(QSqlDatabase& db, qint64 version, const DemoProject& p)
{
    const QString created = drawnUp(p, "11:00:00.000");
    for (const DemoSourceLine& line : p.operatingCosts) {
        double total = 0;
        for (const DemoAmount& a : line.items)
            total += a.amount;
        const QVariant src = run(db,
            u"INSERT INTO PP_COST_SRC (ID_VER, ID_SRC, COST_SUM, STATE, CREATE_ID_AUTH, CREATE_TIME) "
            "VALUES (?, ?, ?, 'A', ?, ?)"_s,
            { version, line.source, total, p.creator + 1, created })
                                 .lastInsertId();
        for (const DemoAmount& a : line.items)
            run(db,
                u"INSERT INTO PP_COST_POL (ID_SRC, COST_YEAR, COST, STATE, CREATE_ID_AUTH, CREATE_TIME) "
                "VALUES (?, ?, ?, 'A', ?, ?)"_s,
                { src, a.year, a.amount, p.creator + 1, created });
    }
}

} // namespace

std::vector<DemoProject> demoProjects(const DemoCalendar& calendar)
{
    const char* const works[]
        = { "Rekonstrukce", "Revitalizace", "Modernizace", "Výstavba", "Oprava", "Zateplení", "Rozšíření" };
    const char* const objects[] = { "ulice Na Výsluní", "ZŠ Komenského", "MŠ Sluníčko", "parku U Rybníka",
        "sportovní haly", "Masarykova náměstí", "cyklostezky podél Kormidky", "hasičské zbrojnice",
        "domova seniorů", "veřejného osvětlení", "kanalizace v Dolní Vsi", "městské knihovny",
        "autobusového nádraží", "datového centra magistrátu", "azylového domu", "chodníků v Zahrádkách",
        "dětského hřiště Luční" };
    const char* const investors[] = { "Odbor investic", "Odbor dopravy", "Odbor školství, mládeže a sportu",
        "Odbor životního prostředí", "Odbor informatiky", "Odbor strategického rozvoje", "Odbor majetkový",
        "Odbor sociálních věcí", "Kancelář primátora", "Odbor ekonomický", "Úsek údržby komunikací",
        "Úsek veřejné zeleně", "Technické služby Kormidov, p.o.", "Oddělení prevence" };
    const char* const contracts[] = { "Smlouva o dílo", "Rámcová smlouva", "Smlouva o poskytování služeb",
        "Kupní smlouva", "Smlouva o dotaci" };
    // People of the city's departments who own, carry and manage projects.
    const int staff[]
        = { 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 25, 26, 27, 28 };
    const int staffCount = int(std::size(staff));
    // Editors: people with a demo login (novak, svobodova, dvorak, cerna, nemec, fiala), and
    // colleagues who only read.
    const int editors[] = { 1, 2, 3, 4, 9, 14 };
    std::vector<DemoProject> out;
    for (int i = 0; i < 190; ++i) {
        DemoProject p;
        const bool contract = i >= 150;
        p.category = contract ? 2 : 1;
        p.state = contract ? 30 : 10 * (1 + i % 4);
        const DemoDates dates
            = contract ? contractDates(i, calendar.day) : projectDates(i, p.state, calendar.day);
        p.start = dates.start.toString(Qt::ISODate);
        p.startRun = dates.startRun.isValid() ? dates.startRun.toString(Qt::ISODate) : QString();
        p.stop = dates.stop.toString(Qt::ISODate);
        // Founded early in the year it starts and before its start, at least some eight months
        // before the demo day (the accounting documents of the first projects date from then).
        p.founded = std::min({ QDate(dates.start.year(), 1, 15), dates.start.addDays(-7),
            calendar.day.addDays(-240 - i % 30) });
        const int year = dates.start.year();
        p.olderVersion = p.state >= 30 && i % 2 == 0;
        p.archived = i % 17 == 5;
        p.investor = s(investors[i % 14]);
        p.pub = 1 + i % 3;
        p.type = 1 + i % 4;
        p.place = 1 + i % 7;
        p.tenab = 1 + (i / 2) % 3;
        p.ratio = 1 + (i / 3) % 4;
        p.ipr = 1 + (i / 5) % 3;
        p.owner = staff[(i * 3) % staffCount];
        p.carrier = staff[(i * 5 + 2) % staffCount];
        p.manager = staff[(i * 7 + 4) % staffCount];
        p.creator = i % 6 == 0 ? 1 : p.owner;
        // A third of them have one or two editors.
        if (i % 3 == 1) {
            for (const int person : { editors[(i / 3) % 6], staff[(i * 11 + 5) % staffCount] }) {
                if (person != p.creator && p.editors.size() < size_t(1 + i % 2)
                    && std::find(p.editors.begin(), p.editors.end(), person) == p.editors.end())
                    p.editors.push_back(person);
            }
        }
        p.costs = 123456.5 + double((qint64(i) * 1234567) % 24000000);
        if (contract) {
            const int n = i - 149;
            p.projectId = u"S%1-%2"_s.arg(year).arg(n, 3, 10, QLatin1Char('0'));
            p.name = s(contracts[i % 5]) + u": "_s + s(objects[(i * 3) % 17]);
            p.contractNum = u"SML/%1/%2"_s.arg(100 + n).arg(year);
        } else {
            p.projectId = u"P%1-%2"_s.arg(year).arg(i + 1, 3, 10, QLatin1Char('0'));
            p.name = s(works[i % 7]) + QLatin1Char(' ') + s(objects[(i * 5) % 17]);
            // The city's own sources (1, 6) are secured in preparation or sustainability, the
            // external ones (2 to 5) in realisation: a phase is of its source's kind.
            if (i % 5 != 4)
                p.budget.push_back({ 1, i % 2 == 0 ? 1 : 3, years(year, 3, 100000.0 + 1000 * i) });
            if (i % 3 == 0)
                p.budget.push_back({ 2 + i % 4, 2, years(year + 1, 2, 500000.0 + 5000 * i) });
            if (i % 11 == 0)
                p.budget.push_back({ 6, 1, years(year, 1, 2000000.0) });
            // Budgets reworked over several versions, financed from the city's funds for seven years.
            if (i % 5 == 1 && i % 11 != 0) {
                p.budget.push_back({ 6, 3, years(calendar.year(2024), 7, 50000.0 + 500 * i), 2 });
                p.budgetVersions = 2 + i % 2;
            }
            if (p.state >= 30) {
                p.operatingCosts.push_back({ 1, 0, years(year + 1, 4, 20000.0 + 100 * i) });
                if (i % 6 == 2)
                    p.operatingCosts.push_back({ 3, 0, years(year + 2, 3, 15000.0) });
            }
            if (i % 3 != 2)
                p.planActions.push_back(1 + i % 14);
            if (i % 4 == 2)
                p.actions = 1 + i % 3;
            // The price is what the current budget asks for, item by item as it is stored.
            p.costs = 0;
            for (const DemoSourceLine& line : p.budget) {
                for (const DemoAmount& a : line.items)
                    p.costs += std::round(a.amount * 100.0) / 100.0;
            }
        }
        out.push_back(std::move(p));
    }
    return out;
}

void addDemoProject(QSqlDatabase& db, const DemoProject& p)
{
    const QString created = demoStamp(p.founded, "09:00:00.000");
    const qint64 project = run(db,
        u"INSERT INTO PP_PROJ (ID_CAT, PROJECT_ID, NAME, GOAL, DESCRIPTION, CONTRACT_NUM, ID_SUBJ, ID_PUB, "
        u"STATE, "
        "CREATE_ID_AUTH, CREATE_TIME, CHANGE_ID_AUTH, CHANGE_TIME) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
        { p.category, p.projectId, p.name, s("Zlepšit služby občanům: ") + p.name.toLower(),
            s("%1 podle projektové dokumentace, v souladu se strategickým plánem města.").arg(p.name),
            p.contractNum.isEmpty() ? QVariant() : QVariant(p.contractNum), orgId(db, p.investor), p.pub,
            p.archived ? u"N"_s : u"A"_s, p.creator + 1, created, p.creator + 1, created })
                               .lastInsertId()
                               .toLongLong();
    if (p.olderVersion)
        addDemoVersion(db, project, 1, 20, p, p.category == 2 ? p.costs : 0.0);
    const int active = p.olderVersion ? 2 : 1;
    const qint64 version = addDemoVersion(db, project, active, p.state, p, p.costs);
    run(db, u"UPDATE PP_PROJ SET ACTIVE_VERSION = ? WHERE ID = ?"_s, { active, project });
    addBudget(db, project, version, p);
    addOperatingCosts(db, version, p);
    for (const int person : p.editors)
        run(db,
            u"INSERT INTO PP_PROJ_EDITOR (ID_VER, ID_AUTH, STATE, CREATE_ID_AUTH, CREATE_TIME, "
            u"CHANGE_ID_AUTH, "
            "CHANGE_TIME) VALUES (?, ?, 'A', ?, ?, ?, ?)"_s,
            { version, person + 1, p.creator + 1, created, p.creator + 1, created });
    for (const int action : p.planActions)
        run(db, u"INSERT INTO PP_PROJ_PLAN (ID_VER, ID_ACTION) VALUES (?, ?)"_s, { version, action });
    for (int a = 0; a < p.actions; ++a)
        run(db,
            u"INSERT INTO PP_PROJ_ACTION (ID_VER, NAME, START_DATE, STOP_DATE, ID_SUBJ, ID_PLACE, STATE, "
            "CREATE_ID_AUTH, CREATE_TIME) VALUES (?, ?, ?, ?, ?, ?, 'A', ?, ?)"_s,
            { version, s("Etapa %1: ").arg(a + 1) + p.name, p.start + u" 00:00:00.000"_s,
                p.stop + u" 00:00:00.000"_s, orgId(db, p.investor), p.place, p.creator + 1, created });
    run(db,
        u"INSERT INTO PP_PROJ_AUDIT (ID_PROJ, ID_VER, CREATE_ID_AUTH, CREATE_TIME, DESCRIPTION, "
        u"LAST_ACTION) "
        "VALUES (?, ?, ?, ?, ?, 'I')"_s,
        { project, version, p.creator + 1, created,
            (p.category == 2 ? s("Nový záznam: smlouva ") : s("Nový záznam: projekt ")) + p.projectId });
}

// Every state, organisation, person, year and financing source, with budgets, operating costs,
// plan actions, project actions and the audit entry of each project's creation.
void fillDemoProjects(QSqlDatabase& db, const DemoCalendar& calendar)
{
    for (const DemoProject& p : demoProjects(calendar))
        addDemoProject(db, p);
    fillDemoTeam(db);
    fillDemoTeamSheets(db, calendar);
}

// Teams of some versions: their manager, and the project manager "vesely" in a few more, one of
// whom has since left the team.
void fillDemoTeam(QSqlDatabase& db)
{
    run(db,
        u"INSERT INTO PP_PROJ_TEAM (ID_VER, ID_AUTH, FUNC_POSITION, STATE) SELECT v.ID, v.ID_MANAGER, ?, "
        "'A' FROM PP_PROJ_VER v WHERE v.ID % 3 = 0 AND v.ID_MANAGER > 0"_s,
        { s("Manažer projektu") });
    run(db,
        u"INSERT INTO PP_PROJ_TEAM (ID_VER, ID_AUTH, FUNC_POSITION, STATE) SELECT v.ID, a.ID, ?, "
        "CASE WHEN v.ID % 20 = 1 THEN 'N' ELSE 'A' END FROM PP_PROJ_VER v JOIN KM_AUTH a ON "
        "a.LOGIN_NAME = 'vesely' WHERE v.ID % 5 = 1 AND v.ID_MANAGER <> a.ID"_s,
        { s("Člen projektového týmu") });
    // Most versions have a team: demo logins and other people of the address book, and people
    // from outside the city typed in by hand.
    run(db,
        u"INSERT INTO PP_PROJ_TEAM (ID_VER, ID_AUTH, FUNC_POSITION, STATE) SELECT v.ID, a.ID, ?, 'A' "
        "FROM PP_PROJ_VER v JOIN KM_AUTH a ON (a.LOGIN_NAME = 'svobodova' AND v.ID % 4 = 2) OR "
        "(a.LOGIN_NAME = 'cerna' AND v.ID % 6 = 4) OR (a.LOGIN_NAME = 'novak' AND v.ID % 7 = 3) "
        "WHERE NOT EXISTS (SELECT 1 FROM PP_PROJ_TEAM m WHERE m.ID_VER = v.ID AND m.ID_AUTH = a.ID)"_s,
        { s("Ekonom projektu") });
    run(db,
        u"INSERT INTO PP_PROJ_TEAM (ID_VER, ID_AUTH, FUNC_POSITION, STATE) SELECT v.ID, p.ID_AUTH, ?, 'A' "
        "FROM PP_PROJ_VER v JOIN RO_PERSON p ON p.ID_AUTH > 0 AND p.ID % 9 = v.ID % 9 AND p.STATE = 'A' "
        "WHERE v.ID % 4 <> 3 AND NOT EXISTS (SELECT 1 FROM PP_PROJ_TEAM m WHERE m.ID_VER = v.ID AND "
        "m.ID_AUTH = p.ID_AUTH)"_s,
        { s("Odborný garant") });
    const std::pair<const char*, const char*> outsiders[] = { { "Ing. Tomáš Horák", "+420 603 111 222" },
        { "Bc. Lenka Marešová", "+420 604 333 444" }, { "Jiří Kolář", "+420 605 555 666" } };
    int i = 0;
    for (const auto& [name, gsm] : outsiders) {
        run(db,
            u"INSERT INTO PP_PROJ_TEAM (ID_VER, ID_AUTH, FULL_NAME, NAME, GSM, EMAIL, FUNC_POSITION, STATE) "
            "SELECT v.ID, -1, ?, ?, ?, '', ?, 'A' FROM PP_PROJ_VER v WHERE v.ID % 3 = ?"_s,
            { s(name), s(name), s(gsm), s(i == 0 ? "Projektant" : "Externí konzultant"), i });
        ++i;
    }
    copyContactToMembers(db, 0);
}

// Months of work reports of the team members from the address book on some versions, with
// hours on most working days and two items on one day: the last two whole months of the
// project's run before the demo day, each filled in by its member day by day. A new project has
// no work to report yet.
void fillDemoTeamSheets(QSqlDatabase& db, const DemoCalendar& calendar)
{
    struct Member {
        qint64 id, auth;
        QDate start, stop;
    };
    QSqlQuery q = run(db,
        u"SELECT m.ID, m.ID_AUTH, substr(v.START_DATE, 1, 10), substr(v.STOP_DATE, 1, 10) FROM PP_PROJ_TEAM "
        u"m "
        "JOIN KM_AUTH a ON a.ID = m.ID_AUTH JOIN PP_PROJ_VER v ON v.ID = m.ID_VER WHERE m.STATE = 'A' AND "
        "v.ID_STATE > 10 AND (m.ID % 25 = 0 OR (m.ID_VER % 10 = 0 AND a.LOGIN_NAME IN ('vesely', "
        "'svobodova', 'cerna', 'novak'))) ORDER BY m.ID"_s);
    std::vector<Member> members;
    while (q.next())
        members.push_back({ q.value(0).toLongLong(), q.value(1).toLongLong(),
            QDate::fromString(q.value(2).toString(), Qt::ISODate),
            QDate::fromString(q.value(3).toString(), Qt::ISODate) });
    const int activities = 4;
    const char* activity[activities]
        = { "Příprava podkladů", "Jednání s dodavatelem", "Kontrola na stavbě", "Zpráva o postupu" };
    const QDate dayMonth(calendar.day.year(), calendar.day.month(), 1);
    for (const Member& member : members) {
        if (!member.start.isValid() || !member.stop.isValid())
            continue;
        // The last month that ended before the demo day and by the project's end.
        const QDate last
            = std::min(dayMonth, QDate(member.stop.year(), member.stop.month(), 1)).addMonths(-1);
        for (QDate first = last.addMonths(-1); first <= last; first = first.addMonths(1)) {
            if (first < member.start)
                continue;
            const qint64 sheet = insertRow(db,
                u"INSERT INTO PP_PROJ_TEAM_SHEET (ID_CON, SHEET_YEAR, SHEET_MONTH, STATE, CREATE_ID_AUTH, "
                "CREATE_TIME) VALUES (?, ?, ?, 'A', ?, ?)"_s,
                { member.id, first.year(), first.month(), member.auth, demoStamp(first, "08:00:00.000") });
            auto item = [&](int day, double hours, const QString& text) {
                Prepared(db,
                    u"INSERT INTO PP_PROJ_TEAM_SHEET_POL (ID_SHEET, SHEET_DAY, WORK_HOUR, DESCRIPTION, "
                    "STATE, CREATE_ID_AUTH, CREATE_TIME) VALUES (?, ?, ?, ?, 'A', ?, ?)"_s,
                    { sheet, day, hours, text, member.auth,
                        demoStamp(first.addDays(day - 1), hours > 0 ? "16:00:00.000" : "16:05:00.000") });
            };
            for (int day = 1; day <= first.daysInMonth(); ++day) {
                const bool workDay = first.addDays(day - 1).dayOfWeek() <= 5;
                // The 15th, the day of the team's meeting, is always worked.
                const bool worked = (workDay && (day + member.id) % 3 != 0) || day == 15;
                const int hours = worked ? 2 + int((day * 7 + member.id) % 6) : 0;
                item(day, hours, worked ? s(activity[(day + member.id) % activities]) : QString());
            }
            // A second item on the 15th: the day's work was split.
            item(15, 1.5, s("Porada týmu"));
        }
    }
}

} // namespace appserver
