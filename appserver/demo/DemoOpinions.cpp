/*
 * Sets up a catalogue of opinions with their authorized persons, attaches them to the active
 * project versions and issues about a third of the attached ones. The steps depend on their order:
 * the entry IDs gathered while the catalogue is written decide what is attached by hand, the
 * automatic entries come from attachAutomaticOpinions, and only then are all attached rows stamped
 * and partly answered. Users, projects and versions must already exist, since persons are looked
 * up by login and versions by query.
 */
#include "appserver/demo/DemoRows.h"
#include "appserver/modules/Opinions.h"
#include "appserver/store/Storage.h"

#include <QSqlQuery>
#include <tuple>
#include <vector>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

// One catalogue entry. The type goes to ID_TYPE and the phase to ID_STATE, which is matched with
// the version's own ID_STATE; the flags are A or N. The texts are UTF-8 and have to be converted
// with fromUtf8 when bound.
struct DemoEntry {
    const char* name;
    const char* description;
    int type, phase;
    const char* required;
    const char* generated;
    std::vector<const char*> logins; // the authorized persons
    const char* state = "A";
};

// The login is compared without regard to the case of ASCII letters. Callers take only a result
// above 0 as a user.
qint64 authOfLogin(QSqlDatabase& db, const char* login)
{
    return scalar(
        db, u"SELECT ID FROM KM_AUTH WHERE LOGIN_NAME = ? COLLATE NOCASE"_s, { QString::fromUtf8(login) })
        .toLongLong();
}

} // namespace

