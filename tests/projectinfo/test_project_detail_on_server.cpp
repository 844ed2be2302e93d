// The summary and the de minimis tab of a demo project, read from the substitute server.
#include "app/ClientOnServer.h"
#include "lists/u_frmXLSReport.h"
#include "platform/DataSet.h"
#include "projectinfo/u_frmProjectDemini.h"
#include "projectinfo/u_frmXLSRepDemini.h"
#include "projectinfo/u_repProjectDetail.h"
#include "reports/ReportOutput.h"
#include "reports/ReportPreview.h"
#include "server/u_ServerClass.h"
#include "support/ExportFiles.h"
#include "support/FileDialogAnswer.h"
#include "support/WindowShots.h"
#include "support/XlsxReader.h"
#include "toolkit/u_RegisterView.h"
#include "toolkit/u_dmRegister.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Builds the project summary, the de minimis tab and the de minimis sheet through a connected
// client and compares them with figures read separately from the same server. OnServer and
// SummaryInPdf each keep one client for their suite; the second fixes the clock and changes a
// budget's year before its tests run. Both set a chooser that ticks every section before Execute
// is called, because Execute takes its sections from there. A report lives only as long as its
// preview, so tests hold it in a QPointer and close or delete the preview, not the report.
class OnServer : public testing::Test {
protected:
    static void SetUpTestSuite() { env = std::make_unique<ClientOnServer>(); }
    // Frees the client when the suite ends instead of leaving it to static destruction at exit.
    static void TearDownTestSuite() { env.reset(); }
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test's body, so no test runs without
        // a connection.
        ASSERT_TRUE(env->app->ServerConnected());
        platform::MessageBoxes::reset();
        // The chooser is static and stays set; a test that wants other sections sets its own after
        // this.
        TrepProjectDetail::setSectionChooser([](QWidget*) {
            TProjectDetailSections s;
            s.fill(true);
            return s;
        });
    }

    // A de minimis demo project with items, with its active version and its number of items.
    struct Project {
        // The zeros remain when a query finds nothing, which the tests catch by asking for more
        // than 0 items.
        qint64 id = 0, version = 0, items = 0;
    };
    // Picks the active project with the most active items; the ID breaks a tie, so the choice is
    // repeatable. With 4, 7 and 7 items under IDs 3, 9 and 5 it takes 5.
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
        // The same state condition as in the choice above, so deleted or inactive items do not
        // enter the expected count.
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
    // With no items the comparison of counts below would hold for an empty table too.
    ASSERT_GT(p.items, 0);
    // The QPointer turns null once the report is destroyed, which is how its lifetime is checked
    // further down.
    QPointer<TrepProjectDetail> report = TrepProjectDetail::Execute(*env->app, p.id, p.version);
    ASSERT_TRUE(report);
    EXPECT_TRUE(platform::MessageBoxes::shown().isEmpty());
    const TProjectDetailTables& t = report->tables();
    EXPECT_EQ(t.mdProjectInit.recordCount(), 1);
    EXPECT_EQ(t.mdProjectDemini.recordCount(), p.items);
    const QString number = t.mdProjectInit.value(0, u"PROJECT_ID"_s).toString();
    reports::ReportPreview* preview = report->preview();
    ASSERT_NE(preview, nullptr);
    // The project's number has to be the very first text laid out.
    EXPECT_EQ(preview->layout().texts().first(), number);
    EXPECT_TRUE(preview->layout().texts().contains(u"8. Veřejná podpora - De minimis"_s));

    // A second command: a report and a preview of its own.
    QPointer<TrepProjectDetail> second = TrepProjectDetail::Execute(*env->app, p.id, p.version);
    EXPECT_NE(second->preview(), preview);

    // A look at the first page, with the demo project's data.
    if (const QString shots = shotFolder(); !shots.isEmpty()) {
        // An A4 page of 210 x 297 mm at 4 pixels a millimetre, 840 x 1188. The dots per metre
        // below state the same scale, so that sizes in millimetres come out right.
        QImage page(int(210 * 4), int(297 * 4), QImage::Format_RGB32);
        page.fill(Qt::white);
        page.setDotsPerMeterX(int(4 * 1000));
        page.setDotsPerMeterY(int(4 * 1000));
        QPainter painter(&page);
        reports::paintPage(painter, preview->layout(), 0);
        // Painting must be finished before the image is saved.
        painter.end();
        saveShot(page, u"summary-page1"_s);
        reports::writePdf(preview->layout(), shots + u"/summary.pdf"_s);
    }

    // Closing the preview frees the report; the other stays.
    preview->close();
    // Closing only posts the deletion, and no event loop runs here, so the deferred deletes are
    // delivered by hand. Without this the report would still exist at the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(report.isNull());
    // A fatal check, because the second report is used on the next line.
    ASSERT_FALSE(second.isNull());
    second->preview()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull());
}

