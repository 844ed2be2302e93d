/*
 * Drives the code list windows, and the toolkit below them, against a server. The CodeList tests
 * run once for each of four declarations, picked by the test parameter; the ToolkitOnServer tests
 * build small declarations of their own. Data changes through the window's actions, through a
 * proxy as another client would do it, or by SQL behind the client's back. Dialogs and questions
 * come up inside trigger(), so the modal runner or the next answer has to be set before an action
 * is triggered.
 */
#include "app/u_WindowCatalog.h"
#include "app/u_dmApp.h"
#include "codelists/u_CodeListWindows.h"
#include "codelists/u_ProjectCodeLists.h"
#include "lists/u_Pagination.h"
#include "lists/u_frmXLSReport.h"
#include "platform/ColumnBuilder.h"
#include "platform/MessageBoxes.h"
#include "platform/widgets/DataGrid.h"
#include "server/u_ServerClass.h"
#include "support/WindowShots.h"
#include "support/XlsxReader.h"
#include "toolkit/AppServerSuite.h"
#include "toolkit/u_Registers.h"
#include "toolkit/u_TreePicker.h"
#include "toolkit/u_dlgRegister.h"
#include "toolkit/u_dmRegister.h"
#include "toolkit/u_frmRegister.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace registers;
using platform::MessageBoxes;

namespace {

// The server's table behind each list, for the changes a test makes behind the client's back.
QString tableOf(const Declaration& d)
{
    // A list missing from this map gives an empty table name, so a new code list needs its entry
    // here.
    static const QMap<QString, QString> tables { { u"ProjPlaces"_s, u"PP_PROJ_PLACE"_s },
        { u"ProjTenab"_s, u"PP_PROJ_TENAB"_s }, { u"ProjRatio"_s, u"PP_PROJ_RATIO"_s },
        { u"ProjIpr"_s, u"PP_PROJ_IPR"_s } };
    return tables.value(d.name);
}

// Takes the row out of the table altogether, unlike the window's Delete action, which keeps it and
// sets STATE to N.
void removeBehindTheClient(const Declaration& d, qint64 id)
{
    behindTheClient(u"DELETE FROM %1 WHERE ID = %2"_s.arg(tableOf(d)).arg(id));
}

// The dialog's controls as a user sees them.
struct DialogInput {
    QString name;
    QString code;
};

void type(TdlgRegister& dialog, const DialogInput& input)
{
    dialog.findChild<QLineEdit*>(u"edtNAME"_s)->setText(input.name);
    // The dialog of a list without a CODE column has no such field; the code in the input is then
    // ignored.
    if (auto* code = dialog.findChild<QLineEdit*>(u"edtCODE"_s))
        code->setText(input.code);
}

bool hasCode(const Declaration& d)
{
    return d.column(u"CODE"_s) != nullptr;
}

// The parameter is an index into projectCodeLists(), so every test here has to hold for lists with
// a code and for lists without one.
class CodeList : public OnServer<testing::TestWithParam<int>> {
protected:
    const Declaration& decl() const { return *projectCodeLists().at(size_t(GetParam())); }

    // Adds rows straight through the module, as another client would.
    void addRows(int count)
    {
        // Declared before the proxy that uses its channel, so the proxy is destroyed first.
        TConnectionBracket bracket(*env->app);
        auto proxy = decl().proxy(bracket.channel());
        for (int i = 0; i < count; ++i) {
            auto record = decl().record.create();
            // The number is padded to two digits, as in "Položka 03", so that sorting by text
            // keeps the order of the numbers. The first field of the declaration has to be the
            // name and the second, where there is one, the code.
            decl().fields.front().store(*record, u"Položka %1"_s.arg(i, 2, 10, QLatin1Char('0')));
            if (hasCode(decl()))
                decl().fields.at(1).store(*record, u"P%1"_s.arg(i));
            proxy->write(TRegisterProxy::Write::Add, wire::toJson(record.get()), u"DEFAULT"_s, false);
        }
    }

    static QAction* act(TfrmRegister& w, Action a) { return w.view()->action(a); }
    // Reads the column from the current row of the loaded page, so the result changes as the
    // window moves.
    static QString current(TfrmRegister& w, const char* column)
    {
        return w.view()->dmData()->md()->value(QLatin1String(column)).toString();
    }
};

} // namespace

