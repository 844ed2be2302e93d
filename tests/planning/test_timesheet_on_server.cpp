// The schedule's working copy against the substitute server and its demo schedules: loaded, changed
// and written back in one transaction, saved twice, refused whole, and saved only by its editors.
#include "app/ClientOnServer.h"
#include "planning/u_dlgProjectTimeSheet.h"
#include "planning/u_dmProjectTimeSheet.h"
#include "platform/DataSet.h"
#include "platform/MessageBoxes.h"

#include <QDate>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>

using namespace Qt::StringLiterals;
using platform::DataSet;
using platform::DateTime;
using platform::MessageBoxes;
using StepCard = TdmProjectTimeSheet::TStepCard;
using EditResult = TdmProjectTimeSheet::TStepEditResult;

namespace {

constexpr const char* DemoPassword = "Kormid-Demo-2026";

QDate dayOf(const QVariant& v)
{
    return v.isValid() && !v.isNull() ? v.value<DateTime>().toQDateTime().date() : QDate();
}

qint64 idOf(const QVariant& v)
{
    return v.isValid() && !v.isNull() ? v.toLongLong() : 0;
}

// One version of an open project and who may do what with it: novak created the project,
// svobodova edits the version, cerna is on its team, dvorak has nothing to do with it.
struct ServerVersion {
    qint64 project = 0;
    qint64 id = 0;
};

class TimeSheetOnServer : public TestOnServer<> {
public:
    inline static std::unique_ptr<ClientOnServer> env;

protected:
    static void SetUpTestSuite()
    {
        const QByteArray others = QByteArray("\n[accounts]\nsvobodova = ") + DemoPassword
            + "\ncerna = " + DemoPassword + "\ndvorak = " + DemoPassword + "\n";
        env = std::make_unique<ClientOnServer>(others);
    }
    static void TearDownTestSuite() { env.reset(); }
    void SetUp() override
    {
        loginAs(AppServerProcess::AdminLogin);
        startClean(*env->app);
    }
    void TearDown() override
    {
        TestOnServer<>::TearDown();
        for (const auto& box : MessageBoxes::shown())
            if (box.kind == MessageBoxes::Kind::Error && !errorsExpected)
                ADD_FAILURE() << "error box: " << box.text.toStdString();
    }

    static void loginAs(const char* login)
    {
        TdmApp& app = *env->app;
        if (app.ServerConnected() && app.UserName() == QLatin1String(login))
            return;
        const char* password = login == std::string(AppServerProcess::AdminLogin)
            ? AppServerProcess::AdminPassword
            : login == std::string("novak") ? "Kormid-Novak-2026"
                                            : DemoPassword;
        if (app.ServerConnected())
            app.Disconnect();
        app.Connect(
            QLatin1String(AppServerProcess::Profile), QLatin1String(login), QLatin1String(password), 0);
        ASSERT_TRUE(app.ServerConnected()) << login;
    }

    static QVariant db(const QString& sql) { return env->behindTheClient(sql); }
    static qint64 number(const QString& sql) { return db(sql).toLongLong(); }
    static qint64 auth(const char* login)
    {
        return number(u"SELECT ID FROM KM_AUTH WHERE LOGIN_NAME = '%1'"_s.arg(QLatin1String(login)));
    }

    // The `nth` editable version whose demo schedule has sub-steps, assignments and dependencies,
    // with the roles of the accounts set as above.
    static ServerVersion version(int nth)
    {
        const QStringList ids
            = db(u"SELECT v.ID_PROJ || ',' || v.ID FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = v.ID_PROJ "
                 "WHERE p.ACTIVE_VERSION = v.VERSION AND p.STATE = 'A' AND v.STATE = 'A' AND "
                 "COALESCE(v.ID_STATE, 0) <> 40 AND "
                 "(SELECT COUNT(*) FROM PP_PROJ_TSH s WHERE s.ID_VER = v.ID) > 6 AND EXISTS (SELECT 1 FROM "
                 "PP_PROJ_TSH_SRC s WHERE s.ID_VER = v.ID) AND EXISTS (SELECT 1 FROM PP_PROJ_TSH_REL r "
                 "WHERE r.ID_VER = v.ID) ORDER BY v.ID LIMIT 1 OFFSET %1"_s.arg(nth))
                  .toString()
                  .split(u',');
        EXPECT_EQ(ids.size(), 2);
        if (ids.size() != 2)
            return {};
        const ServerVersion v { ids[0].toLongLong(), ids[1].toLongLong() };
        const qint64 novak = auth("novak");
        db(u"UPDATE PP_PROJ SET CREATE_ID_AUTH = %1 WHERE ID = %2"_s.arg(novak).arg(v.project));
        db(u"UPDATE PP_PROJ_VER SET CREATE_ID_AUTH = %1, ID_STATE = 20 WHERE ID = %2"_s.arg(novak).arg(v.id));
        db(u"DELETE FROM PP_PROJ_EDITOR WHERE ID_VER = %1"_s.arg(v.id));
        db(u"INSERT INTO PP_PROJ_EDITOR (ID_VER, ID_AUTH, STATE) VALUES (%1, %2, 'A')"_s.arg(v.id).arg(
            auth("svobodova")));
        if (number(u"SELECT COUNT(*) FROM PP_PROJ_TEAM WHERE ID_VER = %1 AND ID_AUTH = %2 AND STATE = 'A'"_s
                       .arg(v.id)
                       .arg(auth("cerna")))
            == 0)
            db(u"INSERT INTO PP_PROJ_TEAM (ID_VER, ID_AUTH, FULL_NAME, STATE) VALUES "
               "(%1, %2, 'Černá Jana', 'A')"_s.arg(v.id)
                    .arg(auth("cerna")));
        const QString dvorakRows
            = u"SELECT ID FROM PP_PROJ_TEAM WHERE ID_VER = %1 AND ID_AUTH = %2"_s.arg(v.id).arg(
                auth("dvorak"));
        db(u"DELETE FROM PP_PROJ_TSH_SRC WHERE ID_MEM IN (%1)"_s.arg(dvorakRows));
        db(u"DELETE FROM PP_PROJ_TEAM WHERE ID IN (%1)"_s.arg(dvorakRows));
        return v;
    }