TEST_F(OnServer, DeMinimisItemsAreTheProjectsWhicheverVersionIsPrinted)
{
    const Project p = deminiProject();
    // The smallest version ID of the project. For a project with a single version this is the
    // active one, and the test then shows less but still holds.
    const qint64 older
        = env->behindTheClient(u"SELECT MIN(ID) FROM PP_PROJ_VER WHERE ID_PROJ = %1"_s.arg(p.id))
              .toLongLong();
    // Replaces the chooser from SetUp: all sections off except index 7, which is section 8, the de
    // minimis list.
    TrepProjectDetail::setSectionChooser([](QWidget*) {
        TProjectDetailSections s {};
        s[7] = true;
        return s;
    });
    QPointer<TrepProjectDetail> report = TrepProjectDetail::Execute(*env->app, p.id, older);
    // The items hang on the project and not on the version, so an older version must show the same
    // number.
    EXPECT_EQ(report->tables().mdProjectDemini.recordCount(), p.items);
    EXPECT_FALSE(report->preview()->layout().texts().contains(u"1. Identifikační údaje"_s));
    // A direct delete takes the report with it at once, so no events need to be delivered as after
    // close().
    delete report->preview();
    EXPECT_TRUE(report.isNull());
}

TEST_F(OnServer, DeMinimisTabListsTheProjectsItemsWithItsRights)
{
    const Project p = deminiProject();
    TfrmProjectDemini tab(*env->app, nullptr, p.id, p.version);
    tab.resize(1100, 500);
    // The view holds at most 25 records at first: a project of 40 items shows 25, one of 7 shows
    // 7.
    EXPECT_EQ(tab.view()->dmData()->md()->recordCount(), std::min<qint64>(p.items, 25));
    QAction* const add = tab.view()->action(registers::New);
    QAction* const exportAction = tab.view()->action(registers::Export);
    // Adding is off on a new tab and comes on after the three switches below are all set.
    EXPECT_FALSE(add->isEnabled());
    tab.setEditable(true);
    tab.setCanEditProject(true);
    tab.setDeMinimsEnable(true);
    EXPECT_TRUE(add->isEnabled());
    EXPECT_TRUE(tab.view()->action(registers::Edit)->isEnabled());
    // Taking back this one switch is enough to disable adding and editing, while exporting, which
    // changes nothing, stays enabled.
    tab.setDeMinimsEnable(false);
    EXPECT_FALSE(add->isEnabled());
    EXPECT_FALSE(tab.view()->action(registers::Edit)->isEnabled());
    EXPECT_TRUE(exportAction->isEnabled());
    if (!shotFolder().isEmpty()) {
        tab.setDeMinimsEnable(true);
        tab.show();
        saveShot(tab, u"demini-tab"_s);
    }
}

