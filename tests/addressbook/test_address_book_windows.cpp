// The address book's windows against the substitute server with its demo data: the organization
// tree and its picker, contacts with their card, login profile and rights, external
// organizations, the employee picker.
#include "addressbook/u_AddressBookWindows.h"
#include "addressbook/u_dlgContact.h"
#include "addressbook/u_dlgLogin.h"
#include "addressbook/u_dlgOrganization.h"
#include "addressbook/u_dlgRight.h"
#include "addressbook/u_dmOrganization.h"
#include "addressbook/u_frmContact.h"
#include "addressbook/u_frmExtOrganization.h"
#include "addressbook/u_frmOrganization.h"
#include "addressbook/u_frmPersonalSource.h"
#include "app/u_WindowCatalog.h"
#include "lists/u_Pagination.h"
#include "lists/u_dmDictionary.h"
#include "lists/u_frmXLSReport.h"
#include "platform/widgets/DataGrid.h"
#include "support/WindowShots.h"
#include "support/XlsxReader.h"
#include "toolkit/AppServerSuite.h"
#include "toolkit/u_ModalRunner.h"
#include "toolkit/u_RegisterSearchPanel.h"
#include "toolkit/u_Registers.h"
#include "toolkit/u_TreeList.h"
#include "toolkit/u_dlgRegister.h"
#include "toolkit/u_dmRegister.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

using namespace registers;
using platform::MessageBoxes;

namespace {

// Shared by the whole suite: made once the client exists and freed before the client goes. No test
// below names it.
TdmDictionary* dictionary = nullptr;

// The suite's server, its client and the client's code-list cache.
class AddressBook : public OnServer<testing::Test> {
protected:
    static void SetUpTestSuite()
    {
        // The base class goes first because it provides env->app, which the dictionary's
        // constructor takes.
        OnServer<testing::Test>::SetUpTestSuite();
        dictionary = new TdmDictionary(*env->app);
    }
    static void TearDownTestSuite()
    {
        // Teardown runs in the reverse order of the setup, so the dictionary goes while the client
        // it was built on is still there. Clearing the pointer leaves nothing dangling if the
        // suite is set up again.
        delete dictionary;
        dictionary = nullptr;
        OnServer<testing::Test>::TearDownTestSuite();
    }

    // Finds a tree node's id by its name directly in the store, so the tests need no fixed ids.
    // The name has to identify one row, and a node renamed by an earlier step must be looked up
    // under its new name.
    static qint64 subject(const QString& name)
    {
        return behindTheClient(u"SELECT ID FROM RO_SUBJ WHERE BUSSINESS_NAME = '%1'"_s.arg(name))
            .toLongLong();
    }
    // Totals come from the store and not from the window under test, so they are an independent
    // measure for the pager and the grid.
    static qlonglong count(const QString& sql) { return behindTheClient(sql).toLongLong(); }

    static void shoot(QWidget& w, const QString& name) { shootWindow(w, name); }

    // Reads the current row of the window's data set. After an add or an edit the result therefore
    // also shows which row the window made current, not just what was saved.
    static QString value(TfrmRegister& w, const char* column)
    {
        return w.view()->dmData()->md()->value(QLatin1String(column)).toString();
    }
    static QAction* act(TfrmRegister& w, Action a) { return w.view()->action(a); }
    // Makes the row of a column's value current; false when the page has none.
    static bool locate(TfrmRegister& w, const char* column, const QString& text)
    {
        return w.view()->dmData()->md()->locate(QLatin1String(column), { text });
    }
};

// The picker admits an active node below the root: any one whose parent is above 0 when every type
// may be chosen, organizations and departments only otherwise.
TEST_F(AddressBook, TreePickerAdmitsNodesByTypeAndRefusesArchivedOnes)
{
    struct Case {
        const char* node;
        bool anyType;
        bool admitted;
        const char* organization; // the organization the picker names for it
    };
    // The folder "Organizace založené městem" is the row that tells the modes apart: admitted with
    // anyType true, refused with false. The root is refused in both, since its parent is not above
    // 0. The department "Odbor investic" is admitted in both and names the office above it as its
    // organization, while an organization names itself; the folder has no organization, so its
    // name stays empty.
    const Case cases[] = {
        { "Statutární město Kormidov", true, false, "" },
        { "Statutární město Kormidov", false, false, "" },
        { "Organizace založené městem", true, true, "" },
        { "Organizace založené městem", false, false, "" },
        { "Magistrát města Kormidova", false, true, "Magistrát města Kormidova" },
        { "Odbor investic", false, true, "Magistrát města Kormidova" },
        { "Odbor investic", true, true, "Magistrát města Kormidova" },
        { "Správa sportovišť", true, true, "Sportovní zařízení Kormidov, p.o." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.node) + (c.anyType ? " any type" : " organizations"));
        // Each case gets its own picker, so neither a selection nor a dialog result can carry over
        // from the case before.
        TfrmOrganization picker(*env->app, nullptr, true, c.anyType);
        ASSERT_TRUE(picker.tree()->showId(subject(QString::fromUtf8(c.node))));
        EXPECT_EQ(picker.dmData()->mdOrganization()->value(u"BUSSINESS_NAME"_s).toString(),
            QString::fromUtf8(c.node));
        EXPECT_EQ(picker.action(u"actSelect"_s)->isEnabled(), c.admitted);
        // Select is triggered even where it is disabled, so a refused node is shown to leave
        // Selected() null and not merely to have a grey button.
        picker.action(u"actSelect"_s)->trigger();
        // An assertion that stops the test, because the checks below dereference the picked
        // record. It covers both directions: a pick where one is due and null where the node is
        // refused.
        ASSERT_EQ(picker.Selected() != nullptr, c.admitted);
        if (c.admitted) {
            EXPECT_EQ(picker.result(), QDialog::Accepted);
            EXPECT_EQ(picker.Selected()->ID, subject(QString::fromUtf8(c.node)));
            EXPECT_EQ(picker.Selected()->BussinessName, QString::fromUtf8(c.node));
            EXPECT_EQ(picker.Selected()->BussinessNameOrg, QString::fromUtf8(c.organization));
        }
    }

