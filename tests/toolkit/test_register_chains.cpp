// What the tabs of a project card ask of the register toolkit: chains of lists, a picker on a tab
// with its stores, the count's failure rule, declared texts and orders, the contract look.
#include "PlacesOnFakeServer.h"
#include "platform/ColumnBuilder.h"
#include "platform/widgets/DataGrid.h"
#include "server/u_ServerClass.h"
#include "support/WindowShots.h"
#include "toolkit/u_RegisterSearchPanel.h"
#include "toolkit/u_dlgRegister.h"
#include "toolkit/u_dmRegister.h"
#include "toolkit/u_frmChain.h"
#include "toolkit/u_frmRegister.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace registers;
using platform::MessageBoxes;

namespace {

using namespace places_fixture;

class Chains : public PlacesOnFakeServer {
protected:
    Chains()
        : PlacesOnFakeServer({ u"Role_I_Am_Contact"_s, u"Role_Admin"_s }, 13)
    {
    }
    void TearDown() override
    {
        setModalRunner({});
        setLookupTables({});
    }
    // The filters sent, each as its JSON text, in order.
    QStringList filtersSent() const
    {
        QStringList sent;
        for (const auto& call : session.channel->calls())
            if (call.method == u"TdsnProjectPlaces.setFiltr"_s)
                sent << jsonText(call.params.at(0));
        return sent;
    }
    // The store named by each call of the method, in order.
    QStringList storesOf(const QString& method) const
    {
        QStringList stores;
        for (const auto& call : session.channel->calls())
            if (call.method == u"TdsnProjectPlaces."_s + method)
                for (auto param = call.params.rbegin(); param != call.params.rend(); ++param)
                    if (const auto* store = std::get_if<QString>(&*param)) {
                        stores << *store;
                        break;
                    }
        return stores;
    }
    static Declaration level(const QString& name, const QString& parentColumn)
    {
        Declaration d = places();
        d.name = name;
        d.scope = Scope::Master;
        d.scopeColumn = parentColumn;
        return d;
    }
    void answerEmpty()
    {
        session.channel->answer(u"TdsnProjectPlaces.getResultLimit"_s, rows({}));
        session.channel->answer(u"TdsnProjectPlaces.getRecordCount"_s, qint64(0));
    }

    const Declaration domains = level(u"ProjPlacesDomain"_s, u"ID_PLAN"_s);
    const Declaration goals = level(u"ProjPlacesGoal"_s, u"ID_DOMAIN"_s);
};

bool hangsOn(const QString& filter, const QString& column, const QString& id)
{
    return filter.contains(u"\"%1\""_s.arg(column)) && filter.contains(u"\"%1\""_s.arg(id));
}

} // namespace

// Three levels on pages: a level reads its rows when its page is shown; a move above empties every
// level below it, and a level whose parent is empty asks for the children of "-1".
TEST_F(Chains, OnPagesAMovedParentEmptiesEveryLevelBelowIt)
{
    TfrmChain window(
        { { &places(), u"Plán"_s, true }, { &domains, u"Oblast"_s, true }, { &goals, u"Cíl"_s } },
        TfrmChain::Layout::Pages, session, nullptr, false);
    ASSERT_EQ(window.levelCount(), 3u);
    EXPECT_EQ(window.view(0)->dmData()->md()->recordCount(), 3);
    EXPECT_TRUE(window.view(1)->dmData()->md()->isEmpty()) << "a level loads with its page";
    EXPECT_FALSE(filtersSent().join(u' ').contains(u"ID_PLAN"_s));

    // A double click on a row of a level shows the next one, read for that row.
    emit window.view(0)->grid()->rowDoubleClicked(0);
    EXPECT_EQ(window.pageControl()->currentIndex(), 1);
    EXPECT_TRUE(hangsOn(filtersSent().last(), u"ID_PLAN"_s, u"11"_s)) << qPrintable(filtersSent().last());
    window.view(1)->dmData()->md()->setRecNo(2);
    emit window.view(1)->grid()->rowDoubleClicked(1);
    EXPECT_EQ(window.pageControl()->currentIndex(), 2);
    EXPECT_TRUE(hangsOn(filtersSent().last(), u"ID_DOMAIN"_s, u"12"_s)) << qPrintable(filtersSent().last());
    EXPECT_EQ(window.view(2)->dmData()->md()->recordCount(), 3);

    // The plan moves: the domains and the goals go at once, nothing is read until a page shows.
    window.pageControl()->setCurrentIndex(0);
    const qsizetype sent = filtersSent().size();
    window.view(0)->dmData()->md()->setRecNo(3);
    EXPECT_TRUE(window.view(1)->dmData()->md()->isEmpty());
    EXPECT_TRUE(window.view(2)->dmData()->md()->isEmpty());
    EXPECT_EQ(filtersSent().size(), sent);
    // The goals' page shown straight away asks for the goals of no domain.
    window.pageControl()->setCurrentIndex(2);
    EXPECT_TRUE(hangsOn(filtersSent().last(), u"ID_DOMAIN"_s, u"-1"_s)) << qPrintable(filtersSent().last());
    EXPECT_TRUE(balanced());
}

