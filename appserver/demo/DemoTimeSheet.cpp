#include "appserver/demo/DemoRows.h"
#include "appserver/store/Storage.h"
#include "platform/DateTime.h"

#include <QSqlQuery>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

// A step of the demo schedules and the steps under it; `phase` is the 1-based place of its phase
// in the phase code list, 0 for none.
struct Step {
    QString name;
    int phase = 0;
    std::vector<Step> under = {};
};

std::vector<Step> leaves(std::initializer_list<const char16_t*> names)
{
    std::vector<Step> out;
    for (const char16_t* name : names)
        out.push_back({ QString::fromUtf16(name) });
    return out;
}

// The phases of a city building project, each with its steps; the permit and the shell of the
// building have steps of their own.
std::vector<Step> fullPlan()
{
    return {
        { u"Přípravná fáze"_s, 1,
            leaves({ u"Studie proveditelnosti", u"Zadání projektu", u"Schválení v radě města" }) },
        { u"Projektová dokumentace"_s, 2,
            { { u"Dokumentace pro územní rozhodnutí"_s }, { u"Územní rozhodnutí"_s },
                { u"Dokumentace pro stavební povolení"_s },
                { u"Stavební povolení"_s, 2,
                    leaves({ u"Podání žádosti", u"Vyjádření dotčených orgánů", u"Nabytí právní moci" }) } } },
        { u"Výběrové řízení"_s, 3,
            leaves({ u"Zadávací dokumentace", u"Vyhlášení zakázky", u"Hodnocení nabídek",
                u"Podpis smlouvy se zhotovitelem" }) },
        { u"Realizace"_s, 4,
            { { u"Předání staveniště"_s },
                { u"Hrubá stavba"_s, 4, leaves({ u"Zemní práce", u"Základy", u"Nosné konstrukce" }) },
                { u"Dokončovací práce"_s }, { u"Technický dozor"_s } } },
        { u"Kolaudace"_s, 5, leaves({ u"Kolaudační souhlas", u"Předání do užívání" }) },
        { u"Udržitelnost"_s, 6, leaves({ u"Monitorovací zpráva", u"Závěrečné vyúčtování" }) },
    };
}

// Four sizes, by the version: two phases of two steps (7 rows, 3 levels), every phase with at
// most three steps, the whole plan, and the whole plan built as six building objects (4 levels).
std::vector<Step> planOf(qint64 version)
{
    std::vector<Step> plan = fullPlan();
    switch (version % 4) {
    case 0: {
        std::vector<Step> small = { plan[0], plan[3] };
        for (Step& s : small) {
            s.under.resize(2);
            s.under[1].under.clear();
        }
        return small;
    }
    case 1:
        for (Step& s : plan) {
            if (s.under.size() > 3)
                s.under.resize(3);
        }
        return plan;
    case 2:
        return plan;
    default:
        break;
    }
    Step& building = plan[3];
    building.under = { building.under[0] };
    for (int i = 1; i <= 6; ++i)
        building.under.push_back({ u"SO %1 – stavební objekt"_s.arg(i, 2, 10, QLatin1Char('0')), 4,
            leaves({ u"Hrubá stavba", u"Dokončovací práce", u"Přejímka objektu" }) });
    return plan;
}

struct ScheduleRow {
    QString name;
    int level = 0;
    int phase = 0;
    QDate start, stop;
    int parent = -1; // index of the parent row
    bool leaf = true;
};

// The steps under a row share its time one after another, each at least a day; where the time is
// shorter than that, they all take the whole of it.
void addRows(std::vector<ScheduleRow>& rows, const std::vector<Step>& steps, int parent, int level)
{
    const QDate from = rows[size_t(parent)].start;
    const qint64 days = from.daysTo(rows[size_t(parent)].stop) + 1;
    const qint64 n = qint64(steps.size());
    for (qint64 i = 0; i < n; ++i) {
        ScheduleRow r { steps[size_t(i)].name, level, steps[size_t(i)].phase, from, rows[size_t(parent)].stop,
            parent };
        if (days >= n) {
            r.start = from.addDays(i * days / n);
            r.stop = from.addDays((i + 1) * days / n - 1);
        }
        rows[size_t(parent)].leaf = false;
        rows.push_back(r);
        addRows(rows, steps[size_t(i)].under, int(rows.size()) - 1, level + 1);
    }
}

QString day(const QDate& d)
{
    return platform::DateTime::fromDate(d).toWireText();
}

struct Version {
    qint64 id = 0;
    QString name;
    QDate start, stop;
    QVariant creator, created;
};

