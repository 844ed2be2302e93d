// The contract overview sheet of a contract with 200 obligations, three obliged subjects each, on
// the substitute server over loopback: read, laid out and written within 1.5 s of elapsed time
// (the connection's closing pause left out), beside the same reads alone (what the layout and the
// file add to the wire).
#include "Interleaved.h"
#include "appserver/DemoServer.h"
#include "appserver/LoopbackSession.h"
#include "lists/u_frmXLSReport.h"
#include "platform/DataSet.h"
#include "platform/MessageBoxes.h"
#include "projectinfo/u_frmXLSRepContractDetail.h"
#include "server/u_ServerClass.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <cstdio>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

constexpr const char* AdminPassword = "Bench-Admin-1";
constexpr int Obligations = 200;
constexpr int SubjectsEach = 3;

// The active version of a demo contract, its obligations replaced by the bench's: three parties
// of its own and 200 obligations, each with all three parties as obliged subjects.
std::pair<qint64, qint64> benchContract(appserver::Storage& storage)
{
    return storage.write([](QSqlDatabase& db) {
        using appserver::run;
        using appserver::scalar;
        QSqlQuery pick = run(db,
            u"SELECT p.ID, v.ID FROM PP_PROJ p JOIN PP_PROJ_VER v ON v.ID_PROJ = p.ID AND v.VERSION = "
            "p.ACTIVE_VERSION WHERE p.ID_CAT = 2 AND p.STATE = 'A' ORDER BY p.ID LIMIT 1"_s);
        if (!pick.next())
            throw std::runtime_error("no contract in the demo");
        const qint64 project = pick.value(0).toLongLong();
        const qint64 version = pick.value(1).toLongLong();
        run(db,
            u"DELETE FROM PP_PROJ_BOND_SUBJ WHERE ID_BOND IN (SELECT ID FROM PP_PROJ_BOND WHERE ID_VER = ?)"_s,
            { version });
        run(db, u"DELETE FROM PP_PROJ_BOND WHERE ID_VER = ?"_s, { version });
        std::vector<qint64> parties;
        for (int s = 0; s < SubjectsEach; ++s) {
            run(db,
                u"INSERT INTO PP_PROJ_SUBJ (ID_VER, ID_SUBJ, EXTERNAL_FLAG, SUBJ_TYPE, BUSSINESS_NAME, ICO, "
                "ADDRESS, STATE) VALUES (?, -1, 'A', 'MEMB', ?, ?, ?, 'A')"_s,
                { version, u"Stavební firma %1 s.r.o."_s.arg(s + 1), u"2%1"_s.arg(s, 7, 10, QLatin1Char('0')),
                    u"Průmyslová %1, 700 30 Kormidov"_s.arg(10 + s) });
            parties.push_back(scalar(db, u"SELECT last_insert_rowid()"_s).toLongLong());
        }
        const qint64 state = scalar(db, u"SELECT MIN(ID) FROM PP_BOND_STATE"_s).toLongLong();
        for (int b = 0; b < Obligations; ++b) {
            const QDate due = QDate(2026, 1, 15).addDays(7 * b);
            run(db,
                u"INSERT INTO PP_PROJ_BOND (ID_VER, ID_STATE, NAME, DATE_FULFILLMENT, TEXT_FULFILLMENT, "
                "DATE_DURATION, TEXT_DURATION, NOTIF, STATE) VALUES (?, ?, ?, ?, ?, ?, ?, 'A', 'A')"_s,
                { version, state + b % 3, u"Předání části díla č. %1 včetně dokumentace"_s.arg(b + 1),
                    due.toString(Qt::ISODate) + u" 00:00:00.000"_s, u"do %1 dnů od výzvy"_s.arg(10 + b % 20),
                    due.addYears(2).toString(Qt::ISODate) + u" 00:00:00.000"_s, u"záruka 24 měsíců"_s });
            const qint64 bond = scalar(db, u"SELECT last_insert_rowid()"_s).toLongLong();
            for (qint64 party : parties)
                run(db, u"INSERT INTO PP_PROJ_BOND_SUBJ (ID_BOND, ID_PROJECT_SUBJ) VALUES (?, ?)"_s,
                    { bond, party });
        }
        return std::pair { project, version };
    });
}