TEST_F(OnServer, DeMinimisSheetOfTheProjectList)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"demini.xlsx"_s);
    // Counts the file questions: the first is answered with an empty path, as a cancelled dialog
    // does, the later ones with the real path.
    int asked = 0;
    TfrmXLSReport::Desktop desktop;
    desktop.chooseSaveFile = [&](const QString&, bool) {
        ++asked;
        return asked == 1 ? QString() : path;
    };
    // The finished sheet is not opened, so the test starts no spreadsheet program.
    desktop.openFile = [](const QString&) {};
    // The desktop is static and its lambda refers to this test's local variables.
    TfrmXLSReport::setDesktop(desktop);
    // Saving, with the file dialog cancelled: nothing is written.
    platform::MessageBoxes::setNextAnswer(platform::MessageBoxes::Save);
    TfrmXLSRepDemini(*env->app, nullptr).Execute();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(QFile::exists(path));

    platform::MessageBoxes::setNextAnswer(platform::MessageBoxes::Save);
    TfrmXLSRepDemini(*env->app, nullptr).Execute();
    // Put back before the next fatal check, which could leave the function with the lambda still
    // in place.
    TfrmXLSReport::setDesktop(TfrmXLSReport::systemDesktop());
    ASSERT_TRUE(QFile::exists(path));
    platform::ResultTable items;
    {
        // The bracket is needed only for the reading; the table is declared outside and is used
        // after it closes.
        TConnectionBracket bracket(*env->app);
        items = TdsnProjectClient(bracket.channel()).getProjectListDemini(u"DEFAULT"_s);
    }
    ASSERT_GT(items.rowCount(), 0);
    // A set, because a project comes once for each of its items while the sheet gives it one
    // heading and one subtotal.
    QSet<QString> projects;
    double czk = 0;
    for (int r = 0; r < items.rowCount(); ++r) {
        projects.insert(items.value(r, u"PROJECT_ID"_s).toString());
        czk += items.value(r, u"DEM_GRANT_CZK"_s).toDouble();
    }
    const XlsxReader x(path);
    int headings = 0, subtotals = 0, rows = 0;
    double summed = 0;
    // Row 1 is left out of the count. A leading dot in column A marks a project's heading and the
    // text in column B its subtotal. Subtotals have an amount in column D just as items do, so
    // they must be recognised first. Two projects with five items make 2 headings, 2 subtotals and
    // 5 rows.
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
    // Each amount may be off by half a hundredth from rounding, so the tolerance grows with the
    // items: 40 of them allow 0.2.
    EXPECT_NEAR(summed, czk, 0.005 * items.rowCount());
}

// The summary of a demo version as the user saves it to PDF, with the server's clock in 2026 and
// the version's budget drawn up for 2029. The printed text is read back from the file.
class SummaryInPdf : public testing::Test {
protected:
    // Has to agree with the clock text below and with the years written out in the budget test.
    static constexpr int kYear = 2026;