    // Every column of the version's rows of a table in id order, audit stamps included: a save
    // that writes nothing leaves it as it was. Not the key of the last save, which every load
    // renews.
    static QString stored(const char* table, qint64 version)
    {
        QString all;
        QSqlDatabase base = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"stored"_s);
        {
            base.setDatabaseName(env->server.databasePath());
            EXPECT_TRUE(base.open());
            QSqlQuery q(base);
            EXPECT_TRUE(q.exec(
                u"SELECT * FROM %1 WHERE ID_VER = %2 ORDER BY ID"_s.arg(QLatin1String(table)).arg(version)));
            while (q.next()) {
                for (int c = 0; c < q.record().count(); ++c)
                    if (q.record().fieldName(c) != u"STEP_GUID"_s)
                        all += q.value(c).toString() + u'|';
                all += u'\n';
            }
        }
        base = {};
        QSqlDatabase::removeDatabase(u"stored"_s);
        return all;
    }
    // Compared as lines, so a failure names the rows that differ.
    static std::vector<std::string> schedule(qint64 version)
    {
        std::vector<std::string> lines;
        for (const char* table : { "PP_PROJ_TSH", "PP_PROJ_TSH_SRC", "PP_PROJ_TSH_REL" })
            for (const QString& line : stored(table, version).split(u'\n', Qt::SkipEmptyParts))
                lines.push_back(table + (' ' + line.toStdString()));
        return lines;
    }

    static std::unique_ptr<TdmProjectTimeSheet> load(const ServerVersion& v)
    {
        auto dm = std::make_unique<TdmProjectTimeSheet>(*env->app, nullptr, v.project, v.id);
        dm->initDataModul();
        EXPECT_TRUE(dm->loaded()) << dm->loadFailure().toStdString();
        return dm;
    }

    // What the resource action of the tab appends: a new assignment of the current step.
    static void assign(TdmProjectTimeSheet& dm, int row, qint64 member, double share)
    {
        dm.mdSteps()->setRecNo(row);
        DataSet& sources = *dm.mdSources();
        sources.append();
        sources.setValue(u"ID"_s, qlonglong(-1));
        sources.setValue(u"ID_TEMP"_s, dm.mdSteps()->value(u"ID_TEMP"_s));
        sources.setValue(u"ID_MEM"_s, qlonglong(member));
        sources.setValue(u"SNIP"_s, share);
        sources.post();
        dm.bProjectTimeSheetChanged = true;
    }

    // A dependency of step row `row` on step row `previous`, as the rows of a loaded one are held.
    static void depend(TdmProjectTimeSheet& dm, int row, int previous)
    {
        const DataSet& steps = *dm.mdSteps();
        DataSet& relations = *dm.mdRelations();
        relations.setFiltered(false);
        relations.append();
        relations.setValue(u"ID"_s, qlonglong(-1));
        relations.setValue(u"ID_TSH"_s, qlonglong(std::max<qint64>(0, idOf(steps.value(row - 1, u"ID"_s)))));
        relations.setValue(
            u"ID_PREV_TSH"_s, qlonglong(std::max<qint64>(0, idOf(steps.value(previous - 1, u"ID"_s)))));
        relations.setValue(u"ID_TEMP"_s, steps.value(row - 1, u"ID_TEMP"_s));
        relations.setValue(u"ID_TEMP_PREV"_s, steps.value(previous - 1, u"ID_TEMP"_s));
        relations.post();
        relations.setFiltered(true);
        dm.bProjectTimeSheetChanged = true;
    }

