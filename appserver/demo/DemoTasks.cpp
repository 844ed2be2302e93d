/*
 * Gives selected project versions their tasks, indicators and incidents, built from the fixed
 * tables below and dated relative to the day passed in. One query picks versions that have active
 * team members, and running counters then decide which table rows each version gets and who is
 * named on them. The choice uses no random numbers, so the same database contents and day lead to
 * the same rows. Teams must already be stored, because a version without one is never picked, and
 * the ordinary tasks must go in before the contracts' own, which are given only to versions still
 * without a task.
 */
#include "appserver/demo/DemoRows.h"
#include "appserver/store/Storage.h"

#include <QSqlQuery>
#include <vector>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

struct TaskVersion {
    qint64 id = 0;
    // Falls back from the version's creator to the project's, then to id 1, so the author columns
    // filled from it are never null.
    qint64 creator = 0;
    std::vector<qint64> members; // active members from the address book
};

// Versions with a team of people from the address book, each with its creator; `only` narrows
// them further (SQL over v and p).
std::vector<TaskVersion> versionsWithTeams(QSqlDatabase& db, int every, const QString& only = u"1"_s)
{
    // `only` is pasted into the SQL after an AND, so a condition with a top-level OR needs its own
    // parentheses. The bare `% ?` is the SQL modulo and is left alone by arg(), which replaces
    // only a % followed by a digit.
    std::vector<TaskVersion> versions;
    QSqlQuery q = run(db,
        u"SELECT v.ID, COALESCE(v.CREATE_ID_AUTH, p.CREATE_ID_AUTH, 1) FROM PP_PROJ_VER v JOIN PP_PROJ p ON "
        "p.ID = v.ID_PROJ WHERE v.ID % ? = 0 AND EXISTS (SELECT 1 FROM PP_PROJ_TEAM m WHERE m.ID_VER = v.ID "
        "AND m.ID_AUTH > 0 AND m.STATE = 'A') AND %1 ORDER BY v.ID"_s.arg(only),
        { every });
    while (q.next())
        versions.push_back({ q.value(0).toLongLong(), q.value(1).toLongLong(), {} });
    // The member query repeats the conditions of the EXISTS above, so each version returned has at
    // least one member. Callers rely on this when they take front() or a remainder by the list's
    // size.
    for (TaskVersion& v : versions) {
        QSqlQuery m = run(db,
            u"SELECT ID_AUTH FROM PP_PROJ_TEAM WHERE ID_VER = ? AND ID_AUTH > 0 AND STATE = 'A' ORDER BY ID"_s,
            { v.id });
        while (m.next())
            v.members.push_back(m.value(0).toLongLong());
    }
    return versions;
}

struct DemoTask {
    const char* name;
    const char* description;
    int solve; // 1 new, 2 in progress, 3 solved, 4 cancelled
    int dueInDays; // from the demo day; below 0 overdue
    int type; // 1 single, 2 repeating
    // Counted in units of periodType: 14 with type 1 repeats every 14 days. Single tasks carry 0.
    int period;
    int periodType; // 1 days, 2 months, 3 years
    bool archived;
};

// A row's position matters as well as its content: it decides which versions skip the task, who
// solves it, when it was submitted and whether it notifies. Inserting a row in the middle shifts
// all of these for the rows after it.
const DemoTask demoTasks[] = {
    { "Zajistit podklady pro žádost o dotaci", "Shromáždit rozpočet, harmonogram a výpis z katastru.", 2, 14,
        1, 0, 1, false },
    { "Kontrola stavebního deníku", "Pravidelná kontrola zápisů zhotovitele ve stavebním deníku.", 1, 7, 2,
        14, 1, false },
    { "Měsíční zpráva o postupu", "Zpráva pro radu města o čerpání rozpočtu a plnění harmonogramu.", 1, -5, 2,
        1, 2, false },
    { "Objednat geodetické zaměření", "Zaměření pozemků před zahájením projekční přípravy.", 3, -30, 1, 0, 1,
        false },
    { "Roční vyhodnocení udržitelnosti", "Zpráva poskytovateli dotace o udržitelnosti projektu.", 1, 120, 2,
        1, 3, false },
    { "Svolat kontrolní den", "Kontrolní den se zhotovitelem a technickým dozorem.", 2, -2, 1, 0, 1, false },
    { "Aktualizovat registr rizik", "Projít rizika projektu a doplnit opatření.", 4, -60, 1, 0, 1, false },
    { "Původní termín výběrového řízení", "Nahrazeno novým harmonogramem.", 1, 30, 1, 0, 1, true },
};

