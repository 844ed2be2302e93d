// The contracting parties and the addenda of a contract against the substitute server with its
// demo data: the tabs, their cards, the party picker and the exports.
#include "addressbook/u_frmExtOrganization.h"
#include "contracts/u_frmProjectAddition.h"
#include "contracts/u_frmProjectSubj.h"
#include "platform/DataSet.h"
#include "support/WindowShots.h"
#include "support/XlsxReader.h"
#include "toolkit/AppServerSuite.h"
#include "toolkit/u_dlgRegister.h"
#include "toolkit/u_dmRegister.h"

#include <QAbstractButton>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>

using namespace registers;
using platform::MessageBoxes;

namespace {

// Drives the parties tab, the party picker and the addenda tab through their actions and checks
// the outcome in the list, in the database behind the client and in the exported workbook. Each
// test starts from one active contract version whose parties and addenda are replaced by a single
// party, so row counts can be exact. Cards and pickers are modal: a runner is installed first, the
// action is triggered next, and the runner answers the windows that open inside that call. The
// rights are set on the tabs directly, not gained through a login.
class ContractTabs : public OnServer<testing::Test> {
protected:
    void SetUp() override
    {
        // The override hides the base's SetUp, so it has to be called here, before the first
        // statement goes to the database.
        OnServer<testing::Test>::SetUp();
        version
            = behindTheClient(u"SELECT v.ID FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = v.ID_PROJ WHERE "
                              "p.ID_CAT = 2 AND p.ACTIVE_VERSION = v.VERSION AND p.STATE = 'A' AND v.STATE = "
                              "'A' AND v.ID_STATE = 30 ORDER BY v.ID LIMIT 1"_s)
                  .toLongLong();
        // Stops before the deletes and the insert below, which are all keyed by this ID.
        ASSERT_GT(version, 0);
        project
            = behindTheClient(u"SELECT ID_PROJ FROM PP_PROJ_VER WHERE ID = %1"_s.arg(version)).toLongLong();
        // Clearing both tables for the version gives known starting counts, one party and no
        // addenda, whatever the version held before.
        behindTheClient(u"DELETE FROM PP_PROJ_SUBJ WHERE ID_VER = %1"_s.arg(version));
        behindTheClient(u"DELETE FROM PP_PROJ_ADDITION WHERE ID_VER = %1"_s.arg(version));
        // The city, a party the system keeps of its own.
        behindTheClient(
            u"INSERT INTO PP_PROJ_SUBJ (ID_VER, ID_SUBJ, EXTERNAL_FLAG, SUBJ_TYPE, BUSSINESS_NAME, "
            "ADDRESS, STATE, CREATE_ID_AUTH, CREATE_TIME) VALUES (%1, 1, 'N', 'MEMB', 'Statutární "
            "město Kormidov', 'Radniční náměstí 1', 'A', 1, '2026-01-05 09:00:00.000')"_s.arg(version));
    }

    static qlonglong count(const QString& sql) { return behindTheClient(sql).toLongLong(); }
    static QString text(const QString& sql) { return behindTheClient(sql).toString(); }

    // Works for any tab that has these setters. The tests call it before they read the actions,
    // whose states depend on the rights given here.
    template <class Tab> static void grantEditing(Tab& tab)
    {
        tab.resize(1100, 500);
        tab.setProjectID(u"S2026-001"_s);
        tab.setProjectName(u"Smlouva o dílo"_s);
        tab.setEditable(true);
        tab.setCanEditProject(true);
    }

