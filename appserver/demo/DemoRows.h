#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <utility>
#include <vector>

namespace appserver {

// The demo was written as made in mid-2026. Made on another day, all its years move by whole
// years; the demo year turns on 1 October, when the coming budget year's proposals are the ones
// still open.
struct DemoCalendar {
    int shift = 0;
    QDate day = QDate(2026, 6, 1); // the demo day: nothing in the demo happened after it
    static DemoCalendar madeOn(const QDate& day);
    int year(int written) const { return written + shift; }
    // A stored date-time as written ("2025-06-01 09:00:00.000"), moved.
    QString at(const char* written) const;
    // A day something happened, wanted as given: never before `from`, and before the demo day.
    QDate happened(const QDate& wanted, const QDate& from = {}) const;
};

// The demo's texts are written in UTF-8 source; short, as its tables use it on every line.
inline QString s(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// A day as a stored date-time ("2026-06-01 00:00:00.000"), at the time given.
QString demoStamp(const QDate& day, const char* time = "00:00:00.000");

// Inserts a row by a statement the demo repeats for many rows, prepared once a connection
// (preparing it for each row took most of the demo's time); the new row's id.
qint64 insertRow(QSqlDatabase& db, const QString& sql, const QVariantList& binds);

struct RightGroup {
    QString name;
    std::vector<std::pair<QString, QString>> rights; // code, name
};

struct DemoPerson {
    QString degreeBefore, name, surname, degreeAfter, position, email, phone, department, login;
    QStringList rights;
    QString organization = {}; // a firm's names when there is no department
    QString organizationUnit = {};
};

// A project or contract of the demo data, as generated; people are indexes into demoPeople(),
// sources, phases, plan actions and code-list values the ids of the demo code lists.
struct DemoAmount {
    int year = 0;
    double amount = 0;
};
struct DemoSourceLine {
    int source = 0; // FS_SRC
    int phase = 0; // PP_BILL_PHA
    std::vector<DemoAmount> items;
    int category = 1; // PP_BILL_CAT
};
struct DemoProject {
    int category = 1; // 1 project, 2 contract
    QString projectId, name, contractNum, investor; // investor: the organisation node's name
    int pub = 0, state = 0, type = 0, place = 0, tenab = 0, ratio = 0, ipr = 0;
    int owner = 0, carrier = 0, manager = 0, creator = 0;
    bool archived = false;
    bool olderVersion = false; // a version 1 in preparation before the active version 2
    QString start, startRun, stop; // yyyy-MM-dd; startRun empty while not planned
    QDate founded; // the project's and its active version's creation
    double costs = 0; // the price: what the budget asks for, over all its years (contracts: theirs)
    std::vector<DemoSourceLine> budget; // of the active version's current budget version
    int budgetVersions = 1; // the earlier ones are locked drafts with smaller amounts
    std::vector<DemoSourceLine> operatingCosts; // phase unused
    std::vector<int> planActions;
    int actions = 0;
    std::vector<int> editors; // of the active version, besides its creator
};
std::vector<DemoProject> demoProjects(const DemoCalendar& calendar = {});
// Stores one project with its versions, budget, costs, plan links, actions and audit entry.
void addDemoProject(QSqlDatabase& db, const DemoProject& project);

std::vector<RightGroup> demoRightGroups();
std::vector<DemoPerson> demoPeople();
// The organization tree and every code list.
void fillDemoTables(QSqlDatabase& db, const DemoCalendar& calendar);
// Projects and contracts; after the people, who own and manage them.
void fillDemoProjects(QSqlDatabase& db, const DemoCalendar& calendar);
void fillDemoTeam(QSqlDatabase& db);
void fillDemoTeamSheets(QSqlDatabase& db, const DemoCalendar& calendar);
// The versions' schedules over their key dates, with their team members and dependencies; after
// the teams.
void fillDemoTimeSheets(QSqlDatabase& db);
// The external project server's projects, and one version linked to one of them; after the
// schedules.
void fillDemoExternalProjects(QSqlDatabase& db, const QDate& today);
void fillDemoDemini(QSqlDatabase& db, const QDate& today);
// The contracts' parties and addenda; after the projects and the external firms.
void fillDemoContracts(QSqlDatabase& db, const QDate& today);
// The contracts' obligations with their linked tasks and steps and obliged parties; after the
// parties, the tasks and the schedules. Their states and the tasks added for them are those of
// the demo day.
void fillDemoBonds(QSqlDatabase& db, const QDate& today);
void fillDemoStrategicPlan(QSqlDatabase& db, const DemoCalendar& calendar);
// An archived plan and archived levels in the current one.
void fillDemoPlanHistory(QSqlDatabase& db, const DemoCalendar& calendar);
// The projects' measures completed, and measures on older versions.
void fillDemoMeasures(QSqlDatabase& db);
// Tasks, monitoring indicators and incidents of versions with a team; after the teams.
void fillDemoTasks(QSqlDatabase& db, const QDate& today);
// More donors and sources, capital budget proposals and the projects' budgets attached to them;
// after the projects.
void fillDemoCapital(QSqlDatabase& db, const DemoCalendar& calendar);
// The opinion catalogue with its authorized persons, and opinions on the projects' active
// versions (some attached automatically, some issued); after the projects.
void fillDemoProjectOpinions(QSqlDatabase& db, const DemoCalendar& calendar);
// The address book: external firms, and the personnel database (after the people).
void fillDemoExternalOrganizations(QSqlDatabase& db);
void fillDemoEmployees(QSqlDatabase& db);
// A contract's file of the kind the extension names (pdf, csv, txt), of the size asked for where
// the kind's least document fits; empty for size 0.
QByteArray demoDocument(const QString& extension, const QString& title, qsizetype size);
// Accounting documents of every kind on ten projects, hand-entered and imported; after the projects.
void fillDemoEconomy(QSqlDatabase& db, const DemoCalendar& calendar);
// Documents, resolutions and identifiers of the first projects, with the registers behind them.
void fillDemoProjectRegisters(QSqlDatabase& db, const QDate& today);

} // namespace appserver
