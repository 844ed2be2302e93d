// The contract overview sheet of a contract with 200 obligations, three obliged subjects each, on
// the substitute server over loopback: read, laid out and written within 1.5 s of elapsed time
// (the connection's closing pause left out), beside what a program of its own would do instead:
// the same reads, then bare libxlsxwriter writing the same sheet (the same cells, looks, merges,
// column widths and row heights) directly.
#include "Interleaved.h"
#include "appserver/DemoServer.h"
#include "appserver/LoopbackSession.h"
#include "contracts/u_frmXLSRepContractDetail.h"
#include "lists/u_frmXLSReport.h"
#include "platform/DataSet.h"
#include "platform/MessageBoxes.h"
#include "server/u_ServerClass.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QHash>
#include <cstdio>
#include <stdexcept>
#include <xlsxwriter.h>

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
    QString rawPath;
    platform::Sheet laidOut; // the sheet the command lays out, for the bare writer

    SheetBench()
    {
        std::tie(project, version) = benchContract(*server.storage);
        server.start();
        app = std::make_unique<LoopbackSession<>>(server.port);
        app->login(AdminPassword);
        {
            TConnectionBracket bracket(*app);
            const platform::ResultTable list
                = serverTables::TdsnBondState(bracket.channel()).getResult(u"DEFAULT"_s);
            states.setColumnsFrom(list);
            states.appendFrom(list);
        }
        path = out.filePath(u"prehled.xlsx"_s);
        rawPath = out.filePath(u"bare.xlsx"_s);
        TfrmXLSReport::Desktop desktop;
        desktop.chooseSaveFile = [this](const QString&, bool) { return path; };
        desktop.openFile = [](const QString&) {};
        TfrmXLSReport::setDesktop(desktop);
        // The whole sheet once, checked, before anything is timed.
        const TContractSheetData data = reads();
        if (data.mdBond.rowCount() != Obligations || data.mdBondSubj.size() != size_t(Obligations)
            || data.mdBondSubj.back().rowCount() != SubjectsEach)
            throw std::runtime_error("the server does not answer the bench's obligations");
        laidOut = contractSheet(data, &states);
        sheet();
        if (!QFile::exists(path))
            throw std::runtime_error("the sheet was not written");
        bare();
        if (QFile(rawPath).size() < 1000)
            throw std::runtime_error("the bare writer wrote no sheet");
    }

    ~SheetBench() { TfrmXLSReport::setDesktop(TfrmXLSReport::systemDesktop()); }

    // The path: the command's whole work, answered "save" into the bench's file.
    void sheet()
    {
        platform::MessageBoxes::setNextAnswer(platform::MessageBoxes::Save);
        TfrmXLSRepContractDetail(*app, nullptr, &states).Execute(project, version);
    }

    // The same reads in a bracket.
    TContractSheetData reads()
    {
        TConnectionBracket bracket(*app);
        TContractSheetData data = readContractSheet(bracket.channel(), project, version);
        bracket.stop();
        return data;
    }

    // The reference: the reads, then the sheet written cell by cell with bare libxlsxwriter, one
    // format per look made once, as a hand-written exporter would. Its cells come from the laid-out
    // sheet, so both files hold the same; what a hand-written program spends choosing them (a few
    // hundred rows of text) is left out, in the reference's favour.
    void bare()
    {
        benchmark::DoNotOptimize(reads());
        writeBare(laidOut, rawPath);
    }

    static void writeBare(const platform::Sheet& sheet, const QString& file)
    {
        lxw_workbook* book = workbook_new(QFile::encodeName(file).constData());
        lxw_worksheet* ws = workbook_add_worksheet(book, nullptr);
        QHash<int, lxw_format*> formats; // by style, framed or not
        const auto format = [&](std::uint16_t style, bool framed) {
            lxw_format*& f = formats[style * 2 + (framed ? 1 : 0)];
            if (f)
                return f;
            const platform::SheetStyle& s = sheet.styles()[style];
            f = workbook_add_format(book);
            if (framed) {
                format_set_border(f, LXW_BORDER_THIN);
                format_set_border_color(f, LXW_COLOR_BLACK);
            }
            if (s.bold)
                format_set_bold(f);
            if (s.italic)
                format_set_italic(f);
            if (s.align == platform::SheetStyle::Left)
                format_set_align(f, LXW_ALIGN_LEFT);
            else if (s.align == platform::SheetStyle::Right)
                format_set_align(f, LXW_ALIGN_RIGHT);
            else if (s.align == platform::SheetStyle::Center) {
                format_set_align(f, LXW_ALIGN_CENTER);
                format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
            }
            if (s.brush != 0) {
                format_set_bg_color(f, lxw_color_t(s.brush & 0xFFFFFF));
                format_set_pattern(f, LXW_PATTERN_SOLID);
            }
            format_set_num_format(f, "0.00");
            return f;
        };
        for (int c = 1; c < sheet.columnCount(); ++c)
            if (sheet.columnWidth(c) != platform::Sheet::kDefaultColumnWidth)
                worksheet_set_column_pixels(
                    ws, lxw_col_t(c - 1), lxw_col_t(c - 1), sheet.columnWidth(c), nullptr);
        for (int r = 1; r < sheet.rowCount(); ++r)
            if (sheet.rowHeight(r) != platform::Sheet::kDefaultRowHeight)
                worksheet_set_row_pixels(ws, lxw_row_t(r - 1), sheet.rowHeight(r), nullptr);
        for (const platform::SheetMerge& m : sheet.merges()) {
            if (m.row < 1 || m.column < 1 || (m.rows == 1 && m.columns == 1))
                continue;
            const platform::SheetCell& c = sheet.cell(m.row, m.column);
            worksheet_merge_range(ws, lxw_row_t(m.row - 1), lxw_col_t(m.column - 1),
                lxw_row_t(m.row + m.rows - 2), lxw_col_t(m.column + m.columns - 2), "",
                format(c.style, c.kind != platform::SheetCell::Empty));
        }
        for (int r = 1; r < sheet.rowCount(); ++r) {
            for (int c = 1; c < sheet.columnCount(); ++c) {
                const platform::SheetCell& cell = sheet.cell(r, c);
                const auto row = lxw_row_t(r - 1);
                const auto col = lxw_col_t(c - 1);
                switch (cell.kind) {
                case platform::SheetCell::Text:
                    worksheet_write_string(
                        ws, row, col, cell.text.toUtf8().constData(), format(cell.style, true));
                    break;
                case platform::SheetCell::Number:
                    worksheet_write_number(ws, row, col, cell.number, format(cell.style, true));
                    break;
                case platform::SheetCell::Formula:
                    worksheet_write_formula_num(ws, row, col, cell.text.toUtf8().constData(),
                        format(cell.style, true), sheet.value(r, c));
                    break;
                case platform::SheetCell::Empty:
                    if (cell.style != 0 && sheet.style(r, c).brush != 0 && !sheet.mergeAt(r, c))
                        worksheet_write_blank(ws, row, col, format(cell.style, false));
                    break;
                }
            }
        }
        if (workbook_close(book) != LXW_NO_ERROR)
            throw std::runtime_error("the bare writer failed");
    }
};

SheetBench& bench()
{
    return bench::fixture<SheetBench>();
}

// Elapsed time is the goal's measure: the user waits on the server's answers. The bare writer
// is a figure beside it: the layout and the sheet writer's share of what the user waits.
void BM_ContractSheetOnLoopbackWall(benchmark::State& state)
{
    SheetBench& b = bench();
    bench::interleave(
        state, { bench::Target::Figure, 0 }, [&] { b.sheet(); }, [&] { b.bare(); }, 1, bench::Clock::Wall);
    bench::goal(state, 1500);
}
BENCHMARK(BM_ContractSheetOnLoopbackWall)->Unit(benchmark::kMillisecond)->Iterations(bench::samples(9));

// The CPU time of client and server together, less swayed by the neighbours on a shared machine.
void BM_ContractSheetOnLoopbackCpu(benchmark::State& state)
{
    SheetBench& b = bench();
    bench::interleave(
        state, { bench::Target::Figure, 0 }, [&] { b.sheet(); }, [&] { b.bare(); });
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