TEST_P(CodeList, OpensPagesAndSortsByATitleTwice)
{
    // A page holds 25 rows, so 30 new ones make a second page sure whatever the table held before.
    // That is also why the counts below are lower bounds.
    addRows(30);
    TfrmRegister window(decl(), *env->app, nullptr);
    TPagination* pager = window.view()->dmData()->pgntn();
    EXPECT_TRUE(pager->IfLoaded());
    EXPECT_GE(pager->RecordCount(), 30);
    EXPECT_GE(pager->PageCount(), 2);
    EXPECT_EQ(window.view()->dmData()->md()->recordCount(), 25);

    pager->NextPage();
    EXPECT_EQ(pager->Page(), 2);
    // The second page holds what is left, at most a full page: 5 rows of 30, 25 of 60.
    EXPECT_EQ(window.view()->dmData()->md()->recordCount(), std::min(25, pager->RecordCount() - 25));

    // Collects the names of the loaded page only, by row index from 0.
    auto names = [&] {
        QStringList list;
        for (int row = 0; row < window.view()->dmData()->md()->recordCount(); ++row)
            list << window.view()->dmData()->md()->value(row, u"NAME"_s).toString();
        return list;
    };
    // Sorting while on page 2 has to lead back to page 1. The names are read straight after the
    // signal, so the reload must be done by the time emit returns.
    emit window.view()->grid()->titleClicked(u"NAME"_s);
    EXPECT_EQ(pager->Page(), 1);
    const QStringList ascending = names();
    // A second click on the same title turns the order round.
    emit window.view()->grid()->titleClicked(u"NAME"_s);
    const QStringList descending = names();
    ASSERT_FALSE(ascending.isEmpty());
    // Only the ends of the page are compared, by the rules of the locale, as the names are Czech.
    EXPECT_LT(QString::localeAwareCompare(ascending.front(), ascending.back()), 0);
    EXPECT_GT(QString::localeAwareCompare(descending.front(), descending.back()), 0);
    EXPECT_NE(ascending.front(), descending.front());
    EXPECT_TRUE(MessageBoxes::shown().isEmpty());
}

TEST_P(CodeList, AddsAndEditsAnEntryAndARefusedSaveKeepsTheInput)
{
    TfrmRegister window(decl(), *env->app, nullptr);
    ASSERT_TRUE(act(window, New)->isEnabled());

    int shown = 0;
    // Stands in for the user: it gets the dialog, fills it in and returns the result the dialog
    // would have closed with. It runs inside trigger(), while the locals it captures by reference
    // are alive.
    registers::setModalRunner([&](QDialog& given) {
        // A cast to a reference throws if another kind of dialog is shown, so the runner cannot go
        // on with the wrong one.
        auto& dialog = dynamic_cast<TdlgRegister&>(given);
        ++shown;
        EXPECT_EQ(dialog.windowTitle(), decl().dialogCaption);
        EXPECT_FALSE(dialog.btnOk()->isEnabled());
        type(dialog, { u"Nová položka"_s, u"   "_s });
        // A code of spaces is no code.
        EXPECT_EQ(dialog.btnOk()->isEnabled(), !hasCode(decl()));
        type(dialog, { u"Nová položka"_s, u"NP"_s });
        EXPECT_TRUE(dialog.btnOk()->isEnabled());
        dialog.findChild<QCheckBox*>(u"chbDEFAULT_VALUE"_s)->setChecked(true);
        return int(QDialog::Accepted);
    });
    act(window, New)->trigger();
    EXPECT_EQ(shown, 1);
    // The window has to stand on the new entry after the save, wherever the list's order put it.
    EXPECT_EQ(current(window, "NAME"), u"Nová položka"_s);
    // The ticked box is stored as the text A, not as a boolean.
    EXPECT_EQ(current(window, "DEFAULT_VALUE"), u"A"_s);
    // Kept for the edits below, which must land on this same entry.
    const qint64 id = window.view()->dmData()->currentId();
    ASSERT_GT(id, 0);

    registers::setModalRunner([&](QDialog& given) {
        auto& dialog = dynamic_cast<TdlgRegister&>(given);
        EXPECT_EQ(dialog.findChild<QLineEdit*>(u"edtNAME"_s)->text(), u"Nová položka"_s);
        EXPECT_TRUE(dialog.findChild<QCheckBox*>(u"chbDEFAULT_VALUE"_s)->isChecked());
        type(dialog, { u"Upravená položka"_s, u"UP"_s });
        return int(QDialog::Accepted);
    });
    act(window, Edit)->trigger();
    // An edit keeps the id, so the window is still on the entry though its name, and perhaps its
    // place in the list, has changed.
    EXPECT_EQ(window.view()->dmData()->currentId(), id);
    EXPECT_EQ(current(window, "NAME"), u"Upravená položka"_s);

    // The entry goes on the server while the dialog is open: the save is refused, the error is
    // shown and the same dialog comes back with what was typed; Zpět leaves without a save.
    std::vector<QString> seen;
    registers::setModalRunner([&](QDialog& given) {
        auto& dialog = dynamic_cast<TdlgRegister&>(given);
        seen.push_back(dialog.findChild<QLineEdit*>(u"edtNAME"_s)->text());
        // The second showing must be left with Rejected: the entry is gone for good, so every
        // further save would be refused and the dialog would come back again.
        if (seen.size() > 1)
            return int(QDialog::Rejected);
        // Done while the dialog is open and before it is accepted, so the window has loaded the
        // entry but the save no longer finds it.
        removeBehindTheClient(decl(), id);
        type(dialog, { u"Nepřijatá změna"_s, u"NZ"_s });
        return int(QDialog::Accepted);
    });
    act(window, Edit)->trigger();
    // Two showings: the one that was refused and the one that came back.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen.at(1), u"Nepřijatá změna"_s);
    // One box in the whole test, so the two earlier saves must have passed without a message.
    ASSERT_EQ(MessageBoxes::shown().size(), 1);
    EXPECT_EQ(MessageBoxes::shown().front().kind, MessageBoxes::Kind::Error);
    EXPECT_FALSE(MessageBoxes::shown().front().text.isEmpty());
}