    // The rows of a table the model holds, every one of them, as "column=value" lines.
    static std::multiset<QString> held(DataSet& table, const QStringList& columns)
    {
        const bool was = table.filtered();
        table.setFiltered(false);
        std::multiset<QString> rows;
        for (int i = 0; i < table.recordCount(); ++i) {
            QString line;
            for (const QString& c : columns) {
                const QVariant v = table.value(i, c);
                line += c + u'=' + (v.isNull() ? QString() : v.toString()) + u' ';
            }
            rows.insert(line);
        }
        table.setFiltered(was);
        return rows;
    }
    // The same lines from the server's table.
    static std::multiset<QString> inBase(const char* table, qint64 version, const QStringList& columns)
    {
        std::multiset<QString> rows;
        QSqlDatabase base = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"inBase"_s);
        {
            base.setDatabaseName(env->server.databasePath());
            EXPECT_TRUE(base.open());
            QSqlQuery q(base);
            EXPECT_TRUE(q.exec(u"SELECT %1 FROM %2 WHERE ID_VER = %3"_s.arg(columns.join(u", "_s))
                                   .arg(QLatin1String(table))
                                   .arg(version)));
            while (q.next()) {
                QString line;
                for (int c = 0; c < columns.size(); ++c) {
                    const QVariant v = q.value(c);
                    line += columns[c] + u'=' + (v.isNull() ? QString() : QString::number(v.toLongLong()))
                        + u' ';
                }
                rows.insert(line);
            }
        }
        base = {};
        QSqlDatabase::removeDatabase(u"inBase"_s);
        return rows;
    }

    bool errorsExpected = false;
};

// The steps in schedule order as the server holds them, and as the model holds them.
struct StepLine {
    qint64 id;
    QString name;
    int level;
    QDate start, stop;
    QString notify;
    bool operator==(const StepLine&) const = default;
};
std::ostream& operator<<(std::ostream& out, const StepLine& s)
{
    return out << s.id << ' ' << s.name.toStdString() << " L" << s.level << ' '
               << s.start.toString(Qt::ISODate).toStdString() << ".."
               << s.stop.toString(Qt::ISODate).toStdString() << ' ' << s.notify.toStdString();
}

// The rows that differ, shown both ways.
void expectSameRows(const std::vector<std::string>& now, const std::vector<std::string>& was)
{
    std::string gone, came;
    for (const std::string& line : was)
        if (std::find(now.begin(), now.end(), line) == now.end())
            gone += line + '\n';
    for (const std::string& line : now)
        if (std::find(was.begin(), was.end(), line) == was.end())
            came += line + '\n';
    EXPECT_TRUE(gone.empty() && came.empty()) << "was:\n" << gone << "now:\n" << came;
}

std::vector<StepLine> stepsOf(const DataSet& steps)
{
    std::vector<StepLine> lines;
    for (int i = 0; i < steps.recordCount(); ++i)
        lines.push_back({ idOf(steps.value(i, u"ID"_s)), steps.value(i, u"NAME"_s).toString(),
            steps.value(i, u"STEP_LEVEL"_s).toInt(), dayOf(steps.value(i, u"START_DATE"_s)),
            dayOf(steps.value(i, u"STOP_DATE"_s)), steps.value(i, u"NOTIF"_s).toString() });
    return lines;
}

} // namespace