    static void SetUpTestSuite()
    {
        env = std::make_unique<ClientOnServer>("clock = 2026-06-01 09:00");
        // A version with documents, an issued opinion, a team and a budget over several years.
        version
            = env->behindTheClient(
                     u"SELECT v.ID FROM PP_PROJ p JOIN PP_PROJ_VER v ON v.ID_PROJ = p.ID AND v.VERSION = "
                     "p.ACTIVE_VERSION WHERE EXISTS (SELECT 1 FROM DMS_DOC d WHERE d.PARENT_OBJECT_ID = "
                     "v.ID_DMS) AND EXISTS (SELECT 1 FROM PP_PROJ_APPR a WHERE a.ID_VER = v.ID AND "
                     "a.STATE = 'A' AND a.ID_AUTH > 0 AND a.ID_VERDICT > 0) AND (SELECT COUNT(DISTINCT "
                     "i.POL_YEAR) FROM PP_BILL b JOIN PP_BILL_SRC s ON s.ID_BUDG = b.ID JOIN PP_BILL_POL i "
                     "ON i.ID_SRC = s.ID WHERE b.ID_VER = v.ID) > 1 ORDER BY (SELECT MAX(LENGTH(t.EMAIL)) "
                     "FROM PP_PROJ_TEAM t WHERE t.ID_VER = v.ID) DESC, v.ID LIMIT 1"_s)
                  .toLongLong();
        project = env->behindTheClient(u"SELECT ID_PROJ FROM PP_PROJ_VER WHERE ID = %1"_s.arg(version))
                      .toLongLong();
        // The budget's year becomes 2029 while the clock says 2026, so column titles taken from
        // the wrong one of the two would be noticed. This runs before any test reads the version.
        env->behindTheClient(
            u"UPDATE PP_BILL SET BUDG_YEAR = %1 WHERE ID_VER = %2"_s.arg(kYear + 3).arg(version));
    }
    static void TearDownTestSuite() { env.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(env->app->ServerConnected());
        // The query gives 0 when no version meets all its conditions.
        ASSERT_GT(version, 0) << "the demo has a version with documents, an issued opinion and a budget";
        platform::MessageBoxes::reset();
        TrepProjectDetail::setSectionChooser([](QWidget*) {
            TProjectDetailSections s;
            s.fill(true);
            return s;
        });
        report = TrepProjectDetail::Execute(*env->app, project, version);
        ASSERT_TRUE(report->preview());
        EXPECT_TRUE(platform::MessageBoxes::shown().isEmpty());
    }
    // Deleting the preview frees the report. The QPointer is null, and nothing is done, if a test
    // has already closed it.
    void TearDown() override
    {
        if (report)
            delete report->preview();
    }

    // Refers into the preview, so it must not be kept beyond it.
    const reports::Layout& printed() const { return report->preview()->layout(); }

    // Saves the preview as the user does: "summary.pdf" typed while the dialog offers its default,
    // the spreadsheet. The file's text, line by line, as a PDF reader finds it.
    QStringList savedPdfLines()
    {
        QTemporaryDir dir;
        // The answer is prepared before save(), which brings up the dialog; whether it was used is
        // checked afterwards.
        const auto answered = answerFileDialog(dir.filePath(u"summary.pdf"_s));
        report->preview()->save();
        EXPECT_TRUE(*answered);
        // Exactly one file, under the typed name: its ending must win over the dialog's default
        // type, with no second ending added.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).join(u", "_s).toStdString(), "summary.pdf");
        // The text is read before returning, as the temporary folder is removed with its object.
        return pdfText(dir.filePath(u"summary.pdf"_s), true).split(u'\n');
    }

    // The printed number under a column title, summed over the rows of the budget section.
    double sumUnder(const QString& title) const
    {
        // The column is found by position: the first run with the title gives the left edge and
        // width, and numbers that match both to 0.01 are added up. A title that is missing fails
        // the test and gives 0.
        const reports::Run* head = nullptr;
        for (const auto& page : printed().pages)
            for (const reports::Run& run : page.runs)
                if (run.text == title && !head)
                    head = &run;
        EXPECT_NE(head, nullptr) << title.toStdString();
        if (!head)
            return 0;
        double sum = 0;
        // Bold numbers are left out so that a bold total is not added to its own rows: 100 and 250
        // above a bold 350 make 350, not 700. Comparing the width keeps out columns that merely
        // start at the same edge.
        for (const auto& page : printed().pages)
            for (const reports::Run& run : page.runs)
                if (run.number && !run.bold && std::abs(run.rect.left() - head->rect.left()) < 0.01
                    && std::abs(run.rect.width() - head->rect.width()) < 0.01)
                    sum += *run.number;
        return sum;
    }

    inline static std::unique_ptr<ClientOnServer> env;
    inline static qint64 version = 0;
    inline static qint64 project = 0;
    QPointer<TrepProjectDetail> report;
};

