// Every column a client window, report or sheet reads from a server answer is in the answer of the
// substitute server with its demo data. The columns come from the client's own declarations: the
// declared registers (their list, icons, lines under the list and dialog fields), the columns
// read by name from a method's answer (declared once beside their readers), and the fields of
// the printed project summary. A renamed or missing column fails here, not in a user's window.
#include "app/ClientOnServer.h"
#include "planning/u_dmProjectTimeSheet.h"
#include "platform/ServerChannel.h"
#include "project/u_ProjectTables.h"
#include "project/u_dmProject.h"
#include "project/u_dmProjectList.h"
#include "projectinfo/u_ProjectDetailReport.h"
#include "server/u_AnswerColumns.h"
#include "server/u_Filtr.h"
#include "server/u_ServerClass.h"
#include "toolkit/u_Registers.h"
#include "toolkit/u_dmRegister.h"
#include "u_SubsystemWindows.h"

#include <QDate>
#include <QSet>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <optional>

using namespace Qt::StringLiterals;
using namespace registers;

namespace {

// The registers of the subsystems above the toolkit join the catalogue as the program starts.
const bool columnsDeclared = (registerSubsystemWindows(), true);

QSet<QString> namesOf(const platform::ResultTable& answer)
{
    QSet<QString> names;
    for (const platform::ResultColumn& c : answer.columns)
        names.insert(c.name.toUpper());
    return names;
}

// The table answers of the client's calls while a reader runs, in order.
class AnswerLog {
public:
    AnswerLog()
    {
        platform::observeCalls([this](const QString& method, const std::vector<platform::MethodValue>&,
                                   const platform::MethodValue& answer) {
            if (const auto* table = std::get_if<platform::ResultTable>(&answer))
                m_tables.emplace_back(method, *table);
        });
    }
    ~AnswerLog() { platform::observeCalls({}); }
    void clear() { m_tables.clear(); }
    // The last table answered, with its method; none when nothing answered a table.
    std::optional<std::pair<QString, platform::ResultTable>> last() const
    {
        if (m_tables.empty())
            return std::nullopt;
        return m_tables.back();
    }

    // The last answer of that method; null when it answered none.
    const platform::ResultTable* lastOf(const QString& method) const
    {
        for (auto at = m_tables.rbegin(); at != m_tables.rend(); ++at)
            if (at->first == method)
                return &at->second;
        return nullptr;
    }

private:
    std::vector<std::pair<QString, platform::ResultTable>> m_tables;
};

// What one reader reads of one answer, and what the answer lacks.
struct Reading {
    QString reader;
    QString method;
    QStringList columns;
    QSet<QString> answered;

    QStringList missing() const
    {
        QStringList out;
        for (const QString& c : columns)
            if (!answered.contains(c.toUpper()))
                out << c;
        out.removeDuplicates();
        return out;
    }
};

ClientOnServer* env = nullptr;

class ClientColumns : public testing::Test {
protected:
    static void SetUpTestSuite() { env = new ClientOnServer; }
    static void TearDownTestSuite()
    {
        delete env;
        env = nullptr;
    }

    // A version with rows in most of a project's lists: the one with the largest team.
    // The active versions of the active projects, in id order.
    static std::vector<std::pair<qint64, qint64>> otherVersions()
    {
        std::vector<std::pair<qint64, qint64>> out;
        for (const QVariant& v : env->behindTheClientRows(
                 u"SELECT v.ID_PROJ || ',' || v.ID FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = v.ID_PROJ AND "
                 "p.ACTIVE_VERSION = v.VERSION WHERE p.STATE = 'A' ORDER BY v.ID"_s)) {
            const QStringList ids = v.toString().split(u',');
            out.emplace_back(ids.value(0).toLongLong(), ids.value(1).toLongLong());
        }
        return out;
    }