TEST_P(CodeList, ArchivesAndRenewsAtTheAnsweredPosition)
{
    addRows(2);
    TfrmRegister window(decl(), *env->app, nullptr);
    TPagination* pager = window.view()->dmData()->pgntn();
    // No keeps the entry as it is.
    pager->GotoRecord(2);
    // The second record is used, not the first, so a window that fell back to the top of the list
    // after a write would show another id.
    const qint64 id = window.view()->dmData()->currentId();
    ASSERT_EQ(current(window, "STATE"), u"A"_s);
    // The answer is set first because the question is asked inside trigger().
    MessageBoxes::setNextAnswer(MessageBoxes::No);
    act(window, Delete)->trigger();
    EXPECT_EQ(current(window, "STATE"), u"A"_s);

    MessageBoxes::setNextAnswer(MessageBoxes::Yes);
    act(window, Delete)->trigger();
    // Archiving keeps the entry in the list: the same id is current, and only its STATE goes from
    // A to N.
    EXPECT_EQ(window.view()->dmData()->currentId(), id);
    EXPECT_EQ(current(window, "STATE"), u"N"_s);
    // An archived entry can only be renewed; editing and archiving come back with the renewal.
    EXPECT_TRUE(act(window, Renew)->isEnabled());
    EXPECT_FALSE(act(window, Edit)->isEnabled());
    EXPECT_FALSE(act(window, Delete)->isEnabled());

    MessageBoxes::setNextAnswer(MessageBoxes::Yes);
    act(window, Renew)->trigger();
    EXPECT_EQ(window.view()->dmData()->currentId(), id);
    EXPECT_EQ(current(window, "STATE"), u"A"_s);
    EXPECT_TRUE(act(window, Edit)->isEnabled());

    // Three questions were asked: the refused one at 0, the archiving at 1 and the renewal at 2.
    const QList<MessageBoxes::Shown> asked = MessageBoxes::shown();
    ASSERT_EQ(asked.size(), 3);
    const QString prefix = decl().windowName() + u'\\';
    // The text's key joins the window's name, a backslash, the action and the list's word.
    EXPECT_EQ(asked.at(1).text, env->app->getMess(prefix + u"Delete_"_s + decl().word));
    EXPECT_EQ(asked.at(2).text, env->app->getMess(prefix + u"UnDelete_"_s + decl().word));
    // The line above would also hold if both sides were the same fallback text, so that text is
    // ruled out here.
    EXPECT_NE(asked.at(2).text, u"Text not found"_s);
}