// A contract's own: a check on site, the acceptance of a finished part, a check of the insurance.
const DemoTask contractTasks[] = {
    { "Kontrolní den na stavbě", "Kontrola plnění smluvních termínů se zhotovitelem a technickým dozorem.", 2,
        10, 1, 0, 1, false },
    { "Převzetí dokončené části díla", "Prohlídka, zápis o převzetí a soupis vad a nedodělků.", 1, 45, 1, 0,
        1, false },
    { "Kontrola pojistné smlouvy zhotovitele", "Ověřit platnost pojištění odpovědnosti zhotovitele.", 3, -15,
        1, 0, 1, false },
};

// The i-th task of a version, submitted a few weeks before the demo day by the version's creator.
void addTask(
    QSqlDatabase& db, const TaskVersion& v, const DemoTask& t, int i, qint64 solver, const QDate& today)
{
    // Later rows were submitted earlier: 23 days before the demo day for i = 1, 44 for i = 8.
    const QDate submitted = today.addDays(-20 - i * 3);
    // A solved task is stored as solved two days before it was due, so its dueInDays must be at
    // most 2 to keep that date from passing the demo day. With -30 it was solved 32 days before.
    const QDate due = today.addDays(t.dueInDays);
    const QString created = demoStamp(submitted, "09:00:00.000");
    run(db,
        u"INSERT INTO PP_PROJ_TASK (ID_VER, NAME, DESCRIPTION, SOLVER_ID_AUTH, DATE_SUBMISSION, "
        u"DATE_SOLUTION, "
        "SOLVED_DATE, ID_SOLVE, NOTIF, NOTIF_DATE, ID_TYPE, PERIOD, PERIOD_TYPE, STATE, CREATE_ID_AUTH, "
        "CREATE_TIME, CHANGE_ID_AUTH, CHANGE_TIME) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
        { v.id, QString::fromUtf8(t.name), QString::fromUtf8(t.description), solver, demoStamp(submitted),
            demoStamp(due), t.solve == 3 ? QVariant(demoStamp(due.addDays(-2))) : QVariant(), t.solve,
            i % 2 == 0 ? u"A"_s : u"N"_s, demoStamp(due.addDays(-3)), t.type, t.period, t.periodType,
            t.archived ? u"N"_s : u"A"_s, v.creator, created, v.creator, created });
}

struct DemoIndicator {
    const char* name;
    const char* code;
    // Both values are text, since they may carry a unit, a decimal comma or words instead of a
    // number.
    const char* required;
    const char* filled;
    int deadlineInDays;
};

const DemoIndicator demoIndicators[] = {
    { "Počet nově vybudovaných parkovacích míst", "IND-01", "120", "45", 180 },
    { "Délka zrekonstruovaných komunikací", "IND-02", "2,5 km", "1,2 km", 365 },
    { "Počet podpořených osob", "IND-03", "350 osob", "nezahájeno", 540 },
    { "Snížení energetické náročnosti", "IND-04", "30 %", "12 %", -20 },
};

struct DemoIncident {
    const char* name;
    const char* description;
    const char* action;
    int arisenDaysAgo;
    // Any negative value leaves SOLVE_DATE null; otherwise it should not exceed arisenDaysAgo, or
    // the incident would end before it began.
    int solvedDaysAgo; // -1 not solved
    int severity; // PP_INCI_COGE
    bool archived;
};

const DemoIncident demoIncidents[] = {
    { "Zpoždění dodávky materiálu", "Dodavatel oznámil zpoždění dodávky oceli o tři týdny.",
        "Posunutí navazujících prací, jednání o smluvní pokutě.", 40, 10, 2, false },
    { "Nález při výkopových pracích", "Archeologický nález v místě stavby, práce přerušeny.",
        "Přizván Archeologický ústav, čeká se na výsledek průzkumu.", 12, -1, 3, false },
    { "Výpadek financování", "Poskytovatel dotace pozastavil platby do doložení dokladů.", "", 5, -1, 4,
        false },
    { "Chybný výkaz výměr", "Duplicitní položka ve výkazu výměr.", "Opraveno projektantem.", 200, 190, 1,
        true },
};

} // namespace