    // Answers the party card: picks the firm of that name from the external register, then saves.
    static ModalRunner partyCard(const QString& firm, int& cards)
    {
        // Called once for each modal window. The card's pick button opens the organization picker
        // through this same runner, so the picker branch runs nested inside the card branch,
        // during pick->click(). The firm is copied because the runner is used after this function
        // has returned; cards is a reference and must live until the last window has closed.
        return [firm, &cards](QDialog& window) {
            if (auto* picker = dynamic_cast<TfrmExtOrganization*>(&window)) {
                EXPECT_TRUE(picker->view()->dmData()->md()->locate(u"BUSSINESS_NAME"_s, { firm }));
                // The row was moved from code, so the actions are refreshed before Select is
                // triggered; a disabled QAction ignores trigger().
                picker->UpdateControls();
                picker->view()->action(Select)->trigger();
                return int(QDialog::Accepted);
            }
            // Counted after the picker branch has returned, so the total is the number of cards
            // and not of all windows.
            ++cards;
            // The cast to a reference throws on a window of another type, so an unexpected dialog
            // is not answered as if it were the card.
            auto& card = dynamic_cast<TdlgRegister&>(window);
            EXPECT_FALSE(card.btnOk()->isEnabled()) << "no organization yet";
            EXPECT_TRUE(card.control(u"PHONE"_s)->isEnabled()) << "contacts typed before a pick";
            auto* const pick = card.findChild<QAbstractButton*>(u"btnBUSSINESS_NAMEPick"_s);
            EXPECT_NE(pick, nullptr);
            // ASSERT cannot be used in a lambda that returns a value, and EXPECT goes on after a
            // failure, so the missing button is handled by hand before it is clicked.
            if (!pick)
                return int(QDialog::Rejected);
            // click() returns after the nested picker has closed, so the checks below see the card
            // with the organization filled in.
            pick->click();
            EXPECT_TRUE(card.btnOk()->isEnabled());
            // Before the pick PHONE was open for typing; once an organization is chosen, all five
            // contact fields must be locked.
            for (const char* column : { "PHONE", "GSM", "FAX", "EMAIL", "WEB" })
                EXPECT_FALSE(card.control(QLatin1String(column))->isEnabled()) << column;
            EXPECT_EQ(card.mdData()->value(u"EXTERNAL_FLAG"_s).toString(), u"A"_s);
            if (cards == 1) {
                card.adjustSize();
                shootWindow(card, u"dlgProjectSubj"_s);
            }
            return int(QDialog::Accepted);
        };
    }