TEST_P(CodeList, OpensFromTheMainWindowsCatalogueAndRefreshesTheCacheOnClose)
{
    registerCodeListWindows();
    registerRegisterWindows();
    // Looked up by the menu action; a null result means that the registration left this list out.
    const auto* open = TWindowCatalog::instance().modal(decl().menuAction);
    ASSERT_NE(open, nullptr);
    QStringList reloaded;
    // The catalogue outlives the test while this callback refers to a local list, so it is taken
    // out again at the end.
    TWindowCatalog::instance().codeLists.reload = [&](const QString& loader) { reloaded << loader; };
    {
        // The inner block decides when the window is destroyed: nothing may be reloaded while it
        // is open, and exactly one loader, the list's own, once it is gone.
        TfrmRegister window(decl(), *env->app, nullptr);
        EXPECT_TRUE(reloaded.isEmpty());
    }
    EXPECT_EQ(reloaded, QStringList { decl().cacheLoader });
    TWindowCatalog::instance().codeLists.reload = {};
}

TEST_P(CodeList, ExportWritesTheWholeListAndReadsBack)
{
    // The code lists offer no export; the same declaration with it shows the pattern's export.
    Declaration withExport = decl();
    // Set on a copy, so the shared declaration stays without an export for the other tests.
    withExport.actions |= Export;
    withExport.exportName = decl().caption;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"list.xlsx"_s);
    TfrmRegister window(withExport, *env->app, nullptr);
    ASSERT_TRUE(act(window, Export)->isEnabled());
    exportTo(act(window, Export), path);

    const XlsxReader sheet(path);
    // The count covers all pages, not just the loaded one; the extra row is the titles.
    EXPECT_EQ(sheet.lastRow(), window.view()->dmData()->pgntn()->RecordCount() + 1);
    QStringList titles;
    // Reads the titles from the first ten columns, A1 to J1.
    for (char c = 'A'; c <= 'J'; ++c)
        titles << sheet.text(QLatin1Char(c) + u"1"_s);
    EXPECT_TRUE(titles.contains(u"Název"_s));
    EXPECT_TRUE(titles.contains(u"Založil"_s));
    EXPECT_FALSE(titles.contains(u"ORDER_FIELD"_s));
}

TEST_P(CodeList, IconColumnsSpringBackAndTheWindowIsLookedAt)
{
    addRows(3);
    TfrmRegister window(decl(), *env->app, nullptr);
    platform::DataGrid* grid = window.view()->grid();
    const int state = grid->dataModel()->modelColumn(u"STATE"_s);
    const int name = grid->dataModel()->modelColumn(u"NAME"_s);
    // The icon column goes back to its 18 pixels whatever width is asked for, while the name
    // column below keeps the 222 it is given.
    grid->setColumnWidth(state, 60);
    EXPECT_EQ(grid->columnWidth(state), 18);
    grid->setColumnWidth(name, 222);
    EXPECT_EQ(grid->columnWidth(name), 222);
    window.show();
    saveShot(window, u"register-%1"_s.arg(decl().name));

    // Leaves the dialog with Rejected once its picture is taken, so nothing is saved.
    registers::setModalRunner([&](QDialog& given) {
        auto& dialog = dynamic_cast<TdlgRegister&>(given);
        dialog.show();
        saveShot(dialog, u"register-dlg%1"_s.arg(decl().name));
        return int(QDialog::Rejected);
    });
    act(window, Edit)->trigger();
}

TEST_P(CodeList, ASavedLayoutIsAppliedOnOpeningAndKeptThroughSortRefreshAndSave)
{
    addRows(2);
    const QString name = u"NAME"_s;
    {
        // This window has to be gone before the next one opens, since its layout is saved only
        // when it is destroyed.
        TfrmRegister window(decl(), *env->app, nullptr);
        platform::DataGrid* grid = window.view()->grid();
        grid->setColumnWidth(grid->dataModel()->modelColumn(name), 222);
        grid->horizontalHeader()->setSectionHidden(grid->dataModel()->modelColumn(u"CHANGE_TIME"_s), true);
    } // the window saves its layout as it goes

    TfrmRegister window(decl(), *env->app, nullptr);
    platform::DataGrid* grid = window.view()->grid();
    // Finds the column by name on each call, so the check does not depend on where the column
    // stands after a reload.
    auto width = [&] { return grid->columnWidth(grid->dataModel()->modelColumn(name)); };
    EXPECT_EQ(width(), 222) << "applied on opening";
    EXPECT_TRUE(grid->isColumnHidden(grid->dataModel()->modelColumn(u"CHANGE_TIME"_s)));

    // Calling the signal emits it. This one is the header's own, where the paging test starts from
    // the grid's titleClicked.
    grid->horizontalHeader()->sectionClicked(grid->dataModel()->modelColumn(name));
    EXPECT_EQ(width(), 222) << "after a sort";
    window.view()->ReloadData();
    EXPECT_EQ(width(), 222) << "after a refresh";
    registers::setModalRunner([&](QDialog& given) {
        auto& dialog = dynamic_cast<TdlgRegister&>(given);
        type(dialog, { u"Po uložení"_s, u"PU"_s });
        return int(QDialog::Accepted);
    });
    // Saving reloads the entry with its new name; neither the width nor the hidden column may fall
    // back to the declared layout.
    act(window, Edit)->trigger();
    EXPECT_EQ(current(window, "NAME"), u"Po uložení"_s);
    EXPECT_EQ(width(), 222) << "after a save";
    EXPECT_TRUE(grid->isColumnHidden(grid->dataModel()->modelColumn(u"CHANGE_TIME"_s)));
}