    // An archived node can be renewed but neither edited, deleted nor picked, in either mode.
    TfrmOrganization tree(*env->app, nullptr);
    const qint64 prevention = subject(u"Oddělení prevence"_s);
    ASSERT_TRUE(tree.tree()->showId(prevention));
    // The answer has to be waiting before the trigger, because the confirmation is asked while the
    // action runs.
    MessageBoxes::setNextAnswer(MessageBoxes::Yes);
    tree.action(u"actOrgDel"_s)->trigger();
    // Deleting a node here is a change of state: the row stays in the table and its STATE becomes
    // N, which is what makes a later renewal possible.
    EXPECT_EQ(
        behindTheClient(u"SELECT STATE FROM RO_SUBJ WHERE ID = %1"_s.arg(prevention)).toString(), u"N"_s);
    for (bool anyType : { false, true }) {
        // The picker is created after the archiving, so it loads the node as already archived and
        // does not depend on news from the other window.
        TfrmOrganization picker(*env->app, nullptr, true, anyType);
        ASSERT_TRUE(picker.tree()->showId(prevention));
        EXPECT_FALSE(picker.action(u"actSelect"_s)->isEnabled());
        EXPECT_TRUE(picker.action(u"actOrgRenew"_s)->isEnabled());
        EXPECT_FALSE(picker.action(u"actOrgEdit"_s)->isEnabled());
        EXPECT_FALSE(picker.action(u"actOrgDel"_s)->isEnabled());
        picker.action(u"actSelect"_s)->trigger();
        EXPECT_EQ(picker.Selected(), nullptr);
    }
    // Renewing brings the node back to STATE A. The tests of the suite share one server, so the
    // demo tree should be left as it was found.
    ASSERT_TRUE(tree.tree()->showId(prevention));
    MessageBoxes::setNextAnswer(MessageBoxes::Yes);
    tree.action(u"actOrgRenew"_s)->trigger();
    EXPECT_EQ(
        behindTheClient(u"SELECT STATE FROM RO_SUBJ WHERE ID = %1"_s.arg(prevention)).toString(), u"A"_s);
    // The renewed node stays selected, and its actions are worked out afresh: Delete, which was
    // off while the node was archived, is available again without choosing the node a second time.
    EXPECT_EQ(tree.selectedId(), prevention);
    EXPECT_TRUE(tree.action(u"actOrgDel"_s)->isEnabled());
}

// An archived node shows its kind's picture greyed out, apart from the active ones.
TEST_F(AddressBook, ArchivedTreeNodesHaveTheirOwnPictures)
{
    // QIcon offers no comparison of its own, so both sides are drawn at 16 by 16 and compared as
    // images, pixel by pixel.
    const auto image = [](const QIcon& icon) { return icon.pixmap(16, 16).toImage(); };
    // The picture numbers come in pairs, an odd one for the active node and the next even one for
    // the archived: 1 and 2, 3 and 4, 5 and 6.
    for (const int active : { 1, 3, 5 })
        EXPECT_NE(
            image(TfrmOrganization::subjectIcon(active)), image(TfrmOrganization::subjectIcon(active + 1)))
            << active;
    const qint64 traffic = subject(u"Odbor dopravy"_s);
    TfrmOrganization tree(*env->app, nullptr);
    // Looks the node up again on each call, because an action may have replaced its tree item and
    // an old pointer could dangle. Without a current item it returns a null image, so the
    // comparison fails and the test does not crash.
    const auto shownImage = [&] {
        EXPECT_TRUE(tree.tree()->showId(traffic));
        QTreeWidgetItem* const item = tree.tree()->currentItem();
        return item ? image(item->icon(0)) : QImage();
    };
    // A department uses the third pair: picture 5 while active, 6 once archived, and 5 again after
    // the renewal below.
    EXPECT_EQ(shownImage(), image(TfrmOrganization::subjectIcon(5)));
    MessageBoxes::setNextAnswer(MessageBoxes::Yes);
    tree.action(u"actOrgDel"_s)->trigger();
    EXPECT_EQ(shownImage(), image(TfrmOrganization::subjectIcon(6)));
    MessageBoxes::setNextAnswer(MessageBoxes::Yes);
    tree.action(u"actOrgRenew"_s)->trigger();
    EXPECT_EQ(shownImage(), image(TfrmOrganization::subjectIcon(5)));
    EXPECT_EQ(behindTheClient(u"SELECT STATE FROM RO_SUBJ WHERE ID = %1"_s.arg(traffic)).toString(), u"A"_s);
}

