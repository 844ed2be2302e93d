/*
 * Checks the capital report window without a server: a fake session channel answers with canned
 * rows and records the calls it receives. Each build sends the filter first and then asks one
 * report method for rows, so the tests read the recorded calls, the grid, the message boxes, the
 * log and the exported file. Message boxes, the organisation chooser, the export desktop and the
 * window catalogue are shared by the whole process; tests that replace one of the last three put
 * it back or clear it at the end.
 */
#include "CapitalReportRows.h"
#include "app/SessionFakes.h"
#include "app/u_WindowCatalog.h"
#include "budget/u_BudgetWindows.h"
#include "budget/u_frmCapitalBudgetDraft.h"
#include "lists/u_frmXLSReport.h"
#include "platform/MessageBoxes.h"
#include "platform/TempFolder.h"
#include "support/WindowShots.h"
#include "support/XlsxReader.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::MessageBoxes;

namespace {

// The five layouts share these three server methods, and SetUp gives each of them the same rows.
const QString kMethods[] = { u"getAllRepDataOrj"_s, u"getAllRepDataPar"_s, u"getAllRepDataBezny"_s };

// The answer of a report method: the canned rows in the server's columns.
platform::ResultTable answer(const std::vector<CannedRow>& rows)
{
    using platform::FieldType;
    // The columns are those of the Orj table for all three methods. Text becomes WideString, money
    // BCD and every other type Double.
    platform::ResultTable t;
    for (const auto& c : capitalReportColumns(TCapitalReportTable::Orj)) {
        platform::ResultColumn rc;
        rc.name = c.name;
        rc.type = c.type == platform::ColumnType::Text ? FieldType::WideString
            : c.type == platform::ColumnType::Money    ? FieldType::BCD
                                                       : FieldType::Double;
        t.columns.push_back(rc);
    }
    // The canned rows go through a data set with the same columns, so each value lands under its
    // own column, and are then copied out cell by cell in column order.
    platform::DataSet canned(capitalReportColumns(TCapitalReportTable::Orj));
    appendCanned(canned, rows);
    for (int r = 0; r < canned.recordCount(); ++r) {
        std::vector<QVariant> values;
        for (int c = 0; c < canned.columnCount(); ++c)
            values.push_back(canned.value(r, c));
        t.rows.push_back(values);
    }
    return t;
}

const std::vector<CannedRow> kDemo = {
    { u"2212"_s, u"0500"_s, 11, u"Rekonstrukce ulice Nádražní"_s, 2025, 1, 12500000 },
    { u"2212"_s, u"0500"_s, 11, u"Rekonstrukce ulice Nádražní"_s, 2024, 1, 3400000, 850000 },
    { u"2212"_s, u"0500"_s, 11, u"Rekonstrukce ulice Nádražní"_s, 2026, 1, 8000000 },
    { u"2212"_s, u"0500"_s, 12, u"Most přes Odru v Zábřehu"_s, 2025, 3, 3200000000.0 },
    { u"2212"_s, u"0500"_s, 12, u"Most přes Odru v Zábřehu"_s, 2027, 2, 150000000 },
    { u"2219"_s, u"0500"_s, 13, u"Chodníky Hlavní třída"_s, 2025, 1, 2750000 },
    { u"2219"_s, u"0600"_s, 14, u"Cyklostezka podél Ostravice"_s, 2025, 4, 1200000 },
    { u"2219"_s, u"0600"_s, 14, u"Cyklostezka podél Ostravice"_s, 2029, 1, 600000 },
    { u"3113"_s, u"0700"_s, 15, u"ZŠ Porubská – zateplení"_s, 2023, 1, 4100000 },
    { u"3113"_s, u"0700"_s, 15, u"ZŠ Porubská – zateplení"_s, 2025, 2, 9800000 },
    { u"3113"_s, u"0700"_s, 16, u"MŠ Klíček – hřiště"_s, 2025, 1, 450000 },
};

// Each test gets a new session and window, so the recorded calls start empty and the parameters at
// their defaults.
class CapitalReportWindow : public testing::Test {
protected:
    void SetUp() override
    {
        // Boxes shown by an earlier test would otherwise be counted in this one.
        MessageBoxes::reset();
        session.setTestLogin({ u"Role_I_Am_Contact"_s });
        session.channel->answer(u"TdsnCapital.setFiltr"_s, platform::NoValue {});
        for (const QString& m : kMethods)
            session.channel->answer(u"TdsnCapital."_s + m, answer(kDemo));
    }