// What the model loads is what the server holds, keyed so that every assignment and dependency
// finds its step; saved unchanged, nothing on the server is rewritten (not a stamp moves), and
// a reload gives the same rows and ids.
// The schedule reads the version's four key dates as stored, its start limit is the preparation
// start when there is one, and the key-dates card saved unchanged writes every date back as it
// was: a preparation start it shows stays, one the version lacks stays none (never 30.12.1899).
TEST_F(TimeSheetOnServer, KeyDatesAreReadAsStoredAndSavedBackUnchanged)
{
    const ServerVersion v = version(0);
    struct Case {
        const char* prepare; // null: none stored
        QDate start; // the schedule's start limit
    } cases[] = {
        { "2024-09-01 00:00:00.000", QDate(2024, 9, 1) },
        { nullptr, QDate(2025, 3, 1) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prepare ? c.prepare : "no preparation start");
        db(u"UPDATE PP_PROJ_VER SET START_DATE = %1, START_DATE_RUN = '2025-03-01 00:00:00.000', "
           "STOP_DATE = '2026-06-30 00:00:00.000', BILL_DATE = '2026-12-31 00:00:00.000' WHERE ID = %2"_s
                .arg(c.prepare ? u"'%1'"_s.arg(QLatin1String(c.prepare)) : u"NULL"_s)
                .arg(v.id));
        const QString before = db(u"SELECT COALESCE(START_DATE, 'none') || '|' || START_DATE_RUN || '|' || "
                                  "STOP_DATE || '|' || BILL_DATE FROM PP_PROJ_VER WHERE ID = %1"_s.arg(v.id))
                                   .toString();

        const auto dm = load(v);
        const DataSet& summary = *dm->mdSummary();
        EXPECT_EQ(dayOf(summary.value(u"START_DATE_PREP"_s)),
            c.prepare ? QDate::fromString(QLatin1String(c.prepare).left(10), Qt::ISODate) : QDate());
        EXPECT_EQ(dayOf(summary.value(u"PROJ_START"_s)), c.start);
        EXPECT_EQ(dayOf(summary.value(u"PROJ_STOP"_s)), QDate(2026, 6, 30));

        TdlgProjectTimeSheetMain card(*env->app, nullptr);
        card.LoadRecord(v.id);
        ASSERT_TRUE(card.editable());
        EXPECT_EQ(card.dates().prepare.toQDateTime().date(),
            c.prepare ? c.start : platform::DateTime().toQDateTime().date());
        EXPECT_TRUE(card.btnOk->isEnabled());
        card.SaveRecord();
        EXPECT_EQ(db(u"SELECT COALESCE(START_DATE, 'none') || '|' || START_DATE_RUN || '|' || STOP_DATE || "
                     "'|' || BILL_DATE FROM PP_PROJ_VER WHERE ID = %1"_s.arg(v.id))
                      .toString(),
            before);
    }
}

// Some of the demo's versions a user may still edit open the key-dates card with "Uložit"
// enabled as they are, projects and contracts alike: their dates pass the card's own rule.
TEST_F(TimeSheetOnServer, SomeDemoVersionsOpenTheKeyDatesCardReadyToSave)
{
    const QStringList versions
        = db(u"SELECT group_concat(v.ID || ':' || p.ID_CAT) FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = "
             "v.ID_PROJ AND p.ACTIVE_VERSION = v.VERSION WHERE p.STATE = 'A' AND v.ID_STATE < 40"_s)
              .toString()
              .split(u',', Qt::SkipEmptyParts);
    ASSERT_FALSE(versions.isEmpty());
    std::map<int, int> ready; // by category
    for (const QString& v : versions) {
        TdlgProjectTimeSheetMain card(*env->app, nullptr);
        card.LoadRecord(v.section(u':', 0, 0).toLongLong());
        ASSERT_TRUE(card.editable()) << v.toStdString();
        if (card.btnOk->isEnabled())
            ++ready[v.section(u':', 1, 1).toInt()];
    }
    EXPECT_GT(ready[1], 0) << "projects";
    EXPECT_GT(ready[2], 0) << "contracts";
}