// A double click on an empty level runs its new action, also in a picker.
TEST_F(Chains, ADoubleClickOnAnEmptyLevelOpensItsNewRecord)
{
    answerEmpty();
    int dialogs = 0;
    setModalRunner([&](QDialog&) {
        ++dialogs;
        return int(QDialog::Rejected);
    });
    TfrmChain window({ { &places(), u"Plán"_s, true }, { &domains, u"Oblast"_s } }, TfrmChain::Layout::Pages,
        session, nullptr, true);
    emit window.view(0)->grid()->rowDoubleClicked(-1);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(window.pageControl()->currentIndex(), 0);
}

// Three levels on one page: every level follows its parent at once.
TEST_F(Chains, OnOnePageEveryLevelFollowsItsParentAtOnce)
{
    TfrmChain window({ { &places(), {} }, { &domains, {} }, { &goals, {} } }, TfrmChain::Layout::OnePage,
        session, nullptr, false);
    EXPECT_EQ(window.pageControl(), nullptr);
    EXPECT_EQ(window.view(2)->dmData()->md()->recordCount(), 3);
    window.resize(900, 900);
    window.show();
    saveShot(window, u"toolkit-chain-one-page"_s);
    EXPECT_TRUE(filtersSent().join(u' ').contains(u"ID_DOMAIN"_s));
    EXPECT_TRUE(hangsOn(filtersSent().last(), u"ID_DOMAIN"_s, u"11"_s)) << qPrintable(filtersSent().last());

    answerEmpty();
    const qsizetype before = filtersSent().size();
    window.view(0)->dmData()->md()->setRecNo(2);
    EXPECT_TRUE(window.view(1)->dmData()->md()->isEmpty());
    EXPECT_TRUE(window.view(2)->dmData()->md()->isEmpty());
    const QStringList since = filtersSent().mid(before);
    EXPECT_TRUE(std::any_of(since.begin(), since.end(),
        [](const QString& filter) { return hangsOn(filter, u"ID_PLAN"_s, u"12"_s); }));
    EXPECT_TRUE(std::any_of(since.begin(), since.end(), [](const QString& filter) {
        return hangsOn(filter, u"ID_DOMAIN"_s, u"-1"_s);
    })) << qPrintable(since.join(u'\n'));
    EXPECT_TRUE(balanced());
}