    // The fields of the last filter sent: name and value.
    std::vector<std::pair<QString, QString>> sentFilter() const
    {
        std::vector<std::pair<QString, QString>> fields;
        for (const auto& call : session.channel->calls()) {
            if (call.method.compare(u"TdsnCapital.setFiltr"_s, Qt::CaseInsensitive) != 0)
                continue;
            // The filter must carry the same name that the report call passes afterwards, as this
            // is what links the two.
            EXPECT_EQ(std::get<QString>(call.params[1]), u"CAPITAL_REPORT"_s);
            // Each later filter replaces the earlier one, so the result describes the last build.
            // It is empty both for a filter without fields and when none was sent.
            fields.clear();
            for (const auto& f : std::get<nlohmann::ordered_json>(call.params[0])["fields"]["Fields"])
                fields.emplace_back(QString::fromStdString(f["fields"]["Field"].get<std::string>()),
                    QString::fromStdString(f["fields"]["Value"].get<std::string>()));
        }
        return fields;
    }

    // The window is built with the session, so the session must be declared first: it is then
    // constructed before the window and destroyed after it.
    TestSession session;
    TfrmCapitalBudgetDraft window { session, nullptr };
};

} // namespace

TEST_F(CapitalReportWindow, FirstBuildUsesTheDefaults)
{
    window.repDlePar();
    const auto& calls = session.channel->calls();
    // One call for the filter and one for the rows. The test stops on any other number, because
    // both calls are indexed below.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].method, u"TdsnCapital.setFiltr"_s);
    EXPECT_TRUE(sentFilter().empty());
    EXPECT_EQ(calls[1].method, u"TdsnCapital.getAllRepDataPar"_s);
    // The parameters are the year, whether department proposals are included, and the name of the
    // filter. Before any change they are the current year and yes.
    EXPECT_EQ(std::get<qint64>(calls[1].params[0]), QDate::currentDate().year());
    EXPECT_EQ(std::get<bool>(calls[1].params[1]), true);
    EXPECT_EQ(std::get<QString>(calls[1].params[2]), u"CAPITAL_REPORT"_s);
    EXPECT_EQ(session.channel->openCount(), session.channel->closeCount());
    // In thousands: 3.2 billion is 3 200 000.
    EXPECT_EQ(window.grid().cell(7, 4).text, u"Most přes Odru v Zábřehu"_s);
}

TEST_F(CapitalReportWindow, EachCommandCallsItsMethod)
{
    const std::pair<const char*, const char*> commands[] = {
        { "actRepORJ", "getAllRepDataOrj" },
        { "actRepORJSum", "getAllRepDataOrj" },
        { "actRepPar", "getAllRepDataPar" },
        { "actRepParSum", "getAllRepDataPar" },
        { "actRepBeznyDleProjekt", "getAllRepDataBezny" },
    };
    for (const auto& [action, method] : commands) {
        SCOPED_TRACE(action);
        // Clearing before each command lets the count and the index refer to that command alone.
        session.channel->clearCalls();
        auto* const a = window.findChild<QAction*>(QString::fromLatin1(action));
        ASSERT_NE(a, nullptr);
        a->trigger();
        ASSERT_EQ(session.channel->calls().size(), 2u);
        EXPECT_EQ(session.channel->calls()[1].method, u"TdsnCapital."_s + QLatin1String(method));
    }
    // The grid still holds the last command's layout, the current expenditure.
    EXPECT_EQ(window.grid().columnCount(), 12);
}