TEST_F(TimeSheetOnServer, AnUnchangedScheduleSavesBackAsItWas)
{
    const ServerVersion v = version(0);
    loginAs("novak");
    auto dm = load(v);
    std::vector<StepLine> expected;
    {
        QSqlDatabase base = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"steps"_s);
        {
            base.setDatabaseName(env->server.databasePath());
            ASSERT_TRUE(base.open());
            QSqlQuery q(base);
            ASSERT_TRUE(q.exec(u"SELECT ID, NAME, STEP_LEVEL, START_DATE, STOP_DATE, NOTIF FROM PP_PROJ_TSH "
                               "WHERE ID_VER = %1 ORDER BY STEP_NUMBER"_s.arg(v.id)));
            while (q.next())
                expected.push_back({ q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toInt(),
                    QDate::fromString(q.value(3).toString().left(10), Qt::ISODate),
                    QDate::fromString(q.value(4).toString().left(10), Qt::ISODate), q.value(5).toString() });
        }
        base = {};
        QSqlDatabase::removeDatabase(u"steps"_s);
    }
    ASSERT_GT(expected.size(), 6u);
    EXPECT_EQ(stepsOf(*dm->mdSteps()), expected);

    // Every assignment and dependency carries the key of the step its stored id names.
    const QStringList sourceColumns { u"ID"_s, u"ID_MEM"_s, u"ID_TSH"_s, u"SNIP"_s };
    const QStringList relationColumns { u"ID"_s, u"ID_TSH"_s, u"ID_PREV_TSH"_s };
    EXPECT_EQ(held(*dm->mdSources(), sourceColumns), inBase("PP_PROJ_TSH_SRC", v.id, sourceColumns));
    EXPECT_EQ(held(*dm->mdRelations(), relationColumns), inBase("PP_PROJ_TSH_REL", v.id, relationColumns));
    std::map<qint64, QString> keyOf;
    for (int i = 0; i < dm->mdSteps()->recordCount(); ++i)
        keyOf[idOf(dm->mdSteps()->value(i, u"ID"_s))] = dm->mdSteps()->value(i, u"ID_TEMP"_s).toString();
    dm->mdSources()->setFiltered(false);
    dm->mdRelations()->setFiltered(false);
    for (int i = 0; i < dm->mdSources()->recordCount(); ++i)
        EXPECT_EQ(dm->mdSources()->value(i, u"ID_TEMP"_s).toString(),
            keyOf.at(idOf(dm->mdSources()->value(i, u"ID_TSH"_s))));
    for (int i = 0; i < dm->mdRelations()->recordCount(); ++i) {
        EXPECT_EQ(dm->mdRelations()->value(i, u"ID_TEMP"_s).toString(),
            keyOf.at(idOf(dm->mdRelations()->value(i, u"ID_TSH"_s))));
        EXPECT_EQ(dm->mdRelations()->value(i, u"ID_TEMP_PREV"_s).toString(),
            keyOf.at(idOf(dm->mdRelations()->value(i, u"ID_PREV_TSH"_s))));
    }
    dm->mdSources()->setFiltered(true);
    dm->mdRelations()->setFiltered(true);
    // The team comes from its store for the schedule: every assignment names one of its members.
    EXPECT_GT(dm->mdProjectTeam()->recordCount(), 0);
    dm->mdSources()->setFiltered(false);
    for (int i = 0; i < dm->mdSources()->recordCount(); ++i) {
        const qint64 member = idOf(dm->mdSources()->value(i, u"ID_MEM"_s));
        EXPECT_EQ(number(u"SELECT ID_VER FROM PP_PROJ_TEAM WHERE ID = %1"_s.arg(member)), v.id);
        EXPECT_GE(dm->mdProjectTeam()->findRow(u"ID"_s, { member }), 0) << member;
        EXPECT_FALSE(dm->mdSources()->value(i, u"FULL_NAME"_s).toString().isEmpty()) << member;
    }
    dm->mdSources()->setFiltered(true);

    const auto before = schedule(v.id);
    dm->bProjectTimeSheetChanged = true;
    ASSERT_TRUE(dm->saveChanges());
    EXPECT_FALSE(dm->bProjectTimeSheetChanged);
    expectSameRows(schedule(v.id), before);

    dm->loadData();
    ASSERT_TRUE(dm->loaded());
    EXPECT_EQ(stepsOf(*dm->mdSteps()), expected);
    EXPECT_EQ(held(*dm->mdSources(), sourceColumns), inBase("PP_PROJ_TSH_SRC", v.id, sourceColumns));
    EXPECT_EQ(held(*dm->mdRelations(), relationColumns), inBase("PP_PROJ_TSH_REL", v.id, relationColumns));
}