// What may be created where, and a new department taking its sorted place at once.
TEST_F(AddressBook, TreeCreatesSubjectsOnlyWhereTheyBelong)
{
    // The four flags are the expected enabled states of the actions for a new folder, a new
    // organization, a new department and deletion, in that order.
    struct Case {
        const char* node;
        bool folder, organization, department, remove;
    };
    // The root and the folder take folders and organizations but no department, while an
    // organization and a department take departments and nothing else. The root differs from the
    // folder in one point: it cannot be deleted.
    const Case cases[] = {
        { "Statutární město Kormidov", true, true, false, false },
        { "Organizace založené městem", true, true, false, true },
        { "Magistrát města Kormidova", false, false, true, true },
        { "Odbor dopravy", false, false, true, true },
    };
    TfrmOrganization window(*env->app, nullptr);
    // Opened without picker mode, the window hides Select altogether, where a picker would show it
    // and merely disable it for a refused node.
    EXPECT_FALSE(window.action(u"actSelect"_s)->isVisible());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        ASSERT_TRUE(window.tree()->showId(subject(QString::fromUtf8(c.node))));
        EXPECT_EQ(window.action(u"actOrgNewUnknown"_s)->isEnabled(), c.folder);
        EXPECT_EQ(window.action(u"actOrgNewOrg"_s)->isEnabled(), c.organization);
        EXPECT_EQ(window.action(u"actOrgNewDept"_s)->isEnabled(), c.department);
        EXPECT_EQ(window.action(u"actOrgDel"_s)->isEnabled(), c.remove);
        EXPECT_TRUE(window.action(u"actOrgEdit"_s)->isEnabled());
    }

    ASSERT_TRUE(window.tree()->showId(subject(u"Magistrát města Kormidova"_s)));
    int shown = 0;
    // The runner takes the place of showing a modal dialog: it receives the dialog, fills it in,
    // and its return value counts as the user's answer. It must be set before the action is
    // triggered. The cast to a reference throws if a dialog of another class turns up, so a wrong
    // window cannot pass unnoticed.
    setModalRunner([&](QDialog& given) {
        auto& card = dynamic_cast<TdlgOrganization&>(given);
        ++shown;
        // The type comes from the action; a department needs only its name.
        EXPECT_FALSE(card.combo(u"ID_TYPE"_s)->isEnabled());
        EXPECT_TRUE(card.check(u"IS_OO"_s)->isEnabled()) << "a new department may be a sectoral one";
        EXPECT_FALSE(card.btnOk()->isEnabled());
        card.edit(u"BUSSINESS_NAME"_s)->setText(u"Odbor architektury"_s);
        // The name was set by code, so the card is told to work out its buttons again before OK is
        // checked.
        card.UpdateControls();
        EXPECT_TRUE(card.btnOk()->isEnabled());
        shoot(card, u"dlgOrganization"_s);
        return int(QDialog::Accepted);
    });
    window.action(u"actOrgNewDept"_s)->trigger();
    // The checks inside the runner count for nothing if no card was opened, so the number of calls
    // is checked as well.
    EXPECT_EQ(shown, 1);
    const qint64 added = subject(u"Odbor architektury"_s);
    ASSERT_GT(added, 0);
    // The id is read from the store by name and then compared with the window's selection, which
    // proves that the new node became the current one. Type 3, checked next, is the department
    // type that the action supplied.
    EXPECT_EQ(window.selectedId(), added);
    EXPECT_EQ(behindTheClient(u"SELECT ID_TYPE FROM RO_SUBJ WHERE ID = %1"_s.arg(added)).toLongLong(), 3);
    // Among its siblings in Czech order, without a reload from the server.
    QTreeWidgetItem* const item = window.tree()->currentItem();
    ASSERT_NE(item, nullptr);
    QStringList siblings;
    for (int i = 0; i < item->parent()->childCount(); ++i)
        siblings << item->parent()->child(i)->text(0);
    QStringList sorted = siblings;
    // Sorts a copy with localeAwareCompare, which ranks accented letters by the locale and not by
    // their code points. If the node had simply been appended at the end, the two lists would
    // differ.
    std::sort(sorted.begin(), sorted.end(),
        [](const QString& a, const QString& b) { return a.localeAwareCompare(b) < 0; });
    EXPECT_EQ(siblings, sorted);

    // A new name moves the subject among its siblings at once.
    setModalRunner([&](QDialog& given) {
        auto& card = dynamic_cast<TdlgOrganization&>(given);
        EXPECT_EQ(card.edit(u"BUSSINESS_NAME"_s)->text(), u"Odbor architektury"_s);
        card.edit(u"BUSSINESS_NAME"_s)->setText(u"Architektonický odbor"_s);
        return int(QDialog::Accepted);
    });
    window.action(u"actOrgEdit"_s)->trigger();
    EXPECT_EQ(window.selectedId(), added);
    // The item is fetched anew, since moving a node may replace its tree item and the earlier
    // pointer should not be relied on.
    QTreeWidgetItem* const moved = window.tree()->currentItem();
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->text(0), u"Architektonický odbor"_s);
    // The new name begins with A and sorts ahead of its siblings, so the node moves from its place
    // under "Odbor" to index 0.
    EXPECT_EQ(moved->parent()->indexOfChild(moved), 0);
    // The tree's text and the data set behind it are separate copies of the name, so both are
    // checked after the rename.
    EXPECT_EQ(
        window.dmData()->mdOrganization()->value(u"BUSSINESS_NAME"_s).toString(), u"Architektonický odbor"_s);
    shoot(window, u"frmOrganization"_s);
}

