/*
 * Drives register windows, tabs, pickers and the edit dialog against a fake channel that records
 * each call and gives the answer or failure set for a method name. A test sets those up before it
 * builds the form, because opening one already sends filter, order, count and page requests. It
 * then works the actions and widgets and compares the recorded calls, the action states and the
 * records handed back.
 */
#include "PlacesOnFakeServer.h"
#include "app/SessionFakes.h"
#include "codelists/u_ProjectCodeLists.h"
#include "codelists/u_RecProjectCodeLists.h"
#include "lists/u_Pagination.h"
#include "platform/MessageBoxes.h"
#include "toolkit/u_dlgRegister.h"
#include "toolkit/u_dmRegister.h"
#include "toolkit/u_frmRegister.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace registers;
using platform::MessageBoxes;
using platform::MethodValue;

namespace {

using namespace places_fixture;

class RegisterOnFakeServer : public PlacesOnFakeServer {
protected:
    // The last argument turns up as the ID of the third row. It lies above 2147483647, so cutting
    // it to a signed 32-bit integer would give -1294967296 and show up in the test that reads it
    // back.
    RegisterOnFakeServer()
        : PlacesOnFakeServer({ u"Role_I_Am_Contact"_s, u"Role_Place_Edit"_s }, 3000000000)
    {
    }
};

} // namespace

TEST_F(RegisterOnFakeServer, OpeningEmptiesTheStoreThenLoadsTheFirstPageAndSetsTheActions)
{
    TfrmRegister window(places(), session, nullptr);
    // The whole list is compared, so an extra call or another order fails too. Filter and order go
    // out before the count and the page that depend on them.
    EXPECT_EQ(session.channel->methods(),
        (QStringList { u"TdsnProjectPlaces.setFiltr"_s, u"TdsnProjectPlaces.setOrder"_s,
            u"TdsnProjectPlaces.getRecordCount"_s, u"TdsnProjectPlaces.getResultLimit"_s }));
    const auto& calls = session.channel->calls();
    EXPECT_TRUE(jsonText(calls.at(0).params.at(0)).contains(u"\"Fields\":[]"_s));
    EXPECT_EQ(calls.at(0).params.at(1), MethodValue(u"DEFAULT"_s));
    // MethodValue is a variant, so equality covers the held type as well as the number; a plain
    // 64-bit 1 would not match qint32(1).
    EXPECT_EQ(calls.at(3).params, (std::vector<MethodValue> { qint32(1), qint32(25), u"DEFAULT"_s }));
    EXPECT_TRUE(balanced());

    // Only the edit code: new, delete and renew stay off; edit follows the row's state.
    TRegisterView* view = window.view();
    EXPECT_FALSE(view->action(New)->isEnabled());
    EXPECT_TRUE(view->action(Edit)->isEnabled());
    EXPECT_FALSE(view->action(Delete)->isEnabled());
    // Row 2 is archived: edit goes off although the role still allows it, and renew stays off
    // because the role lacks that right.
    view->dmData()->md()->setRecNo(2);
    EXPECT_FALSE(view->action(Edit)->isEnabled());
    EXPECT_FALSE(view->action(Renew)->isEnabled());
    // Ids beyond 32 bits stay whole.
    view->dmData()->md()->setRecNo(3);
    EXPECT_EQ(view->dmData()->currentId(), 3000000000LL);
}

TEST_F(RegisterOnFakeServer, AFailingCountShowsNoRecordsAndStillAsksForThePage)
{
    // The failure has to be set before the window is built, since the constructor already asks for
    // the count.
    session.channel->fail(u"TdsnProjectPlaces.getRecordCount"_s, 500, u"Server: count"_s);
    TfrmRegister window(places(), session, nullptr);
    EXPECT_EQ(window.view()->dmData()->pgntn()->RecordCount(), 0);
    EXPECT_TRUE(session.channel->methods().contains(u"TdsnProjectPlaces.getResultLimit"_s));
    EXPECT_TRUE(MessageBoxes::shown().isEmpty());
    EXPECT_TRUE(balanced());
}