// A tab's picker reads its own store, counts on another, saves on the list's usual store and then
// shows the row at the position the server answered; it takes over the card's rights.
TEST_F(Chains, APickerOnATabReadsItsStoreCountsAndSavesWhereDeclared)
{
    Declaration decl = places();
    decl.scope = Scope::Version;
    decl.scopeColumn = u"ID_VER"_s;
    decl.pickerStore = u"DICTIONARY"_s;
    decl.countStore = u"DEFAULT"_s;
    decl.saveStore = u"DEFAULT"_s;
    decl.actions |= Select;
    decl.rights = [](Action action, const RightsContext& c) {
        if (action == Select)
            return c.hasRow && c.state == u"A"_s;
        return action == New && c.card && c.card->flag(ProjectFlag::Editable);
    };
    TRegisterTab card(places(), session, nullptr, 5, 7);
    card.setEditable(true);
    card.setProjectID(u"P-2026-7"_s);
    session.channel->clearCalls();

    TRegisterPicker picker(decl, session, nullptr, 5, 7, &card);
    EXPECT_TRUE(picker.tab()->Editable());
    EXPECT_EQ(picker.tab()->ProjectID(), u"P-2026-7"_s);
    EXPECT_TRUE(picker.tab()->view()->action(New)->isEnabled()) << "the card's rights";
    EXPECT_EQ(storesOf(u"getResultLimit"_s), QStringList { u"DICTIONARY"_s });
    EXPECT_EQ(storesOf(u"getRecordCount"_s), QStringList { u"DEFAULT"_s });
    EXPECT_TRUE(storesOf(u"setFiltr"_s).contains(u"DICTIONARY"_s));
    EXPECT_FALSE(storesOf(u"setFiltr"_s).contains(u"DEFAULT"_s));

    TResultRecord answer;
    answer.ID = 13;
    answer.Position = 3;
    session.channel->answer(u"TdsnProjectPlaces.addRecord"_s, TResultRecord::ToJSON(&answer));
    setModalRunner([](QDialog& d) {
        auto& dialog = dynamic_cast<TdlgRegister&>(d);
        for (const char* column : { "NAME", "CODE" })
            if (auto* edit = qobject_cast<QLineEdit*>(dialog.control(QLatin1String(column))))
                edit->setText(u"Mimo město"_s);
        return int(QDialog::Accepted);
    });
    session.channel->clearCalls();
    picker.tab()->view()->action(New)->trigger();
    EXPECT_EQ(storesOf(u"addRecord"_s), QStringList { u"DEFAULT"_s });
    // The position answered follows the store saved on: its filter goes there first.
    const QStringList filterStores = storesOf(u"setFiltr"_s);
    ASSERT_FALSE(filterStores.isEmpty());
    EXPECT_EQ(filterStores.first(), u"DEFAULT"_s);
    EXPECT_EQ(picker.tab()->view()->dmData()->pgntn()->RecNo(), 3);

    picker.tab()->view()->action(Select)->trigger();
    ASSERT_NE(picker.Selected(), nullptr);
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_TRUE(balanced());
}

// The count's failure rule: every failure as 0, or only a server error, anything else reaching the
// page move's error rule.
TEST_F(Chains, TheCountTurnsTheFailuresItsRuleNamesIntoAnEmptyList)
{
    struct Case {
        const char* what;
        CountFailure rule;
        bool serverError;
        bool reported;
    };
    for (const Case& c : { Case { "any, other failure", CountFailure::AnyAsZero, false, false },
             Case { "server only, server error", CountFailure::ServerErrorAsZero, true, false },
             Case { "server only, other failure", CountFailure::ServerErrorAsZero, false, true } }) {
        SCOPED_TRACE(c.what);
        session.log.clear();
        MessageBoxes::clearShown();
        session.channel->on(u"TdsnProjectPlaces.getRecordCount"_s,
            [serverError = c.serverError](
                const std::vector<platform::MethodValue>&) -> platform::MethodValue {
                if (serverError)
                    throw platform::ServerError(platform::ServerError::Unspecified, u"Chyba: počet"_s);
                throw std::runtime_error("count broken");
            });
        Declaration decl = places();
        decl.countFailure = c.rule;
        TfrmRegister window(decl, session, nullptr);
        EXPECT_EQ(window.view()->dmData()->pgntn()->RecordCount(), 0);
        EXPECT_TRUE(MessageBoxes::shown().isEmpty());
        const bool logged = std::any_of(session.log.begin(), session.log.end(),
            [](const TestSession::LogEntry& e) { return e.message.contains(u"count broken"_s); });
        EXPECT_EQ(logged, c.reported);
        // A count read as 0 still asks for the first page.
        EXPECT_EQ(window.view()->dmData()->md()->recordCount(), c.reported ? 0 : 3);
        EXPECT_TRUE(balanced());
    }
}