void addSchedule(
    QSqlDatabase& db, const Version& v, const std::vector<qint64>& phases, const std::vector<qint64>& members)
{
    std::vector<ScheduleRow> rows = { { v.name, 1, 0, v.start, v.stop } };
    addRows(rows, planOf(v.id), 0, 2);
    std::vector<qint64> ids;
    for (size_t i = 0; i < rows.size(); ++i) {
        const ScheduleRow& r = rows[i];
        const bool parent = i + 1 < rows.size() && rows[i + 1].level > r.level;
        // Some of the steps are announced a week ahead.
        const bool notify = r.level > 2 && r.leaf && i % 5 == 0;
        const QVariant phase = r.phase > 0 && size_t(r.phase) <= phases.size()
            ? QVariant(phases[size_t(r.phase) - 1])
            : QVariant();
        ids.push_back(insertRow(db,
            u"INSERT INTO PP_PROJ_TSH (ID_VER, STEP_NUMBER, NAME, START_DATE, STOP_DATE, STEP_DURATION, "
            "STEP_LEVEL, STEP_TYPE, STEP_CODE, STATE, NOTIF, NOTIF_DATE, ID_PHASE, CREATE_ID_AUTH, "
            "CREATE_TIME, CHANGE_ID_AUTH, CHANGE_TIME) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 'A', ?, ?, ?, ?, ?, ?, ?)"_s,
            { v.id, qint64(i + 1), r.name, day(r.start), day(r.stop), r.start.daysTo(r.stop) + 1, r.level,
                i == 0 ? u"MAIN"_s : u"STEP"_s, parent ? 1 : 0, notify ? u"A"_s : u"N"_s,
                notify ? QVariant(day(r.start.addDays(-7))) : QVariant(), phase, v.creator, v.created,
                v.creator, v.created }));
    }
    // The version's active team members work on the steps without sub-steps, some two to a step.
    if (!members.empty()) {
        size_t k = 0;
        for (size_t i = 1; i < rows.size(); ++i) {
            if (!rows[i].leaf)
                continue;
            const size_t first = k++ % members.size();
            const bool two = members.size() > 1 && i % 3 == 0;
            for (size_t m = 0; m < (two ? 2u : 1u); ++m)
                Prepared(db,
                    u"INSERT INTO PP_PROJ_TSH_SRC (ID_VER, ID_TSH, ID_MEM, SNIP, STATE, CREATE_ID_AUTH, "
                    "CREATE_TIME, CHANGE_ID_AUTH, CHANGE_TIME) VALUES (?, ?, ?, ?, 'A', ?, ?, ?, ?)"_s,
                    { v.id, ids[i], members[(first + m) % members.size()], two ? 50.0 : 100.0, v.creator,
                        v.created, v.creator, v.created });
        }
    }
    // Each phase waits for the one before it, and each step for the sibling before it.
    for (size_t i = 2; i < rows.size(); ++i) {
        int previous = -1;
        for (size_t j = i - 1; j > 0; --j) {
            if (rows[j].parent == rows[i].parent) {
                previous = int(j);
                break;
            }
        }
        if (previous < 0 || (rows[i].level > 2 && !rows[i].leaf))
            continue;
        Prepared(db,
            u"INSERT INTO PP_PROJ_TSH_REL (ID_VER, ID_TSH, ID_PREV_TSH, STATE, CREATE_ID_AUTH, CREATE_TIME, "
            "CHANGE_ID_AUTH, CHANGE_TIME) VALUES (?, ?, ?, 'A', ?, ?, ?, ?)"_s,
            { v.id, ids[i], ids[size_t(previous)], v.creator, v.created, v.creator, v.created });
    }
}

} // namespace

void fillDemoTimeSheets(QSqlDatabase& db)
{
    std::vector<qint64> phases;
    QSqlQuery p = run(db, u"SELECT ID FROM PP_TS_PHA ORDER BY ID"_s);
    while (p.next())
        phases.push_back(p.value(0).toLongLong());
    std::vector<Version> versions;
    QSqlQuery q = run(db,
        u"SELECT v.ID, pr.NAME, COALESCE(NULLIF(v.START_DATE, ''), v.START_DATE_RUN), v.STOP_DATE, "
        "v.CREATE_ID_AUTH, v.CREATE_TIME FROM PP_PROJ_VER v JOIN PP_PROJ pr ON pr.ID = v.ID_PROJ ORDER BY v.ID"_s);
    while (q.next()) {
        const auto start = platform::DateTime::fromWireText(q.value(2).toString());
        const auto stop = platform::DateTime::fromWireText(q.value(3).toString());
        versions.push_back({ q.value(0).toLongLong(), q.value(1).toString(), start ? start->date() : QDate(),
            stop ? stop->date() : QDate(), q.value(4), q.value(5) });
    }
    for (const Version& v : versions) {
        // A version without its key dates has its row 1 only, as a new one does.
        if (!v.start.isValid() || !v.stop.isValid() || v.stop < v.start) {
            run(db,
                u"INSERT INTO PP_PROJ_TSH (ID_VER, STEP_NUMBER, NAME, STEP_LEVEL, STEP_TYPE, STEP_CODE, "
                u"STATE, "
                "NOTIF, CREATE_ID_AUTH, CREATE_TIME, CHANGE_ID_AUTH, CHANGE_TIME) VALUES (?, 1, ?, 1, "
                "'MAIN', 0, "
                "'A', 'N', ?, ?, ?, ?)"_s,
                { v.id, v.name, v.creator, v.created, v.creator, v.created });
            continue;
        }
        std::vector<qint64> members;
        QSqlQuery m = run(
            db, u"SELECT ID FROM PP_PROJ_TEAM WHERE ID_VER = ? AND STATE = 'A' ORDER BY ID"_s, { v.id });
        while (m.next())
            members.push_back(m.value(0).toLongLong());
        addSchedule(db, v, phases, members);
    }
    for (const QString& table : { u"PP_PROJ_TSH"_s, u"PP_PROJ_TSH_SRC"_s, u"PP_PROJ_TSH_REL"_s })
        Storage::touch(db, table);
}

} // namespace appserver
