// The economy documents tab and the overview against the substitute server: every kind's card
// adds, edits, archives and renews; the overview and the export show the project's documents.
#include "economy/u_ProjectEcoKinds.h"
#include "economy/u_frmProjectEcoAll.h"
#include "economy/u_frmProjectEconomy.h"
#include "lists/u_Pagination.h"
#include "lists/u_frmXLSReport.h"
#include "platform/DataSet.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"
#include "platform/MessageBoxes.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DateEdit.h"
#include "support/WindowShots.h"
#include "support/XlsxReader.h"
#include "toolkit/AppServerSuite.h"
#include "toolkit/u_RegisterView.h"
#include "toolkit/u_dlgRegister.h"
#include "toolkit/u_dmRegister.h"
#include "toolkit/u_frmRegister.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <gtest/gtest.h>
#include <set>

using namespace Qt::StringLiterals;
using registers::Field;

namespace {

// Reads and writes past the client, so a check does not depend on what the client has loaded.
QVariant sql(const QString& statement)
{
    return behindTheClient(statement);
}

// The code is appended as it stands: CON gives PP_PROJ_ECO_CON.
QString tableOf(const economy::EcoKind& kind)
{
    return u"PP_PROJ_ECO_"_s + kind.code;
}

// There is no condition on STATE, so archived documents count too. The tests compare this number
// with the list's RecordCount, which therefore has to include them.
qint64 count(const economy::EcoKind& kind, qint64 project)
{
    return sql(u"SELECT COUNT(*) FROM %1 WHERE ID_PROJ = %2"_s.arg(tableOf(kind)).arg(project)).toLongLong();
}

// The first two projects that have documents of every kind.
qint64 project(int nth)
{
    // nth counts from 0 in ascending order of project id: project(0) is the lowest id, project(3)
    // the fourth. The query itself looks at the contracts table alone.
    return sql(u"SELECT DISTINCT ID_PROJ FROM PP_PROJ_ECO_CON ORDER BY ID_PROJ LIMIT 1 OFFSET %1"_s.arg(nth))
        .toLongLong();
}

// A tab as the card hands it down to a user who edits the project and its economy.
std::unique_ptr<TfrmProjectEconomy> openTab(qint64 projectId)
{
    // The caller owns the tab. Its texts derive from the id, so tabs of two projects differ: 7
    // gives P-7 and Projekt 7.
    auto tab = std::make_unique<TfrmProjectEconomy>(*env->app, nullptr, projectId, projectId);
    tab->setEditable(true);
    tab->setCanEditProject(true);
    tab->setCanEditProjectEconomy(true);
    tab->setProjectID(u"P-%1"_s.arg(projectId));
    tab->setProjectName(u"Projekt %1"_s.arg(projectId));
    return tab;
}

// Brings the kind's page to the front before a test reads its list. The view belongs to the tab
// and must not be used after the tab is gone.
TRegisterView* showPage(TfrmProjectEconomy& tab, const economy::EcoKind& kind)
{
    TRegisterView* view = tab.view(kind.infix);
    tab.pages()->setCurrentWidget(view);
    return view;
}

// What a user types into each field of a card; `variant` gives a second set for an edit.
QVariant typed(const Field& f, int index, int variant)
{
    // The result depends on nothing but the arguments and the separator, so fill and expectListed
    // can each work it out and agree, as long as both count the index in the same way. Money is
    // typed as text and needs the separator now in force.
    const QChar sep = platform::FormatSettings::current().decimalSeparator;
    switch (f.kind) {
    case Field::Kind::Date:
        // Index 3 with variant 1 gives 4 April 2025. The day grows with the index, so the date
        // stays valid for the first 28 fields.
        return QDate(2026 - variant, 1 + index % 12, 1 + index);
    case Field::Kind::Money:
        // Index 2 with variant 1 and a comma as separator gives 301,25.
        return u"%1%2%3"_s.arg(100 * (index + 1) + variant).arg(sep).arg(25);
    case Field::Kind::Number:
        // Variant 0 gives year 2025 and month 2, variant 1 gives 2024 and 3. Other numbers are 28
        // in both variants, so an edit leaves them as they were.
        return f.column == u"DOC_YEAR"_s ? 2025 - variant : f.column == u"DOC_MONTH"_s ? 2 + variant : 28;
    // Index 3 with variant 1 gives Č3-1. The first letter is outside ASCII, so saving and listing
    // have to keep such characters.
    default:
        // Short enough for the narrowest field (ASSET_TYPE, 10).
        return u"Č%1-%2"_s.arg(index).arg(variant);
    }
}

// Types one variant into the visible fields. A failed ASSERT leaves this function only; the caller
// goes on with a half-filled card.
void fill(TdlgRegister& dialog, const registers::Declaration& decl, int variant)
{
    int index = 0;
    for (const Field& f : decl.fields) {
        if (f.kind == Field::Kind::Hidden)
            continue;
        // The index moves on for visible fields only. expectListed skips hidden ones likewise; if
        // one of them counted differently, the expected values would shift.
        const QVariant value = typed(f, index++, variant);
        QWidget* control = dialog.control(f.column);
        ASSERT_NE(control, nullptr) << f.column.toStdString();
        if (auto* date = qobject_cast<platform::widgets::DateEdit*>(control)) {
            date->setDate(value.toDate());
        } else {
            auto* edit = qobject_cast<QLineEdit*>(control);
            ASSERT_NE(edit, nullptr) << f.column.toStdString();
            edit->setText(value.toString());
            // setText does not emit editingFinished, which Qt sends when a user leaves the field,
            // so it is sent by hand for whatever waits for the end of the input.
            Q_EMIT edit->editingFinished();
        }
    }
}

// The list's current row shows what was typed, as the server lists it.
void expectListed(const platform::DataSet& row, const registers::Declaration& decl, int variant)
{
    int index = 0;
    for (const Field& f : decl.fields) {
        if (f.kind == Field::Kind::Hidden)
            continue;
        SCOPED_TRACE(f.column.toStdString());
        const QVariant expected = typed(f, index++, variant);
        const QVariant listed = row.value(f.column);
        switch (f.kind) {
        case Field::Kind::Date:
            EXPECT_EQ(listed.value<platform::DateTime>().date(), expected.toDate());
            break;
        case Field::Kind::Money:
            // The index was already raised when the expected value was made, which replaces the +
            // 1 in typed(). First field, variant 1: typed as 101 and 25 hundredths, and here 100 *
            // 1 + 1 + 0.25 = 101.25.
            EXPECT_DOUBLE_EQ(listed.toDouble(), 100.0 * (index) + variant + 0.25);
            break;
        case Field::Kind::Number:
            EXPECT_EQ(listed.toLongLong(), expected.toLongLong());
            break;
        default:
            EXPECT_EQ(listed.toString(), expected.toString());
        }
    }
}

// The administrator edits every project and its economy.
using EconomySuite = OnServer<testing::Test>;

// The parameter is a position in ecoKinds(), not the kind itself; at() checks its range.
class EconomyKind : public OnServer<testing::TestWithParam<size_t>> {
protected:
    const economy::EcoKind& kind() const { return economy::ecoKinds().at(GetParam()); }
};

} // namespace