struct SheetBench {
    DemoServer server { AdminPassword, 1000 };
    qint64 project = 0;
    qint64 version = 0;
    std::unique_ptr<LoopbackSession<>> app;
    platform::DataSet states;
    QTemporaryDir out;
    QString path;

    SheetBench()
    {
        std::tie(project, version) = benchContract(*server.storage);
        server.start();
        app = std::make_unique<LoopbackSession<>>(server.port);
        app->Connect(u"kormid"_s, u"admin"_s, QString::fromLatin1(AdminPassword), 0);
        {
            TConnectionBracket bracket(*app);
            const platform::ResultTable list
                = serverTables::TdsnBondState(bracket.channel()).getResult(u"DEFAULT"_s);
            states.setColumnsFrom(list);
            states.appendFrom(list);
        }
        path = out.filePath(u"prehled.xlsx"_s);
        TfrmXLSReport::Desktop desktop;
        desktop.chooseSaveFile = [this](const QString&, bool) { return path; };
        desktop.openFile = [](const QString&) {};
        TfrmXLSReport::setDesktop(desktop);
        // The whole sheet once, checked, before anything is timed.
        const TContractSheetData data = reads();
        if (data.mdBond.rowCount() != Obligations || data.mdBondSubj.size() != size_t(Obligations)
            || data.mdBondSubj.back().rowCount() != SubjectsEach)
            throw std::runtime_error("the server does not answer the bench's obligations");
        sheet();
        if (!QFile::exists(path) || app->errors > 0)
            throw std::runtime_error("the sheet was not written");
    }

    ~SheetBench() { TfrmXLSReport::setDesktop(TfrmXLSReport::systemDesktop()); }

    // The path: the command's whole work, answered "save" into the bench's file.
    void sheet()
    {
        platform::MessageBoxes::setNextAnswer(platform::MessageBoxes::Save);
        TfrmXLSRepContractDetail(*app, nullptr, &states).Execute(project, version);
    }

    // The reference: the same reads in a bracket, nothing laid out or written.
    TContractSheetData reads()
    {
        TConnectionBracket bracket(*app);
        TContractSheetData data = readContractSheet(bracket.channel(), project, version);
        bracket.stop();
        return data;
    }
};

SheetBench& bench()
{
    return bench::fixture<SheetBench>();
}

// Elapsed time is the goal's measure: the user waits on the server's answers.
void BM_ContractSheetOnLoopbackWall(benchmark::State& state)
{
    SheetBench& b = bench();
    bench::interleave(
        state, { bench::Target::Figure, 0 }, [&] { b.sheet(); }, [&] { b.reads(); }, 1, bench::Clock::Wall);
    bench::goal(state, 1500);
}
BENCHMARK(BM_ContractSheetOnLoopbackWall)->Unit(benchmark::kMillisecond)->Iterations(bench::samples(9));

// The CPU time of client and server together, less swayed by the neighbours on a shared machine.
void BM_ContractSheetOnLoopbackCpu(benchmark::State& state)
{
    SheetBench& b = bench();
    bench::interleave(
        state, { bench::Target::Figure, 0 }, [&] { b.sheet(); }, [&] { b.reads(); });
    bench::goal(state, 1500);
}
BENCHMARK(BM_ContractSheetOnLoopbackCpu)->Unit(benchmark::kMillisecond)->Iterations(bench::samples(9));

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication qapp(argc, argv);
    const int result = bench::runBenchmarks(argc, argv);
    bench::endFixture<SheetBench>();
    return result;
}
