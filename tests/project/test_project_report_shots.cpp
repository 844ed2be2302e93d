// Pictures of the project list's report grids for looking at; written only when KORMID_SHOT_DIR
// names a folder.
#include "ProjectReportAnswers.h"
#include "platform/widgets/SheetView.h"
#include "project/u_ProjectBudgReport.h"
#include "project/u_ProjectCostReport.h"
#include "support/WindowShots.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Three projects with sums in the hundreds of thousands.
void fillDemo(platform::DataSet& t, const QString& prefix, const QString& whole)
{
    // Number and amount both follow from the index, so the third project is P-2025/003 with 250000
    // * 3 = 750000 as its base sum.
    const char* names[] = { "Revitalizace Komenského sadů", "Rekonstrukce knihovny", "Cyklostezka Odra" };
    for (int i = 0; i < 3; ++i)
        addProject(t, 100 + i, u"P-2025/%1"_s.arg(i + 1, 3, 10, QChar(u'0')), QString::fromUtf8(names[i]),
            250000.0 * (i + 1), prefix, whole);
}

QString czech(const QString& key)
{
    // Keeps what follows the first backslash and drops the common prefix, so
    // frmProject\Project_Budg_Rep_Project_Cost appears in the picture as Project_Cost.
    return key.section(u'\\', 1).replace(u"Project_Budg_Rep_"_s, QString());
}

} // namespace

TEST(ProjectReportShots, ScreenshotsOfTheGrids)
{
    SKIP_WITHOUT_SHOT_FOLDER();
    // The sheets are declared here because the report objects below are temporaries. What they
    // build has to remain for the views in the loop.
    platform::Sheet budg, cost;
    platform::DataSet fin = answerTable(u"SUMA_NAKLADY_"_s, u"VSE"_s);
    fillDemo(fin, u"SUMA_NAKLADY_"_s, u"VSE"_s);
    platform::DataSet costs = answerTable(u"SUMA_COST_"_s, u"ALL"_s);
    fillDemo(costs, u"SUMA_COST_"_s, u"ALL"_s);
    // The one section returns the same data set as the whole report, so its block and the totals
    // show the same projects.
    TProjectBudgReport(budg, czech)
        .BuildBudgReport(
            2025, { u"Doprava"_s }, {}, fin, [&](int) -> const platform::DataSet& { return fin; });
    TProjectCostReport(cost).BuildCostReport(2025, costs);
    for (const auto& [sheet, name] :
        { std::pair { &budg, "BuildBudgReport" }, std::pair { &cost, "BuildCostReport" } }) {
        // Each sheet gets a view of its own, and the picture is named after the method that built
        // the grid.
        platform::SheetView view(*sheet);
        view.resize(1600, 400);
        view.show();
        EXPECT_TRUE(saveShot(view, QLatin1String(name)));
    }
}
