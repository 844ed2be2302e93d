/*
 * Fills the capital budgeting side of the demo data: donors with their sources, budget proposals
 * of the city and the departments, the projects' budgets attached to them, and the departments'
 * opinions on those budgets. fillDemoCapital drives it and the order matters: the ids of the main
 * proposals are kept in two maps, the budgets are then pointed at them, and the opinions are made
 * last from the flags just written to the budgets. Project versions, departments and people must
 * be stored already. The variety comes from counters and remainders, so it repeats from run to
 * run.
 */
#include "appserver/demo/DemoRows.h"
#include "appserver/store/Storage.h"

#include <QSqlQuery>
#include <tuple>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

// More donors beside the city, the EU and the ministry, each with its sources (external "A").
void fillDonors(QSqlDatabase& db, const DemoCalendar& calendar)
{
    // One source of a donor. The group and the external flag are written as they stand to ID_GROUP
    // and EXTERNAL_SRC.
    struct Source {
        const char* name;
        qint64 group;
        const char* external;
    };
    // A donor with its sources nested, so the order of the rows below is also the order stored for
    // display, both of donors and of sources within a donor.
    struct Donor {
        const char* name;
        const char* description;
        std::vector<Source> sources;
    };
    const Donor donors[] = {
        { "Státní fond dopravní infrastruktury", "Příspěvky na dopravní stavby a cyklostezky",
            { { "SFDI - cyklostezky a cyklotrasy", 3, "A" }, { "SFDI - bezpečnost chodců", 3, "A" },
                { "SFDI - opravy silnic II. a III. třídy", 3, "A" } } },
        { "Státní fond životního prostředí ČR", "Národní programy a spolufinancování OP ŽP",
            { { "Národní program Životní prostředí", 3, "A" }, { "Nová zelená úsporám", 3, "A" },
                { "Půjčka SFŽP na kanalizace", 5, "N" } } },
        { "Evropský fond pro regionální rozvoj", "Programy přeshraniční spolupráce",
            { { "Interreg Česko - Polsko", 2, "A" }, { "OP Doprava", 2, "A" },
                { "OP Technologie a aplikace pro konkurenceschopnost", 2, "A" } } },
        { "Ministerstvo zemědělství", "Dotace na vodovody, kanalizace a lesy",
            { { "Výstavba a obnova infrastruktury vodovodů a kanalizací", 3, "A" },
                { "Podpora opatření v lesích", 3, "A" } } },
        { "Ministerstvo kultury", "Program regenerace městských památkových rezervací",
            { { "Program regenerace MPR a MPZ", 3, "A" } } },
        { "Ministerstvo průmyslu a obchodu", "Úspory energie v podnikání a veřejných budovách",
            { { "OP Technologie a aplikace pro konkurenceschopnost - úspory energie", 3, "A" } } },
        { "Ministerstvo školství, mládeže a tělovýchovy", "Investice do škol a školských zařízení",
            { { "Rozvoj výukových kapacit základních škol", 3, "A" },
                { "Sportovní zařízení škol", 3, "A" } } },
        { "Ministerstvo vnitra", "Požární ochrana a integrovaný záchranný systém",
            { { "Dotace pro jednotky sborů dobrovolných hasičů", 3, "A" } } },
        { "Ministerstvo práce a sociálních věcí", "Sociální služby",
            { { "Rozvoj a obnova materiálně technické základny sociálních služeb", 3, "A" } } },
        { "Ministerstvo zdravotnictví", "Zdravotnická zařízení",
            { { "Národní plán obnovy - zdravotnictví", 3, "A" } } },
        { "Ministerstvo dopravy", "Dopravní stavby a bezpečnost",
            { { "Zvyšování bezpečnosti dopravy", 3, "A" } } },
        { "Ministerstvo životního prostředí", "Ochrana přírody a krajiny",
            { { "Program péče o krajinu", 3, "A" }, { "Adaptace sídel na změnu klimatu", 3, "A" } } },
        { "Státní zemědělský intervenční fond", "Program rozvoje venkova",
            { { "Program rozvoje venkova - obce", 3, "A" } } },
        { "Technologická agentura ČR", "Aplikovaný výzkum", { { "Program Prostředí pro život", 3, "A" } } },
        { "Evropský zemědělský fond pro rozvoj venkova", "Strategický plán společné zemědělské politiky",
            { { "Strategický plán SZP - LEADER", 2, "A" } } },
        { "Fond soudržnosti", "Velké infrastrukturní projekty",
            { { "OP Doprava - Fond soudržnosti", 2, "A" } } },
        { "Evropský sociální fond plus", "Zaměstnanost a vzdělávání",
            { { "OP Zaměstnanost plus", 2, "A" } } },
        { "Modernizační fond", "Energetika a úspory",
            { { "Modernizační fond - veřejné osvětlení", 3, "A" } } },
        { "Národní plán obnovy", "Nástroj pro oživení a odolnost",
            { { "Národní plán obnovy - renovace budov", 2, "A" } } },
        { "Fondy EHP a Norska", "Spolupráce s Norskem, Islandem a Lichtenštejnskem",
            { { "Fondy EHP - životní prostředí", 2, "A" } } },
        { "Švýcarsko-česká spolupráce", "Program švýcarské spolupráce",
            { { "Švýcarské fondy - sociální služby", 2, "A" } } },
        { "Nadace Partnerství", "Granty pro veřejný prostor", { { "Alej roku - výsadba stromů", 4, "A" } } },
        { "Fond rozvoje bydlení města Kormidova", "Účelový fond města",
            { { "Fond rozvoje bydlení - půjčky", 1, "N" },
                { "Fond rozvoje bydlení - opravy domů", 1, "N" } } },
    };
    // New donors are numbered on from the highest ORDER_FIELD in use, or from 1 when the table is
    // empty, since the counter is raised before it is bound.
    qint64 order = scalar(db, u"SELECT COALESCE(MAX(ORDER_FIELD), 0) FROM FS_DON"_s).toLongLong();
    for (const Donor& d : donors) {
        // The donor has to be inserted before its sources, whose ID_DON is the id returned here.
        const qint64 donor = run(db,
            u"INSERT INTO FS_DON (NAME, DESCRIPTION, STATE, DEFAULT_VALUE, ORDER_FIELD, CREATE_ID_AUTH, "
            "CREATE_TIME) VALUES (?, ?, 'A', 'N', ?, 1, ?)"_s,
            { s(d.name), s(d.description), ++order, calendar.at("2025-01-10 08:00:00.000") })
                                 .lastInsertId()
                                 .toLongLong();
        // Numbering starts again at 1 for each donor, so ORDER_FIELD of a source orders it only
        // within its donor.
        qint64 sourceOrder = 0;
        for (const Source& src : d.sources)
            run(db,
                u"INSERT INTO FS_SRC (NAME, STATE, DEFAULT_VALUE, ORDER_FIELD, ID_DON, ID_GROUP, "
                u"EXTERNAL_SRC, "
                "CREATE_ID_AUTH, CREATE_TIME) VALUES (?, 'A', 'N', ?, ?, ?, ?, 1, ?)"_s,
                { s(src.name), ++sourceOrder, donor, src.group, QLatin1String(src.external),
                    calendar.at("2025-01-10 08:00:00.000") });
    }
    // One archived source, to be renewed; the city budget describes itself.
    run(db, u"UPDATE FS_SRC SET STATE = 'N' WHERE NAME = ?"_s, { s("Podpora opatření v lesích") });
    // Relies on the city budget being the donor with id 1.
    run(db, u"UPDATE FS_DON SET DESCRIPTION = ? WHERE ID = 1"_s,
        { s("Rozpočet statutárního města Kormidova") });
}