// The range leaves out its end, so the indexes are 0 to 3, and a fifth code list would need a
// higher bound. The names of the lists become part of the test names, so they must be unique and
// made of characters gtest accepts there.
INSTANTIATE_TEST_SUITE_P(
    EveryCodeList, CodeList, testing::Range(0, 4), [](const testing::TestParamInfo<int>& info) {
        return projectCodeLists().at(size_t(info.param))->name.toStdString();
    });

using platform::ColumnType;

namespace {

// The toolkit's mechanisms in small registers over modules the server answers.
class ToolkitOnServer : public OnServer<testing::Test> {
protected:
    // The least a register needs: three columns, an icon for STATE and no actions. The tests add
    // their scope, calls and further columns to the result.
    static Declaration list(const QString& name, TRegisterProxyFactory proxy)
    {
        Declaration d;
        d.name = name;
        d.word = name;
        d.caption = name;
        d.proxy = std::move(proxy);
        d.actions = 0;
        d.columns = { platform::column(u"ID"_s, ColumnType::Id, 0, {}, 0, false),
            platform::column(u"STATE"_s, ColumnType::Text, 1, u"<>"_s, 18),
            platform::column(u"NAME"_s, ColumnType::Text, 200, u"Název"_s, 320) };
        d.icons = { { u"STATE"_s, RowIcon::State } };
        return d;
    }
};

} // namespace

TEST_F(ToolkitOnServer, SourcesFollowTheirDonorAndHangOnMinusOneWithoutOne)
{
    const Declaration donors = list(u"FinancialDonator"_s, registerProxy<TdsnFinancialDonatorClient>());
    Declaration sources = list(u"FinancialSource"_s, registerProxy<TdsnFinancialSourceClient>());
    // The list is narrowed to the rows whose ID_DON is the id of the master's current row.
    sources.scope = Scope::Master;
    sources.scopeColumn = u"ID_DON"_s;
    sources.columns.push_back(platform::column(u"ID_DON"_s, ColumnType::Id, 0, {}, 0, false));

    // The window is the parent of both views made with new below, so they are deleted with it.
    QWidget window;
    auto* const layout = new QVBoxLayout(&window);
    auto& master = *new TRegisterView(donors, *env->app, &window, {});
    auto& detail = *new TRegisterView(sources, *env->app, &window, {});
    layout->addWidget(&master);
    layout->addWidget(&detail);
    // The detail is tied to the master and opened before the master has any rows, which gives the
    // state without a donor.
    detail.followMaster(master);
    detail.open();
    EXPECT_EQ(detail.dmData()->md()->recordCount(), 0) << "no donor yet: the -1 scope lists nothing";

    master.open();
    const platform::DataSet& donorRows = *master.dmData()->md();
    // With a single donor the move from one to the next would go untested.
    ASSERT_GT(donorRows.recordCount(), 1);
    for (int row = 1; row <= donorRows.recordCount(); ++row) {
        // Record numbers start at 1, while value() below counts rows from 0. Moving the master is
        // enough; the detail has to follow without a call of its own.
        master.dmData()->md()->setRecNo(row);
        const qint64 donor = master.dmData()->currentId();
        SCOPED_TRACE(donor);
        const int expected
            = behindTheClient(u"SELECT COUNT(*) FROM FS_SRC WHERE ID_DON = %1"_s.arg(donor)).toInt();
        // The pager's count covers all the donor's sources, while the loop below checks the rows
        // of the loaded page.
        EXPECT_EQ(detail.dmData()->pgntn()->RecordCount(), expected);
        for (int r = 0; r < detail.dmData()->md()->recordCount(); ++r)
            EXPECT_EQ(detail.dmData()->md()->value(r, u"ID_DON"_s).toLongLong(), donor);
    }
    window.resize(900, 640);
    window.show();
    saveShot(window, u"toolkit-donors-sources"_s);
}