TEST_F(Chains, TheSearchResetAndALookupsEmptyChoiceTakeTheirDeclaredTexts)
{
    platform::DataSet kinds { { platform::column(u"ID"_s, platform::ColumnType::Id),
        platform::column(u"NAME"_s, platform::ColumnType::Text) } };
    kinds.appendRecord({ { u"ID"_s, 2 }, { u"NAME"_s, u"Projektové"_s } });
    setLookupTables([&](const QString& name) { return name == u"mdKinds"_s ? &kinds : nullptr; });
    Declaration decl = places();
    decl.actions |= Search;
    SearchField kind { u"ID_TYPE"_s, u"Typ stanoviska"_s, SearchField::Kind::Lookup, u"mdKinds"_s };
    kind.emptyCaption = u"vše"_s;
    kind.emptyValue = 0;
    decl.search = { { u"FULL_TEXT"_s, u"Hledaný text"_s, SearchField::Kind::FullText, {} }, kind };
    decl.captions = { { FiltrReset, { u"Vymazat filtr"_s, u"Nastavit filtr na původní hodnoty"_s } },
        { Search, { u"Nastavit filtr"_s, {} } } };
    TfrmRegister window(decl, session, nullptr);
    auto* const reset = window.view()->findChild<QAction*>(u"actFiltrReset"_s);
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->text(), u"Vymazat filtr"_s);
    EXPECT_EQ(reset->toolTip(), u"Nastavit filtr na původní hodnoty"_s);
    EXPECT_EQ(window.view()->action(Search)->text(), u"Nastavit filtr"_s);

    auto* const combo = window.view()->findChild<QComboBox*>(u"cbbID_TYPE"_s);
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), u"vše"_s);
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(window.view()->dmData()->filterValue(u"ID_TYPE"_s).toLongLong(), 0);
    window.view()->action(Search)->trigger();
    EXPECT_FALSE(filtersSent().last().contains(u"ID_TYPE"_s)) << "\"vše\" chooses none";
    combo->setCurrentIndex(1);
    window.view()->action(Search)->trigger();
    EXPECT_TRUE(filtersSent().last().contains(u"\"ID_TYPE\""_s)) << qPrintable(filtersSent().last());
    reset->trigger();
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(window.view()->dmData()->filterValue(u"ID_TYPE"_s).toLongLong(), 0);
    EXPECT_FALSE(filtersSent().last().contains(u"ID_TYPE"_s));
}

TEST_F(Chains, ThePopupMenuFollowsTheDeclaredOrder)
{
    Declaration decl = places();
    decl.popup = { u"actPlaceNew"_s, u"actPlaceEdit"_s, u"actPlaceDel"_s, u"|"_s, u"actPlaceRenew"_s };
    TfrmRegister window(decl, session, nullptr);
    QStringList shown;
    for (QAction* act : window.view()->popupMenu()->actions())
        shown << (act->isSeparator() ? u"|"_s : act->objectName());
    EXPECT_EQ(shown, decl.popup);
}

// The card calls LookAsContract on a tab it makes for a contract: the tab's caption, its actions'
// texts and its dialog's labels change and the pages it names hide.
TEST_F(Chains, TheContractLookRenamesTheTabItsActionsAndTheDialogsFieldsAndHidesPages)
{
    Declaration decl = places();
    decl.caption = u"Projektový tým"_s;
    decl.contractLook.caption = u"Realizační tým smlouvy"_s;
    decl.contractLook.captions = { { New, { u"Nový člen realizačního týmu"_s, {} } } };
    decl.contractLook.labels = { { u"NAME"_s, u"Člen týmu"_s } };
    decl.contractLook.hiddenPages = { u"tshSheets"_s };
    bool more = false;
    decl.contractLook.more = [&](QWidget&) { more = true; };
    TRegisterTab tab(decl, session, nullptr, 5, 7);
    EXPECT_EQ(tab.windowTitle(), u"Projektový tým"_s);
    auto* const pages = new QTabWidget(&tab);
    auto* const members = new QWidget;
    members->setObjectName(u"tshMembers"_s);
    auto* const sheets = new QWidget;
    sheets->setObjectName(u"tshSheets"_s);
    pages->addTab(members, u"Členové"_s);
    pages->addTab(sheets, u"Výkazy"_s);

    ASSERT_TRUE(QMetaObject::invokeMethod(&tab, "LookAsContract", Qt::DirectConnection));
    EXPECT_EQ(tab.windowTitle(), u"Realizační tým smlouvy"_s);
    EXPECT_TRUE(pages->isTabVisible(0));
    EXPECT_FALSE(pages->isTabVisible(1));
    EXPECT_TRUE(more);
    EXPECT_EQ(tab.view()->action(New)->text(), u"Nový člen realizačního týmu"_s);
    EXPECT_EQ(tab.view()->action(Edit)->text(), u"Editace záznamu"_s);

    QString label;
    setModalRunner([&](QDialog& d) {
        auto& dialog = dynamic_cast<TdlgRegister&>(d);
        for (QLabel* text : dialog.findChildren<QLabel*>())
            if (text->buddy() == dialog.control(u"NAME"_s))
                label = text->text();
        return int(QDialog::Rejected);
    });
    tab.view()->action(New)->trigger();
    EXPECT_EQ(label, u"Člen týmu"_s);
}