// Inserts one active proposal and returns its id. The same statement serves both tables: a
// department above 0 adds the column ID_SUBJ_OO, while 0 leaves it out for the city's table. The
// table name is pasted into the SQL, so it must be a literal from this code and never entered
// text. A proposal with notice on is notified on its closing date itself; otherwise NOTIF_DATE is
// NULL.
qint64 addProposal(QSqlDatabase& db, const DemoCalendar& calendar, const char* table, qint64 department,
    int year, const QString& name, const QString& deadline, bool notify)
{
    // The department's column, its ? and its value stand first in their lists and depend on the
    // same test. If one were added without the others, the values would shift against the columns.
    const QString columns = department > 0 ? u"ID_SUBJ_OO, "_s : QString();
    QVariantList values;
    if (department > 0)
        values << department;
    values << year << name << s("Požadavky na investiční akce a jejich financování v roce %1.").arg(year)
           << deadline << (notify ? u"A"_s : u"N"_s) << (notify ? deadline : QVariant())
           << calendar.at("2025-06-01 09:00:00.000");
    return run(db,
        u"INSERT INTO %1 (%2CALC_YEAR, NAME, DESCRIPTION, CALC_DEADLINE, NOTIF, NOTIF_DATE, STATE, "
        "CREATE_ID_AUTH, CREATE_TIME) VALUES (%3?, ?, ?, ?, ?, ?, 'A', 1, ?)"_s.arg(
            QLatin1String(table), columns, department > 0 ? u"?, "_s : QString()),
        values)
        .lastInsertId()
        .toLongLong();
}

} // namespace