// Tasks, monitoring indicators and incidents on some versions that have a team: tasks in every
// solution state, some repeating, some overdue, one archived; dates around the demo day.
void fillDemoTasks(QSqlDatabase& db, const QDate& today)
{
    // Counts the versions visited, not their ids, so the pattern stays even when ids have gaps.
    int n = 0;
    for (const TaskVersion& v : versionsWithTeams(db, 2)) {
        ++n;
        int i = 0;
        for (const DemoTask& t : demoTasks) {
            // Raised before the skip, so a task keeps its number, and with it its submission day,
            // in whichever versions it appears.
            ++i;
            // Not every version has all of them.
            if ((n + i) % 3 == 0)
                continue;
            // Neighbouring tasks rotate through the team: with three members, n = 1 and i = 1
            // picks index 2, and i = 3 picks index 1.
            addTask(db, v, t, i, v.members.at(size_t(n + i) % v.members.size()), today);
        }
    }
    // Contracts the tasks above left out get the contract's own.
    for (const TaskVersion& v : versionsWithTeams(
             db, 1, u"p.ID_CAT = 2 AND NOT EXISTS (SELECT 1 FROM PP_PROJ_TASK t WHERE t.ID_VER = v.ID)"_s)) {
        int i = 0;
        for (const DemoTask& t : contractTasks)
            addTask(db, v, t, ++i, v.members.front(), today);
    }
    n = 0;
    for (const TaskVersion& v : versionsWithTeams(db, 3)) {
        ++n;
        int i = 0;
        for (const DemoIndicator& ind : demoIndicators) {
            // Takes the first one to four rows: two for n = 1, four for n = 3, one for n = 4.
            if (++i > 1 + n % 4)
                break;
            const QString created = demoStamp(today.addDays(-60 - i), "10:30:00.000");
            run(db,
                u"INSERT INTO PP_PROJ_INDICATOR (ID_VER, NAME, CODE, VALUE_REQ, VALUE_FILL, DEADLINE_TIME, "
                "STATE, CREATE_ID_AUTH, CREATE_TIME, CHANGE_ID_AUTH, CHANGE_TIME) VALUES (?, ?, ?, ?, ?, ?, "
                "?, "
                "?, ?, ?, ?)"_s,
                { v.id, QString::fromUtf8(ind.name), QString::fromUtf8(ind.code),
                    QString::fromUtf8(ind.required), QString::fromUtf8(ind.filled),
                    demoStamp(today.addDays(ind.deadlineInDays)), n % 5 == 0 && i == 1 ? u"N"_s : u"A"_s,
                    v.creator, created, v.creator, created });
        }
        // The indicator loop leaves its count behind, so it has to start again here.
        i = 0;
        for (const DemoIncident& inc : demoIncidents) {
            // Offset by one from the indicators, so the two counts differ: n = 1 gives three
            // incidents, n = 3 only one. The archived last row appears only where all four are
            // taken, first at n = 2.
            if (++i > 1 + (n + 1) % 4)
                break;
            // Entered by the version's creator or by a member of its team.
            const qint64 author = i % 2 == 1 ? v.creator : v.members.at(size_t(n) % v.members.size());
            const QDate arisen = today.addDays(-inc.arisenDaysAgo);
            // Recorded the morning after it arose, so arisenDaysAgo must be at least 1 for the
            // entry not to fall after the demo day.
            const QString created = demoStamp(arisen.addDays(1), "08:15:00.000");
            run(db,
                u"INSERT INTO PP_PROJ_INCI (ID_VER, NAME, DESCRIPTION, ACTION, ID_AUTH, INCI_DATE, "
                u"SOLVE_DATE, "
                "ID_COGE, STATE, CREATE_ID_AUTH, CREATE_TIME, CHANGE_ID_AUTH, CHANGE_TIME) VALUES (?, ?, ?, "
                "?, ?, "
                "?, ?, ?, ?, ?, ?, ?, ?)"_s,
                { v.id, QString::fromUtf8(inc.name), QString::fromUtf8(inc.description),
                    QString::fromUtf8(inc.action), author, demoStamp(arisen),
                    inc.solvedDaysAgo < 0 ? QVariant()
                                          : QVariant(demoStamp(today.addDays(-inc.solvedDaysAgo))),
                    inc.severity, inc.archived ? u"N"_s : u"A"_s, author, created, author, created });
        }
    }
}

} // namespace appserver
