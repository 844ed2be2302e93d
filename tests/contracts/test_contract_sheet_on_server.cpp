// The contract overview of a demo contract, asked for on its detail tab and read from the
// substitute server: the head, the parties and every obligation with its state and obliged
// subjects as the database holds them.
#include "../app/ClientOnServer.h"
#include "lists/u_frmXLSReport.h"
#include "platform/widgets/SheetView.h"
#include "project/u_frmProjectView.h"
#include "support/WindowShots.h"
#include "support/XlsxReader.h"
#include "support/XlsxSheet.h"

#include <QAction>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Runs the contract overview command of the detail tab with the save dialog and the file opener
// replaced, then reads the written workbook back and compares its cells with the rows in the
// database. The client and its cache are built once for the suite and shared through the static
// env, while each test has its own temporary folder and target path. The substitute desktop is
// installed before a test and the system one put back after it. The sheet is checked from the top
// down, because the row where the obligations start depends on how many parties were listed above
// them.
class ContractSheetOnServer : public testing::Test {
protected:
    static void SetUpTestSuite() { env = std::make_unique<ClientWithCache>(); }
    static void TearDownTestSuite() { env.reset(); }
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so nothing is queried or
        // opened without a server.
        ASSERT_TRUE(env->client.app->ServerConnected());
        platform::MessageBoxes::reset();
        TfrmXLSReport::Desktop desktop;
        // The lambda captures this and reads path when it is called, so it must not outlive the
        // fixture; TearDown replaces it while the fixture still exists.
        desktop.chooseSaveFile = [this](const QString&, bool) { return path; };
        desktop.openFile = [](const QString&) {};
        TfrmXLSReport::setDesktop(desktop);
    }
    void TearDown() override
    {
        TfrmXLSReport::setDesktop(TfrmXLSReport::systemDesktop());
        platform::MessageBoxes::reset();
    }

    static QVariant behind(const QString& statement) { return env->client.behindTheClient(statement); }
    // The first value of every row, as texts.
    static QStringList column(const QString& statement)
    {
        QStringList texts;
        for (const QVariant& v : env->client.behindTheClientRows(statement))
            texts << v.toString();
        return texts;
    }

    inline static std::unique_ptr<ClientWithCache> env;
    QTemporaryDir dir;
    // Must stay declared after dir, since members are initialized in that order and the path is
    // built from the folder.
    QString path = dir.filePath(u"smlouva.xlsx"_s);
};