// Two opinion kinds in each sectoral department, given by its people (the administrator where it
// has none); an opinion of each kind on every budget offered to the department, given on some of
// those the department holds.
static void fillDemoOpinions(
    QSqlDatabase& db, const DemoCalendar& calendar, const std::vector<qint64>& departments)
{
    // The ids of the opinion kinds by department, kept so that the second half can go through the
    // kinds of a budget's own department.
    std::map<qint64, std::vector<qint64>> kinds;
    for (const qint64 department : departments) {
        // The accounts of the people placed in a subject that belongs to this sectoral department;
        // people without an account are left out.
        std::vector<qint64> people;
        QSqlQuery q = run(db,
            u"SELECT p.ID_AUTH FROM RO_PERSON p JOIN RO_SUBJ s ON s.ID = p.ID_SUBJ_DEPT WHERE s.ID_SUBJ_OO = "
            u"? "
            "AND p.ID_AUTH > 0 ORDER BY p.ID_AUTH"_s,
            { department });
        while (q.next())
            people.push_back(q.value(0).toLongLong());
        // Account 1 steps in so that each kind has at least one person, which the search for an
        // author below depends on.
        if (people.empty())
            people.push_back(1);
        for (const char* name : { "Stanovisko ekonomického oddělení", "Stanovisko vedoucího odboru" }) {
            const qint64 kind = run(db,
                u"INSERT INTO PP_APPROACH_OO (NAME, DESCRIPTION, ID_SUBJ_OO, STATE, CREATE_ID_AUTH, "
                u"CREATE_TIME) "
                "VALUES (?, ?, ?, 'A', 1, ?)"_s,
                { s(name), s("Vyjádření odvětvového odboru k rozpočtu projektu."), department,
                    calendar.at("2025-06-01 09:00:00.000") })
                                    .lastInsertId()
                                    .toLongLong();
            kinds[department].push_back(kind);
            for (const qint64 person : people)
                run(db, u"INSERT INTO PP_APPROACH_OO_PERSON (ID_OO_APPR, ID_AUTH) VALUES (?, ?)"_s,
                    { kind, person });
        }
    }
    // Only budgets already attached to a department's proposal are picked up, so this must run
    // after fillDemoCapital has set CALC_OO_YES and ID_SUBJ_OO. A BUDG_OO_LOCK of 'A' means here
    // that the department holds the budget.
    QSqlQuery budgets = run(db,
        u"SELECT ID, ID_SUBJ_OO, BUDG_OO_LOCK FROM PP_BILL WHERE CALC_OO_YES = 'A' AND ID_SUBJ_OO > 0 ORDER BY ID"_s);
    // The budgets are copied out first, so the query has been read to its end before the inserts
    // begin.
    std::vector<std::tuple<qint64, qint64, bool>> offered;
    while (budgets.next())
        offered.emplace_back(budgets.value(0).toLongLong(), budgets.value(1).toLongLong(),
            budgets.value(2).toString() == u"A"_s);
    int n = 0;
    for (const auto& [budget, department, held] : offered) {
        // For a department that has no kinds the map yields an empty list, and the budget gets no
        // opinion.
        for (const qint64 kind : kinds[department]) {
            // The && stops before n++ for a budget that is not held, so n counts held ones only
            // and two of every three are given. With two kinds to a budget, the first held budget
            // gets both opinions (n = 0, 1), the second only the second kind (n = 2, 3) and the
            // third only the first (n = 4, 5).
            const bool given = held && n++ % 3 != 2;
            // The author is the person of this kind with the lowest account id. The 0 for an
            // opinion not given is never stored, as NULL is bound in its place.
            const qint64 author = given
                ? scalar(
                    db, u"SELECT MIN(ID_AUTH) FROM PP_APPROACH_OO_PERSON WHERE ID_OO_APPR = ?"_s, { kind })
                      .toLongLong()
                : 0;
            // An opinion still to be given is stored too, with no author, text or verdict, so the
            // row shows what the department has yet to answer.
            run(db,
                u"INSERT INTO PP_BILL_APPR_OO (ID_BUDG, ID_APPR, ID_AUTH, APPROACH, ID_VERDICT, STATE, "
                "CREATE_ID_AUTH, CREATE_TIME) VALUES (?, ?, ?, ?, ?, 'A', 1, ?)"_s,
                { budget, kind, given ? QVariant(author) : QVariant(),
                    given ? s("Financování odpovídá plánu odboru.") : QString(),
                    given ? QVariant(1) : QVariant(), calendar.at("2025-10-01 09:00:00.000") });
        }
    }
}