TEST_F(RegisterOnFakeServer, ATabFiltersByItsVersionAndAFailedFilterClosesTheConnection)
{
    Declaration tab = places();
    tab.scope = Scope::Version;
    tab.scopeColumn = u"ID_VER"_s;
    // This rule looks only at the card's flag, so the roles given to the fixture play no part
    // here.
    tab.rights = [](Action, const RightsContext& c) { return c.card && c.card->flag(ProjectFlag::Editable); };
    TRegisterTab form(tab, session, nullptr, 7, 9);
    const auto& calls = session.channel->calls();
    ASSERT_GE(calls.size(), 3u);
    // The scope filter is expected as the third call; the size check above stops the test before a
    // missing one is read. Of the two numbers given to the tab, 9 is the one that goes out as
    // ID_VER.
    const QString scope = jsonText(calls.at(2).params.at(0));
    EXPECT_TRUE(scope.contains(u"ID_VER"_s)) << qPrintable(scope);
    EXPECT_TRUE(scope.contains(u"\"9\""_s)) << qPrintable(scope);
    EXPECT_FALSE(form.view()->action(New)->isEnabled());
    // Changing the flag must re-evaluate the rights at once, with no reload in between.
    form.setEditable(true);
    EXPECT_TRUE(form.view()->action(New)->isEnabled());

    session.channel->fail(u"TdsnProjectPlaces.setFiltr"_s, 500, u"Server: filtr"_s);
    // The failure must not leave ReloadData as an exception, which would end the test before the
    // balance is checked.
    form.ReloadData();
    EXPECT_TRUE(balanced());
}

TEST_F(RegisterOnFakeServer, APickerHandsBackTheCurrentRowAsARecordButNoArchivedRow)
{
    Declaration pickable = places();
    pickable.actions |= Select;
    // The trailing true makes this a picker; the same declaration opened without it keeps Select
    // hidden.
    TfrmRegister picker(pickable, session, nullptr, true);
    QAction* select = picker.view()->action(Select);
    ASSERT_NE(select, nullptr);
    EXPECT_TRUE(select->isVisible());
    picker.view()->dmData()->md()->setRecNo(2);
    EXPECT_FALSE(select->isEnabled());
    select->trigger();
    EXPECT_EQ(picker.Selected(), nullptr) << "an archived row is not picked, however asked";
    EXPECT_NE(picker.result(), QDialog::Accepted);
    picker.view()->dmData()->md()->setRecNo(1);
    EXPECT_TRUE(select->isEnabled());
    select->trigger();
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    // Selected() is typed as a more general record, so the cast also proves that the declaration
    // created its own record class; any other class gives null.
    const auto* record = dynamic_cast<const TProjectPlacesRecord*>(picker.Selected());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Id, 11);
    EXPECT_EQ(record->Name, u"Centrum"_s);
    EXPECT_EQ(record->Code, u"K11"_s);

    TfrmRegister window(pickable, session, nullptr);
    EXPECT_FALSE(window.view()->action(Select)->isVisible());

    // Count and page are answered separately, so both must be changed for the list to be
    // consistently empty. Select then has no row to hand back.
    session.channel->answer(u"TdsnProjectPlaces.getRecordCount"_s, qint64(0));
    session.channel->answer(u"TdsnProjectPlaces.getResultLimit"_s, rows({}));
    TfrmRegister empty(pickable, session, nullptr, true);
    empty.view()->action(Select)->trigger();
    EXPECT_EQ(empty.Selected(), nullptr);

    // A tab picks the same way; the record is the tab's.
    session.channel->answer(u"TdsnProjectPlaces.getRecordCount"_s, qint64(1));
    session.channel->answer(u"TdsnProjectPlaces.getResultLimit"_s, rows({ { 31, "Na kartě", "A" } }));
    TRegisterTab tab(pickable, session, nullptr, 7, 9, true);
    tab.view()->action(Select)->trigger();
    ASSERT_NE(tab.Selected(), nullptr);
    EXPECT_EQ(dynamic_cast<const TProjectPlacesRecord*>(tab.Selected())->Id, 31);
}

TEST_F(RegisterOnFakeServer, ADialogWhoseRecordCannotBeReadNeverSaves)
{
    session.channel->fail(u"TdsnProjectPlaces.getRecord"_s, 500, u"Server: nedostupný"_s);
    TdlgRegister dialog(places(), session, nullptr);
    dialog.LoadRecord(11);
    ASSERT_EQ(MessageBoxes::shown().size(), 1);
    // The text shown is derived from the server's: "Server: nedostupný" loses its prefix and gets
    // a capital first letter.
    EXPECT_EQ(MessageBoxes::shown().front().text, u"Nedostupný"_s);
    // Both fields are filled so that an empty one cannot be the reason why OK stays disabled. The
    // ID stays -1 because no record was read.
    dialog.findChild<QLineEdit*>(u"edtNAME"_s)->setText(u"Jméno"_s);
    dialog.findChild<QLineEdit*>(u"edtCODE"_s)->setText(u"J"_s);
    EXPECT_FALSE(dialog.btnOk()->isEnabled());
    EXPECT_EQ(dialog.mdData()->value(u"ID"_s).toLongLong(), -1);
    EXPECT_TRUE(balanced());
}

