// The summary and the de minimis tab of a demo project, read from the substitute server.
#include "app/ClientOnServer.h"
#include "lists/u_frmXLSReport.h"
#include "platform/DataSet.h"
#include "projectinfo/u_frmProjectDemini.h"
#include "projectinfo/u_frmXLSRepDemini.h"
#include "projectinfo/u_repProjectDetail.h"
#include "registers/u_RegisterView.h"
#include "registers/u_dmRegister.h"
#include "reports/ReportOutput.h"
#include "reports/ReportPreview.h"
#include "server/u_ServerClass.h"
#include "support/XlsxReader.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class OnServer : public testing::Test {
protected:
    static void SetUpTestSuite() { env = std::make_unique<ClientOnServer>(); }
    static void TearDownTestSuite() { env.reset(); }
    void SetUp() override
    {
        ASSERT_TRUE(env->app->ServerConnected());
        platform::MessageBoxes::reset();
        TrepProjectDetail::setSectionChooser([](QWidget*) {
            TProjectDetailSections s;
            s.fill(true);
            return s;
        });
    }

    // A de minimis demo project with items, with its active version and its number of items.
    struct Project {
        qint64 id = 0, version = 0, items = 0;
    };
    static Project deminiProject()
    {
        Project p;
        p.id = env->behindTheClient(
                      u"SELECT d.ID_PROJ FROM PP_PROJ_DEMINI d JOIN PP_PROJ p ON p.ID = d.ID_PROJ "
                      "WHERE d.STATE = 'A' AND p.STATE = 'A' GROUP BY d.ID_PROJ ORDER BY COUNT(*) "
                      "DESC, d.ID_PROJ LIMIT 1"_s)
                   .toLongLong();
        p.version
            = env->behindTheClient(u"SELECT v.ID FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = v.ID_PROJ AND "
                                   "v.VERSION = p.ACTIVE_VERSION WHERE p.ID = %1"_s.arg(p.id))
                  .toLongLong();
        p.items
            = env->behindTheClient(
                     u"SELECT COUNT(*) FROM PP_PROJ_DEMINI WHERE STATE = 'A' AND ID_PROJ = %1"_s.arg(p.id))
                  .toLongLong();
        return p;
    }

    inline static std::unique_ptr<ClientOnServer> env;
};

TEST_F(OnServer, SummaryReadsTheProjectAndLivesWithItsPreview)
{
    const Project p = deminiProject();
    ASSERT_GT(p.items, 0);
    QPointer<TrepProjectDetail> report = new TrepProjectDetail(*env->app, p.id, p.version);
    ASSERT_TRUE(report);
    EXPECT_TRUE(platform::MessageBoxes::shown().isEmpty());
    const TProjectDetailTables& t = report->tables();
    EXPECT_EQ(t.mdProjectInit.recordCount(), 1);
    EXPECT_EQ(t.mdProjectDemini.recordCount(), p.items);
    const QString number = t.mdProjectInit.value(0, u"PROJECT_ID"_s).toString();
    reports::ReportPreview* preview = report->preview();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->layout().texts().first(), number);
    EXPECT_TRUE(preview->layout().texts().contains(u"8. Veřejná podpora - De minimis"_s));

    // A second command: a report and a preview of its own.
    QPointer<TrepProjectDetail> second = new TrepProjectDetail(*env->app, p.id, p.version);
    EXPECT_NE(second->preview(), preview);

    // A look at the first page, with the demo project's data.
    const QString shots = qEnvironmentVariable("KORMID_REPORT_SHOTS");
    if (!shots.isEmpty()) {
        QImage page(int(210 * 4), int(297 * 4), QImage::Format_RGB32);
        page.fill(Qt::white);
        page.setDotsPerMeterX(int(4 * 1000));
        page.setDotsPerMeterY(int(4 * 1000));
        QPainter painter(&page);
        reports::paintPage(painter, preview->layout(), 0);
        painter.end();
        page.save(shots + u"/summary-page1.png"_s);
        reports::writePdf(preview->layout(), shots + u"/summary.pdf"_s);
    }

    // Closing the preview frees the report; the other stays.
    preview->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(report.isNull());
    ASSERT_FALSE(second.isNull());
    second->preview()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull());
}