// Two new steps and a sub-step after the last row, with team members on them and dependencies
// on a stored step and between the new ones: saved, they get ids of the server and their rows
// land on them; saving again, with or without a reload, gives the same rows and ids.
TEST_F(TimeSheetOnServer, NewStepsLandWithTheirAssignmentsAndSavingTwiceGivesTheSameRows)
{
    const ServerVersion v = version(1);
    loginAs("svobodova");
    auto dm = load(v);
    DataSet& steps = *dm->mdSteps();
    const int n = steps.recordCount();
    ASSERT_GE(dm->mdProjectTeam()->recordCount(), 2);
    const qint64 first = idOf(dm->mdProjectTeam()->value(0, u"ID"_s));
    const qint64 second = idOf(dm->mdProjectTeam()->value(1, u"ID"_s));

    // Inside the last row's dates, so no stored step widens.
    const QDate from = dayOf(steps.value(n - 1, u"START_DATE"_s));
    const QDate to = dayOf(steps.value(n - 1, u"STOP_DATE"_s));
    const int level = steps.value(n - 1, u"STEP_LEVEL"_s).toInt();
    ASSERT_TRUE(from.isValid() && to.isValid());
    // A stored step gets a notification a week ahead.
    steps.setRecNo(3);
    StepCard notified = dm->stepCard();
    const QDate notifyOn = notified.start.toQDateTime().date().addDays(-7);
    notified.notify = true;
    notified.notifyDate = DateTime::fromDate(notifyOn);
    ASSERT_EQ(dm->editStep(notified).outcome, EditResult::Done);
    const qint64 phase = idOf(steps.value(1, u"ID_PHASE"_s));
    ASSERT_GT(phase, 0) << "the demo's second row has its phase";
    steps.setRecNo(n);
    ASSERT_EQ(dm->newStep({ u"Kontrola dokumentace"_s, DateTime::fromDate(from), DateTime::fromDate(to),
                              false, {}, phase })
                  .outcome,
        EditResult::Done);
    ASSERT_EQ(
        dm->newStep({ u"Výběrové řízení"_s, DateTime::fromDate(from), DateTime::fromDate(to), false, {}, 0 })
            .outcome,
        EditResult::Done);
    ASSERT_EQ(dm->newSubStep({ u"Připomínky odboru"_s, DateTime::fromDate(from), DateTime::fromDate(from),
                                 false, {}, 0 })
                  .outcome,
        EditResult::Done);
    ASSERT_EQ(steps.recordCount(), n + 3);
    assign(*dm, n + 1, first, 100);
    assign(*dm, n + 3, first, 50);
    assign(*dm, n + 3, second, 75);
    depend(*dm, n + 1, 2); // on a stored step
    depend(*dm, n + 2, n + 1); // between new ones
    ASSERT_TRUE(dm->saveChanges());

    const auto newIds = [&] {
        std::vector<qint64> ids;
        for (int row = n + 1; row <= n + 3; ++row)
            ids.push_back(number(
                u"SELECT ID FROM PP_PROJ_TSH WHERE ID_VER = %1 AND STEP_NUMBER = %2"_s.arg(v.id).arg(row)));
        return ids;
    };
    const std::vector<qint64> ids = newIds();
    for (qint64 id : ids)
        EXPECT_GT(id, 0);
    EXPECT_EQ(number(u"SELECT COUNT(*) FROM PP_PROJ_TSH WHERE ID_VER = %1"_s.arg(v.id)), n + 3);
    EXPECT_EQ(
        db(u"SELECT NAME || ';' || STEP_LEVEL || ';' || substr(START_DATE, 1, 10) || ';' || "
           "substr(STOP_DATE, 1, 10) || ';' || STEP_DURATION FROM PP_PROJ_TSH WHERE ID = %1"_s.arg(ids[2]))
            .toString(),
        u"Připomínky odboru;%1;%2;%2;1"_s.arg(level + 1).arg(from.toString(Qt::ISODate)));
    EXPECT_EQ(number(u"SELECT ID_PHASE FROM PP_PROJ_TSH WHERE ID = %1"_s.arg(ids[0])), phase);
    EXPECT_EQ(db(u"SELECT NOTIF || ';' || substr(NOTIF_DATE, 1, 10) FROM PP_PROJ_TSH WHERE ID_VER = %1 AND "
                 "STEP_NUMBER = 3"_s.arg(v.id))
                  .toString(),
        u"A;"_s + notifyOn.toString(Qt::ISODate));
    EXPECT_EQ(db(u"SELECT STEP_GUID FROM PP_PROJ_TSH WHERE ID = %1"_s.arg(ids[0])).toString(),
        steps.value(n, u"ID_TEMP"_s).toString());
    const auto shares = [&](qint64 step) {
        std::set<QString> s;
        for (qint64 member : { first, second }) {
            const QVariant share
                = db(u"SELECT SNIP FROM PP_PROJ_TSH_SRC WHERE ID_TSH = %1 AND ID_MEM = %2"_s.arg(step).arg(
                    member));
            if (share.isValid())
                s.insert(u"%1:%2"_s.arg(member).arg(share.toDouble()));
        }
        return s;
    };
    EXPECT_EQ(shares(ids[0]), (std::set<QString> { u"%1:100"_s.arg(first) }));
    EXPECT_EQ(shares(ids[1]), std::set<QString> {});
    EXPECT_EQ(shares(ids[2]), (std::set<QString> { u"%1:50"_s.arg(first), u"%1:75"_s.arg(second) }));
    const qint64 row2 = idOf(steps.value(1, u"ID"_s));
    EXPECT_EQ(
        number(
            u"SELECT COUNT(*) FROM PP_PROJ_TSH_REL WHERE ID_TSH = %1 AND ID_PREV_TSH = %2"_s.arg(ids[0]).arg(
                row2)),
        1);
    EXPECT_EQ(
        number(
            u"SELECT COUNT(*) FROM PP_PROJ_TSH_REL WHERE ID_TSH = %1 AND ID_PREV_TSH = %2"_s.arg(ids[1]).arg(
                ids[0])),
        1);

    // The model still holds its new steps as new (-1): the server knows them by their keys.
    const auto once = schedule(v.id);
    EXPECT_EQ(idOf(steps.value(n, u"ID"_s)), -1);
    dm->bProjectTimeSheetChanged = true;
    ASSERT_TRUE(dm->saveChanges());
    expectSameRows(schedule(v.id), once);
    EXPECT_EQ(newIds(), ids);

    // Reloaded, the new rows carry the server's ids and save back unchanged.
    dm->loadData();
    ASSERT_TRUE(dm->loaded());
    ASSERT_EQ(steps.recordCount(), n + 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(idOf(steps.value(n + i, u"ID"_s)), ids[size_t(i)]);
    const QStringList sourceColumns { u"ID"_s, u"ID_MEM"_s, u"ID_TSH"_s, u"SNIP"_s };
    EXPECT_EQ(held(*dm->mdSources(), sourceColumns), inBase("PP_PROJ_TSH_SRC", v.id, sourceColumns));
    dm->bProjectTimeSheetChanged = true;
    ASSERT_TRUE(dm->saveChanges());
    expectSameRows(schedule(v.id), once);
}

// A schedule larger than the server saves is refused before the save begins, with the bound the
// server tells; the model keeps its edits.
class TimeSheetOverTheBound : public TimeSheetOnServer {
protected:
    static void SetUpTestSuite()
    {
        const QByteArray others = QByteArray("maxScheduleRows = 4\n[accounts]\nsvobodova = ") + DemoPassword
            + "\ncerna = " + DemoPassword + "\ndvorak = " + DemoPassword + "\n";
        env = std::make_unique<ClientOnServer>(others);
    }
};

TEST_F(TimeSheetOverTheBound, TheClientSaysSoBeforeTheSaveBegins)
{
    const ServerVersion v = version(2);
    loginAs("novak");
    auto dm = load(v);
    const int rows = int(held(*dm->mdSteps(), { u"ID"_s }).size())
        + int(held(*dm->mdSources(), { u"ID"_s }).size()) + int(held(*dm->mdRelations(), { u"ID"_s }).size());
    ASSERT_GT(rows, 4);
    const auto before = schedule(v.id);
    dm->bProjectTimeSheetChanged = true;
    MessageBoxes::clearShown();
    errorsExpected = true;
    EXPECT_FALSE(dm->saveChanges());
    expectSameRows(schedule(v.id), before);
    EXPECT_TRUE(dm->bProjectTimeSheetChanged);
    ASSERT_EQ(MessageBoxes::shown().size(), 1u);
    EXPECT_EQ(MessageBoxes::shown()[0].kind, MessageBoxes::Kind::Error);
    const QString expected = u"Harmonogram má %1 řádků (úkolů, zdrojů a vazeb dohromady), server jich uloží "
                             "nejvýše 4. Uložení nebylo zahájeno"_s.arg(rows);
    EXPECT_TRUE(MessageBoxes::shown()[0].text.startsWith(expected))
        << MessageBoxes::shown()[0].text.toStdString();
}

// A save the server refuses, whether at a row or at the commit, writes nothing; the model keeps
// its edits and its changed flag and saves once the fault is gone.
TEST_F(TimeSheetOnServer, ARefusedSaveChangesNothingAndKeepsTheEdits)
{
    const ServerVersion v = version(2);
    const qint64 stranger
        = number(u"SELECT ID FROM PP_PROJ_TEAM WHERE ID_VER <> %1 AND STATE = 'A' AND ID NOT "
                 "IN (SELECT ID FROM PP_PROJ_TEAM WHERE ID_VER = %1) ORDER BY ID LIMIT 1"_s.arg(v.id));
    ASSERT_GT(stranger, 0);
    struct Case {
        const char* what;
        std::function<void(TdmProjectTimeSheet&)> fault;
        std::function<void(TdmProjectTimeSheet&)> mend;
        QString shown; // a part of the error box's text
    };
    const auto dropLast = [](DataSet& t) {
        t.setFiltered(false);
        t.last();
        t.deleteRow();
        t.setFiltered(true);
    };
    const Case cases[] = {
        { "a member of another version's team",
            [&](TdmProjectTimeSheet& dm) { assign(dm, 3, stranger, 100); },
            [&](TdmProjectTimeSheet& dm) { dropLast(*dm.mdSources()); }, u"harmonogram nelze uložit"_s },
        { "a step depending on itself", [&](TdmProjectTimeSheet& dm) { depend(dm, 3, 3); },
            [&](TdmProjectTimeSheet& dm) { dropLast(*dm.mdRelations()); }, u"harmonogram nelze uložit"_s },
        { "a step without a name",
            [&](TdmProjectTimeSheet& dm) {
                dm.mdSteps()->setRecNo(4);
                StepCard card = dm.stepCard();
                card.name = u" "_s;
                ASSERT_EQ(dm.editStep(card).outcome, EditResult::Done);
            },
            [&](TdmProjectTimeSheet& dm) {
                dm.mdSteps()->setRecNo(4);
                StepCard card = dm.stepCard();
                card.name = u"Zase s názvem"_s;
                ASSERT_EQ(dm.editStep(card).outcome, EditResult::Done);
            },
            u"harmonogram"_s },
    };
    loginAs("novak");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto dm = load(v);
        // A sound edit beside the fault.
        dm->mdSteps()->setRecNo(2);
        StepCard card = dm->stepCard();
        card.name = u"Přejmenovaný úkol"_s;
        ASSERT_EQ(dm->editStep(card).outcome, EditResult::Done);
        c.fault(*dm);
        const auto before = schedule(v.id);
        const std::vector<StepLine> edited = stepsOf(*dm->mdSteps());
        const int sources = int(held(*dm->mdSources(), { u"ID"_s }).size());
        const int relations = int(held(*dm->mdRelations(), { u"ID"_s }).size());
        MessageBoxes::clearShown();

        EXPECT_FALSE(dm->saveChanges());
        expectSameRows(schedule(v.id), before);
        EXPECT_TRUE(dm->bProjectTimeSheetChanged);
        EXPECT_TRUE(dm->canSave());
        EXPECT_EQ(stepsOf(*dm->mdSteps()), edited);
        EXPECT_EQ(int(held(*dm->mdSources(), { u"ID"_s }).size()), sources);
        EXPECT_EQ(int(held(*dm->mdRelations(), { u"ID"_s }).size()), relations);
        EXPECT_TRUE(dm->mdSources()->filtered()) << "the filters back on";
        ASSERT_EQ(MessageBoxes::shown().size(), 1);
        EXPECT_EQ(MessageBoxes::shown()[0].kind, MessageBoxes::Kind::Error);
        EXPECT_TRUE(MessageBoxes::shown()[0].text.contains(c.shown))
            << MessageBoxes::shown()[0].text.toStdString();
        EXPECT_FALSE(MessageBoxes::shown()[0].text.startsWith(u"Chybný požadavek"_s))
            << "the prefix stripped";

        c.mend(*dm);
        ASSERT_TRUE(dm->saveChanges());
        EXPECT_EQ(
            db(u"SELECT NAME FROM PP_PROJ_TSH WHERE ID_VER = %1 AND STEP_NUMBER = 2"_s.arg(v.id)).toString(),
            u"Přejmenovaný úkol"_s);
        MessageBoxes::clearShown();
    }
}