    static std::pair<qint64, qint64> richVersion()
    {
        const QStringList ids
            = env->behindTheClient(
                     u"SELECT v.ID_PROJ || ',' || v.ID FROM PP_PROJ_VER v JOIN PP_PROJ p ON "
                     "p.ID = v.ID_PROJ AND p.ACTIVE_VERSION = v.VERSION WHERE p.STATE = 'A' ORDER "
                     "BY (SELECT COUNT(*) FROM PP_PROJ_TEAM t WHERE t.ID_VER = v.ID) DESC, v.ID "
                     "LIMIT 1"_s)
                  .toString()
                  .split(u',');
        return { ids.value(0).toLongLong(), ids.value(1).toLongLong() };
    }
};

// The columns a register reads of its list: the grid's and the export's (the client's own lookups
// aside), its row pictures, the lines under it and the column it hangs on.
QStringList listColumns(const Declaration& d)
{
    QSet<QString> own;
    for (const LookupColumn& l : d.lookups)
        own.insert(l.column);
    QStringList columns;
    for (const std::vector<platform::Column>* set : { &d.columns, &d.exportColumns })
        for (const platform::Column& c : *set)
            if (!own.contains(c.name))
                columns << c.name;
    for (const IconColumn& i : d.icons)
        columns << i.column;
    for (const RowInfo& r : d.rowInfo)
        if (r.levelsUp() == 0)
            columns << r.column;
    if (!d.scopeColumn.isEmpty())
        columns << d.scopeColumn;
    columns.removeDuplicates();
    return columns;
}

// The columns its dialog reads of the record it loads.
QStringList dialogColumns(const Declaration& d)
{
    QStringList columns;
    for (const Field& f : d.fields) {
        if (!f.column.isEmpty())
            columns << f.column;
        if (!f.idColumn.isEmpty())
            columns << f.idColumn;
    }
    columns.removeDuplicates();
    return columns;
}

// A uniform list filtered on one column, read whole.
template <class Client>
platform::ResultTable byVersion(platform::ServerChannel& channel, const QString& column, qint64 value)
{
    TFiltrList filter;
    filter.AddField(column, QString::number(value), TOperator::opEqual, false);
    Client client(channel);
    client.setFiltr(TFiltrList::ToJSON(&filter), u"DEFAULT"_s);
    return client.getResult(u"DEFAULT"_s);
}

// How each method whose answer a window reads by declared names is called, on the demo version.
using Call = std::function<platform::ResultTable(platform::ServerChannel&, qint64 project, qint64 version)>;
const std::map<QString, Call>& calls()
{
    static const std::map<QString, Call> all = {
        { u"TdsnProject.getRecordVer"_s,
            [](platform::ServerChannel& c, qint64, qint64 version) {
                return TdsnProjectClient(c).getRecordVer(version);
            } },
        { u"TdsnProject.getRecordInit"_s,
            [](platform::ServerChannel& c, qint64 project, qint64 version) {
                return TdsnProjectClient(c).getRecordInit(project, version);
            } },
        { u"TdsnProjectSubj.getResult"_s,
            [](platform::ServerChannel& c, qint64, qint64 version) {
                return byVersion<TdsnProjectSubjClient>(c, u"ID_VER"_s, version);
            } },
        { u"TdsnProjectBond.getResult"_s,
            [](platform::ServerChannel& c, qint64, qint64 version) {
                return byVersion<TdsnProjectBondClient>(c, u"ID_VER"_s, version);
            } },
        { u"TdsnProjectBondSubj.getResult"_s,
            [](platform::ServerChannel& c, qint64, qint64) {
                return byVersion<TdsnProjectBondSubjClient>(c, u"ID_BOND"_s,
                    env->behindTheClient(u"SELECT MIN(ID_BOND) FROM PP_PROJ_BOND_SUBJ"_s).toLongLong());
            } },
    };
    return all;
}

} // namespace