void fillDemoProjectOpinions(QSqlDatabase& db, const DemoCalendar& calendar)
{
    // The order sets the entry IDs and, for the entries added by hand, the order in which they are
    // dealt out below. The entry with state N stays in the catalogue but goes into neither byHand
    // nor budgetEntry.
    const DemoEntry entries[] = {
        { "Stanovisko odboru dopravy", "Dopravní řešení stavby a dopravní značení.", 1, 10, "A", "N",
            { "dvorak" } },
        { "Stanovisko odboru životního prostředí", "Vliv stavby na ovzduší, vody a zeleň.", 2, 10, "N", "N",
            { "nemec", "prochazka" } },
        { "Stanovisko ekonomického odboru k rozpočtu", "Krytí rozpočtu projektu.", 3, 10, "A", "N",
            { "svobodova", "benesova" } },
        { "Vyjádření správců sítí", "Souhrnné vyjádření správců inženýrských sítí.", 1, 10, "A", "A",
            { "dvorak", "nemec" } },
        { "Stanovisko hygienické stanice", "Nahrazeno stanoviskem odboru životního prostředí.", 1, 10, "N",
            "N", { "dvorak" }, "N" },
        { "Stanovisko odboru strategického rozvoje", "Soulad se strategickým plánem města.", 1, 20, "A", "A",
            { "prochazka" } },
        { "Stanovisko komise pro investice", "Doporučení komise rady města.", 2, 20, "N", "N",
            { "vesely", "prochazka" } },
        { "Stanovisko majetkového odboru", "Majetkoprávní vypořádání pozemků.", 1, 30, "A", "N",
            { "nemec" } },
        { "Souhlas s užíváním stavby", "Kolaudace dokončené stavby.", 2, 30, "N", "A", { "dvorak" } },
        { "Závěrečné hodnocení projektu", "Naplnění cílů a udržitelnost projektu.", 1, 40, "A", "N",
            { "prochazka", "svobodova" } },
    };
    // One stamp for the whole catalogue; it is also the earliest time an attached opinion can get
    // further down.
    const QString made = calendar.at("2025-05-15 08:30:00.000");
    std::vector<std::pair<qint64, qint64>> byHand; // entry, phase of the entries users add
    qint64 budgetEntry = 0; // the economy department's opinion on the budget
    for (const DemoEntry& e : entries) {
        const qint64 entry = run(db,
            u"INSERT INTO PP_APPROACH (NAME, DESCRIPTION, REQUIRED_APPR, ID_TYPE, GENERATED_APPR, ID_STATE, "
            u"ID_OO, "
            "STATE, CREATE_ID_AUTH, CREATE_TIME) VALUES (?, ?, ?, ?, ?, ?, 0, ?, 1, ?)"_s,
            { QString::fromUtf8(e.name), QString::fromUtf8(e.description), QString::fromUtf8(e.required),
                e.type, QString::fromUtf8(e.generated), e.phase, QString::fromUtf8(e.state), made })
                                 .lastInsertId()
                                 .toLongLong();
        for (const char* login : e.logins) {
            // A login without a user is passed over, so the entry simply has fewer persons.
            if (const qint64 auth = authOfLogin(db, login); auth > 0)
                run(db,
                    u"INSERT INTO PP_APPROACH_PERSON (ID_APPR, ID_AUTH, CREATE_ID_AUTH, CREATE_TIME) VALUES "
                    u"(?, ?, "
                    "1, ?)"_s,
                    { entry, auth, made });
        }
        // Entries that are active, not automatic and not of type 3 can be attached by hand. Type 3
        // is kept apart because it goes to every version in budgeted, not to every second one.
        // Automatic entries are left to attachAutomaticOpinions.
        if (QLatin1String(e.state) == "A"_L1 && QLatin1String(e.generated) == "N"_L1 && e.type != 3)
            byHand.emplace_back(entry, e.phase);
        else if (e.type == 3)
            budgetEntry = entry;
    }

    // The active versions of the projects: the automatic entries of their phase, the others on
    // every second one, and about a third of them issued by their first authorized person.
    QSqlQuery versions = run(db,
        u"SELECT v.ID, v.ID_STATE, p.CREATE_ID_AUTH, p.STATE FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = "
        "v.ID_PROJ AND p.ACTIVE_VERSION = v.VERSION WHERE p.ID_CAT = 1 ORDER BY v.ID"_s);
    // The result is read to its end first, so the inserts below don't run while the query is still
    // being stepped.
    std::vector<std::tuple<qint64, qint64, qint64>> active;
    std::vector<qint64> budgeted; // versions the economy department gives its opinion on
    while (versions.next()) {
        active.emplace_back(
            versions.value(0).toLongLong(), versions.value(1).toLongLong(), versions.value(2).toLongLong());
        // Budget opinions need phase 10 and an active project, while the list above takes versions
        // of projects in any state.
        if (budgetEntry > 0 && versions.value(1).toLongLong() == 10 && versions.value(3).toString() == u"A"_s)
            budgeted.push_back(versions.value(0).toLongLong());
    }
    // The same user ID 1 that the catalogue rows carry as their creator.
    UserIdentity server;
    server.authId = 1;
    int n = 0;
    for (const auto& [version, phase, creator] : active) {
        attachAutomaticOpinions(db, version, phase, server);
        for (const auto& [entry, entryPhase] : byHand) {
            // The counter moves only when the phases match, because the right side isn't evaluated
            // otherwise. It runs on across versions: a version in phase 10 takes its first entry
            // at n = 1 and skips the second at n = 2, and the next match, on whichever version, is
            // taken at n = 3.
            if (entryPhase != phase || ++n % 2 == 0)
                continue;
            // The phase and the required flag are copied from the catalogue row. A version whose
            // project has no creator is credited to user 1.
            run(db,
                u"INSERT INTO PP_PROJ_APPR (ID_VER, ID_APPR, ID_STATE, REQUIRED_APPR, GENERATED_APPR, "
                u"ID_AUTH, "
                "ID_VERDICT, ID_NOTIF, STATE, CREATE_ID_AUTH, CREATE_TIME) SELECT ?, a.ID, a.ID_STATE, "
                "a.REQUIRED_APPR, 'N', 0, 0, 0, 'A', ?, ? FROM PP_APPROACH a WHERE a.ID = ?"_s,
                { version, creator > 0 ? creator : 1, made, entry });
        }
    }
    // The new projects wait for the economy department's opinion on their budget (a budget
    // opinion is never picked on the tab; the budget's review attached it).
    for (const qint64 version : budgeted)
        run(db,
            u"INSERT INTO PP_PROJ_APPR (ID_VER, ID_APPR, ID_STATE, REQUIRED_APPR, GENERATED_APPR, ID_AUTH, "
            "ID_VERDICT, ID_NOTIF, STATE, CREATE_ID_AUTH, CREATE_TIME) SELECT ?, a.ID, a.ID_STATE, "
            "a.REQUIRED_APPR, 'N', 0, 0, 0, 'A', 1, ? FROM PP_APPROACH a WHERE a.ID = ?"_s,
            { version, made, budgetEntry });
    // Attached when the catalogue was set up, or with the version where that came later; the
    // server stamps what it attaches with its own clock, which runs on after the demo day.
    run(db,
        u"UPDATE PP_PROJ_APPR SET CREATE_TIME = max(?, (SELECT v.CREATE_TIME FROM PP_PROJ_VER v WHERE v.ID = "
        "PP_PROJ_APPR.ID_VER)), CHANGE_TIME = NULL, CHANGE_ID_AUTH = NULL"_s,
        { made });
    QSqlQuery rows = run(db, u"SELECT ID, ID_APPR FROM PP_PROJ_APPR ORDER BY ID"_s);
    // Collected before the loop, which updates the very table the query reads.
    std::vector<std::pair<qint64, qint64>> all;
    while (rows.next())
        all.emplace_back(rows.value(0).toLongLong(), rows.value(1).toLongLong());
    // Picked by the same expression as the verdict, so texts[0] always goes with verdict 1,
    // texts[1] with 2 and texts[2] with 3. A change in one needs the same change in the other.
    const char* texts[] = { "Bez připomínek.", "Souhlasíme za podmínky dodržení projektové dokumentace.",
        "Požadujeme doplnit dopravní studii." };
    int i = 0;
    for (const auto& [row, entry] : all) {
        // Takes the 1st, 4th, 7th row and so on. After the increment i is 1, 4, 7, and i / 3 is 0,
        // 1, 2, which gives the verdicts 1, 2, 3; the 10th row starts again at 1.
        if (i++ % 3 != 0)
            continue;
        // The ID of a row in PP_APPROACH_PERSON, not of a user; the update below looks up the user
        // behind it. The lowest ID is the person inserted first, which is the first known login of
        // the entry.
        const qint64 issuer
            = scalar(db, u"SELECT MIN(ID) FROM PP_APPROACH_PERSON WHERE ID_APPR = ?"_s, { entry })
                  .toLongLong();
        const qint64 verdict = 1 + (i / 3) % 3;
        // The two-argument max takes the later time, so an opinion is never issued before it was
        // attached.
        run(db,
            u"UPDATE PP_PROJ_APPR SET ID_AUTH = (SELECT ID_AUTH FROM PP_APPROACH_PERSON WHERE ID = ?), "
            u"ID_VERDICT = "
            "?, APPROACH = ?, CHANGE_TIME = max(CREATE_TIME, ?), CHANGE_ID_AUTH = (SELECT ID_AUTH FROM "
            "PP_APPROACH_PERSON "
            "WHERE ID = "
            "?) WHERE ID = ?"_s,
            { issuer, verdict, QString::fromUtf8(texts[(i / 3) % 3]), calendar.at("2025-09-10 10:00:00.000"),
                issuer, row });
    }
}

} // namespace appserver