TEST_F(RegisterOnFakeServer, SavingSendsTheTypedFieldsAndAddsOrUpdatesByTheId)
{
    TResultRecord written;
    written.ID = 50;
    written.Position = 4;
    session.channel->answer(u"TdsnProjectPlaces.addRecord"_s, MethodValue(TResultRecord::ToJSON(&written)));
    TdlgRegister dialog(places(), session, nullptr);
    dialog.findChild<QLineEdit*>(u"edtNAME"_s)->setText(u" Nové místo "_s);
    dialog.findChild<QLineEdit*>(u"edtCODE"_s)->setText(u"NM"_s);
    // The result is the position the server answered, 4, and not the new ID, 50.
    EXPECT_EQ(dialog.SaveRecord(true), 4);
    const auto& sent = session.channel->calls().back();
    EXPECT_EQ(sent.method, u"TdsnProjectPlaces.addRecord"_s);
    const auto record = TProjectPlacesRecord::FromJSON(std::get<nlohmann::ordered_json>(sent.params.at(0)));
    // A dialog that loaded nothing sends Id 0, and the save goes out as addRecord.
    EXPECT_EQ(record->Id, 0);
    // The surrounding spaces are kept on saving, unlike in the search text, which is trimmed.
    EXPECT_EQ(record->Name, u" Nové místo "_s);
    EXPECT_EQ(record->Code, u"NM"_s);
    EXPECT_EQ(record->DefaultValue, u"N"_s);
    EXPECT_EQ(record->OrderField, 0);
    EXPECT_TRUE(record->State.isEmpty());
    EXPECT_EQ(sent.params.at(2), MethodValue(true));
}

TEST_F(RegisterOnFakeServer, SearchSendsTheTrimmedTextAndChosenLookupsAndResetSendsNothing)
{
    platform::DataSet severities({ { .name = u"ID"_s, .type = platform::ColumnType::Id },
        { .name = u"NAME"_s, .type = platform::ColumnType::Text } });
    severities.appendRecord({ { u"ID"_s, 4 }, { u"NAME"_s, u"Vysoká"_s } });
    // Set before the window is built, because the combo takes its entries from this table. The
    // lambda returns the address of a local, so severities has to outlive its use.
    setLookupTables(
        [&](const QString& name) { return name == u"mdProjectInciCoge"_s ? &severities : nullptr; });
    Declaration searchable = places();
    searchable.actions |= Search;
    searchable.search = { { u"FULLTEXT"_s, u"Hledat"_s, SearchField::Kind::FullText, {} },
        { u"ID_COGE"_s, u"Závažnost"_s, SearchField::Kind::Lookup, u"mdProjectInciCoge"_s } };
    TfrmRegister window(searchable, session, nullptr);
    QAction* search = window.view()->action(Search);
    ASSERT_NE(search, nullptr);

    // Walks the calls backwards to get the newest filter, since opening the window has already
    // sent one. With no filter sent it returns an empty string, which fails the contains checks.
    auto lastFilter = [&] {
        for (auto it = session.channel->calls().rbegin(); it != session.channel->calls().rend(); ++it)
            if (it->method == u"TdsnProjectPlaces.setFiltr"_s)
                return jsonText(it->params.at(0));
        return QString();
    };
    window.findChild<QLineEdit*>(u"edtFULLTEXT"_s)->setText(u"  most  "_s);
    auto* severity = window.findChild<QComboBox*>(u"cbbID_COGE"_s);
    // Looked up by ID because the index differs: entry 0 is the empty choice.
    severity->setCurrentIndex(severity->findData(qlonglong(4)));
    search->trigger();
    const QString sent = lastFilter();
    // The quotes directly around most prove the trimming; "  most  " sent as typed would not
    // match.
    EXPECT_TRUE(
        sent.contains(u"\"LIKE\""_s) && sent.contains(u"\"opLike\""_s) && sent.contains(u"\"most\""_s))
        << qPrintable(sent);
    EXPECT_TRUE(sent.contains(u"\"ID_COGE\""_s) && sent.contains(u"\"opIn\""_s) && sent.contains(u"\"4\""_s))
        << qPrintable(sent);
    // Ending on the page request shows that the search also reloads the list.
    EXPECT_EQ(session.channel->methods().back(), u"TdsnProjectPlaces.getResultLimit"_s);

    // Reset sends a filter again, but one without fields, and puts both search controls back to
    // their empty state.
    window.findChild<QAction*>(u"actFiltrReset"_s)->trigger();
    EXPECT_TRUE(lastFilter().contains(u"\"Fields\":[]"_s)) << qPrintable(lastFilter());
    EXPECT_TRUE(window.findChild<QLineEdit*>(u"edtFULLTEXT"_s)->text().isEmpty());
    EXPECT_EQ(severity->currentIndex(), 0);
    EXPECT_TRUE(balanced());
    // The table provider outlives the test, so it must be dropped before severities is destroyed.
    setLookupTables({});
}