// Proposals over three budget years, in the city and in each sectoral department; the older
// ones past their closing date. The projects' budgets are attached to them.
void fillDemoCapital(QSqlDatabase& db, const DemoCalendar& calendar)
{
    // With more than four donors stored, the table has been extended already and is not added
    // again.
    if (scalar(db, u"SELECT COUNT(*) FROM FS_DON"_s).toLongLong() <= 4)
        fillDonors(db, calendar);
    const int first = calendar.year(2026);
    const int budgetYears[] = { first, first + 1, first + 2 };
    // The main proposal of each year, by year; the budgets below are attached to these and not to
    // the smaller measures.
    std::map<int, qint64> cityMain;
    for (const int year : budgetYears) {
        // The main proposal closes on 31 October of the year before its own, so the one for 2027
        // closes on 31 October 2026.
        cityMain[year] = addProposal(db, calendar, "PP_CALC", 0, year,
            s("Návrh kapitálového rozpočtu na rok %1").arg(year), demoStamp(QDate(year - 1, 10, 31)), true);
        // Measure k closes on the 15th of month 1 + k, that is from February to September, and
        // those with even k have notice on. Going past k = 11 would ask QDate for a thirteenth
        // month and give an invalid date.
        for (int k = 1; k <= 8; ++k)
            addProposal(db, calendar, "PP_CALC", 0, year, s("Rozpočtové opatření č. %1/%2").arg(k).arg(year),
                demoStamp(QDate(year, 1 + k, 15)), k % 2 == 0);
    }
    // Archives the last measure of the first year. It is found by name, so the text must stay
    // equal to the one built in the loop above.
    run(db, u"UPDATE PP_CALC SET STATE = 'N' WHERE NAME = ?"_s,
        { s("Rozpočtové opatření č. 8/%1").arg(first) });

    std::vector<qint64> departments;
    QSqlQuery q = run(db, u"SELECT ID FROM RO_SUBJ_OO ORDER BY ID"_s);
    while (q.next())
        departments.push_back(q.value(0).toLongLong());
    // The key is the position in departments, not the department's id, together with the year. The
    // lookup below uses the same position.
    std::map<std::pair<size_t, int>, qint64> departmentMain;
    for (size_t d = 0; d < departments.size(); ++d) {
        const QString name
            = scalar(db, u"SELECT BUSSINESS_NAME FROM RO_SUBJ_OO WHERE ID = ?"_s, { departments[d] })
                  .toString();
        for (const int year : budgetYears) {
            // Departments close on 30 September, a month ahead of the city's main proposal for the
            // same year.
            departmentMain[{ d, year }] = addProposal(db, calendar, "PP_OO_CALC", departments[d], year,
                s("Požadavky - %1 - rok %2").arg(name).arg(year), demoStamp(QDate(year - 1, 9, 30)), true);
            // The first department alone also gets an update proposal, closing on 31 March of the
            // budget year itself; its id is not kept, so no budget is attached to it.
            if (d == 0)
                addProposal(db, calendar, "PP_OO_CALC", departments[d], year,
                    s("Aktualizace požadavků - %1 - rok %2").arg(name).arg(year),
                    demoStamp(QDate(year, 3, 31)), false);
        }
    }

    // Each project version's current budget (a new one where it has none), attached round the
    // years and departments to the proposals of a year the project still runs in; a finished
    // project's budget stays with its own years.
    QSqlQuery versions = run(db,
        u"SELECT v.ID, v.ID_PROJ, (SELECT b.ID FROM PP_BILL b WHERE b.ID_VER = v.ID AND b.VERSION = "
        "(SELECT MAX(b2.VERSION) FROM PP_BILL b2 WHERE b2.ID_VER = v.ID)), v.CREATE_TIME, "
        "CAST(substr(v.START_DATE, 1, 4) AS INTEGER), CAST(substr(v.STOP_DATE, 1, 4) AS INTEGER), "
        "v.ID_STATE <> 40 AND (SELECT a.ID_STATE FROM PP_PROJ_VER a WHERE a.ID_PROJ = p.ID AND a.VERSION = "
        "p.ACTIVE_VERSION) <> 40 FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = v.ID_PROJ WHERE p.ID_CAT = 1 "
        "ORDER BY v.ID"_s);
    // Counts only the versions that get a year, and drives each remainder below.
    int k = 0;
    // Holds two shapes of row. One with eleven values is the bind list of the update; one with
    // three values (version, project, time of creation) stands directly before it when the budget
    // has to be created first.
    std::vector<QVariantList> rows;
    while (versions.next()) {
        const int from = versions.value(4).toInt(), to = versions.value(5).toInt();
        // True while neither this version nor the project's active one is in state 40. Without an
        // active version the SQL does not come out true, and the project counts as finished.
        const bool running = versions.value(6).toBool();
        int year = 0;
        // Tries the three budget years from a start that moves with k, and takes the first one
        // within the project's own years. With first = 2026 and k = 4 the order is 2027, 2028,
        // 2026, so a project of 2025 to 2026 gets 2026. The year stays 0 when none fits or the
        // project is finished.
        for (int y = 0; y < 3 && year == 0; ++y) {
            const int candidate = first + (k + y) % 3;
            if (running && candidate >= from && candidate <= to)
                year = candidate;
        }
        const bool offered = year > 0;
        // Among the offered budgets, every fourth is left out of the city's proposals and every
        // fifth out of the departments'. At k = 19 both apply, and the budget has a year but no
        // proposal.
        const QVariant proposal = !offered || k % 4 == 3 ? QVariant() : QVariant(cityMain[year]);
        // The test for an empty list must come before the modulo by its size. The year was chosen
        // from the budget years, so the key is always one stored above.
        const QVariant departmentProposal = !offered || departments.empty() || k % 5 == 4
            ? QVariant()
            : QVariant(departmentMain[{ size_t(k) % departments.size(), year }]);
        // Set only together with a department proposal, and with the same index, so that
        // ID_SUBJ_OO always names the department whose proposal the budget is in.
        const QVariant department = departmentProposal.isNull()
            ? QVariant()
            : QVariant(departments[size_t(k) % departments.size()]);
        // A version without a budget gives NULL here, which converts to 0.
        qint64 budget = versions.value(2).toLongLong();
        if (budget <= 0)
            rows.push_back({ versions.value(0), versions.value(1), versions.value(3) });
        // The values must stand in the order of the marks in the update, with the budget's id
        // last. The multipliers spread the two locks so that they do not go in step: k = 1 gives
        // 37 % 11 = 4 and 53 % 13 = 1, both locked, while k = 2 gives 74 % 11 = 8 and 106 % 13 =
        // 2, only the second locked. A budget that is not offered keeps the project's first year.
        rows.push_back({ proposal, proposal.isNull() ? u"N"_s : u"A"_s, departmentProposal,
            departmentProposal.isNull() ? u"N"_s : u"A"_s, department, (k * 37) % 11 < 5 ? u"A"_s : u"N"_s,
            (k * 53) % 13 < 6 ? u"A"_s : u"N"_s, k % 7 == 0 ? u"A"_s : u"N"_s, k % 4, offered ? year : from,
            budget });
        // A version that is not offered does not move k, so it leaves no gap in the turn of years
        // and departments.
        if (offered)
            ++k;
    }
    // The writes to PP_BILL start only now, after the query that reads the same table has been
    // gone through.
    for (size_t r = 0; r < rows.size(); ++r) {
        QVariantList row = rows[r];
        // The size tells the two shapes apart, so an update row must never have three values.
        if (row.size() == 3) {
            // A version without a budget gets an empty one to attach, made with the version.
            const qint64 budget = run(db,
                u"INSERT INTO PP_BILL (ID_VER, ID_PROJ, VERSION, STATE, CREATE_ID_AUTH, CREATE_TIME) "
                "VALUES (?, ?, 1, 'A', 1, ?)"_s,
                { row[0], row[1], row[2] })
                                      .lastInsertId()
                                      .toLongLong();
            // Steps on to the update row pushed right after this one and puts the new id in place
            // of its 0. Raising r here keeps the loop from handling that row a second time with no
            // budget.
            row = rows[++r];
            row.back() = budget;
        }
        run(db,
            u"UPDATE PP_BILL SET ID_CALC = ?, CALC_YES = ?, ID_OO_CALC = ?, CALC_OO_YES = ?, ID_SUBJ_OO = ?, "
            "BUDG_LOCK = ?, BUDG_OO_LOCK = ?, OO_DISABLE = ?, BUDG_APPR_COUNT = ?, BUDG_YEAR = ?, "
            "FIN_REPORT = COALESCE(FIN_REPORT, 'N') WHERE ID = ?"_s,
            row);
    }
    // The earlier drafts were made for the same budget year.
    run(db,
        u"UPDATE PP_BILL SET BUDG_YEAR = (SELECT c.BUDG_YEAR FROM PP_BILL c WHERE c.ID_VER = PP_BILL.ID_VER "
        u"AND "
        "c.VERSION = (SELECT MAX(m.VERSION) FROM PP_BILL m WHERE m.ID_VER = PP_BILL.ID_VER)) WHERE VERSION < "
        "(SELECT MAX(m.VERSION) FROM PP_BILL m WHERE m.ID_VER = PP_BILL.ID_VER)"_s);
    // Has to come last, because it chooses the budgets by the flags, departments and locks set by
    // the update above.
    fillDemoOpinions(db, calendar, departments);
}

} // namespace appserver