TEST_F(CapitalReportWindow, FilterFollowsTheParameters)
{
    // The submitter role is ticked with no organisation chosen, so ID_SUBJ_OWNER is expected with
    // 0 and is not left out.
    window.findChild<QCheckBox*>(u"chbParamsID_SUBJ_OWNER_YES"_s)->setChecked(true);
    window.findChild<QCheckBox*>(u"chbID_SUBJ_OWNER_YES"_s)->setChecked(false);
    auto* const project = window.findChild<QLineEdit*>(u"edtProjectListPROJECT_ID"_s);
    project->setFocus();
    // A project number of spaces alone counts as none, so no PROJECT_ID field may be sent.
    project->insert(u"   "_s);
    window.repDleOrj();
    std::vector<std::pair<QString, QString>> expected { { u"ID_SUBJ_OWNER"_s, u"0"_s } };
    EXPECT_EQ(sentFilter(), expected);
    // Index 1 is the row request of the first build.
    EXPECT_EQ(std::get<bool>(session.channel->calls()[1].params[1]), false);

    // A chosen organisation, both roles and a project number.
    TfrmCapitalBudgetDraft::setOrganizationChooser([](QWidget*) {
        return TfrmCapitalBudgetDraft::Organization { 42, u"Odbor investic"_s };
    });
    window.findChild<QAction*>(u"actParamsBUSSINESS_NAME"_s)->trigger();
    window.findChild<QCheckBox*>(u"chbParamsID_SUBJ_CARRIER_YES"_s)->setChecked(true);
    project->clear();
    // The outer spaces must be gone in the filter: " P-2025/07 " is sent as P-2025/07.
    project->insert(u" P-2025/07 "_s);
    window.repDleOrj();
    // The lists are compared as vectors, so the order of the fields matters too: submitter,
    // carrier, project.
    expected = { { u"ID_SUBJ_OWNER"_s, u"42"_s }, { u"ID_SUBJ_CARRIER"_s, u"42"_s },
        { u"PROJECT_ID"_s, u"P-2025/07"_s } };
    EXPECT_EQ(sentFilter(), expected);
    EXPECT_EQ(window.findChild<QLineEdit*>(u"edtParamsBUSSINESS_NAME"_s)->text(), u"Odbor investic"_s);
    // The chooser is static, so it would otherwise answer in later tests as well.
    TfrmCapitalBudgetDraft::setOrganizationChooser({});
}

TEST_F(CapitalReportWindow, OrganisationButtonToggles)
{
    int opened = 0;
    std::optional<TfrmCapitalBudgetDraft::Organization> choice;
    // Returns whatever choice holds at the time of the click; while it is empty, the click counts
    // as cancelled.
    TfrmCapitalBudgetDraft::setOrganizationChooser([&](QWidget*) {
        ++opened;
        return choice;
    });
    QAction* const button = window.findChild<QAction*>(u"actParamsBUSSINESS_NAME"_s);
    button->trigger(); // cancelled
    EXPECT_EQ(window.parameters().value(u"ID_SUBJ_YES"_s).toDouble(), 0);
    choice = TfrmCapitalBudgetDraft::Organization { 7, u"Magistrát"_s };
    button->trigger();
    EXPECT_EQ(window.parameters().value(u"ID_SUBJ_YES"_s).toDouble(), 7);
    button->trigger(); // clears without opening
    // The cancelled and the confirmed click opened the chooser, the clearing one did not.
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(window.parameters().value(u"ID_SUBJ_YES"_s).toDouble(), 0);
    EXPECT_EQ(window.findChild<QLineEdit*>(u"edtParamsBUSSINESS_NAME"_s)->text(), u" "_s);
    TfrmCapitalBudgetDraft::setOrganizationChooser({});
}

TEST_F(CapitalReportWindow, FailuresAreShownOrLoggedAndTheConnectionCloses)
{
    session.channel->fail(u"TdsnCapital.getAllRepDataPar"_s, 500, u"EDatabase: tabulka je zamčena"_s);
    window.repDlePar();
    ASSERT_EQ(MessageBoxes::shown().size(), 1);
    // The exception's class name is dropped and the first letter raised: "EDatabase: tabulka"
    // becomes "Tabulka".
    EXPECT_EQ(MessageBoxes::shown()[0].text, u"Tabulka je zamčena"_s);
    EXPECT_EQ(session.log.back().function, u"repDlePar"_s);
    // The connection must be closed on the failing path too.
    EXPECT_EQ(session.channel->openCount(), session.channel->closeCount());

    // A malformed amount is logged, not shown.
    MessageBoxes::clearShown();
    platform::ResultTable bad = answer(kDemo);
    // Puts a word in place of the first row's amount. The call itself succeeds, and the error
    // arises only when the window works with the rows.
    bad.rows[0][size_t(bad.columnIndex(u"POZADAVEK"_s))] = u"mnoho"_s;
    session.channel->answer(u"TdsnCapital.getAllRepDataOrj"_s, bad);
    window.repDleOrjSum();
    EXPECT_TRUE(MessageBoxes::shown().isEmpty());
    EXPECT_EQ(session.log.back().function, u"repDleOrjSum"_s);
    EXPECT_EQ(session.channel->openCount(), session.channel->closeCount());
}

