// Pictures of the project list's report grids for looking at; written only when KORMID_SHOTS
// names a folder.
#include "platform/ColumnBuilder.h"
#include "platform/widgets/SheetView.h"
#include "project/u_ProjectBudgReport.h"
#include "project/u_ProjectCostReport.h"

#include <QDir>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

std::unique_ptr<platform::DataSet> demo(const QString& prefix, const QString& whole)
{
    std::vector<platform::Column> columns;
    for (const char* name : { "PROJECT_ID", "NAME", "EXTERNAL_SOURCE_NAME", "NAZEV_ZDROJE_EXT",
             "BUSSINESS_NAME_DEPT_CARRIER", "STATE_NAME" })
        columns.push_back(platform::column(QString::fromLatin1(name), platform::ColumnType::Text));
    for (const char* name : { "ID", "EXTERNAL_SOURCE_COUNT", "INTERNAL_SOURCE_COUNT" })
        columns.push_back(platform::column(QString::fromLatin1(name), platform::ColumnType::Float));
    const QStringList groups { whole, u"ROKY_PRED"_s, u"ROK0"_s, u"ROK1"_s, u"ROK2"_s, u"ROK3"_s,
        u"ROKY_PO"_s };
    for (const QString& g : groups)
        for (const QString& p : { QString(), u"_EXT"_s, u"_INT"_s })
            columns.push_back(platform::column(prefix + g + p, platform::ColumnType::Float));
    auto table = std::make_unique<platform::DataSet>(columns);
    platform::DataSet& t = *table;
    const char* names[] = { "Revitalizace Komenského sadů", "Rekonstrukce knihovny", "Cyklostezka Odra" };
    for (int i = 0; i < 3; ++i) {
        t.append();
        t.setValue(u"ID"_s, double(100 + i));
        t.setValue(u"PROJECT_ID"_s, u"P-2025/%1"_s.arg(i + 1, 3, 10, QChar(u'0')));
        t.setValue(u"NAME"_s, QString::fromUtf8(names[i]));
        t.setValue(u"EXTERNAL_SOURCE_NAME"_s, u"IROP"_s);
        t.setValue(u"NAZEV_ZDROJE_EXT"_s, u"OPŽP"_s);
        t.setValue(u"BUSSINESS_NAME_DEPT_CARRIER"_s, u"Odbor investic / oddělení přípravy"_s);
        t.setValue(u"STATE_NAME"_s, u"Realizace"_s);
        t.setValue(u"EXTERNAL_SOURCE_COUNT"_s, 2.0);
        t.setValue(u"INTERNAL_SOURCE_COUNT"_s, 1.0);
        for (int g = 0; g < groups.size(); ++g) {
            const double total = 250000.0 * (i + 1) * (g + 1);
            t.setValue(prefix + groups[g], total);
            t.setValue(prefix + groups[g] + u"_EXT"_s, total * 0.6);
            t.setValue(prefix + groups[g] + u"_INT"_s, total * 0.4);
        }
        t.post();
    }
    return table;
}

QString czech(const QString& key)
{
    return key.section(u'\\', 1).replace(u"Project_Budg_Rep_"_s, QString());
}

} // namespace

TEST(ProjectReportShots, Grids)
{
    const QString folder = qEnvironmentVariable("KORMID_SHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "KORMID_SHOTS not set";
    QDir().mkpath(folder);
    platform::Sheet budg, cost;
    const auto fin = demo(u"SUMA_NAKLADY_"_s, u"VSE"_s);
    TProjectBudgReport(budg, czech)
        .BuildBudgReport(
            2025, { u"Doprava"_s }, {}, *fin, [&](int) -> const platform::DataSet& { return *fin; });
    TProjectCostReport(cost).BuildCostReport(2025, *demo(u"SUMA_COST_"_s, u"ALL"_s));
    for (const auto& [sheet, name] :
        { std::pair { &budg, "BuildBudgReport" }, std::pair { &cost, "BuildCostReport" } }) {
        platform::SheetView view(*sheet);
        view.resize(1600, 400);
        view.show();
        EXPECT_TRUE(view.grab().save(folder + u'/' + QLatin1String(name) + u".png"_s));
    }
}