// One document goes through its whole life, and each stage starts from what the one before left
// behind. That is why a wrong count or a wrong current row ends the test instead of just being
// noted.
TEST_P(EconomyKind, ANewDocumentIsSavedEditedArchivedAndRenewed)
{
    const economy::EcoKind& k = kind();
    const registers::Declaration& decl = k.declaration;
    const qint64 projectId = project(0);
    const qint64 before = count(k, projectId);
    auto tab = openTab(projectId);
    TRegisterView* view = showPage(*tab, k);
    // A reference to the view's own data set, so after each save it is read again without being
    // fetched anew.
    platform::DataSet& rows = *view->dmData()->md();
    EXPECT_EQ(view->dmData()->pgntn()->RecordCount(), before);
    EXPECT_EQ(rows.isEmpty(), before == 0);

    // New: an empty card cannot be saved, a filled one can; the year is this year's at first.
    int shown = 0;
    // The runner takes the place of the modal loop: it gets the card, acts as the user and returns
    // the dialog's result. It has to be set before the action is triggered.
    registers::setModalRunner([&](QDialog& given) {
        auto& dialog = dynamic_cast<TdlgRegister&>(given);
        ++shown;
        EXPECT_EQ(dialog.windowTitle(), decl.dialogCaption);
        EXPECT_FALSE(dialog.btnOk()->isEnabled());
        // Not every kind has a year field, so the check applies only where the control exists.
        if (auto* year = dialog.findChild<QLineEdit*>(u"edtDOC_YEAR"_s))
            EXPECT_EQ(year->text(), QString::number(QDate::currentDate().year()));
        fill(dialog, decl, 0);
        EXPECT_TRUE(dialog.btnOk()->isEnabled());
        return int(QDialog::Accepted);
    });
    QAction* create = view->action(registers::New);
    ASSERT_TRUE(create->isEnabled());
    create->trigger();
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(platform::MessageBoxes::shown().isEmpty()) << "no error";
    ASSERT_EQ(count(k, projectId), before + 1);
    // The count has just grown by one, so the highest id is taken as the new document's; the next
    // check confirms its project.
    const qint64 id = sql(u"SELECT MAX(ID) FROM %1"_s.arg(tableOf(k))).toLongLong();
    EXPECT_EQ(sql(u"SELECT ID_PROJ FROM %1 WHERE ID = %2"_s.arg(tableOf(k)).arg(id)).toLongLong(), projectId);
    ASSERT_EQ(view->dmData()->currentId(), id) << "the list moves to the saved document";
    expectListed(rows, decl, 0);

    // Edit: the card shows the stored document and saves the change.
    registers::setModalRunner([&](QDialog& given) {
        auto& dialog = dynamic_cast<TdlgRegister&>(given);
        // Index 0 goes with fields[1] because fill does not count the hidden field that comes
        // first.
        EXPECT_EQ(dialog.findChild<QLineEdit*>(u"edtORG"_s)->text(), typed(decl.fields[1], 0, 0).toString());
        EXPECT_TRUE(dialog.btnOk()->isEnabled());
        // Variant 1 differs from what was stored, so the list can show that the edit arrived.
        fill(dialog, decl, 1);
        return int(QDialog::Accepted);
    });
    QAction* edit = view->action(registers::Edit);
    ASSERT_TRUE(edit->isEnabled());
    edit->trigger();
    ASSERT_EQ(view->dmData()->currentId(), id);
    expectListed(rows, decl, 1);
    EXPECT_EQ(count(k, projectId), before + 1);

    // Archive and renew, each after the question.
    platform::MessageBoxes::setNextAnswer(platform::MessageBoxes::Yes);
    view->action(registers::Delete)->trigger();
    // Archiving keeps the row and sets its STATE to N, which is why the same id can still be
    // current and be renewed.
    EXPECT_EQ(sql(u"SELECT STATE FROM %1 WHERE ID = %2"_s.arg(tableOf(k)).arg(id)).toString(), u"N"_s);
    ASSERT_EQ(view->dmData()->currentId(), id);
    EXPECT_FALSE(view->action(registers::Edit)->isEnabled()) << "an archived document";
    QAction* renew = view->action(registers::Renew);
    ASSERT_TRUE(renew->isEnabled());
    platform::MessageBoxes::setNextAnswer(platform::MessageBoxes::Yes);
    renew->trigger();
    EXPECT_EQ(sql(u"SELECT STATE FROM %1 WHERE ID = %2"_s.arg(tableOf(k)).arg(id)).toString(), u"A"_s);
    EXPECT_EQ(view->dmData()->currentState(), u"A"_s);
}