TEST_F(ClientColumns, EveryColumnAClientReadsIsInTheServersAnswer)
{
    ASSERT_TRUE(columnsDeclared);
    ASSERT_TRUE(env->app->ServerConnected());
    const auto [project, version] = richVersion();
    ASSERT_GT(version, 0);
    std::vector<Reading> readings;
    QStringList unread; // readers that got no answer to check

    // The project list window's own lists and report tables, beside the declared registers.
    TdmProject projects(*env->app);
    projects.initModule();
    std::vector<const Declaration*> registersRead = declaredRegisters();
    registersRead.push_back(&projects.projectList());
    registersRead.push_back(&projects.contractList());

    // The declared registers: the list as its export reads it, and a record as its dialog does.
    {
        AnswerLog log;
        for (const Declaration* d : registersRead) {
            platform::MessageBoxes::reset();
            TdmRegister dm(*d, *env->app, nullptr, project, version);
            // The page as the grid shows it, then the whole list as the export reads it (where the
            // module has that call).
            log.clear();
            dm.pgntn()->FirstPage();
            const auto page = log.last();
            log.clear();
            dm.getAllRecords();
            const auto whole = log.last();
            for (const auto& answer : { page, whole })
                if (answer)
                    readings.push_back({ u"register "_s + d->name, answer->first, listColumns(*d),
                        namesOf(answer->second) });
            if (!page) {
                QStringList told;
                for (const auto& box : platform::MessageBoxes::shown())
                    told << box.text;
                unread << d->name + u" (list) "_s + told.join(u"; "_s);
                continue;
            }
            if (d->fields.empty())
                continue;
            // A list of a project or a version without rows on the demo version: the first other
            // version whose list has one gives the record.
            qint64 id = dm.md()->isEmpty() ? 0 : dm.md()->value(0, IdColumn).toLongLong();
            if (id <= 0 && (d->scope == Scope::Project || d->scope == Scope::Version))
                for (const auto& [otherProject, otherVersion] : otherVersions()) {
                    TdmRegister other(*d, *env->app, nullptr, otherProject, otherVersion);
                    other.pgntn()->FirstPage();
                    if (!other.md()->isEmpty()) {
                        id = other.md()->value(0, IdColumn).toLongLong();
                        break;
                    }
                }
            if (id <= 0) {
                unread << d->name + u" (dialog: no row)"_s;
                continue;
            }
            TConnectionBracket bracket(*env->app);
            const platform::ResultTable record = d->calls.record ? d->calls.record(bracket.channel(), id)
                                                                 : d->proxy(bracket.channel())->getRecord(id);
            readings.push_back({ u"dialog "_s + d->dialogCaption + u" ("_s + d->name + u")"_s, u"getRecord"_s,
                dialogColumns(*d), namesOf(record) });
        }
    }

    // The declared tables of the project card's data modules, each filled from one answer.
    {
        AnswerLog log;
        TdmProjectList dm(*env->app, nullptr, project, version);
        dm.initModule();
        const std::pair<const platform::DataSet*, const char*> tables[]
            = { { dm.mdProject, "TdsnProject.getRecordMain" }, { dm.mdVersion, "TdsnProject.getRecordVer" },
                  { dm.mdTeam, "TdsnProjectTeam.getResult" },
                  { dm.mdEditor, "TdsnProjectEditor.getResult" } };
        for (const auto& [table, method] : tables) {
            Reading r { u"project card "_s + table->objectName(), QLatin1String(method), {}, {} };
            for (const platform::Column& c : table->columns())
                r.columns << c.name;
            if (const platform::ResultTable* answer = log.lastOf(r.method))
                r.answered = namesOf(*answer);
            readings.push_back(r);
        }
        TConnectionBracket bracket(*env->app);
        Reading init { u"project dialog and detail tab"_s, u"TdsnProject.getRecordInit"_s, {},
            namesOf(TdsnProjectClient(bracket.channel()).getRecordInit(project, version)) };
        for (const platform::Column& c : projectInitColumns())
            init.columns << c.name;
        readings.push_back(init);
    }

    // The project list window's tables, each filled from one answer (the cache's lookups aside).
    {
        AnswerLog log;
        TdmRegister list(projects.projectList(), *env->app);
        list.pgntn()->FirstPage();
        ASSERT_FALSE(list.md()->isEmpty());
        const qint64 year = QDate::currentDate().year();
        const std::pair<platform::DataSet*, std::function<void()>> tables[] = {
            { projects.mdProjectVer, [&] { projects.LoadProjectVer(*list.md()); } },
            { projects.mdProjectAction, [&] { projects.LoadProjectActions(*list.md()); } },
            { projects.mdGetProjectListFin, [&] { projects.LoadProjectBudg(year, 0); } },
            { projects.mdGetProjectListCost, [&] { projects.LoadProjectCost(year); } },
            { projects.mdGetProjectSources,
                [&] { projects.LoadProjectSource(list.md()->value(IdColumn).toLongLong()); } },
        };
        for (const auto& [table, load] : tables) {
            log.clear();
            load();
            const auto answer = log.last();
            Reading r { u"project list "_s + table->objectName(), answer ? answer->first : u"no answer"_s, {},
                answer ? namesOf(answer->second) : QSet<QString>() };
            for (const platform::Column& c : table->columns())
                if (!c.lookup)
                    r.columns << c.name;
            readings.push_back(r);
        }
    }

    // The schedule's tables, each filled from one answer; the row keys (ID_TEMP, ID_TEMP_PREV) are
    // the data module's own, given to the rows as they come.
    {
        AnswerLog log;
        TdmProjectTimeSheet schedule(*env->app, nullptr, project, version);
        schedule.initDataModul();
        const std::pair<const platform::DataSet*, const char*> tables[]
            = { { schedule.mdSteps(), "TdsnProjectTimeSheet.getStepResult" },
                  { schedule.mdSources(), "TdsnProjectTimeSheet.getSourceRelationResult" },
                  { schedule.mdRelations(), "TdsnProjectTimeSheet.getStepRelationResult" },
                  { schedule.mdProjectTeam(), "TdsnProjectTeam.getResult" } };
        for (const auto& [table, method] : tables) {
            Reading r { u"schedule "_s + table->objectName(), QLatin1String(method), {}, {} };
            for (const platform::Column& c : table->columns())
                if (!c.lookup && c.name != u"ID_TEMP"_s && c.name != u"ID_TEMP_PREV"_s)
                    r.columns << c.name;
            if (const platform::ResultTable* answer = log.lastOf(r.method))
                r.answered = namesOf(*answer);
            readings.push_back(r);
        }
    }

    // The columns read by name from a method's answer.
    for (const TAnswerColumns* read : answers::all()) {
        const auto call = calls().find(read->method);
        if (call == calls().end()) {
            ADD_FAILURE() << "no call of " << read->method.toStdString() << " for "
                          << read->reader.toStdString();
            continue;
        }
        TConnectionBracket bracket(*env->app);
        readings.push_back({ read->reader, read->method, read->columns,
            namesOf(call->second(bracket.channel(), project, version)) });
    }

    // The printed project summary: each field's column in the table it prints from.
    {
        TProjectDetailTables tables;
        TConnectionBracket bracket(*env->app);
        const auto failure = readProjectDetail(bracket.channel(), project, version, tables);
        EXPECT_FALSE(failure) << (failure ? failure->message().toStdString() : std::string());
        TProjectDetailSections on;
        on.fill(true);
        const reports::Report report = projectDetailReport(tables, on);
        std::map<const platform::DataSet*, Reading> bySource;
        const std::pair<const platform::DataSet*, const char*> sources[]
            = { { &tables.mdProjectInit, "TdsnProject.getRecordInit" },
                  { &tables.mdProjectTeam, "TdsnProjectTeam.getResult" },
                  { &tables.mdProjectPlan, "TdsnProjectPlan.getResult" },
                  { &tables.mdProjectAppr, "TdsnProjectAppr.getResult" },
                  { &tables.mdProjectDocs, "TdsnProjectDocs.getListDocs" },
                  { &tables.mdProjectFinancial, "TdsnProjectBillReport.getResult" },
                  { &tables.mdProjectDeci, "TdsnProjectDeci.getResult" },
                  { &tables.mdProjectDemini, "TdsnProjectDemini.getResult" },
                  { &tables.mdProjectIndicator, "TdsnProjectIndicator.getResult" } };
        for (const auto& [table, method] : sources) {
            Reading r { u"project summary"_s, QLatin1String(method), {}, {} };
            for (int c = 0; c < table->columnCount(); ++c)
                r.answered.insert(table->column(c).name.toUpper());
            bySource.emplace(table, r);
        }
        for (const reports::Section& s : report.sections) {
            const auto note = [&](const platform::DataSet* table, const QString& column) {
                if (!table || column.isEmpty())
                    return;
                const auto at = bySource.find(table);
                ASSERT_NE(at, bySource.end()) << "a summary table outside the nine sources";
                at->second.columns << column;
            };
            note(s.table, s.groupColumn);
            std::vector<const reports::Band*> bands;
            for (const reports::Band& b : s.headings)
                bands.push_back(&b);
            for (const reports::Band& b : s.details)
                bands.push_back(&b);
            if (s.group)
                bands.push_back(&*s.group);
            if (s.footer)
                bands.push_back(&*s.footer);
            for (const reports::Band* b : bands)
                for (const reports::Field& f : b->fields)
                    note(f.table ? f.table : s.table, f.column);
        }
        for (auto& [table, r] : bySource)
            readings.push_back(std::move(r));
    }

    QStringList faults;
    for (const Reading& r : readings)
        if (const QStringList missing = r.missing(); !missing.isEmpty())
            faults << r.reader + u": "_s + r.method + u" lacks "_s + missing.join(u", "_s);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u"\n"_s).toStdString();
    // Every register read its list; a dialog without a row to load is only told.
    for (const QString& u : unread)
        EXPECT_FALSE(u.contains(u"(list)"_s)) << u.toStdString();
    if (!unread.isEmpty())
        std::cout << "not read: " << unread.join(u"; "_s).toStdString() << '\n';
}