// A level further down a chain sees the state of every level above it, shows their rows' columns
// under its list and picks with their rows at hand.
TEST_F(Chains, ALevelSeesTheStatesAndTheRowsOfEveryLevelAboveIt)
{
    Declaration leaf = goals;
    leaf.actions |= Select;
    leaf.rowInfo = { { u"NAME"_s, u"Plán"_s, false, false, 2 }, { u"NAME"_s, u"Oblast"_s, false, true },
        { u"NAME"_s, u"Název"_s } };
    QStringList pickedAbove;
    leaf.pickUnder = [&](const platform::DataSet& row, const std::vector<const platform::DataSet*>& masters) {
        for (const platform::DataSet* rows : masters)
            pickedAbove << rows->value(u"NAME"_s).toString();
        std::unique_ptr<wire::Record> record = places().record.create();
        places().record.setId(*record, row.value(u"ID"_s).toLongLong());
        return record;
    };
    TfrmChain window({ { &places(), {} }, { &domains, {} }, { &leaf, {} } }, TfrmChain::Layout::OnePage,
        session, nullptr, true);
    TRegisterView& view = *window.view(2);
    const auto info = [&](const char* name) {
        auto* const edit = view.findChild<QLineEdit*>(QLatin1String(name));
        return edit ? edit->text() : u"(none)"_s;
    };
    EXPECT_EQ(view.rightsContext().masterStates, (std::vector<QString> { u"A"_s, u"A"_s }));
    EXPECT_EQ(info("infoMaster2NAME"), u"Centrum"_s);

    // The top row goes archived: the level two up says so, the levels below start afresh.
    window.view(0)->dmData()->md()->setRecNo(2);
    EXPECT_EQ(view.rightsContext().masterStates, (std::vector<QString> { u"A"_s, u"N"_s }));
    EXPECT_EQ(info("infoMaster2NAME"), u"Zahrádky"_s);
    window.view(1)->dmData()->md()->setRecNo(3);
    view.dmData()->md()->setRecNo(3);
    EXPECT_EQ(info("infoMasterNAME"), u"Mimo město"_s);
    EXPECT_EQ(info("infoNAME"), u"Mimo město"_s);

    view.action(Select)->trigger();
    ASSERT_NE(window.Selected(), nullptr);
    EXPECT_EQ(pickedAbove, (QStringList { u"Mimo město"_s, u"Zahrádky"_s })) << "nearest first";
    EXPECT_EQ(window.result(), QDialog::Accepted);
}