// The legal form is asked for only of an organization, the one type whose card offers it: a
// folder and a department are saved without one.
TEST_F(AddressBook, TheLegalFormIsRequiredOnlyOfAnOrganization)
{
    // One node of each type: a folder, a department and an organization. The flag says whether the
    // card offers the legal form, and the loop takes its branch from it.
    const struct {
        const char* node;
        bool formOffered;
    } cases[] = { { "Organizace založené městem", false }, { "Odbor dopravy", false },
        { "Magistrát města Kormidova", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        const qint64 id = subject(QString::fromUtf8(c.node));
        TdlgOrganization card(*env->app, nullptr);
        card.LoadRecord(id);
        EXPECT_EQ(card.combo(u"ID_FORM"_s)->isEnabled(), c.formOffered);
        if (c.formOffered) {
            // An organization without a form cannot be saved.
            card.combo(u"ID_FORM"_s)->setCurrentIndex(card.combo(u"ID_FORM"_s)->findData(qlonglong(-1)));
            card.UpdateControls();
            EXPECT_FALSE(card.btnOk()->isEnabled());
            // The organization's card is dropped without saving, so the stored legal form is not
            // touched.
            continue;
        }
        EXPECT_TRUE(card.btnOk()->isEnabled());
        card.edit(u"PHONE"_s)->setText(u"+420 555 000 111"_s);
        card.SaveRecord(true);
        // The phone number serves as proof of the save: it reaches the store although the card had
        // no legal form to send.
        EXPECT_EQ(behindTheClient(u"SELECT PHONE FROM RO_SUBJ WHERE ID = %1"_s.arg(id)).toString(),
            u"+420 555 000 111"_s);
    }
}

// The employee picker: search, the eight-digit personnel number and the chosen person.
TEST_F(AddressBook, EmployeePickerSearchesAndHandsBackThePerson)
{
    const platform::Column* number = personalSource().column(u"OS_CIS"_s);
    ASSERT_NE(number, nullptr);
    // Numbers are stored without leading zeros and padded for display to at least eight digits. So
    // 7 becomes 00000007, while 123456789 already has nine digits and is shown in full, not cut.
    for (const auto& [stored, shown] : { std::pair { 7, "00000007" }, std::pair { 123456789, "123456789" } })
        EXPECT_EQ(platform::displayText(*number, qlonglong(stored)), QLatin1String(shown));

    TfrmPersonalSource picker(*env->app, nullptr);
    // A freshly opened picker has no search text, so its total must equal the whole employee
    // table.
    EXPECT_EQ(picker.view()->dmData()->pgntn()->RecordCount(), count(u"SELECT COUNT(*) FROM PS_EMPLOYEE"_s));
    picker.findChild<QLineEdit*>(u"edtFULLTEXT"_s)->setText(u"Šindelář"_s);
    act(picker, Search)->trigger();
    // The pager's total and the number of loaded rows are checked separately, since one is the
    // count of matches and the other the content of the page. With a single match both are 1, and
    // Select takes that row.
    ASSERT_EQ(picker.view()->dmData()->pgntn()->RecordCount(), 1);
    EXPECT_EQ(picker.view()->dmData()->md()->recordCount(), 1);
    act(picker, Select)->trigger();
    ASSERT_NE(picker.Selected(), nullptr);
    // The record carries the plain number 5005. The padded form 00005005 is a matter of display
    // and turns up in the contact card's field.
    EXPECT_EQ(picker.Selected()->OsCis, 5005);
    EXPECT_EQ(picker.Selected()->Name, u"Vojtěch"_s);
    EXPECT_EQ(picker.Selected()->Email, u"vojtech.sindelar@kormidov.cz"_s);
    shoot(picker, u"frmPersonalSource"_s);

    // Nothing found: nothing to choose.
    picker.findChild<QLineEdit*>(u"edtFULLTEXT"_s)->setText(u"Nikdo takový"_s);
    act(picker, Search)->trigger();
    // With no match there is no current row to hand back, so Select has to be off even though the
    // picker gave out a person a moment ago.
    EXPECT_EQ(picker.view()->dmData()->pgntn()->RecordCount(), 0);
    EXPECT_FALSE(act(picker, Select)->isEnabled());
}

// Text and tree node narrow the list only on "Nastavit filtr"; the count and the rows come from the
// same store.
TEST_F(AddressBook, ContactSearchByTextAndTreeNode)
{
    TfrmContact window(*env->app, nullptr, true);
    TPagination* pager = window.view()->dmData()->pgntn();
    // Counted once at the start and used twice more: to show that choosing a node alone changes
    // nothing, and that the reset brings the full list back.
    const qlonglong all = count(u"SELECT COUNT(*) FROM RO_PERSON"_s);
    EXPECT_EQ(pager->RecordCount(), all);
    auto* tree = window.findChild<TTreeList*>(u"tvID_SUBJ"_s);
    ASSERT_NE(tree, nullptr);
    const qint64 office = subject(u"Magistrát města Kormidova"_s);
    ASSERT_TRUE(tree->showId(office));
    EXPECT_EQ(pager->RecordCount(), all) << "a node alone changes nothing";

    act(window, Search)->trigger();
    // Counts the contacts of the office itself together with those of the departments directly
    // below it, which is the set the chosen node should leave in the list.
    const qlonglong underOffice = count(
        u"SELECT COUNT(*) FROM RO_PERSON WHERE ID_SUBJ_DEPT = %1 OR ID_SUBJ_DEPT IN (SELECT ID FROM RO_SUBJ "
        "WHERE ID_PARENT = %1)"_s.arg(office));
    // Guards the comparison below: with no contact under the office, an empty list would satisfy
    // it and prove nothing.
    ASSERT_GT(underOffice, 0);
    EXPECT_EQ(pager->RecordCount(), underOffice);
    // The grid holds one page of at most 25 rows, while the pager knows the whole total. With 40
    // matches there would be 25 rows, with 12 there would be 12.
    EXPECT_EQ(window.view()->dmData()->md()->recordCount(), std::min<qlonglong>(underOffice, 25));

    // The surname is taken from a person in a department under the office, so the combined search
    // is sure to find somebody. Ordering by ID makes the choice the same on each run.
    const QString surname
        = behindTheClient(u"SELECT SURNAME FROM RO_PERSON WHERE ID_SUBJ_DEPT IN (SELECT ID FROM "
                          "RO_SUBJ WHERE ID_PARENT = %1) ORDER BY ID LIMIT 1"_s.arg(office))
              .toString();
    window.findChild<QLineEdit*>(u"edtFULLTEXT"_s)->setText(surname);
    act(window, Search)->trigger();
    const qlonglong both = count(u"SELECT COUNT(*) FROM RO_PERSON WHERE SURNAME = '%1' AND ID_SUBJ_DEPT IN "
                                 "(SELECT ID FROM RO_SUBJ WHERE ID_PARENT = %2)"_s.arg(surname)
                                     .arg(office));
    EXPECT_EQ(pager->RecordCount(), both);
    // The combined filter is expected to fit on one page, so here the rows equal the total without
    // the limit of 25.
    EXPECT_EQ(window.view()->dmData()->md()->recordCount(), both);
    EXPECT_EQ(value(window, "SURNAME"), surname);

    // Reset drops the text and the node.
    window.findChild<QAction*>(u"actFiltrReset"_s)->trigger();
    // A current node of -1 means that no node is chosen. The reset also reloads the list at once,
    // with no need for a separate search.
    EXPECT_EQ(tree->currentNode(), -1);
    EXPECT_TRUE(window.findChild<QLineEdit*>(u"edtFULLTEXT"_s)->text().isEmpty());
    EXPECT_EQ(pager->RecordCount(), all);
    shoot(window, u"frmContact"_s);
}

// A new contact from an employee and a department, its login profile with a duplicate refused,
// and its rights saved and read back.
TEST_F(AddressBook, ContactCardLoginProfileAndRights)
{
    TfrmContact window(*env->app, nullptr, false);
    ASSERT_TRUE(act(window, New)->isEnabled());
    const qint64 informatics = subject(u"Odbor informatiky"_s);
    // The card, and the two pickers it opens.
    registers::setModalRunner([&](QDialog& given) {
        if (auto* staff = dynamic_cast<TfrmPersonalSource*>(&given)) {
            staff->findChild<QLineEdit*>(u"edtFULLTEXT"_s)->setText(u"Šindelář"_s);
            staff->view()->action(Search)->trigger();
            staff->view()->action(Select)->trigger();
            // The picker's own result is returned, not a fixed Accepted, so a Select that failed
            // to accept the dialog would reach the card as a cancelled pick.
            return given.result();
        }
        if (auto* tree = dynamic_cast<TfrmOrganization*>(&given)) {
            EXPECT_TRUE(tree->tree()->showId(informatics));
            tree->action(u"actSelect"_s)->trigger();
            return given.result();
        }
        auto& card = dynamic_cast<TdlgContact&>(given);
        // The card starts without a surname and without a department, so neither OK nor the
        // removal of the department is available. The two button clicks below supply both.
        EXPECT_FALSE(card.btnOk()->isEnabled());
        EXPECT_FALSE(card.btnOrgRemove()->isEnabled());
        EXPECT_TRUE(card.btnPersonalSource()->isEnabled());
        card.btnPersonalSource()->click();
        card.btnOrgAdd()->click();
        // The fields from the name to IDENTIFY come from the picked employee, with the personnel
        // number 5005 shown as 00005005. The two organization names come from the picked tree
        // node: the department itself and the office it belongs to.
        EXPECT_EQ(card.edit(u"NAME"_s)->text(), u"Vojtěch"_s);
        EXPECT_EQ(card.edit(u"SURNAME"_s)->text(), u"Šindelář"_s);
        EXPECT_EQ(card.edit(u"DEGREE_BEFORE"_s)->text(), u"Ing."_s);
        EXPECT_EQ(card.edit(u"PHONE"_s)->text(), u"+420 555 100 702"_s);
        EXPECT_EQ(card.edit(u"EMAIL"_s)->text(), u"vojtech.sindelar@kormidov.cz"_s);
        EXPECT_EQ(card.edit(u"FUNC_POSITION"_s)->text(), u"Analytik"_s);
        EXPECT_EQ(card.edit(u"IDENTIFY"_s)->text(), u"00005005"_s);
        EXPECT_EQ(card.edit(u"BUSSINESS_NAME_DEPT"_s)->text(), u"Odbor informatiky"_s);
        EXPECT_EQ(card.edit(u"BUSSINESS_NAME_ORG"_s)->text(), u"Magistrát města Kormidova"_s);
        EXPECT_TRUE(card.btnOrgRemove()->isEnabled());
        EXPECT_TRUE(card.btnOk()->isEnabled());
        shoot(card, u"dlgContact"_s);
        return int(QDialog::Accepted);
    });
    act(window, New)->trigger();
    EXPECT_EQ(value(window, "SURNAME"), u"Šindelář"_s);
    EXPECT_EQ(value(window, "BUSSINESS_NAME_DEPT"), u"Odbor informatiky"_s);
    EXPECT_EQ(value(window, "BUSSINESS_NAME_ORG"), u"Magistrát města Kormidova"_s);
    // DISABLE reads A for as long as the contact has no login. It turns to N once a login is set
    // and back to A when the login is removed at the end.
    EXPECT_EQ(value(window, "DISABLE"), u"A"_s);
    const qint64 contact = window.view()->dmData()->currentId();
    ASSERT_GT(contact, 0);

    // A name already used in the profile: the profile's text, then the server's message, and the
    // same dialog again with the input; then a free name with a password.
    QAction* setLogin = window.view()->command(u"actContactSetLogin"_s);
    ASSERT_TRUE(setLogin && setLogin->isEnabled());
    EXPECT_FALSE(window.view()->command(u"actContactRemoveLogin"_s)->isEnabled());
    // Records the login name that the dialog shows on opening, one entry per round. Its length
    // tells the runner which round it is in, and its second entry shows whether the refused input
    // was kept.
    std::vector<QString> seen;
    setModalRunner([&](QDialog& given) {
        auto& login = dynamic_cast<TdlgLogin&>(given);
        seen.push_back(login.edtLOGIN_NAME()->text());
        EXPECT_TRUE(login.edtLOGIN_NAME()->isEnabled());
        // The profile is chosen in both rounds, because a duplicate is judged within a profile and
        // the second attempt must differ from the first by its name, not by its profile.
        login.cbbID_FORM()->setCurrentIndex(
            login.cbbID_FORM()->findText(QLatin1String(AppServerProcess::Profile)));
        if (seen.size() == 1) {
            EXPECT_FALSE(login.btnOk()->isEnabled());
            login.edtLOGIN_NAME()->setText(u"novak"_s);
        } else {
            login.edtLOGIN_NAME()->setText(u"sindelar"_s);
            login.chbPaswordChange()->setChecked(true);
            // The blank at the end of the password is deliberate. The repeated entry without it
            // must keep OK off, which shows that passwords are compared as typed and not trimmed.
            login.edtPassword()->setText(u"Heslo-2026 "_s);
            login.edtPasswordRe()->setText(u"Heslo-2026"_s);
            EXPECT_FALSE(login.btnOk()->isEnabled()) << "a trailing blank makes them differ";
            login.edtPasswordRe()->setText(u"Heslo-2026 "_s);
        }
        EXPECT_TRUE(login.btnOk()->isEnabled());
        shoot(login, u"dlgLogin"_s);
        return int(QDialog::Accepted);
    });
    setLogin->trigger();
    // Two rounds mean that the first name was refused and the second accepted. A third would show
    // that the free name was refused as well.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen.at(1), u"novak"_s);
    const QList<MessageBoxes::Shown> boxes = MessageBoxes::shown();
    // Both messages belong to the single refused attempt; the successful second round adds none.
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes.at(0).text, env->app->getMess(u"frmContact\\Duplicity_Profile"_s));
    // If the text could not be found, both sides of the comparison above would hold the same
    // placeholder and still agree, so that value is ruled out here.
    EXPECT_NE(boxes.at(0).text, u"Text not found"_s);
    EXPECT_EQ(boxes.at(1).kind, MessageBoxes::Kind::Error);
    EXPECT_NE(boxes.at(1).text, boxes.at(0).text);
    // Setting the login must leave the same contact current, since the checks that follow read
    // their values from the current row.
    EXPECT_EQ(window.view()->dmData()->currentId(), contact);
    EXPECT_EQ(value(window, "LOGIN_NAME"), u"sindelar"_s);
    EXPECT_EQ(value(window, "DISABLE"), u"N"_s);
    EXPECT_TRUE(window.view()->command(u"actContactRemoveLogin"_s)->isEnabled());

    // With an active login only the password and the lock change; an unticked change sends no password.
    const QString hash = behindTheClient(
        u"SELECT PASSWORD_HASH FROM KM_AUTH a JOIN RO_PERSON p ON p.ID_AUTH = a.ID WHERE p.ID = %1"_s.arg(
            contact))
                             .toString();
    setModalRunner([&](QDialog& given) {
        auto& login = dynamic_cast<TdlgLogin&>(given);
        EXPECT_FALSE(login.edtLOGIN_NAME()->isEnabled());
        EXPECT_FALSE(login.cbbID_FORM()->isEnabled());
        EXPECT_FALSE(login.edtPassword()->isEnabled());
        // Code can set the text of a disabled field, so the dialog now holds a password while the
        // change is not ticked. The equal hash afterwards shows that the tick, not the content of
        // the field, decides whether a password is sent.
        login.edtPassword()->setText(u"Jiné-heslo"_s);
        login.chbLOCKED()->setChecked(true);
        return int(QDialog::Accepted);
    });
    setLogin->trigger();
    EXPECT_EQ(
        behindTheClient(u"SELECT PASSWORD_HASH FROM KM_AUTH a JOIN RO_PERSON p ON p.ID_AUTH = a.ID WHERE "
                        "p.ID = %1"_s.arg(contact))
            .toString(),
        hash);
    EXPECT_EQ(
        behindTheClient(u"SELECT LOCKED FROM KM_AUTH a JOIN RO_PERSON p ON p.ID_AUTH = a.ID WHERE p.ID = "
                        "%1"_s.arg(contact))
            .toString(),
        u"A"_s);

    // Rights: none but two of the first group, saved as a whole set and read back.
    QList<qlonglong> granted;
    setModalRunner([&](QDialog& given) {
        auto& rights = dynamic_cast<TdlgRights&>(given);
        EXPECT_TRUE(rights.btnOk()->isEnabled());
        // Setting everything and then clearing it leaves no right granted, whatever the contact
        // held before, and exercises both buttons on the way.
        rights.findChild<QPushButton*>(u"btnSetAll"_s)->click();
        rights.findChild<QPushButton*>(u"btnResetAll"_s)->click();
        rights.groups()->setCurrentRow(1);
        // The first right is switched once and ends up on. The second is switched three times, on,
        // off and on again, so it also ends up on, and exactly two rights are granted.
        rights.toggle(0);
        rights.toggle(1);
        rights.toggle(1);
        rights.toggle(1);
        // Collects the ids from the dialog's data just before saving, so the expected set comes
        // from what was really switched on and not from ids written into the test.
        for (int row = 0; row < rights.mdData()->recordCount(); ++row)
            if (rights.mdData()->value(row, u"STATE"_s).toString() == u"A"_s)
                granted << rights.mdData()->value(row, u"ID_RIGHT"_s).toLongLong();
        shoot(rights, u"dlgRights"_s);
        // OK is clicked here, where other runners just return Accepted, so the dialog's own
        // handling of the button runs and its result is the answer.
        rights.btnOk()->click();
        return rights.result();
    });
    window.view()->command(u"actContactRights"_s)->trigger();
    ASSERT_EQ(granted.size(), 2);
    QList<qlonglong> stored;
    // The helper hands back a single value, so the rows are fetched one at a time by OFFSET. The
    // ORDER BY is needed for that: without a fixed order two queries could return the same row.
    for (int row = 0; row < 2; ++row)
        stored << behindTheClient(
            u"SELECT r.ID_RIGHT FROM KM_AUTH_RIGHT r JOIN RO_PERSON p ON p.ID_AUTH = "
            "r.ID_AUTH WHERE p.ID = %1 ORDER BY r.ID_RIGHT LIMIT 1 OFFSET %2"_s.arg(contact)
                .arg(row))
                      .toLongLong();
    // The ids were gathered in the dialog's order, while the store was read in id order; sorting
    // makes the two lists comparable.
    std::sort(granted.begin(), granted.end());
    EXPECT_EQ(stored, granted);
    // The loop above reads two rows and would not notice a third, so the total is checked as well.
    // It shows that the saved set replaced the old one and was not added to it.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM KM_AUTH_RIGHT r JOIN RO_PERSON p ON p.ID_AUTH = r.ID_AUTH WHERE "
                    "p.ID = %1"_s.arg(contact)),
        2);
    // A new dialog loads the rights from the server, so what it shows cannot be left over from the
    // dialog that saved them.
    TdlgRights again(*env->app, nullptr);
    again.LoadRecord(contact);
    QList<qlonglong> readBack;
    for (int row = 0; row < again.mdData()->recordCount(); ++row)
        if (again.mdData()->value(row, u"STATE"_s).toString() == u"A"_s)
            readBack << again.mdData()->value(row, u"ID_RIGHT"_s).toLongLong();
    std::sort(readBack.begin(), readBack.end());
    EXPECT_EQ(readBack, granted);

    // Removing the login frees the name.
    MessageBoxes::setNextAnswer(MessageBoxes::Yes);
    window.view()->command(u"actContactRemoveLogin"_s)->trigger();
    EXPECT_EQ(value(window, "DISABLE"), u"A"_s);
}