TEST_F(OnServer, DeMinimisItemsAreTheProjectsWhicheverVersionIsPrinted)
{
    const Project p = deminiProject();
    const qint64 older
        = env->behindTheClient(u"SELECT MIN(ID) FROM PP_PROJ_VER WHERE ID_PROJ = %1"_s.arg(p.id))
              .toLongLong();
    TrepProjectDetail::setSectionChooser([](QWidget*) {
        TProjectDetailSections s {};
        s[7] = true;
        return s;
    });
    QPointer<TrepProjectDetail> report = new TrepProjectDetail(*env->app, p.id, older);
    EXPECT_EQ(report->tables().mdProjectDemini.recordCount(), p.items);
    EXPECT_FALSE(report->preview()->layout().texts().contains(u"1. Identifikační údaje"_s));
    delete report->preview();
    EXPECT_TRUE(report.isNull());
}

TEST_F(OnServer, DeMinimisTabListsTheProjectsItemsWithItsRights)
{
    const Project p = deminiProject();
    TfrmProjectDemini tab(*env->app, nullptr, p.id, p.version);
    tab.resize(1100, 500);
    EXPECT_EQ(tab.view()->dmData()->md()->recordCount(), std::min<qint64>(p.items, 25));
    QAction* const add = tab.view()->action(registers::New);
    QAction* const exportAction = tab.view()->action(registers::Export);
    EXPECT_FALSE(add->isEnabled());
    tab.setEditable(true);
    tab.setCanEditProject(true);
    tab.setDeMinimsEnable(true);
    EXPECT_TRUE(add->isEnabled());
    EXPECT_TRUE(tab.view()->action(registers::Edit)->isEnabled());
    tab.setDeMinimsEnable(false);
    EXPECT_FALSE(add->isEnabled());
    EXPECT_FALSE(tab.view()->action(registers::Edit)->isEnabled());
    EXPECT_TRUE(exportAction->isEnabled());
    const QString shots = qEnvironmentVariable("KORMID_REPORT_SHOTS");
    if (!shots.isEmpty()) {
        tab.setDeMinimsEnable(true);
        tab.show();
        tab.grab().save(shots + u"/demini-tab.png"_s);
    }
}

TEST_F(OnServer, DeMinimisSheetOfTheProjectList)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"demini.xlsx"_s);
    int asked = 0;
    TfrmXLSReport::Desktop desktop;
    desktop.chooseSaveFile = [&](const QString&, bool) {
        ++asked;
        return asked == 1 ? QString() : path;
    };
    desktop.openFile = [](const QString&) {};
    TfrmXLSReport::setDesktop(desktop);
    // Saving, with the file dialog cancelled: nothing is written.
    platform::MessageBoxes::setNextAnswer(platform::MessageBoxes::Save);
    TfrmXLSRepDemini(*env->app, nullptr).Execute();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(QFile::exists(path));

    platform::MessageBoxes::setNextAnswer(platform::MessageBoxes::Save);
    TfrmXLSRepDemini(*env->app, nullptr).Execute();
    TfrmXLSReport::setDesktop(TfrmXLSReport::systemDesktop());
    ASSERT_TRUE(QFile::exists(path));
    platform::ResultTable items;
    {
        TConnectionBracket bracket(*env->app);
        items = TdsnProjectClient(bracket.channel()).getProjectListDemini(u"DEFAULT"_s);
    }
    ASSERT_GT(items.rowCount(), 0);
    QSet<QString> projects;
    double czk = 0;
    for (int r = 0; r < items.rowCount(); ++r) {
        projects.insert(items.value(r, u"PROJECT_ID"_s).toString());
        czk += items.value(r, u"DEM_GRANT_CZK"_s).toDouble();
    }
    const XlsxReader x(path);
    int headings = 0, subtotals = 0, rows = 0;
    double summed = 0;
    for (int row = 2; row <= x.lastRow(); ++row) {
        if (x.text(u"A%1"_s.arg(row)).startsWith(u'.'))
            ++headings;
        else if (x.text(u"B%1"_s.arg(row)) == u"Celkem za projekt:"_s) {
            ++subtotals;
            summed += x.text(u"D%1"_s.arg(row)).toDouble();
        } else if (x.has(u"D%1"_s.arg(row)))
            ++rows;
    }
    EXPECT_EQ(headings, projects.size());
    EXPECT_EQ(subtotals, projects.size());
    EXPECT_EQ(rows, items.rowCount());
    EXPECT_NEAR(summed, czk, 0.005 * items.rowCount());
}

} // namespace
