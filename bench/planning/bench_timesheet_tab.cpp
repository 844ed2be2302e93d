// The schedule tab at size, on a channel that answers from memory:
//   - repainting the visible page of the step grid of 20,000 steps (bold parents, indented names,
//     the notification icon) within 5 ms, beside the same page drawn by the grid's plain delegate;
//   - the resource overview of 50 members, 2,000 steps and 4,000 assignments under 10 ms, beside
//     the same overview built from plain vectors.
#include "Interleaved.h"
#include "ScheduleAnswers.h"
#include "planning/u_dmProjectTimeSheet.h"
#include "planning/u_frmProjectTimeSheet.h"
#include "platform/DataSet.h"
#include "platform/widgets/DataGrid.h"

#include <QApplication>
#include <QHash>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

using namespace Qt::StringLiterals;

namespace {

using namespace scheduleBench;

// Both grids read one data set and are brought to the same size, scroll position and header state,
// so the two timed renders differ by how the grids draw, not by what they show.
void BM_StepGridPage20k(benchmark::State& state)
{
    BenchSession session;
    answerSchedule(*session.channel, 20'000, 1, 1);
    TfrmProjectTimeSheet tab(session, nullptr, 7, Version);
    tab.resize(1400, 800);
    tab.show();
    platform::DataGrid& grid = *tab.stepGrid();
    // A page in the middle of the schedule.
    tab.dmData()->mdSteps()->setRecNo(10'000);
    // Pending layout and paint events run first, because the next line halves the scroll bar's
    // maximum and needs the range of the loaded grid.
    QApplication::processEvents();
    grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum() / 2);
    // The same page of the same table, drawn by the plain delegate.
    platform::DataGrid plain;
    plain.setDataSet(tab.dmData()->mdSteps());
    // A view does not take ownership of its delegate, so the parent given here is what frees it.
    plain.setItemDelegate(new QStyledItemDelegate(&plain));
    plain.resize(grid.size());
    plain.show();
    QApplication::processEvents();
    // A scroll bar clamps its value to its range, so this has to follow the show and the event run
    // above.
    plain.verticalScrollBar()->setValue(grid.verticalScrollBar()->value());
    plain.horizontalHeader()->restoreState(grid.horizontalHeader()->saveState());
    QApplication::processEvents();
    // The images are made once, outside the timed work, and each run paints over the last one's
    // page.
    QImage page(grid.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QImage reference(plain.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    bench::interleave(
        state, { bench::Target::Figure, 0 },
        [&] {
            QPainter p(&page);
            grid.viewport()->render(&p);
        },
        [&] {
            QPainter p(&reference);
            plain.viewport()->render(&p);
        });
    if (tab.dmData()->mdSteps()->recordCount() != 20'000)
        state.SkipWithError("the schedule did not load");
    // Both end rows count: a page from row 9,990 to row 10,019 gives 30.
    state.counters["rows_shown"] = double(grid.rowAt(grid.viewport()->height() - 1) - grid.rowAt(0) + 1);
    bench::goal(state, 5);
}
BENCHMARK(BM_StepGridPage20k)->Unit(benchmark::kMillisecond)->Iterations(bench::samples(60));

// Times loadSources() on tables that are already loaded, against a floor that joins copies of the
// same rows in memory. The row counts of the two results are compared at the end.
void BM_ResourceOverview(benchmark::State& state)
{
    constexpr int members = 50;
    BenchSession session;
    answerSchedule(*session.channel, 2'000, 4'000, 1, members);
    TdmProjectTimeSheet dm(session, nullptr, 7, Version);
    dm.loadTimeSheet();
    // The floor: for each member in team order, his steps in schedule order, from plain vectors.
    struct Line {
        QString name, step;
        qint64 start, stop;
        qlonglong share;
    };
    std::vector<qint64> team;
    std::vector<QString> names;
    for (int m = 0; m < dm.mdProjectTeam()->recordCount(); ++m) {
        team.push_back(dm.mdProjectTeam()->value(m, u"ID"_s).toLongLong());
        names.push_back(dm.mdProjectTeam()->value(m, u"FULL_NAME"_s).toString());
    }
    struct Step {
        QString key, name;
        qint64 start, stop;
    };
    std::vector<Step> steps;
    for (int s = 0; s < dm.mdSteps()->recordCount(); ++s)
        steps.push_back(
            { dm.mdSteps()->value(s, u"ID_TEMP"_s).toString(), dm.mdSteps()->value(s, u"NAME"_s).toString(),
                dm.mdSteps()->value(s, u"START_DATE"_s).value<platform::DateTime>().msecs(),
                dm.mdSteps()->value(s, u"STOP_DATE"_s).value<platform::DateTime>().msecs() });
    // Member ID, then step key, to that member's share in the step.
    QHash<qint64, QHash<QString, double>> shares;
    // Copied once before the timing, with the filter lifted so that the rows of all members come
    // along, then filtered again for the code under test.
    const std::vector<std::pair<qint64, std::pair<QString, double>>> sources = [&] {
        std::vector<std::pair<qint64, std::pair<QString, double>>> out;
        platform::DataSet& t = *dm.mdSources();
        t.setFiltered(false);
        for (int i = 0; i < t.recordCount(); ++i)
            out.push_back({ t.value(i, u"ID_MEM"_s).toLongLong(),
                { t.value(i, u"ID_TEMP"_s).toString(), t.value(i, u"SNIP"_s).toDouble() } });
        t.setFiltered(true);
        return out;
    }();
    std::vector<Line> lines;
    bench::interleave(
        state, { bench::Target::Figure, 0 }, [&] { dm.loadSources(); },
        [&] {
            // Without clearing, lines would grow with every run and the count check below would
            // fail.
            shares.clear();
            lines.clear();
            for (const auto& [member, share] : sources) {
                auto& ofMember = shares[member];
                // The first share of a member in a step wins: 40 followed by 60 for the same pair
                // stays 40.
                if (!ofMember.contains(share.first))
                    ofMember.insert(share.first, share.second);
            }
            for (size_t m = 0; m < team.size(); ++m) {
                const auto found = shares.constFind(team[m]);
                // A member without assignments gets no heading line.
                if (found == shares.cend())
                    continue;
                // The heading line carries only the name; a member with three matching steps
                // therefore adds four lines.
                lines.push_back({ names[m], {}, 0, 0, 0 });
                for (const Step& s : steps) {
                    const auto share = found->constFind(s.key);
                    // An assignment whose key matches no step adds nothing. The cast drops the
                    // fraction, so 33.7 becomes 33.
                    if (share != found->cend())
                        lines.push_back({ {}, s.name, s.start, s.stop, qlonglong(*share) });
                }
            }
            // Keeps the compiler from discarding the floor's work as unused.
            benchmark::DoNotOptimize(lines.data());
        });
    state.counters["overview_rows"] = double(dm.mdSourcePreview()->recordCount());
    // Here lines holds the floor's last run. Only the number of rows is compared, not their
    // contents.
    if (dm.mdSourcePreview()->recordCount() != int(lines.size()))
        state.SkipWithError("the overview and its floor differ");
    bench::goal(state, 10);
}
BENCHMARK(BM_ResourceOverview)->Unit(benchmark::kMillisecond)->Iterations(bench::samples(40));

} // namespace

int main(int argc, char** argv)
{
    // Must precede the application object, since Qt chooses its platform plugin while constructing
    // it.
    bench::offscreenByDefault();
    QApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