// A contact whose department was removed and whose firm is empty keeps no organization; a firm
// typed on the external page becomes both names.
TEST_F(AddressBook, ContactCardDepartmentOrFirm)
{
    TfrmContact window(*env->app, nullptr, true);
    struct Case {
        const char* surname;
        const char* firm;
        const char* organization;
    };
    // The first case leaves the firm empty and expects both names to be empty, which shows that
    // the department added and removed on the card left nothing behind. The second types a firm
    // and expects it in both places.
    const Case cases[]
        = { { "Bezfirmová", "", "" }, { "Externistová", "Stavby Morava s.r.o.", "Stavby Morava s.r.o." } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.surname);
        registers::setModalRunner([&](QDialog& given) {
            if (auto* tree = dynamic_cast<TfrmOrganization*>(&given)) {
                EXPECT_TRUE(tree->tree()->showId(subject(u"Odbor dopravy"_s)));
                tree->action(u"actSelect"_s)->trigger();
                return given.result();
            }
            auto& card = dynamic_cast<TdlgContact&>(given);
            // A department is added first so that the removal has something to clear; without it
            // the test could not tell a cleared department from one that was never set.
            card.btnOrgAdd()->click();
            card.btnOrgRemove()->click();
            card.edit(u"SURNAME"_s)->setText(QString::fromUtf8(c.surname));
            card.setOrganizationKind(1);
            card.firm()->setText(QString::fromUtf8(c.firm));
            // QLineEdit sends textEdited for typing but not for setText, so the signal is sent by
            // hand to have the card treat the firm as entered by the user.
            emit card.firm()->textEdited(card.firm()->text());
            return int(QDialog::Accepted);
        });
        act(window, New)->trigger();
        EXPECT_EQ(value(window, "SURNAME"), QString::fromUtf8(c.surname));
        EXPECT_EQ(value(window, "BUSSINESS_NAME_ORG"), QString::fromUtf8(c.organization));
        EXPECT_EQ(value(window, "BUSSINESS_NAME_DEPT"), QString::fromUtf8(c.organization));
        // The window stays alive through both cases, so Select runs twice on it, and the record
        // must be the contact just created and not the one from the previous round.
        act(window, Select)->trigger();
        ASSERT_NE(window.Selected(), nullptr);
        EXPECT_EQ(window.Selected()->Organization, QString::fromUtf8(c.organization));
        // The contact has an identity above 0 although no login was set for it here, so a positive
        // ID_AUTH alone does not mean that the contact can log in.
        EXPECT_EQ(window.Selected()->Identity, value(window, "ID_AUTH").toLongLong());
        EXPECT_GT(window.Selected()->Identity, 0);
    }
}