// Anyone logged in reads a schedule; the project's creator, the version's editor and the
// administrator save it, a team member and an outsider are refused with nothing written, and
// nobody saves the schedule of a finished project.
TEST_F(TimeSheetOnServer, OnlyTheProjectsEditorsSaveTheSchedule)
{
    const ServerVersion v = version(3);
    struct Case {
        const char* login;
        bool finished;
        QString refusal; // empty: saved
    };
    const QString noRight = u"Nemáte oprávnění k této akci (editace projektu)."_s;
    const Case cases[] = {
        { "novak", false, {} },
        { "svobodova", false, {} },
        { "cerna", false, noRight },
        { "dvorak", false, noRight },
        { AppServerProcess::AdminLogin, false, {} },
        { AppServerProcess::AdminLogin, true, u"harmonogram ukončeného projektu nelze měnit."_s },
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.login) + (c.finished ? " finished" : ""));
        db(u"UPDATE PP_PROJ_VER SET ID_STATE = %1 WHERE ID = %2"_s.arg(c.finished ? 40 : 20).arg(v.id));
        loginAs(c.login);
        auto dm = load(v);
        ASSERT_TRUE(dm->loaded());
        const QString name = u"Úkol po změně %1"_s.arg(++round);
        dm->mdSteps()->setRecNo(3);
        StepCard card = dm->stepCard();
        card.name = name;
        ASSERT_EQ(dm->editStep(card).outcome, EditResult::Done);
        const auto before = schedule(v.id);
        MessageBoxes::clearShown();

        const bool saved = dm->saveChanges();
        EXPECT_EQ(saved, c.refusal.isEmpty());
        const QString stored
            = db(u"SELECT NAME FROM PP_PROJ_TSH WHERE ID_VER = %1 AND STEP_NUMBER = 3"_s.arg(v.id))
                  .toString();
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(stored, name);
            EXPECT_EQ(
                number(u"SELECT CHANGE_ID_AUTH FROM PP_PROJ_TSH WHERE ID_VER = %1 AND STEP_NUMBER = 3"_s.arg(
                    v.id)),
                auth(c.login));
            EXPECT_TRUE(MessageBoxes::shown().isEmpty());
        } else {
            expectSameRows(schedule(v.id), before);
            EXPECT_TRUE(dm->bProjectTimeSheetChanged);
            ASSERT_EQ(MessageBoxes::shown().size(), 1);
            EXPECT_EQ(MessageBoxes::shown()[0].text.trimmed(), c.refusal);
        }
        MessageBoxes::clearShown();
    }
    db(u"UPDATE PP_PROJ_VER SET ID_STATE = 20 WHERE ID = %1"_s.arg(v.id));
}