// Range leaves out its end, so the positions run from 0 to size() - 1. The infix becomes part of
// the test's name, so it has to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, EconomyKind, testing::Range(size_t(0), economy::ecoKinds().size()),
    [](const testing::TestParamInfo<size_t>& info) {
        return economy::ecoKinds().at(info.param).infix.toStdString();
    });

TEST_F(EconomySuite, TheOverviewListsTheSameDocumentsAsTheKinds)
{
    const qint64 projectId = project(1);
    auto tab = openTab(projectId);
    qint64 fromKinds = 0;
    for (const economy::EcoKind& k : economy::ecoKinds()) {
        SCOPED_TRACE(k.infix.toStdString());
        TRegisterView* view = showPage(*tab, k);
        EXPECT_EQ(view->dmData()->pgntn()->RecordCount(), count(k, projectId));
        // RecordCount covers all pages of the list, while md() holds just the page that is loaded.
        fromKinds += view->dmData()->pgntn()->RecordCount();
    }
    // Without documents the comparison of the two totals would hold as 0 = 0 and prove nothing.
    ASSERT_GT(fromKinds, 0);
    TfrmProjectEcoAll overview(*env->app, nullptr, projectId, projectId);
    TdmRegister& all = *overview.view()->dmData();
    EXPECT_EQ(all.pgntn()->RecordCount(), fromKinds);
    // Every row is one of this project's documents; its agenda number is the kind's.
    std::set<QString> numbers;
    for (int page = 1; page <= all.pgntn()->PageCount(); ++page) {
        // Goes to the first row of each page, at 25 rows a page: page 3 starts at row 51. The
        // inner loop then begins again at 1, because record numbers count within the loaded page.
        overview.view()->moveTo((page - 1) * 25 + 1);
        for (int row = 1; row <= all.md()->recordCount(); ++row) {
            all.md()->setRecNo(row);
            EXPECT_EQ(all.md()->value(u"ID_PROJ"_s).toLongLong(), projectId);
            numbers.insert(all.md()->value(u"VOUCHER_SHORTCUT"_s).toString());
        }
    }
    EXPECT_GE(numbers.size(), 2u) << "documents of several kinds";
    // A title click changes nothing; a reload goes back to the first page.
    overview.view()->moveTo(26);
    // Row 26 is the first of page 2. Without that move the list would already stand on page 1 and
    // the reload would show nothing.
    overview.ReloadData();
    EXPECT_EQ(all.pgntn()->Page(), 1);
}