TEST_F(SummaryInPdf, BudgetColumnsFollowTheCurrentYearAndHoldItsAmounts)
{
    const QStringList lines = savedPdfLines();
    // value(0) gives an empty text when no line matches, so the check below fails with a message
    // instead of an invalid index.
    const QString titles = lines.filter(u"Celkem"_s).value(0);
    // The clock's year opens the single years and three more follow; everything else falls into
    // the columns before and after.
    const QRegularExpression years(
        u"Před r\\. 2026\\s+Rok 2026\\s+Rok 2027\\s+Rok 2028\\s+Rok 2029\\s+Po roce 2029\\s+Celkem"_s);
    EXPECT_TRUE(years.match(titles).hasMatch()) << titles.toStdString();
    // Each year's requested amounts under its own title, summed behind the client.
    const auto requested = [&](const QString& years) {
        // Only the newest active version of the budget counts, and COALESCE turns a year without
        // items into 0.
        return env
            ->behindTheClient(
                u"SELECT COALESCE(SUM(i.COST_REQ), 0) FROM PP_BILL b JOIN PP_BILL_SRC s ON "
                "s.ID_BUDG = b.ID AND s.STATE = 'A' JOIN PP_BILL_POL i ON i.ID_SRC = s.ID WHERE "
                "b.ID_VER = %1 AND b.STATE = 'A' AND b.VERSION = (SELECT MAX(VERSION) FROM PP_BILL "
                "WHERE ID_VER = b.ID_VER AND STATE = 'A') AND %2"_s.arg(version)
                    .arg(years))
            .toDouble();
    };
    // The six conditions cover every year once: 2025 falls into the first column, 2027 into its
    // own and 2030 into the last.
    const struct {
        QString title, years;
    } columns[] = { { u"Před r. 2026"_s, u"i.POL_YEAR < 2026"_s }, { u"Rok 2026"_s, u"i.POL_YEAR = 2026"_s },
        { u"Rok 2027"_s, u"i.POL_YEAR = 2027"_s }, { u"Rok 2028"_s, u"i.POL_YEAR = 2028"_s },
        { u"Rok 2029"_s, u"i.POL_YEAR = 2029"_s }, { u"Po roce 2029"_s, u"i.POL_YEAR > 2029"_s } };
    for (const auto& c : columns)
        EXPECT_NEAR(sumUnder(c.title), requested(c.years), 0.5) << c.title.toStdString();
    const TProjectDetailTables& t = report->tables();
    ASSERT_GT(t.mdProjectFinancial.recordCount(), 0);
    // The amounts must come from the chosen version's budget, whose year was changed.
    EXPECT_EQ(t.mdProjectFinancial.value(0, u"ID_VER"_s).toLongLong(), version);
}

TEST_F(SummaryInPdf, ProjectStateAndIssuedVerdictsPrint)
{
    const QStringList lines = savedPdfLines();
    const QString state
        = env->behindTheClient(u"SELECT s.NAME FROM PP_PROJ_VER v JOIN PP_PROJ_STATE s ON s.ID = v.ID_STATE "
                               "WHERE v.ID = %1"_s.arg(version))
              .toString();
    // An empty name would let the pattern below match a line with no state printed.
    ASSERT_FALSE(state.isEmpty());
    // The name is escaped because it may contain characters with a meaning in patterns, and the
    // end of line is required so that a longer text does not pass.
    EXPECT_EQ(
        lines
            .filter(QRegularExpression(u"Stav projektu:\\s+%1\\s*$"_s.arg(QRegularExpression::escape(state))))
            .size(),
        1)
        << state.toStdString();
    const QVariantList verdicts
        = env->behindTheClientRows(u"SELECT x.NAME FROM PP_PROJ_APPR a JOIN PP_APPR_VERDICT x ON x.ID = "
                                   u"a.ID_VERDICT WHERE a.ID_VER = %1 "
                                   "AND a.STATE = 'A' AND a.ID_AUTH > 0"_s.arg(version));
    ASSERT_FALSE(verdicts.isEmpty());
    QStringList printed;
    for (const QString& line : lines) {
        // Captures from the first to the last character that is not blank, so padding in the line
        // does not enter the comparison.
        const QRegularExpressionMatch m = QRegularExpression(u"Stanovisko:\\s+(\\S.*\\S)\\s*$"_s).match(line);
        if (m.hasMatch())
            printed << m.captured(1);
    }
    QStringList expected;
    for (const QVariant& v : verdicts)
        expected << v.toString();
    // Neither the query nor the page promises the other's order, so both lists are sorted. Joined
    // into one text, they show all verdicts when they differ.
    printed.sort();
    expected.sort();
    EXPECT_EQ(printed.join(u" | "_s).toStdString(), expected.join(u" | "_s).toStdString());
}