// The surname, the one field the contact card needs, is highlighted.
TEST_F(AddressBook, TheContactCardHighlightsTheSurname)
{
    TdlgContact card(*env->app, nullptr);
    // Base is the background colour of an input field. The second check, on the first name, makes
    // sure that the highlight is not simply the colour of all fields.
    EXPECT_EQ(card.edit(u"SURNAME"_s)->palette().color(QPalette::Base), QColor(240, 251, 255));
    EXPECT_NE(card.edit(u"NAME"_s)->palette().color(QPalette::Base), QColor(240, 251, 255));
}

// A firm's contact saved without a change keeps its firm and the firm's unit as stored.
TEST_F(AddressBook, ContactCardKeepsAnUnchangedFirm)
{
    // The condition on the department picks a contact who belongs to a firm, since the card treats
    // a department and a firm as alternatives.
    const qint64 id
        = behindTheClient(u"SELECT ID FROM RO_PERSON WHERE SURNAME = 'Malý' AND ID_SUBJ_DEPT IS NULL"_s)
              .toLongLong();
    ASSERT_GT(id, 0);
    const QString where = u"FROM RO_PERSON WHERE ID = %1"_s.arg(id);
    TdlgContact card(*env->app, nullptr);
    card.LoadRecord(id);
    EXPECT_EQ(card.firm()->text(), u"Stavby Morava s.r.o."_s);
    card.SaveRecord(true);
    EXPECT_EQ(behindTheClient(u"SELECT ORGANIZATION "_s + where).toString(), u"Stavby Morava s.r.o."_s);
    // The unit is the value at risk. A firm typed on the card fills both names, so a save that
    // treated the loaded text as typed would replace "Vedení společnosti" with "Stavby Morava
    // s.r.o.".
    EXPECT_EQ(behindTheClient(u"SELECT ORGANIZATION_UNIT "_s + where).toString(), u"Vedení společnosti"_s);
}