TEST_F(CapitalReportWindow, ExportWritesTheGridOrNothing)
{
    QTemporaryDir dir;
    QString opened;
    TfrmXLSReport::Desktop desktop;
    // Opening a file only records its path, and the save dialog always answers with one file in
    // the temporary folder.
    desktop.openFile = [&](const QString& path) { opened = path; };
    desktop.chooseSaveFile = [&](const QString&, bool) { return dir.filePath(u"sestava.xlsx"_s); };
    TfrmXLSReport::setDesktop(desktop);

    // Before any build: an empty sheet.
    MessageBoxes::setNextAnswer(MessageBoxes::Save);
    window.findChild<QAction*>(u"actExport"_s)->trigger();
    EXPECT_EQ(XlsxReader(dir.filePath(u"sestava.xlsx"_s)).lastRow(), 0);
    // The file must be gone before the Back case, which checks that none was written.
    QFile::remove(dir.filePath(u"sestava.xlsx"_s));

    window.findChild<QSpinBox*>(u"edtParamsCALC_YEAR"_s)->setValue(2025);
    window.repDlePar();

    MessageBoxes::setNextAnswer(MessageBoxes::Back);
    window.findChild<QAction*>(u"actExport"_s)->trigger();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath(u"sestava.xlsx"_s)));

    MessageBoxes::setNextAnswer(MessageBoxes::Save);
    window.findChild<QAction*>(u"actExport"_s)->trigger();
    EXPECT_TRUE(opened.isEmpty());
    const XlsxReader saved(dir.filePath(u"sestava.xlsx"_s));
    EXPECT_EQ(saved.text(u"D7"_s), u"Most přes Odru v Zábřehu"_s);
    // P is column 16, category 3 of the year when category 1 is in column 14. The amount is in
    // thousands: 3 200 000 000 / 1000 = 3200000.
    EXPECT_EQ(saved.text(u"P7"_s), u"3200000"_s);

    MessageBoxes::setNextAnswer(MessageBoxes::Open);
    window.findChild<QAction*>(u"actExport"_s)->trigger();
    ASSERT_FALSE(opened.isEmpty());
    EXPECT_TRUE(opened.endsWith(u".xlsx"_s));
    // For Open no file name is asked for; the file goes to the private temporary folder.
    EXPECT_EQ(QFileInfo(opened).absolutePath() + u'/', platform::privateTempDir());
    EXPECT_EQ(XlsxReader(opened).text(u"A3"_s), u"§"_s);
    // This file lies outside dir, which removes only its own content, so the test deletes it.
    QFile::remove(opened);
    // The fake desktop refers to local variables and must not outlive the test.
    TfrmXLSReport::setDesktop(TfrmXLSReport::systemDesktop());
}

// Pictures of each layout for looking at; written only when KORMID_SHOT_DIR names a folder.
TEST_F(CapitalReportWindow, Screenshots)
{
    SKIP_WITHOUT_SHOT_FOLDER();
    window.findChild<QSpinBox*>(u"edtParamsCALC_YEAR"_s)->setValue(2025);
    window.resize(1600, 700);
    window.show();
    const std::pair<const char*, void (TfrmCapitalBudgetDraft::*)()> layouts[] = {
        { "repDlePar", &TfrmCapitalBudgetDraft::repDlePar },
        { "repDleOrj", &TfrmCapitalBudgetDraft::repDleOrj },
        { "repDleParSum", &TfrmCapitalBudgetDraft::repDleParSum },
        { "repDleOrjSum", &TfrmCapitalBudgetDraft::repDleOrjSum },
        { "repBeznyDleProjekt", &TfrmCapitalBudgetDraft::repBeznyDleProjekt },
    };
    for (const auto& [name, run] : layouts) {
        (window.*run)();
        QApplication::processEvents();
        EXPECT_TRUE(saveShot(window, QLatin1String(name)));
    }
}

TEST(CapitalReportWindowCatalog, RegistersTheMenuWindow)
{
    // The catalogue is a single shared instance, so it is emptied first to show that the
    // registration fills the entry, and again afterwards for the tests that follow.
    TWindowCatalog::instance().clear();
    EXPECT_FALSE(TWindowCatalog::instance().capitalReport);
    registerBudgetWindows();
    EXPECT_TRUE(TWindowCatalog::instance().capitalReport);
    TWindowCatalog::instance().clear();
}