TEST_F(EconomySuite, ExportAndArchiveFollowTheirOwnProjectWithAnotherProjectsTabOpen)
{
    // The rest of the test asks for Con by name, so contracts have to stay the first kind.
    const economy::EcoKind& con = economy::ecoKinds().front();
    const qint64 first = project(2);
    const qint64 second = project(3);
    ASSERT_NE(first, second);
    auto mine = openTab(first);
    // The second tab's page sets the server's filter of the same store to its own project.
    auto other = openTab(second);
    ASSERT_EQ(other->view(u"Con"_s)->dmData()->pgntn()->RecordCount(), count(con, second));

    QTemporaryDir dir;
    const QString path = dir.filePath(u"smlouvy.xlsx"_s);
    // The first function answers with the fixed path and the second does nothing, so the export
    // runs without a user.
    TfrmXLSReport::setDesktop({ [&](const QString&, bool) { return path; }, [](const QString&) {} });
    platform::MessageBoxes::setNextAnswer(platform::MessageBoxes::Save);
    mine->view(u"Con"_s)->action(registers::Export)->trigger();
    // Has to be put back before the test ends, as the function set above refers to the local path.
    TfrmXLSReport::setDesktop(TfrmXLSReport::systemDesktop());
    const XlsxReader sheet(path);
    std::set<QString> exported;
    // Cell texts go into one set regardless of row and column, so the check does not depend on the
    // sheet's layout. A number is found only if it fills a whole cell.
    for (auto it = sheet.cells().begin(); it != sheet.cells().end(); ++it)
        exported.insert(it.value().value);
    const auto numbers = [](qint64 projectId) {
        QStringList out;
        const QString list
            = sql(u"SELECT GROUP_CONCAT(AGEND_NUMBER, '|') FROM PP_PROJ_ECO_CON WHERE ID_PROJ = %1"_s.arg(
                      projectId))
                  .toString();
        // A project without numbers gives an empty text; SkipEmptyParts turns that into an empty
        // list instead of one empty number.
        return list.split(u'|', Qt::SkipEmptyParts);
    };
    for (const QString& number : numbers(first))
        EXPECT_TRUE(exported.count(number)) << "missing " << number.toStdString();
    // This needs agenda numbers that differ between the two projects; a shared one would be
    // reported here.
    for (const QString& number : numbers(second))
        EXPECT_FALSE(exported.count(number)) << "another project's " << number.toStdString();

    // An archive answers the row's place in this project's list, not in the other's.
    TRegisterView* view = mine->view(u"Con"_s);
    // The other tab has to be the last to load, so that the server's filter is on its project when
    // this tab archives.
    other->view(u"Con"_s)->moveTo(1);
    platform::DataSet& rows = *view->dmData()->md();
    // The last active row of the page, so that the list has rows before it.
    for (int row = rows.recordCount(); row >= 1; --row) {
        // If no row of the page is active, the loop ends on row 1 and the check of the state stops
        // the test.
        rows.setRecNo(row);
        if (rows.value(u"STATE"_s).toString() == u"A"_s)
            break;
    }
    ASSERT_EQ(view->dmData()->currentState(), u"A"_s);
    ASSERT_GT(rows.recNo(), 1) << "a row with rows before it";
    const qint64 id = view->dmData()->currentId();
    platform::MessageBoxes::setNextAnswer(platform::MessageBoxes::Yes);
    view->action(registers::Delete)->trigger();
    EXPECT_EQ(view->dmData()->currentId(), id);
    platform::MessageBoxes::setNextAnswer(platform::MessageBoxes::Yes);
    view->action(registers::Renew)->trigger();
    EXPECT_EQ(view->dmData()->currentId(), id);
    EXPECT_EQ(sql(u"SELECT STATE FROM PP_PROJ_ECO_CON WHERE ID = %1"_s.arg(id)).toString(), u"A"_s);

    // So does a save from the card: the list stays on the edited document.
    sql(u"UPDATE PP_PROJ_ECO_CON SET ID_DOC = 0 WHERE ID = %1"_s.arg(id));
    // Turns the row within the page into its place in the whole list: row 3 of page 2 is 3 + 25 =
    // 28.
    view->moveTo(rows.recNo() + (view->dmData()->pgntn()->Page() - 1) * 25);
    ASSERT_EQ(view->dmData()->currentId(), id);
    // The other project's tab loads last once more, now ahead of the save.
    other->view(u"Con"_s)->moveTo(1);
    registers::setModalRunner([&](QDialog& given) {
        auto& dialog = dynamic_cast<TdlgRegister&>(given);
        dialog.findChild<QLineEdit*>(u"edtDESCRIPTION"_s)->setText(u"Opravený popis"_s);
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(view->action(registers::Edit)->isEnabled());
    view->action(registers::Edit)->trigger();
    EXPECT_EQ(view->dmData()->currentId(), id);
    EXPECT_EQ(rows.value(u"DESCRIPTION"_s).toString(), u"Opravený popis"_s);
}

TEST_F(EconomySuite, AProjectWithoutDocumentsShowsEmptyListsAndADoubleClickAsksForANewOne)
{
    const qint64 projectId
        = sql(u"SELECT MIN(ID) FROM PP_PROJ WHERE ID NOT IN (SELECT ID_PROJ FROM PP_PROJ_ECO_CON) "
              "AND ID NOT IN (SELECT ID_PROJ FROM PP_PROJ_ECO_IMPORT)"_s)
              .toLongLong();
    // The query also leaves out projects with an import record, because the test expects the last
    // import to be blank.
    ASSERT_GT(projectId, 0);
    auto tab = openTab(projectId);
    TRegisterView* view = tab->view(u"Con"_s);
    EXPECT_TRUE(view->dmData()->md()->isEmpty());
    EXPECT_EQ(view->findChild<QLineEdit*>(u"edtEcoConLastUpdate"_s)->text(), QString()) << "never imported";
    for (registers::Action action : { registers::Edit, registers::Delete, registers::Renew })
        EXPECT_FALSE(view->action(action)->isEnabled());
    int shown = 0;
    registers::setModalRunner([&](QDialog&) {
        ++shown;
        return int(QDialog::Rejected);
    });
    // The signal is sent by hand, as an empty grid has no row to click. With nothing to edit, it
    // has to open a new card.
    emit view->grid()->rowDoubleClicked(0);
    EXPECT_EQ(shown, 1);
    // Without the right to add, the double click does nothing.
    tab->setEditable(false);
    emit view->grid()->rowDoubleClicked(0);
    EXPECT_EQ(shown, 1);
}

TEST_F(EconomySuite, ActionsOfAnotherPartStandBeforeTheExportAndFollowTheirRule)
{
    auto tab = openTab(project(0));
    QAction kindOnly(u"Načíst smlouvy"_s);
    kindOnly.setObjectName(u"actEcoConLoad"_s);
    QAction everyKind(u"Načíst vše"_s);
    everyKind.setObjectName(u"actEcoAllLoad"_s);
    bool allowed = false;
    // The two rules are opposites, so in either state one action is on and the other off; a rule
    // that was never asked would show.
    tab->addPageAction(u"Con"_s, &kindOnly, [&] { return allowed; });
    tab->addSharedAction(&everyKind, [&] { return !allowed; });
    for (const economy::EcoKind& k : economy::ecoKinds()) {
        SCOPED_TRACE(k.infix.toStdString());
        const QList<QAction*> buttons = tab->view(k.infix)->toolbar()->actions();
        const qsizetype exportAt = buttons.indexOf(tab->view(k.infix)->action(registers::Export));
        const qsizetype everyAt = buttons.indexOf(&everyKind);
        // A missing action has position -1, which would pass as standing before the export.
        ASSERT_GE(everyAt, 0);
        EXPECT_LT(everyAt, exportAt);
        EXPECT_EQ(buttons.contains(&kindOnly), k.infix == u"Con"_s);
        EXPECT_TRUE(tab->view(k.infix)->popupMenu()->actions().contains(&everyKind));
    }
    EXPECT_FALSE(kindOnly.isEnabled());
    EXPECT_TRUE(everyKind.isEnabled());
    allowed = true;
    // The rules read allowed by reference, but its change is not noticed by itself; UpdateControls
    // asks them again.
    tab->UpdateControls();
    EXPECT_TRUE(kindOnly.isEnabled());
    EXPECT_FALSE(everyKind.isEnabled());
}

// A single New opens the card twice: the first time with month 13, which is refused, the second
// time with the input kept and the month corrected. Only the second acceptance may add a document.
TEST_F(EconomySuite, AnImpossibleDateKeepsTheCardOpenWithWhatWasTyped)
{
    const economy::EcoKind& trd = *economy::ecoKind(u"Trd"_s);
    const qint64 projectId = project(1);
    const qint64 before = count(trd, projectId);
    auto tab = openTab(projectId);
    TRegisterView* view = showPage(*tab, trd);
    QStringList monthsSeen;
    registers::setModalRunner([&](QDialog& given) {
        auto& dialog = dynamic_cast<TdlgRegister&>(given);
        auto* month = dialog.findChild<QLineEdit*>(u"edtDOC_MONTH"_s);
        // Noted before anything is typed, so the second entry is what the card itself brought
        // back.
        monthsSeen << month->text();
        if (monthsSeen.size() == 1) {
            fill(dialog, trd.declaration, 0);
            // Comes after fill, which would otherwise overwrite it with month 2.
            month->setText(u"13"_s);
        } else {
            EXPECT_EQ(dialog.findChild<QLineEdit*>(u"edtORG"_s)->text(),
                typed(trd.declaration.fields[1], 0, 0).toString());
            month->setText(u"2"_s);
        }
        // True for month 13 as well: the button asks for a filled card, and the date is refused
        // only after acceptance.
        EXPECT_TRUE(dialog.btnOk()->isEnabled());
        return int(QDialog::Accepted);
    });
    view->action(registers::New)->trigger();
    ASSERT_EQ(monthsSeen.size(), 2);
    EXPECT_EQ(monthsSeen.at(1), u"13"_s) << "the card comes back with the month typed";
    ASSERT_FALSE(platform::MessageBoxes::shown().isEmpty());
    EXPECT_EQ(platform::MessageBoxes::shown().front().kind, platform::MessageBoxes::Kind::Error);
    EXPECT_EQ(count(trd, projectId), before + 1);
    EXPECT_EQ(view->dmData()->md()->value(u"DOC_MONTH"_s).toInt(), 2);
}

TEST_F(EconomySuite, ScreenshotsOfTheTabACardOfEachFamilyAndTheOverview)
{
    SKIP_WITHOUT_SHOT_FOLDER();
    const qint64 projectId = project(0);
    auto tab = openTab(projectId);
    tab->resize(1400, 700);
    tab->show();
    EXPECT_TRUE(saveShot(*tab, u"economy-tab"_s));
    for (const char* infix : { "Con", "Bil", "Tdi", "Dab", "Trd", "Bud", "Ass" }) {
        TRegisterView* view = showPage(*tab, *economy::ecoKind(QLatin1String(infix)));
        // Rejecting the card after the picture keeps the database as it was.
        registers::setModalRunner([&](QDialog& dialog) {
            dialog.show();
            EXPECT_TRUE(saveShot(dialog, u"economy-card-"_s + QLatin1String(infix)));
            return int(QDialog::Rejected);
        });
        // Prefers a card with stored data; if the list is empty or its current row cannot be
        // edited, a blank one is pictured.
        if (!view->dmData()->md()->isEmpty() && view->action(registers::Edit)->isEnabled())
            view->action(registers::Edit)->trigger();
        else
            view->action(registers::New)->trigger();
    }
    TfrmProjectEcoAll overview(*env->app, nullptr, projectId, projectId);
    overview.resize(1400, 600);
    overview.show();
    EXPECT_TRUE(saveShot(overview, u"economy-overview"_s));
}

// Without the right to see the economy the server refuses the lists: the tab shows nothing.
TEST(EconomyWithoutRight, TheServerRefusesTheLists)
{
    // cerna is a plain user: no right to see the economy.
    ClientOnServer cerna("\n[accounts]\ncerna = Kormid-Cerna-2026\n", "cerna", "Kormid-Cerna-2026");
    ASSERT_TRUE(cerna.app->ServerConnected());
    platform::MessageBoxes::reset();
    const qint64 projectId
        = cerna.behindTheClient(u"SELECT MIN(ID_PROJ) FROM PP_PROJ_ECO_CON"_s).toLongLong();
    // The tab is given all edit rights although the user has none to see the economy, so what
    // keeps the lists empty is the server's answer.
    TfrmProjectEconomy tab(*cerna.app, nullptr, projectId, projectId);
    tab.setEditable(true);
    tab.setCanEditProject(true);
    tab.setCanEditProjectEconomy(true);
    TRegisterView* view = tab.view(u"Con"_s);
    EXPECT_TRUE(view->dmData()->md()->isEmpty());
    EXPECT_EQ(view->dmData()->pgntn()->RecordCount(), 0);
    int refusals = 0;
    for (const auto& box : platform::MessageBoxes::shown())
        refusals += box.kind == platform::MessageBoxes::Kind::Error ? 1 : 0;
    // One for the reset of every store, one for the first page: not one a store.
    EXPECT_GE(refusals, 1) << "the refusal is shown";
    // The upper limit does not grow with the number of kinds, so a message for each kind's store
    // would fail here.
    EXPECT_LE(refusals, 2);
    TfrmProjectEcoAll overview(*cerna.app, nullptr, projectId, projectId);
    EXPECT_TRUE(overview.view()->dmData()->md()->isEmpty());
    // The record of shown messages is global and these tests have no fixture to clear it.
    platform::MessageBoxes::reset();
}

// svobodova sees the economy but may not change it: the server refuses the save, the error is
// shown and the card comes back with what was typed.
TEST(EconomyViewOnly, TheServerRefusesTheSaveAndTheCardKeepsTheInput)
{
    ClientOnServer svobodova(
        "\n[accounts]\nsvobodova = Kormid-Svobodova-2026\n", "svobodova", "Kormid-Svobodova-2026");
    ASSERT_TRUE(svobodova.app->ServerConnected());
    platform::MessageBoxes::reset();
    const qint64 projectId
        = svobodova.behindTheClient(u"SELECT MIN(ID_PROJ) FROM PP_PROJ_ECO_CON"_s).toLongLong();
    // Counts the documents of all projects, so a save under a wrong project would be noticed too.
    const qint64 before = svobodova.behindTheClient(u"SELECT COUNT(*) FROM PP_PROJ_ECO_CON"_s).toLongLong();
    // She edits the project, so its documents are hers to read; the economy's edit right she lacks.
    svobodova.behindTheClient(
        u"INSERT INTO PP_PROJ_EDITOR (ID_VER, ID_AUTH, STATE) SELECT v.ID, a.ID, 'A' FROM "
        "PP_PROJ_VER v, KM_AUTH a WHERE v.ID_PROJ = %1 AND a.LOGIN_NAME = 'svobodova'"_s.arg(projectId));
    // Built after the editor rows are inserted, so that its first load already finds the user
    // entitled to read. The insert adds one row for each version of the project.
    TfrmProjectEconomy tab(*svobodova.app, nullptr, projectId, projectId);
    // The card would not offer it; the server must refuse it all the same.
    tab.setEditable(true);
    tab.setCanEditProjectEconomy(true);
    TRegisterView* view = tab.view(u"Con"_s);
    EXPECT_FALSE(view->dmData()->md()->isEmpty()) << "she sees the documents";
    const registers::Declaration& decl = economy::ecoKind(u"Con"_s)->declaration;
    QStringList descriptions;
    registers::setModalRunner([&](QDialog& given) {
        auto& dialog = dynamic_cast<TdlgRegister&>(given);
        descriptions << dialog.findChild<QLineEdit*>(u"edtDESCRIPTION"_s)->text();
        // The second call only notes the text and rejects. Accepting again would be refused again
        // and bring the card back without end.
        if (descriptions.size() > 1)
            return int(QDialog::Rejected);
        fill(dialog, decl, 0);
        return int(QDialog::Accepted);
    });
    view->action(registers::New)->trigger();
    // The lambda refers to locals of this test and no fixture removes it, so it is taken out by
    // hand.
    registers::setModalRunner({});
    ASSERT_EQ(descriptions.size(), 2);
    // DESCRIPTION is the fourth visible field, hence index 3, and stands at fields[4] because of
    // the hidden one before it. As a text field it reads Č3-0.
    EXPECT_EQ(descriptions.at(1), typed(decl.fields[4], 3, 0).toString());
    bool refused = false;
    for (const auto& box : platform::MessageBoxes::shown())
        refused = refused || box.kind == platform::MessageBoxes::Kind::Error;
    EXPECT_TRUE(refused);
    EXPECT_EQ(svobodova.behindTheClient(u"SELECT COUNT(*) FROM PP_PROJ_ECO_CON"_s).toLongLong(), before);
    platform::MessageBoxes::reset();
}