// External organizations: add, edit, archive, renew, pick and export read back.
TEST_F(AddressBook, ExternalOrganizationsRoundTrip)
{
    // The export is written into a temporary directory, which is removed with its content when the
    // test ends.
    QTemporaryDir dir;
    TfrmExtOrganization window(*env->app, nullptr, true);
    TPagination* pager = window.view()->dmData()->pgntn();
    // The demo's thirty firms, one of them archived.
    EXPECT_EQ(pager->RecordCount(), 30);
    ASSERT_TRUE(act(window, New)->isEnabled());
    registers::setModalRunner([&](QDialog& given) {
        auto& card = dynamic_cast<TdlgRegister&>(given);
        EXPECT_EQ(card.windowTitle(), u"Karta externí organizace"_s);
        EXPECT_FALSE(card.btnOk()->isEnabled());
        const std::pair<const char*, const char*> typed[]
            = { { "edtBUSSINESS_NAME", "Čerpadla Zábřeh s.r.o." },
                  { "edtADDRESS", "Nádražní 7, 789 01 Zábřeh" }, { "edtICO", "27082440" },
                  { "edtDIC", "CZ27082440" }, { "edtPHONE", "+420 583 111 222" },
                  { "edtEMAIL", "info@cerpadla.cz" }, { "edtWEB", "cerpadla.cz" } };
        // Fields are found by object name, since this card is the general register dialog with no
        // accessors of its own for an organization's columns. A misspelt name would give a null
        // pointer here.
        for (const auto& [name, text] : typed)
            card.findChild<QLineEdit*>(QLatin1String(name))->setText(QString::fromUtf8(text));
        EXPECT_TRUE(card.btnOk()->isEnabled());
        shoot(card, u"dlgExtOrganization"_s);
        return int(QDialog::Accepted);
    });
    act(window, New)->trigger();
    EXPECT_EQ(value(window, "BUSSINESS_NAME"), u"Čerpadla Zábřeh s.r.o."_s);
    const qint64 id = window.view()->dmData()->currentId();
    ASSERT_GT(id, 0);
    // No legal form was entered for the new firm, and -1 is what is stored then. The same check
    // follows the edit, to show that saving an existing firm does not change it.
    EXPECT_EQ(behindTheClient(u"SELECT ID_FORM FROM RO_EXT_SUBJ WHERE ID = %1"_s.arg(id)).toLongLong(), -1);
    // The total grows from 30 to 31, so the pager counts the new firm without another search.
    EXPECT_EQ(pager->RecordCount(), 31);

    registers::setModalRunner([&](QDialog& given) {
        auto& card = dynamic_cast<TdlgRegister&>(given);
        EXPECT_EQ(card.findChild<QLineEdit*>(u"edtICO"_s)->text(), u"27082440"_s);
        card.findChild<QLineEdit*>(u"edtADDRESS"_s)->setText(u"Nádražní 9, 789 01 Zábřeh"_s);
        return int(QDialog::Accepted);
    });
    act(window, Edit)->trigger();
    EXPECT_EQ(value(window, "ADDRESS"), u"Nádražní 9, 789 01 Zábřeh"_s);
    EXPECT_EQ(behindTheClient(u"SELECT ID_FORM FROM RO_EXT_SUBJ WHERE ID = %1"_s.arg(id)).toLongLong(), -1);

    MessageBoxes::setNextAnswer(MessageBoxes::Yes);
    act(window, Delete)->trigger();
    // Archiving keeps the row in the list and current: the id is the same and STATE is N. Had the
    // row left the list, Renew would have nothing to work on.
    EXPECT_EQ(window.view()->dmData()->currentId(), id);
    EXPECT_EQ(value(window, "STATE"), u"N"_s);
    EXPECT_TRUE(act(window, Renew)->isEnabled());
    EXPECT_FALSE(act(window, Edit)->isEnabled());
    EXPECT_FALSE(act(window, Select)->isEnabled());
    // Triggered although it is disabled, to show that an archived firm is not handed out by the
    // action itself.
    act(window, Select)->trigger();
    EXPECT_EQ(window.Selected(), nullptr);
    MessageBoxes::setNextAnswer(MessageBoxes::Yes);
    act(window, Renew)->trigger();
    EXPECT_EQ(value(window, "STATE"), u"A"_s);
    // The messages are compared in the order they were asked, the archiving first and the renewal
    // second, so a swapped pair of texts would be noticed.
    EXPECT_EQ(MessageBoxes::shown().at(0).text, env->app->getMess(u"frmExtOrganization\\Delete_ExtOrg"_s));
    EXPECT_EQ(MessageBoxes::shown().at(1).text, env->app->getMess(u"frmExtOrganization\\UnDelete_ExtOrg"_s));

    act(window, Select)->trigger();
    ASSERT_NE(window.Selected(), nullptr);
    // The record belongs to the window, so this reference must not be used after the window is
    // gone. Its address is the edited one, Nádražní 9, which shows that the pick reflects the edit
    // and not the first save.
    const TExtOrganizationRecord& picked = *window.Selected();
    EXPECT_EQ(picked.ID, id);
    EXPECT_EQ(picked.IDForm, -1);
    EXPECT_EQ(picked.BussinessName, u"Čerpadla Zábřeh s.r.o."_s);
    EXPECT_EQ(picked.Address, u"Nádražní 9, 789 01 Zábřeh"_s);
    EXPECT_EQ(picked.DIC, u"CZ27082440"_s);
    EXPECT_EQ(picked.Web, u"cerpadla.cz"_s);
    EXPECT_EQ(picked.Email, u"info@cerpadla.cz"_s);

    // The search narrows the export too; the sheet carries no address.
    window.findChild<QLineEdit*>(u"edtFULLTEXT"_s)->setText(u"  Geodezie "_s);
    act(window, Search)->trigger();
    EXPECT_EQ(pager->RecordCount(), 1);
    const QString path = dir.filePath(u"firms.xlsx"_s);
    exportTo(act(window, Export), path);
    const XlsxReader sheet(path);
    // Two rows are the heading and the single firm found. An export that ignored the search would
    // have one row for each of the 31 firms below the heading.
    EXPECT_EQ(sheet.lastRow(), 2);
    QStringList row1, row2;
    // Reads the columns A to K of both rows and checks them by content, so the test does not
    // depend on which column holds the name.
    for (char c = 'A'; c <= 'K'; ++c) {
        row1 << sheet.text(QLatin1Char(c) + u"1"_s);
        row2 << sheet.text(QLatin1Char(c) + u"2"_s);
    }
    EXPECT_TRUE(row1.contains(u"Název"_s));
    EXPECT_FALSE(row1.contains(u"Adresa"_s));
    EXPECT_TRUE(row2.contains(u"Geodezie Beneš s.r.o."_s));
    EXPECT_FALSE(row2.contains(u"Masarykova 90, 140 00 Praha 4"_s));
    window.findChild<QAction*>(u"actFiltrReset"_s)->trigger();
    // The reset returns the 30 demo firms and the one added here. The archiving and renewal in
    // between left the number unchanged.
    EXPECT_EQ(pager->RecordCount(), 31);
    shoot(window, u"frmExtOrganization"_s);
}