TEST_F(ToolkitOnServer, AProjectsVersionsAreAWholeSetReadByTheProjectsId)
{
    Declaration versions = list(u"ProjectVersions"_s, registerProxy<TdsnProjectClient>());
    versions.scope = Scope::Project;
    // Without paging the rows come from calls.all in one answer, which gets the id of the project.
    versions.calls.paged = false;
    versions.calls.all = [](platform::ServerChannel& channel, qint64 project) {
        return TdsnProjectClient(channel).getResultVer(project);
    };
    versions.columns.push_back(platform::column(u"ID_VER"_s, ColumnType::Id, 0, {}, 0, false));
    // Takes a project that surely has a version, so no id is fixed here. From an empty table the
    // id would be 0 and the check of expected below would stop the test.
    const qint64 project = behindTheClient(u"SELECT MIN(ID_PROJ) FROM PP_PROJ_VER"_s).toLongLong();
    TRegisterView view(versions, *env->app, nullptr, { project, -1, nullptr, false });
    view.open();
    const int expected
        = behindTheClient(u"SELECT COUNT(*) FROM PP_PROJ_VER WHERE ID_PROJ = %1"_s.arg(project)).toInt();
    ASSERT_GT(expected, 0);
    EXPECT_EQ(view.dmData()->pgntn()->RecordCount(), expected);
    // ID holds the project's id and so repeats in every row; the version's own id is in ID_VER.
    for (int r = 0; r < view.dmData()->md()->recordCount(); ++r)
        EXPECT_EQ(view.dmData()->md()->value(r, u"ID"_s).toLongLong(), project);
    EXPECT_TRUE(MessageBoxes::shown().isEmpty());
}

TEST_F(ToolkitOnServer, ATreePickerOverTheDonorTreeRefusesRootsAndArchivedSources)
{
    // Archived before the tree is read, so the answer already carries the new state.
    behindTheClient(u"UPDATE FS_SRC SET STATE = 'N' WHERE ID = 6"_s);
    platform::DataSet tree;
    {
        TConnectionBracket bracket(*env->app);
        const platform::ResultTable answer = TdsnFinancialDonatorClient(bracket.channel()).getTree();
        // The columns have to be there before the rows are added.
        tree.setColumnsFrom(answer);
        tree.appendFrom(answer);
    }
    // The roots the cache adds over the server's tree.
    for (const QString& root : { u"roote"_s, u"rooti"_s })
        tree.appendRecord({ { u"ID"_s, root }, { u"NAME"_s, root }, { u"ID_PARENT"_s, u"null"_s },
            { u"TREE_LEVEL"_s, 0 }, { u"STATE"_s, u"A"_s } });
    registers::TreeShape shape;
    // The parent of the added roots is the text "null", not a missing value, so the shape has to
    // name the same text for them to count as roots.
    shape.rootParent = u"null"_s;
    TTreePicker picker(tree, shape, nullptr);
    EXPECT_EQ(picker.rows().roots().size(), 2u) << "every donor hangs under a root";
    QPushButton* ok = picker.findChild<QPushButton*>(u"btnOk"_s);
    struct Case {
        QString id;
        bool may;
    };
    // Source 6 (internal, of donor 1) is archived; source 1 is the city budget, internal too.
    for (const Case& c : { Case { u"rooti"_s, false }, Case { u"is6"_s, false }, Case { u"is1"_s, true } }) {
        SCOPED_TRACE(c.id.toStdString());
        // Selects the row as well as finding it, so the state of the button below belongs to this
        // id.
        ASSERT_TRUE(picker.showId(c.id));
        EXPECT_EQ(ok->isEnabled(), c.may);
    }
    // The last case left the allowed source is1 selected, so the order of the cases matters for
    // this click.
    ok->click();
    EXPECT_EQ(picker.selectedId().toString(), u"is1"_s);
    // Puts source 6 back, since the change was made in the server's table and not just in the
    // local tree.
    behindTheClient(u"UPDATE FS_SRC SET STATE = 'A' WHERE ID = 6"_s);
}