// The suite chose the version with the longest team e-mail among those that qualify, the one most
// likely to be broken across lines.
TEST_F(SummaryInPdf, EmailsAndDatesPrintWholeOnTheirLines)
{
    const QStringList lines = savedPdfLines();
    const QString text = lines.join(u'\n');
    // The people of the version: its team and the project's owner, carrier and manager.
    QVariantList emails = env->behindTheClientRows(
        u"SELECT EMAIL FROM PP_PROJ_TEAM WHERE ID_VER = %1 AND STATE = 'A' AND EMAIL <> ''"_s.arg(version));
    emails += env->behindTheClientRows(u"SELECT r.EMAIL FROM PP_PROJ_VER v JOIN RO_PERSON r ON r.ID IN "
                                       u"(v.ID_OWNER, v.ID_CARRIER, v.ID_MANAGER) "
                                       "WHERE v.ID = %1 AND r.EMAIL <> ''"_s.arg(version));
    ASSERT_FALSE(emails.isEmpty());
    // The lines are joined by line ends, so an address that was wrapped is not found.
    for (const QVariant& e : emails)
        EXPECT_TRUE(text.contains(e.toString())) << e.toString().toStdString();

    // A look at the preview on a 1280 x 1024 screen, and at every page.
    if (!shotFolder().isEmpty()) {
        reports::ReportPreview* preview = report->preview();
        preview->resize(1280, 1024);
        preview->show();
        saveShot(*preview, u"summary-preview"_s);
        for (size_t p = 0; p < printed().pages.size(); ++p) {
            // A4 again, here at 5 pixels a millimetre: 1050 x 1485.
            QImage page(210 * 5, 297 * 5, QImage::Format_RGB32);
            page.fill(Qt::white);
            page.setDotsPerMeterX(5000);
            page.setDotsPerMeterY(5000);
            QPainter painter(&page);
            reports::paintPage(painter, printed(), int(p));
            painter.end();
            // Pages are painted by an index from 0 but named from 1.
            saveShot(page, u"summary-page%1"_s.arg(p + 1));
        }
    }
    // Each document's date and time on one line.
    const platform::DataSet& docs = report->tables().mdProjectDocs;
    ASSERT_GT(docs.recordCount(), 0);
    for (int row = 0; row < docs.recordCount(); ++row) {
        const QString name = docs.value(row, u"DISPLAY_NAME"_s).toString();
        const QString when = docs.displayText(row, docs.columnIndex(u"CREATION_DATE"_s));
        const QString day = docs.value(row, u"CREATION_DATE"_s)
                                .value<platform::DateTime>()
                                .date()
                                .toString(u"dd.MM.yyyy"_s);
        // Shows that the displayed text begins with the full date. It also rules out an empty
        // text, which the filter below would find in every line.
        ASSERT_TRUE(when.startsWith(day)) << when.toStdString();
        EXPECT_FALSE(lines.filter(when).isEmpty()) << name.toStdString() << ": " << when.toStdString();
    }
}

} // namespace