// Every address-book window opens from the main window's catalogue.
TEST_F(AddressBook, WindowsOpenFromTheCatalogue)
{
    // The window entries must be in the catalogue before they are looked up, and the registers'
    // own entries follow from what the first call declared.
    registerAddressBookWindows();
    registerRegisterWindows();
    QStringList opened;
    // The runner just notes the name of the window it is given and answers Rejected, so each
    // window is built but nothing is picked or changed.
    setModalRunner([&](QDialog& w) {
        opened << w.objectName();
        return int(QDialog::Rejected);
    });
    // The demo administrator may open all three: a contact holding one of each item's codes.
    EXPECT_TRUE(env->app->hasRights(u"Role_I_Am_Contact"_s));
    for (const char* action : { "actContact", "actExtOrganization", "actOrganization" }) {
        const QStringList anyOf = TWindowCatalog::instance().modalRights(QLatin1String(action));
        // An empty list means that the entry asks for no right at all; otherwise holding one of
        // the listed codes is enough.
        EXPECT_TRUE(anyOf.isEmpty() || std::any_of(anyOf.begin(), anyOf.end(), [](const QString& code) {
            return env->app->hasRights(code);
        })) << action;
        // The catalogue hands back a pointer to the function that opens the window. It is null for
        // an unknown action, hence the assertion before the call through it.
        const auto* open = TWindowCatalog::instance().modal(QLatin1String(action));
        ASSERT_NE(open, nullptr) << action;
        (*open)(nullptr);
    }
    // The names must come in the order of the loop, which ties each action to its own window; two
    // entries that were swapped would fail here. The empty message list then shows that no window
    // reported trouble on opening.
    EXPECT_EQ(opened, (QStringList { u"frmContact"_s, u"frmExtOrganization"_s, u"frmOrganization"_s }));
    EXPECT_TRUE(MessageBoxes::shown().isEmpty());
}

} // namespace