// A lookup column can name its code-list table, found when the list is made; a lookup field can
// offer a first choice for none, stored as 0.
TEST_F(Chains, ALookupFindsItsTableByNameAndOffersItsChoiceForNone)
{
    platform::DataSet kinds { { platform::column(u"ID"_s, platform::ColumnType::Id),
        platform::column(u"NAME"_s, platform::ColumnType::Text),
        platform::column(u"STATE"_s, platform::ColumnType::Text) } };
    kinds.appendRecord({ { u"ID"_s, 11 }, { u"NAME"_s, u"Sever"_s }, { u"STATE"_s, u"A"_s } });
    setLookupTables([&](const QString& name) { return name == u"mdKinds"_s ? &kinds : nullptr; });
    Declaration decl = places();
    decl.columns.push_back(platform::column(u"KIND_NAME"_s, platform::ColumnType::Text, 200, u"Druh"_s));
    decl.columns.push_back(platform::column(u"ID_KIND"_s, platform::ColumnType::Id, 0, {}, 0, false));
    decl.lookups = { { u"KIND_NAME"_s, u"ID"_s, u"mdKinds"_s } };
    Field kind;
    kind.column = u"ID_KIND"_s;
    kind.label = u"Druh"_s;
    kind.kind = Field::Kind::Lookup;
    kind.lookupTable = u"mdKinds"_s;
    kind.emptyCaption = u"neuvedeno"_s;
    decl.fields.push_back(kind);
    decl.newRow = [](platform::DataSet& row) { row.setValue(u"ID_KIND"_s, 0); };

    TfrmRegister window(decl, session, nullptr);
    const platform::DataSet& md = *window.view()->dmData()->md();
    EXPECT_EQ(md.value(0, u"KIND_NAME"_s).toString(), u"Sever"_s) << "row 11 shows kind 11";
    EXPECT_TRUE(md.value(1, u"KIND_NAME"_s).toString().isEmpty());

    TdlgRegister dialog(decl, session, nullptr);
    auto* const combo = dialog.findChild<QComboBox*>(u"cbbID_KIND"_s);
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), u"neuvedeno"_s);
    EXPECT_EQ(combo->currentText(), u"neuvedeno"_s);
    EXPECT_EQ(combo->currentData().toLongLong(), 0);
    combo->setCurrentIndex(1);
    EXPECT_EQ(combo->currentData().toLongLong(), 11);
}

// A memo with a limit keeps no more than that many characters, typed or pasted.
TEST_F(Chains, AMemoWithALimitCutsWhatGoesBeyondIt)
{
    Declaration decl = places();
    Field note;
    note.column = u"NAME"_s;
    note.label = u"Popis"_s;
    note.kind = Field::Kind::Memo;
    note.maxLength = 5;
    decl.fields = { note };
    TdlgRegister dialog(decl, session, nullptr);
    auto* const memo = dialog.findChild<QPlainTextEdit*>(u"memNAME"_s);
    ASSERT_NE(memo, nullptr);
    memo->setPlainText(u"Oprava"_s);
    EXPECT_EQ(memo->toPlainText(), u"Oprav"_s);
    memo->setPlainText(u"Most"_s);
    EXPECT_EQ(memo->toPlainText(), u"Most"_s);
}

// A list may open in a declared order (newest first) instead of none, and a level whose parent has
// no row may ask with the empty text instead of "-1"; without these declarations neither happens.
TEST_F(Chains, TheResetOrderAndTheKeyOfAnEmptyParentAreTheDeclaredOnes)
{
    const auto orderSent = [&] {
        for (const auto& call : session.channel->calls())
            if (call.method == u"TdsnProjectPlaces.setOrder"_s)
                return jsonText(call.params.at(0));
        return QString();
    };
    struct Case {
        const char* what;
        bool declared;
        QString parentKey; // the filter's value as it goes out
    };
    for (const Case& c : { Case { "declared", true, u"\"Value\":\"\""_s },
             Case { "not declared", false, u"\"Value\":\"-1\""_s } }) {
        SCOPED_TRACE(c.what);
        session.channel->clearCalls();
        Declaration top = places();
        Declaration under = level(u"ProjPlacesDomain"_s, u"ID_PLAN"_s);
        if (c.declared) {
            top.resetOrder = { u"ID"_s, true };
            under.emptyKeyWithoutMaster = true;
        }
        answerEmpty();
        TfrmChain window({ { &top, u"Plán"_s }, { &under, u"Oblast"_s } }, TfrmChain::Layout::Pages, session,
            nullptr, false);
        const QString order = orderSent();
        EXPECT_EQ(order.contains(u"\"ID\""_s) && order.contains(u"srtDescending"_s), c.declared)
            << qPrintable(order);
        window.pageControl()->setCurrentIndex(1);
        const QString filter = filtersSent().last();
        EXPECT_TRUE(filter.contains(u"\"ID_PLAN\""_s) && filter.contains(c.parentKey)) << qPrintable(filter);
        EXPECT_TRUE(balanced());
    }
}