    qint64 version = 0, project = 0;
};

// Two firms become parties as copies of the register's rows; the system's own party can only be
// looked at; the export carries no address.
TEST_F(ContractTabs, PartiesAreCopiesOfExternalOrganizations)
{
    const QString firm1 = text(
        u"SELECT BUSSINESS_NAME FROM RO_EXT_SUBJ WHERE STATE = 'A' ORDER BY BUSSINESS_NAME COLLATE NOCASE LIMIT 1"_s);
    // OFFSET 3 takes the fourth name in that order, so the register needs at least four active
    // organizations for this test.
    const QString firm2 = text(
        u"SELECT BUSSINESS_NAME FROM RO_EXT_SUBJ WHERE STATE = 'A' ORDER BY BUSSINESS_NAME COLLATE NOCASE LIMIT 1 OFFSET 3"_s);
    TfrmProjectSubj tab(*env->app, nullptr, project, version, false);
    grantEditing(tab);
    TRegisterView* const view = tab.view();
    // The only row is the party from SetUp, stored with EXTERNAL_FLAG 'N'. New does not depend on
    // the current row, while Edit and Delete must be off for it although the tab itself may be
    // edited.
    ASSERT_EQ(view->dmData()->md()->recordCount(), 1);
    EXPECT_TRUE(view->action(New)->isEnabled());
    EXPECT_FALSE(view->action(Edit)->isEnabled()) << "the system's own party";
    EXPECT_FALSE(view->action(Delete)->isEnabled());
    EXPECT_FALSE(view->action(Renew)->isEnabled());
    // Select is for choosing a party; the picker test below expects it visible on the tab inside
    // the picker.
    EXPECT_FALSE(view->action(Select)->isVisible());

    int cards = 0;
    for (const QString& firm : { firm1, firm2 }) {
        // Each firm gets its own runner, but both add to one counter, which is 1 at the first card
        // and 2 at the second.
        setModalRunner(partyCard(firm, cards));
        view->action(New)->trigger();
    }
    EXPECT_EQ(cards, 2);
    // The party from SetUp and the two firms added in the loop.
    EXPECT_EQ(view->dmData()->md()->recordCount(), 3);
    // Each party holds its firm's data as the register has it.
    EXPECT_EQ(
        count(u"SELECT COUNT(*) FROM PP_PROJ_SUBJ s JOIN RO_EXT_SUBJ o ON o.ID = s.ID_SUBJ WHERE s.ID_VER "
              "= %1 AND s.EXTERNAL_FLAG = 'A' AND s.SUBJ_TYPE = 'MEMB' AND s.STATE = 'A' AND "
              "s.BUSSINESS_NAME = o.BUSSINESS_NAME AND COALESCE(s.ICO, '') = COALESCE(o.ICO, '') AND "
              "COALESCE(s.ADDRESS, '') = COALESCE(o.ADDRESS, '') AND COALESCE(s.PHONE, '') = "
              "COALESCE(o.PHONE, '') AND COALESCE(s.EMAIL, '') = COALESCE(o.EMAIL, '')"_s.arg(version)),
        2);
    // The saved party is the current row; it may be changed and archived.
    EXPECT_EQ(view->dmData()->md()->value(u"BUSSINESS_NAME"_s).toString(), firm2);
    // The tab's rights are the same as at the start, but this row has EXTERNAL_FLAG 'A', and that
    // opens Edit and Delete.
    EXPECT_TRUE(view->action(Edit)->isEnabled());
    EXPECT_TRUE(view->action(Delete)->isEnabled());
    shootWindow(tab, u"frmProjectSubj"_s);

    // Archived, a party is renewed.
    MessageBoxes::setNextAnswer(MessageBoxes::Yes);
    // Delete archives: the row stays in the table with STATE 'N', which the count below finds and
    // Renew later turns back.
    view->action(Delete)->trigger();
    EXPECT_EQ(
        count(u"SELECT COUNT(*) FROM PP_PROJ_SUBJ WHERE ID_VER = %1 AND STATE = 'N'"_s.arg(version)), 1);
    // The archived row is found by its state, as the count has just shown that the version has
    // exactly one. The checks on Renew need that row to be current, so a miss ends the test.
    ASSERT_TRUE(view->dmData()->md()->locate(u"STATE"_s, { u"N"_s }));
    view->UpdateControls();
    EXPECT_TRUE(view->action(Renew)->isEnabled());
    EXPECT_FALSE(view->action(Edit)->isEnabled());
    MessageBoxes::setNextAnswer(MessageBoxes::Yes);
    view->action(Renew)->trigger();
    EXPECT_EQ(
        count(u"SELECT COUNT(*) FROM PP_PROJ_SUBJ WHERE ID_VER = %1 AND STATE = 'N'"_s.arg(version)), 0);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"parties.xlsx"_s);
    exportTo(view->action(Export), path);
    const XlsxReader sheet(path);
    QStringList titles, names;
    // The export's column order is left open: titles are gathered from row 1 of columns A to Z and
    // the cells of the three parties from rows 2 to 4, then searched as plain lists.
    for (char c = 'A'; c <= 'Z'; ++c) {
        titles << sheet.text(QLatin1Char(c) + u"1"_s);
        for (int row = 2; row <= 4; ++row)
            names << sheet.text(QLatin1Char(c) + QString::number(row));
    }
    for (const QString& title :
        { u"typ subjektu"_s, u"Název"_s, u"IČ"_s, u"DIČ"_s, u"Telefon"_s, u"Mobil"_s, u"Fax"_s, u"E-mail"_s,
            u"www"_s, u"Vytvořil"_s, u"Vytvořeno"_s, u"Změnil"_s, u"Změněno"_s, u"Stav"_s, u"Externí"_s })
        EXPECT_TRUE(titles.contains(title)) << title.toStdString();
    EXPECT_FALSE(titles.contains(u"Adresa"_s));
    EXPECT_FALSE(titles.contains(u"ID_SUBJ"_s));
    for (const QString& name : { firm1, firm2, u"Statutární město Kormidov"_s })
        EXPECT_TRUE(names.contains(name)) << name.toStdString();
    // Looking for the address text itself would also catch an address column exported under some
    // other title.
    EXPECT_FALSE(names.contains(u"Radniční náměstí 1"_s));
}

