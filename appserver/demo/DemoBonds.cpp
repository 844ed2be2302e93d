/*
 * Gives the demo contracts their obligations, with links to tasks, schedule steps and parties.
 * fillDemoBonds walks the contract versions in order of id and picks texts, states, links and gaps
 * by arithmetic on the running number n of the version and the number k of the obligation, with no
 * random source, so the same rows and the same day give the same result. Projects, versions,
 * tasks, schedules and parties must be stored before it runs, as it only reads them.
 */
#include "appserver/demo/DemoRows.h"
#include "appserver/store/Storage.h"

#include <QDate>
#include <QSqlQuery>
#include <vector>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

// A template for one obligation. The same template serves many versions, so its terms are offsets
// that fillDemoBonds turns into dates.
struct DemoBond {
    const char* name;
    const char* description;
    // Holds three cases in one number: kNone gives no date, a value from kFromStop up counts from
    // the contract's end, and any other counts from its start. With an end on 30 June, kFromStop +
    // 15 gives 15 July.
    int fulfilFromStart; // days after the contract's start; kNone for a text only
    bool lastsToStop; // the term of duration is the contract's end
    const char* fulfilText;
    const char* durationText;
    // Matched by exact name against the version's schedule; an empty one is not looked up.
    const char* step; // the schedule's step it belongs to, when the schedule has one of that name
};

// Must lie below kFromStop and differ from every real offset, because it is compared as a plain
// number.
constexpr int kNone = -100000;
// Days from the contract's end rather than its start.
constexpr int kFromStop = 50000;

const DemoBond demoBonds[] = {
    { "Předání a převzetí staveniště zhotovitelem", "Zápis o předání staveniště podepíše technický dozor.",
        14, false, "do 14 dnů od účinnosti smlouvy", "", "Předání staveniště" },
    { "Dodání projektové dokumentace pro provedení stavby ve čtyřech vyhotoveních", "", 60, false,
        "v tištěné i elektronické podobě", "", "Projektová dokumentace" },
    { "Zahájení stavebních prací", "", 30, false, "", "", "Realizace" },
    { "Předložení harmonogramu prací a jeho průběžná aktualizace", "Aktualizace vždy ke kontrolnímu dni.", 21,
        true, "", "po celou dobu provádění díla", "" },
    { "Dokončení a předání díla bez vad a nedodělků", "", kFromStop, false, "protokolem o předání a převzetí",
        "", "Předání do užívání" },
    { "Záruka za jakost díla", "Záruční vady odstraní zhotovitel bezplatně.", kNone, false,
        "odstranění reklamovaných vad do 30 dnů", "60 měsíců ode dne převzetí díla", "" },
    { "Pojištění odpovědnosti za škodu způsobenou třetím osobám", "", kNone, false, "",
        "po celou dobu plnění smlouvy", "" },
    { "Vyklizení staveniště a uvedení pozemků do původního stavu", "", kFromStop + 15, false, "", "",
        "Kolaudace" },
};

// Obligation states of the code list.
constexpr int draft = 1, agreed = 2, running = 3, fulfilled = 4, closed = 5;

// What the obligations take over from their contract version: its term, and the author and time
// they are stamped with.
struct ContractVersion {
    qint64 id = 0, author = 0;
    QDate start, stop;
    QString created;
};

// Reads the versions of the projects in category 2. The author falls back from the version to the
// project and then to account 1, and the time of creation to the start date. A missing or
// unreadable date becomes an invalid QDate, which the caller tests for.
std::vector<ContractVersion> contractVersions(QSqlDatabase& db)
{
    std::vector<ContractVersion> out;
    QSqlQuery q = run(db,
        u"SELECT v.ID, COALESCE(v.CREATE_ID_AUTH, p.CREATE_ID_AUTH, 1), substr(v.START_DATE, 1, 10), "
        "substr(v.STOP_DATE, 1, 10), COALESCE(v.CREATE_TIME, v.START_DATE) FROM PP_PROJ p JOIN PP_PROJ_VER v "
        "ON v.ID_PROJ = p.ID WHERE p.ID_CAT = 2 ORDER BY v.ID"_s);
    while (q.next())
        out.push_back({ q.value(0).toLongLong(), q.value(1).toLongLong(),
            QDate::fromString(q.value(2).toString(), Qt::ISODate),
            QDate::fromString(q.value(3).toString(), Qt::ISODate), q.value(4).toString() });
    return out;
}

// The statement must have a single ? for the version and the id in its first column.
std::vector<qint64> ids(QSqlDatabase& db, const QString& sql, qint64 version)
{
    std::vector<qint64> out;
    QSqlQuery q = run(db, sql, { version });
    while (q.next())
        out.push_back(q.value(0).toLongLong());
    return out;
}

} // namespace