TEST_F(ContractSheetOnServer, TheDetailTabsCommandWritesTheContractAsTheDatabaseHoldsIt)
{
    // The active version of the contract with the most obliged subjects.
    const qint64 version
        = behind(u"SELECT b.ID_VER FROM PP_PROJ_BOND b JOIN PP_PROJ_BOND_SUBJ s ON s.ID_BOND = b.ID JOIN "
                 "PP_PROJ_VER v ON v.ID = b.ID_VER JOIN PP_PROJ p ON p.ID = v.ID_PROJ AND p.ACTIVE_VERSION = "
                 "v.VERSION WHERE p.ID_CAT = 2 AND b.STATE = 'A' GROUP BY b.ID_VER ORDER BY COUNT(*) DESC, "
                 "b.ID_VER LIMIT 1"_s)
              .toLongLong();
    // toLongLong gives 0 when the query yields no number, so a database without such a contract
    // stops the test before a tab is opened on it.
    ASSERT_GT(version, 0);
    const qint64 project
        = behind(u"SELECT ID_PROJ FROM PP_PROJ_VER WHERE ID = %1"_s.arg(version)).toLongLong();
    TfrmProjectView tab(*env->client.app, nullptr, project, version);
    QAction* const command = tab.action(u"actContractPreview"_s);
    EXPECT_FALSE(command->isVisible());
    tab.LookAsContract();
    ASSERT_TRUE(command->isVisible());
    // Queued before the trigger, because trigger() runs the connected command before it returns.
    platform::MessageBoxes::setNextAnswer(platform::MessageBoxes::Save);
    command->trigger();
    for (const auto& box : platform::MessageBoxes::shown())
        EXPECT_NE(box.kind, platform::MessageBoxes::Kind::Error) << box.text.toStdString();
    ASSERT_TRUE(QFile::exists(path));
    const XlsxReader x(path);
    const platform::Sheet read = sheetOfFile(x);
    platform::SheetView view(read);
    view.resize(1000, 900);
    shootWindow(view, u"contract-sheet-demo"_s);

    EXPECT_EQ(x.text(u"A1"_s),
        u"Přehled smlouvy "_s
            + behind(u"SELECT PROJECT_ID FROM PP_PROJ WHERE ID = %1"_s.arg(project)).toString());
    EXPECT_EQ(
        x.text(u"B3"_s), behind(u"SELECT CONTRACT_NUM FROM PP_PROJ WHERE ID = %1"_s.arg(project)).toString());
    // The parties under their titles, then one empty row and the obligations' heading.
    const QStringList parties
        = column(u"SELECT BUSSINESS_NAME FROM PP_PROJ_SUBJ WHERE ID_VER = %1 AND STATE = 'A'"_s.arg(version));
    ASSERT_FALSE(parties.isEmpty());
    // The parties are expected from row 9 down. With two of them the loop takes A9 and A10 and
    // stops at the empty A11 with row at 11, so the heading must be in A12 and the obligations are
    // searched from row 13.
    int row = 9;
    QStringList listed;
    while (!x.text(u"A%1"_s.arg(row)).isEmpty())
        listed << x.text(u"A%1"_s.arg(row++));
    for (const QString& party : parties)
        EXPECT_TRUE(listed.contains(party)) << party.toStdString();
    EXPECT_EQ(x.text(u"A%1"_s.arg(row + 1)), u"Závazky"_s);

    // Every active obligation with its state's name and its obliged subjects beside the label.
    const QStringList bonds
        = column(u"SELECT ID FROM PP_PROJ_BOND WHERE ID_VER = %1 AND STATE = 'A'"_s.arg(version));
    ASSERT_FALSE(bonds.isEmpty());
    // One row is kept per name, so the obligations of the version need distinct names for their
    // blocks to be told apart.
    QMap<QString, int> blocks; // obligation name -> its first row
    for (int r = row + 2; r <= x.lastRow(); ++r)
        if (x.text(u"A%1"_s.arg(r)) == u"Obsah Závazku"_s)
            blocks.insert(x.text(u"B%1"_s.arg(r)), r);
    for (const QString& bond : bonds) {
        const QString name = behind(u"SELECT NAME FROM PP_PROJ_BOND WHERE ID = %1"_s.arg(bond)).toString();
        SCOPED_TRACE(name.toStdString());
        // Checked before value(), which gives 0 for a missing name and would send the offsets
        // below to unrelated rows.
        ASSERT_TRUE(blocks.contains(name));
        const int first = blocks.value(name);
        EXPECT_EQ(x.text(u"B%1"_s.arg(first + 1)),
            behind(
                u"SELECT s.NAME FROM PP_BOND_STATE s JOIN PP_PROJ_BOND b ON b.ID_STATE = s.ID WHERE b.ID = %1"_s
                    .arg(bond))
                .toString());
        const QStringList subjects
            = column(u"SELECT p.BUSSINESS_NAME FROM PP_PROJ_BOND_SUBJ s JOIN PP_PROJ_SUBJ p ON p.ID = "
                     "s.ID_PROJECT_SUBJ WHERE s.ID_BOND = %1 ORDER BY s.ID"_s.arg(bond));
        EXPECT_EQ(x.text(u"A%1"_s.arg(first + 4)), u"Povinné subjekty"_s);
        // The first subject shares the label's row and the rest follow in the order of their link
        // IDs: for first = 13 the third is expected in B19.
        for (qsizetype s = 0; s < subjects.size(); ++s)
            EXPECT_EQ(x.text(u"B%1"_s.arg(first + 4 + int(s))), subjects[s]);
        // The block ends with its empty row.
        const int end = first + 4 + int(std::max<qsizetype>(subjects.size(), 1));
        // The label takes a row even without subjects, hence the maximum with 1. For first = 13,
        // none and one both give row 18, three give row 20.
        EXPECT_TRUE(x.text(u"A%1"_s.arg(end)).isEmpty() && x.text(u"B%1"_s.arg(end)).isEmpty());
    }
}

} // namespace