// The picker lists, counts and saves on its own store; its Selected carries the party.
TEST_F(ContractTabs, ThePartyPickerWorksOnItsOwnStore)
{
    // The party inserted next points at this organization but has its own name, phone and ICO, so
    // a value read from the register in place of the party would not match.
    const qint64 firm = behindTheClient(u"SELECT MIN(ID) FROM RO_EXT_SUBJ WHERE STATE = 'A'"_s).toLongLong();
    behindTheClient(u"INSERT INTO PP_PROJ_SUBJ (ID_VER, ID_SUBJ, EXTERNAL_FLAG, SUBJ_TYPE, BUSSINESS_NAME, "
                    "PHONE, ICO, STATE) VALUES (%1, %2, 'A', 'MEMB', 'Aaa Stavby s.r.o.', '777 000 111', "
                    "'12345678', 'A')"_s.arg(version)
                        .arg(firm));
    // The tab's store lists another version, so a picker reading it would show other rows.
    TfrmProjectSubj other(*env->app, nullptr, project, version + 1, false);
    // The other tab stays alive to the end of the test, so both lists exist side by side while the
    // picker is used.
    TfrmProjectSubjPicker picker(*env->app, nullptr, project, version);
    grantEditing(*picker.tab());
    TRegisterView* const view = picker.tab()->view();
    EXPECT_TRUE(view->action(Select)->isVisible());
    // The party from SetUp and the one inserted above.
    EXPECT_EQ(view->dmData()->md()->recordCount(), 2);
    EXPECT_EQ(view->dmData()->listStore(), u"DICTIONARY"_s);

    // A party added from the picker is saved and found in the picker's own list.
    const QString firm2 = text(
        u"SELECT BUSSINESS_NAME FROM RO_EXT_SUBJ WHERE STATE = 'A' ORDER BY BUSSINESS_NAME COLLATE NOCASE LIMIT 1 OFFSET 5"_s);
    int cards = 0;
    setModalRunner(partyCard(firm2, cards));
    view->action(New)->trigger();
    EXPECT_EQ(cards, 1);
    EXPECT_EQ(view->dmData()->md()->recordCount(), 3);
    EXPECT_EQ(view->dmData()->md()->value(u"BUSSINESS_NAME"_s).toString(), firm2);

    // The choice goes to a row other than the one just saved, so Selected() has to follow the
    // current row and not the last card.
    ASSERT_TRUE(view->dmData()->md()->locate(u"BUSSINESS_NAME"_s, { u"Aaa Stavby s.r.o."_s }));
    view->UpdateControls();
    ASSERT_TRUE(view->action(Select)->isEnabled());
    view->action(Select)->trigger();
    const TProjectSubjRecord* chosen = picker.Selected();
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->ID, view->dmData()->md()->value(u"ID"_s).toLongLong());
    EXPECT_EQ(chosen->IDSubj, firm);
    EXPECT_EQ(chosen->Phone, u"777 000 111"_s);
    // The record carries only a part of the row. The inserted party has a version, an ICO and an
    // external flag, yet these three fields stay at 0 or empty in what the picker hands over.
    EXPECT_EQ(chosen->IDVer, 0);
    EXPECT_TRUE(chosen->Ico.isEmpty());
    EXPECT_TRUE(chosen->ExternalFlag.isEmpty());
}