// Two to five obligations on every version of every contract, terms from the contract's dates and
// states from where they lie against the demo day, some with texts only, some archived; each
// linked to the version's tasks and to its schedule's step of the same name, and binding the
// version's parties.
void fillDemoBonds(QSqlDatabase& db, const QDate& today)
{
    int n = 0;
    for (const ContractVersion& v : contractVersions(db)) {
        // Counted before the test of the dates, so a version that is passed over still uses up its
        // number and the later ones keep their pattern.
        ++n;
        if (!v.start.isValid() || !v.stop.isValid())
            continue;
        const std::vector<qint64> tasks
            = ids(db, u"SELECT ID FROM PP_PROJ_TASK WHERE ID_VER = ? AND STATE = 'A' ORDER BY ID"_s, v.id);
        const std::vector<qint64> parties = ids(db,
            u"SELECT ID FROM PP_PROJ_SUBJ WHERE ID_VER = ? AND STATE = 'A' ORDER BY EXTERNAL_FLAG, ID"_s,
            v.id);
        // Gives 2 to 5. As this is fewer than the eight templates, the index (n + k) % 8 below
        // never repeats within a version: n = 7 makes five obligations from templates 7, 0, 1, 2
        // and 3.
        const int count = 2 + n % 4;
        for (int k = 0; k < count; ++k) {
            const DemoBond& b = demoBonds[size_t(n + k) % std::size(demoBonds)];
            QDate fulfil;
            if (b.fulfilFromStart >= kFromStop)
                fulfil = v.stop.addDays(b.fulfilFromStart - kFromStop);
            else if (b.fulfilFromStart != kNone)
                fulfil = v.start.addDays(b.fulfilFromStart);
            const QDate duration = b.lastsToStop ? v.stop : QDate();
            // Before the contract starts, obligations alternate between agreed and draft. Later
            // the fulfilment date decides, or the contract's end when there is none, and a term
            // that falls on the demo day still counts as running. Past its term, a dated
            // obligation with even k is fulfilled and the rest are closed.
            int state = running;
            if (v.start > today)
                state = k % 2 == 0 ? agreed : draft;
            else if (fulfil.isValid() ? fulfil < today : v.stop < today)
                state = fulfil.isValid() && k % 2 == 0 ? fulfilled : closed;
            // An obligation without a fulfilment date may still be marked for notice; its
            // NOTIF_DATE then stays NULL. Otherwise the notice falls seven days before the date.
            const bool notify = (n + k) % 5 != 0;
            // The last obligation of every sixth version: n = 6 has four, and the one with k = 3
            // is archived.
            const bool archived = n % 6 == 0 && k == count - 1;
            const qint64 bond = run(db,
                u"INSERT INTO PP_PROJ_BOND (ID_VER, ID_STATE, NAME, DESCRIPTION, DATE_FULFILLMENT, "
                "DATE_DURATION, TEXT_FULFILLMENT, TEXT_DURATION, NOTIF, NOTIF_DATE, STATE, CREATE_ID_AUTH, "
                "CREATE_TIME, CHANGE_ID_AUTH, CHANGE_TIME) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
                { v.id, state, QString::fromUtf8(b.name), QString::fromUtf8(b.description),
                    fulfil.isValid() ? QVariant(demoStamp(fulfil)) : QVariant(),
                    duration.isValid() ? QVariant(demoStamp(duration)) : QVariant(),
                    QString::fromUtf8(b.fulfilText), QString::fromUtf8(b.durationText),
                    notify ? u"A"_s : u"N"_s,
                    notify && fulfil.isValid() ? QVariant(demoStamp(fulfil.addDays(-7))) : QVariant(),
                    archived ? u"N"_s : u"A"_s, v.author, v.created, v.author, v.created })
                                    .lastInsertId()
                                    .toLongLong();
            // Each task of the version serves one obligation; the first ones two.
            const auto link = [&](const char* type, qint64 task) {
                // ID_TASK holds an id from either of two tables, so TASK_TYPE is needed to tell a
                // task ("TASK") from a schedule step ("TSH").
                run(db,
                    u"INSERT INTO PP_PROJ_BOND_TASK (ID_BOND, ID_TASK, ID_VER, TASK_TYPE, CREATE_ID_AUTH, "
                    "CREATE_TIME) VALUES (?, ?, ?, ?, ?, ?)"_s,
                    { bond, task, v.id, QString::fromLatin1(type), v.author, v.created });
            };
            // The stride is twice the number of obligations, so no task is linked twice here. With
            // three obligations, k = 0 takes positions 0, 6, 12 and k = 1 takes 1, 7, 13.
            for (size_t t = size_t(k); t < tasks.size(); t += size_t(count) * 2)
                link("TASK", tasks[t]);
            if (*b.step) {
                // MIN settles on one step when several share the name, and gives NULL when none
                // does, hence the test below.
                const QVariant step = scalar(db,
                    u"SELECT MIN(ID) FROM PP_PROJ_TSH WHERE ID_VER = ? AND NAME = ? AND STEP_TYPE <> 'MAIN'"_s,
                    { v.id, QString::fromUtf8(b.step) });
                if (!step.isNull())
                    link("TSH", step.toLongLong());
            }
            // Leaves the last obligation of every fourth version without a party. The test for an
            // empty list must stay ahead of the modulo by its size.
            if (parties.empty() || (n % 4 == 0 && k == count - 1))
                continue;
            // Parties are taken in turn by k. A second one is the next in the list, and the size
            // test keeps it from being the same party again, since with a single party k and k + 1
            // give the same index.
            std::vector<qint64> bound = { parties[size_t(k) % parties.size()] };
            if ((n + k) % 3 == 0 && parties.size() > 1)
                bound.push_back(parties[size_t(k + 1) % parties.size()]);
            for (const qint64 party : bound)
                run(db,
                    u"INSERT INTO PP_PROJ_BOND_SUBJ (ID_BOND, ID_PROJECT_SUBJ, CREATE_ID_AUTH, CREATE_TIME) "
                    "VALUES (?, ?, ?, ?)"_s,
                    { bond, party, v.author, v.created });
        }
    }
}

} // namespace appserver