// An addendum is added, changed and removed; the rights follow the contract's state and who made
// each row; the export lists the addenda.
TEST_F(ContractTabs, AddendaFollowTheContractAndTheirAuthors)
{
    TfrmProjectAddition tab(*env->app, nullptr, project, version, false);
    grantEditing(tab);
    TRegisterView* const view = tab.view();
    EXPECT_EQ(view->dmData()->md()->recordCount(), 0);
    ASSERT_TRUE(view->action(New)->isEnabled());

    int cards = 0;
    // Expects a single window; a second one would raise the count checked after the trigger.
    setModalRunner([&](QDialog& window) {
        ++cards;
        auto& card = dynamic_cast<TdlgRegister&>(window);
        EXPECT_FALSE(card.btnOk()->isEnabled()) << "no name yet";
        auto* const name = qobject_cast<QLineEdit*>(card.control(u"NAME"_s));
        name->setText(u"Dodatek č. 1 – posun termínu"_s);
        // setText() emits textChanged but not textEdited, which Qt keeps for the user's own
        // typing, so the signal is emitted by hand to make the text count as typed.
        emit name->textEdited(name->text());
        auto* const number = qobject_cast<QLineEdit*>(card.control(u"ADD_NUM"_s));
        number->setText(u"D1/2026"_s);
        emit number->textEdited(number->text());
        EXPECT_TRUE(card.btnOk()->isEnabled());
        card.adjustSize();
        shootWindow(card, u"dlgProjectAddition"_s);
        return int(QDialog::Accepted);
    });
    view->action(New)->trigger();
    EXPECT_EQ(cards, 1);
    EXPECT_EQ(
        count(u"SELECT COUNT(*) FROM PP_PROJ_ADDITION WHERE ID_VER = %1 AND NAME = 'Dodatek č. 1 – posun "
              "termínu' AND ADD_NUM = 'D1/2026' AND STATE = 'A'"_s.arg(version)),
        1);
    ASSERT_EQ(view->dmData()->md()->recordCount(), 1);
    EXPECT_TRUE(view->action(Edit)->isEnabled());

    // Another's addendum, for the member's rights below.
    behindTheClient(u"INSERT INTO PP_PROJ_ADDITION (ID_VER, NAME, ADD_NUM, ADD_DATE, STATE, CREATE_ID_AUTH, "
                    "CREATE_TIME) VALUES (%1, 'Dodatek č. 2', 'D2', '2026-04-01 00:00:00.000', 'A', 987654, "
                    "'2026-04-01 10:00:00.000')"_s.arg(version));
    // The second addendum was inserted past the client, so the list learns of it only through a
    // reload.
    view->ReloadData();
    ASSERT_EQ(view->dmData()->md()->recordCount(), 2);
    shootWindow(tab, u"frmProjectAddition"_s);

    // A member of the team changes only his own; a finished contract nobody.
    tab.setCanEditProject(false);
    // With the editing right withdrawn and the tab still editable, membership of the team is what
    // the cases below rest on.
    tab.setInProjectTeam(true);
    // One combination of rights: the addendum to stand on, the contract state to set, whether New
    // is expected to be on, and whether Edit and Delete are.
    struct Case {
        const char* name;
        qint64 state;
        bool add, edit;
    };
    // The addendum 'Dodatek č. 2' was stored with CREATE_ID_AUTH 987654, so to the member it is
    // another's: in state 30 he may add but not change it. The third case returns to his own
    // addendum in state 40, where adding is closed as well.
    for (const Case& c :
        { Case { "Dodatek č. 1 – posun termínu", 30, true, true }, Case { "Dodatek č. 2", 30, true, false },
            Case { "Dodatek č. 1 – posun termínu", 40, false, false } }) {
        SCOPED_TRACE(std::string(c.name) + " in state " + std::to_string(c.state));
        tab.setProjectState(c.state);
        ASSERT_TRUE(view->dmData()->md()->locate(u"NAME"_s, { QString::fromUtf8(c.name) }));
        // Refreshed after both the state and the current row have changed, because the expected
        // results depend on the two together.
        view->UpdateControls();
        EXPECT_EQ(view->action(New)->isEnabled(), c.add);
        EXPECT_EQ(view->action(Edit)->isEnabled(), c.edit);
        EXPECT_EQ(view->action(Delete)->isEnabled(), c.edit);
        // Export must stay on in each case, as it is not tied to the right to change.
        EXPECT_TRUE(view->action(Export)->isEnabled());
    }
    // The last case left the tab in state 40, where the Delete at the end of the test would be
    // disabled.
    tab.setProjectState(30);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"addenda.xlsx"_s);
    exportTo(view->action(Export), path);
    const XlsxReader sheet(path);
    QStringList titles, cells;
    // Row 1 holds the titles and rows 2 and 3 the two addenda. The cells of both rows go into one
    // list, so the order of the addenda does not matter.
    for (char c = 'A'; c <= 'L'; ++c) {
        titles << sheet.text(QLatin1Char(c) + u"1"_s);
        cells << sheet.text(QLatin1Char(c) + u"2"_s) << sheet.text(QLatin1Char(c) + u"3"_s);
    }
    for (const QString& title : { u"Název"_s, u"Číslo"_s, u"Datum"_s, u"Stav"_s, u"Vytvořil"_s })
        EXPECT_TRUE(titles.contains(title)) << title.toStdString();
    EXPECT_FALSE(titles.contains(u"ID_VER"_s));
    EXPECT_TRUE(cells.contains(u"D1/2026"_s));
    EXPECT_TRUE(cells.contains(u"D2"_s));

    // The member removes his own addendum.
    ASSERT_TRUE(view->dmData()->md()->locate(u"NAME"_s, { u"Dodatek č. 1 – posun termínu"_s }));
    // The member's own addendum in state 30 is the one case of the table above in which Delete is
    // enabled.
    view->UpdateControls();
    MessageBoxes::setNextAnswer(MessageBoxes::Yes);
    // The addendum is archived and not erased, so the count looks for its row with STATE 'N'.
    view->action(Delete)->trigger();
    EXPECT_EQ(
        count(u"SELECT COUNT(*) FROM PP_PROJ_ADDITION WHERE ID_VER = %1 AND STATE = 'N'"_s.arg(version)), 1);
}

} // namespace
