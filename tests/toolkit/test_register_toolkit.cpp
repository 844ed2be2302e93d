// The register toolkit's mechanisms, each in a small declared register over the places module on
// a scripted channel.
#include "PlacesOnFakeServer.h"
#include "app/SessionFakes.h"
#include "app/u_RowIcons.h"
#include "codelists/u_ProjectCodeLists.h"
#include "codelists/u_RecProjectCodeLists.h"
#include "lists/u_Pagination.h"
#include "platform/ColumnBuilder.h"
#include "platform/FormatSettings.h"
#include "platform/MessageBoxes.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DateEdit.h"
#include "server/u_ServerClass.h"
#include "support/WindowShots.h"
#include "toolkit/u_EditableGridDelegate.h"
#include "toolkit/u_EditableGridModel.h"
#include "toolkit/u_TreePicker.h"
#include "toolkit/u_dlgRegister.h"
#include "toolkit/u_dmRegister.h"
#include "toolkit/u_frmMasterDetail.h"
#include "toolkit/u_frmRegister.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace registers;
using platform::ColumnType;
using platform::MessageBoxes;
using platform::MethodValue;
using platform::ResultTable;

namespace {

using namespace places_fixture;

// Builds a server answer from names and rows. The field type is chosen from the name alone: a name
// beginning with ID, or ORDER_FIELD, becomes Int64 and the rest wide strings. The cells are taken
// as given, so a row must list its values in the order of the names.
ResultTable table(const QStringList& names, const std::vector<std::vector<QVariant>>& rows)
{
    ResultTable t;
    for (const QString& name : names)
        t.columns.push_back({ name,
            name.startsWith(u"ID"_s) || name == u"ORDER_FIELD"_s ? platform::FieldType::Int64
                                                                 : platform::FieldType::WideString });
    t.rows = rows;
    return t;
}

// The answer the server gives to a write: the id of the record and its position in the list. With
// written(11, 4) a dialog's save returns 4 and its savedId becomes 11. The record is local, but it
// is turned into JSON before the function returns.
MethodValue written(qint64 id, qint64 position)
{
    TResultRecord answer;
    answer.ID = id;
    answer.Position = position;
    return TResultRecord::ToJSON(&answer);
}

// The server's separators ("1 234,50") whatever the machine's, for one test.
class ServerSeparators {
public:
    // Starts from a copy of the current settings and replaces the two separators, so the rest of
    // the formatting stays as the machine has it. Declare it before the dialogs and models of a
    // test, so that it is destroyed after them.
    ServerSeparators()
    {
        platform::FormatSettings server = m_before;
        server.decimalSeparator = u',';
        server.thousandSeparator = u' ';
        platform::FormatSettings::replace(server);
    }
    // Runs also when an ASSERT leaves the test early, so the changed separators do not leak into
    // the next test.
    ~ServerSeparators() { platform::FormatSettings::replace(m_before); }

private:
    // Read before the constructor's body replaces the shared settings; this order is what makes
    // the restore possible.
    const platform::FormatSettings m_before = platform::FormatSettings::current();
};

// The fixture of the window tests: a session on the scripted channel for a user with two roles. It
// adds the clean-up of the shared hooks and readers for what the session recorded.
class Toolkit : public PlacesOnFakeServer {
protected:
    Toolkit()
        : PlacesOnFakeServer({ u"Role_I_Am_Contact"_s, u"Role_Admin"_s }, 13)
    {
    }
    // Both hooks are shared by the whole process, and the functions set in them capture locals of
    // a test or members of the fixture. Left in place, they would let a later test call into
    // destroyed objects.
    void TearDown() override
    {
        registers::setModalRunner({});
        setLookupTables({});
    }
    // Counts the entries at level E over the whole log. A test that wants just its own errors has
    // to clear the log first.
    int errorsLogged() const
    {
        return int(std::count_if(session.log.begin(), session.log.end(),
            [](const TestSession::LogEntry& e) { return e.level == 'E'; }));
    }
    // The JSON text of each filter sent, in the order of the calls: first() is the one of the
    // opening and last() the newest. The size serves as a counter, so an unchanged size means that
    // nothing was asked again.
    QStringList filtersSent() const
    {
        QStringList sent;
        for (const auto& call : session.channel->calls())
            if (call.method == u"TdsnProjectPlaces.setFiltr"_s)
                sent << jsonText(call.params.at(0));
        return sent;
    }
};

// The code-list cache's table: an active entry, an archived one marked default, the active default.
class LookupCache : public Toolkit {
protected:
    // The three rows separate the rules for offering and for preselecting. The archived row 2 is
    // marked default as well, so code that looked at DEFAULT_VALUE alone would stop at it instead
    // of at row 3.
    void SetUp() override
    {
        Toolkit::SetUp();
        cache.appendRecord({ { u"ID"_s, 1 }, { u"NAME"_s, u"Aktivní"_s }, { u"STATE"_s, u"A"_s },
            { u"DEFAULT_VALUE"_s, u"N"_s } });
        cache.appendRecord({ { u"ID"_s, 2 }, { u"NAME"_s, u"Archivní"_s }, { u"STATE"_s, u"N"_s },
            { u"DEFAULT_VALUE"_s, u"A"_s } });
        cache.appendRecord({ { u"ID"_s, 3 }, { u"NAME"_s, u"Výchozí"_s }, { u"STATE"_s, u"A"_s },
            { u"DEFAULT_VALUE"_s, u"A"_s } });
        // Hands out the address of the fixture's table, not a copy, so a dialog that filtered it
        // would change it for all other readers. A name that is not known gives null.
        setLookupTables([this](const QString& name) { return name == u"mdKinds"_s ? &cache : nullptr; });
        // The order field stands in for a lookup id the record carries.
        decl.fields.push_back(field<TProjectPlacesRecord>(
            Field::Kind::Lookup, u"ORDER_FIELD"_s, u"Druh"_s, &TProjectPlacesRecord::OrderField));
        // Has to equal the name the resolver above answers to, or the field finds no table.
        decl.fields.back().lookupTable = u"mdKinds"_s;
    }
    // Reads the entries in the order shown, so a comparison with an expected list checks the order
    // as well as the content.
    QStringList items(QComboBox* combo) const
    {
        QStringList names;
        for (int i = 0; i < combo->count(); ++i)
            names << combo->itemText(i);
        return names;
    }
    // Loads record 11 with the given kind, saves it with no edit between and returns the kind that
    // went back to the server. Equal numbers in and out mean that the combo box did not replace
    // the stored value.
    qint64 savedKind(qint64 stored)
    {
        session.channel->answer(u"TdsnProjectPlaces.getRecord"_s,
            table({ u"ID"_s, u"NAME"_s, u"CODE"_s, u"ORDER_FIELD"_s },
                { { qlonglong(11), u"Centrum"_s, u"C"_s, qlonglong(stored) } }));
        session.channel->answer(u"TdsnProjectPlaces.updRecord"_s, written(11, 1));
        TdlgRegister dialog(decl, session, nullptr);
        dialog.LoadRecord(11);
        dialog.SaveRecord(true);
        // The save has to be the last call on the channel for this to find it. Its first parameter
        // is the record as JSON.
        const auto sent = TProjectPlacesRecord::FromJSON(
            std::get<nlohmann::ordered_json>(session.channel->calls().back().params.at(0)));
        return sent->OrderField;
    }

    // The resolver set in SetUp points at this member, and the tests check afterwards that it was
    // left unfiltered.
    platform::DataSet cache { { platform::column(u"ID"_s, ColumnType::Id),
        platform::column(u"NAME"_s, ColumnType::Text), platform::column(u"STATE"_s, ColumnType::Text, 1),
        platform::column(u"DEFAULT_VALUE"_s, ColumnType::Text, 1) } };
    Declaration decl = places();
};

} // namespace

TEST_F(LookupCache, ANewRecordIsOfferedActiveRowsAndTheActiveDefault)
{
    // Constructing the dialog is enough to get a new record with its defaults: neither InitRecord
    // nor LoadRecord is called here.
    TdlgRegister dialog(decl, session, nullptr);
    auto* combo = dialog.findChild<QComboBox*>(u"cbbORDER_FIELD"_s);
    ASSERT_NE(combo, nullptr);
    // Row 2 is missing although it is marked default: being archived counts first, so the
    // preselection falls to row 3.
    EXPECT_EQ(items(combo), (QStringList { u"Aktivní"_s, u"Výchozí"_s }));
    EXPECT_EQ(combo->currentText(), u"Výchozí"_s);
    EXPECT_FALSE(cache.filtered()) << "the shared cache table is left alone";
}

TEST_F(LookupCache, AStoredValueIsShownAndKeptWhateverTheCacheHolds)
{
    {
        session.channel->answer(u"TdsnProjectPlaces.getRecord"_s,
            table(
                { u"ID"_s, u"NAME"_s, u"ORDER_FIELD"_s }, { { qlonglong(11), u"Centrum"_s, qlonglong(2) } }));
        TdlgRegister dialog(decl, session, nullptr);
        dialog.LoadRecord(11);
        auto* combo = dialog.findChild<QComboBox*>(u"cbbORDER_FIELD"_s);
        // Here the archived entry is offered, because the loaded record holds its id 2. Without it
        // the combo box would have no entry for the stored value.
        EXPECT_EQ(items(combo), (QStringList { u"Aktivní"_s, u"Archivní"_s, u"Výchozí"_s }));
        EXPECT_EQ(combo->currentText(), u"Archivní"_s);
    }
    struct Case {
        const char* what;
        qint64 stored;
    };
    // The id 99 matches no row of the table at all, and even so the save must send 99. Otherwise
    // an edit of some other field would silently wipe the reference.
    for (const Case& c : { Case { "archived", 2 }, Case { "active", 1 }, Case { "not in the cache", 99 } }) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(savedKind(c.stored), c.stored);
    }
    EXPECT_FALSE(cache.filtered());
}

TEST_F(Toolkit, AnAnswerWithoutItsRecordIsAFailedSaveThatKeepsTheInput)
{
    // The call itself succeeds but its answer is JSON null, so there is no id and no position to
    // read. The toolkit has to treat that as a failure of the save, not as position 0.
    session.channel->answer(u"TdsnProjectPlaces.addRecord"_s, MethodValue(nlohmann::ordered_json()));
    TfrmRegister window(places(), session, nullptr);
    // Taken after the window's own first load, so an equal count later means that no page was read
    // again.
    const int pageLoads = int(session.channel->methods().count(u"TdsnProjectPlaces.getResultLimit"_s));
    QStringList seen;
    // Stands in for the modal loop: it gets the dialog about to be shown and returns the result
    // the user would have given. It must reject at the second showing, because a save that fails
    // each time would bring the dialog back without end.
    registers::setModalRunner([&](QDialog& given) {
        auto& dialog = dynamic_cast<TdlgRegister&>(given);
        auto* name = dialog.findChild<QLineEdit*>(u"edtNAME"_s);
        // Noted before anything is typed, so the second entry shows what survived the failed save.
        seen << name->text();
        if (seen.size() > 1)
            return int(QDialog::Rejected);
        name->setText(u"Nové místo"_s);
        dialog.findChild<QLineEdit*>(u"edtCODE"_s)->setText(u"NM"_s);
        return int(QDialog::Accepted);
    });
    window.view()->action(New)->trigger();
    EXPECT_EQ(seen, (QStringList { QString(), u"Nové místo"_s })) << "the dialog came back with the input";
    EXPECT_EQ(session.channel->methods().count(u"TdsnProjectPlaces.getResultLimit"_s), pageLoads)
        << "no move to a position that does not exist";
    EXPECT_EQ(errorsLogged(), 1);
    EXPECT_TRUE(balanced());
}

TEST_F(Toolkit, ADialogOpensWithTheCursorInItsFirstEditableField)
{
    Declaration decl = places();
    // Puts a read-only field in front of NAME. The focus then has to skip the first declared
    // field, and taking simply the first control would fail here.
    decl.fields.insert(decl.fields.begin(),
        field<TProjectPlacesRecord>(
            Field::Kind::ReadOnly, u"CREATE_PERSON_NAME"_s, u"Založil"_s, &TProjectPlacesRecord::State));
    decl.fields.front().store = {};
    TdlgRegister dialog(decl, session, nullptr);
    dialog.show();
    dialog.activateWindow();
    // Qt reports a focus widget for the active window alone, so each focus check below depends on
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_EQ(QApplication::focusWidget(), dialog.findChild<QLineEdit*>(u"edtNAME"_s));
    // The keys go to whatever widget has the focus, so the text arriving in NAME proves that the
    // user can type straight away.
    QTest::keyClicks(QApplication::focusWidget(), u"Most"_s);
    EXPECT_EQ(dialog.findChild<QLineEdit*>(u"edtNAME"_s)->text(), u"Most"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dialog.findChild<QLineEdit*>(u"edtCODE"_s))
        << "the declared order";
}

TEST_F(Toolkit, DialogKindsShowAndReadTheirValuesAndTheValidationHookPointsAtTheField)
{
    const ServerSeparators separators;
    Declaration decl = places();
    // The fields added below write into the dialog's row, so each of them needs its column here
    // first, including ID_ORG, which is not shown as a field of its own.
    decl.columns.push_back(platform::column(u"AMOUNT"_s, ColumnType::Money));
    decl.columns.push_back(platform::column(u"PIECES"_s, ColumnType::Integer));
    decl.columns.push_back(platform::column(u"KIND"_s, ColumnType::Text, 1));
    decl.columns.push_back(platform::column(u"ID_ORG"_s, ColumnType::Id));
    decl.columns.push_back(platform::column(u"ORG_NAME"_s, ColumnType::Text, 100));
    // Makes a field bound to a column of the dialog's row but to no member of the record, unlike
    // field<>(), which takes a member pointer. That is enough for showing, reading and validating.
    auto plain = [](Field::Kind kind, const QString& column, const QString& label) {
        Field f;
        f.kind = kind;
        f.column = column;
        f.label = label;
        return f;
    };
    decl.fields.push_back(plain(Field::Kind::Money, u"AMOUNT"_s, u"Částka"_s));
    decl.fields.push_back(plain(Field::Kind::Number, u"PIECES"_s, u"Počet"_s));
    decl.fields.push_back(plain(Field::Kind::Radio, u"KIND"_s, u"Druh"_s));
    decl.fields.back().choices = { { u"Investiční"_s, u"I"_s }, { u"Neinvestiční"_s, u"N"_s } };
    decl.fields.push_back(plain(Field::Kind::Button, u"ORG_NAME"_s, u"Organizace"_s).mandatory());
    decl.fields.back().idColumn = u"ID_ORG"_s;
    // The clear button empties both columns. Emptying the name alone would leave the id 77 behind
    // a field that looks empty.
    decl.fields.back().clears = { u"ID_ORG"_s, u"ORG_NAME"_s };
    // The pick writes straight into the dialog's row, the id together with the name, and returns
    // true to report that something was chosen.
    decl.fields.back().pick = [](platform::DataSet& row, QWidget*) {
        row.setValue(u"ID_ORG"_s, 77);
        row.setValue(u"ORG_NAME"_s, u"Technické služby"_s);
        return true;
    };
    std::optional<platform::DataSet> checked;
    // The hook keeps a copy of the row it was given, because the reference belongs to the dialog.
    // The copy is built afresh at each call, so checked holds the row of the latest validation. A
    // value above 10 in PIECES is refused by naming the column and the text.
    decl.validate = [&](const platform::DataSet& row) -> std::optional<Invalid> {
        checked.emplace(row.columns());
        checked->appendFrom(row);
        if (row.value(u"PIECES"_s).toLongLong() > 10)
            return Invalid { u"PIECES"_s, u"Počet nesmí být větší než 10."_s };
        return std::nullopt;
    };
    // The answer has no organisation columns, so the required button field starts empty. The
    // amount 1234.5 must show as 1234,50, and the kind N must tick the second radio button.
    session.channel->answer(u"TdsnProjectPlaces.getRecord"_s,
        table({ u"ID"_s, u"NAME"_s, u"CODE"_s, u"AMOUNT"_s, u"PIECES"_s, u"KIND"_s },
            { { qlonglong(11), u"Centrum"_s, u"C"_s, 1234.5, qlonglong(3), u"N"_s } }));

    TdlgRegister dialog(decl, session, nullptr);
    dialog.LoadRecord(11);
    auto* money = dialog.findChild<QLineEdit*>(u"edtAMOUNT"_s);
    auto* pieces = dialog.findChild<QLineEdit*>(u"edtPIECES"_s);
    EXPECT_EQ(money->text(), u"1234,50"_s) << "two decimals, the server's separator, no grouping";
    EXPECT_EQ(pieces->text(), u"3"_s);
    EXPECT_TRUE(dialog.findChild<QRadioButton*>(u"rbtKIND_1"_s)->isChecked());
    EXPECT_FALSE(dialog.btnOk()->isEnabled()) << "the organisation is required and not picked";

    dialog.findChild<QToolButton*>(u"btnORG_NAMEPick"_s)->click();
    EXPECT_EQ(dialog.findChild<QLineEdit*>(u"edtORG_NAME"_s)->text(), u"Technické služby"_s);
    // The pick filled the last required value, so OK is enabled without any further event from the
    // test.
    EXPECT_TRUE(dialog.btnOk()->isEnabled());
    EXPECT_EQ(dialog.findChild<QLineEdit*>(u"edtNAME"_s)->text(), u"Centrum"_s) << "a pick keeps the rest";

    money->setText(u"12,5"_s);
    // One above the limit of 10, so the hook refuses. The other two edits are there to show that
    // the row handed to it already holds what the controls show.
    pieces->setText(u"11"_s);
    dialog.findChild<QRadioButton*>(u"rbtKIND_0"_s)->setChecked(true);
    dialog.show();
    dialog.activateWindow();
    // The refusal moves the focus, which can be observed only in an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    saveShot(dialog, u"toolkit-dialog-kinds"_s);
    EXPECT_FALSE(dialog.ValidateRecord());
    ASSERT_EQ(MessageBoxes::shown().size(), 1);
    EXPECT_EQ(MessageBoxes::shown().front().text, u"Počet nesmí být větší než 10."_s);
    EXPECT_EQ(QApplication::focusWidget(), pieces) << "the cursor goes to the field named";
    ASSERT_TRUE(checked);
    EXPECT_DOUBLE_EQ(checked->value(u"AMOUNT"_s).toDouble(), 12.5);
    EXPECT_EQ(checked->value(u"PIECES"_s).toLongLong(), 11);
    EXPECT_EQ(checked->value(u"KIND"_s).toString(), u"I"_s);
    EXPECT_EQ(checked->value(u"ID_ORG"_s).toLongLong(), 77);

    pieces->setText(u"4"_s);
    EXPECT_TRUE(dialog.ValidateRecord());
    // Clears the required organisation, which disables OK but does not touch the validation:
    // ValidateRecord still passes below, since it asks the hook and the hook looks at PIECES.
    dialog.findChild<QToolButton*>(u"btnORG_NAMEClear"_s)->click();
    EXPECT_TRUE(dialog.findChild<QLineEdit*>(u"edtORG_NAME"_s)->text().isEmpty());
    EXPECT_FALSE(dialog.btnOk()->isEnabled());
    money->clear();
    EXPECT_TRUE(dialog.ValidateRecord());
    EXPECT_TRUE(checked->value(u"AMOUNT"_s).isNull()) << "an empty amount is no amount, not 0";
}

TEST_F(Toolkit, AValidationRefusalKeepsTheDialogWithoutSaving)
{
    Declaration decl = places();
    // Refuses one code and accepts the others. The refusal names CODE, the field whose input has
    // to be corrected.
    decl.validate = [](const platform::DataSet& row) -> std::optional<Invalid> {
        if (row.value(u"CODE"_s).toString() == u"XX"_s)
            return Invalid { u"CODE"_s, u"Kód XX je vyhrazen."_s };
        return std::nullopt;
    };
    TfrmRegister window(decl, session, nullptr);
    int shown = 0;
    registers::setModalRunner([&](QDialog& given) {
        auto& dialog = dynamic_cast<TdlgRegister&>(given);
        // The refused record brings the dialog up again, so the second showing must cancel to end
        // the round.
        if (++shown > 1)
            return int(QDialog::Rejected);
        dialog.findChild<QLineEdit*>(u"edtNAME"_s)->setText(u"Místo"_s);
        dialog.findChild<QLineEdit*>(u"edtCODE"_s)->setText(u"XX"_s);
        return int(QDialog::Accepted);
    });
    window.view()->action(New)->trigger();
    // Two showings mean that the refusal returned to the same input. The missing addRecord below
    // means that validation comes before any write.
    EXPECT_EQ(shown, 2);
    EXPECT_FALSE(session.channel->methods().contains(u"TdsnProjectPlaces.addRecord"_s));
}

TEST_F(Toolkit, ACustomDialogTakesThePlaceOfTheGenericOne)
{
    // A dialog that does no work and writes down which methods the window calls on it, with their
    // arguments. It derives from TRegisterDialog, the type the window works with, so it shares
    // nothing with the generic dialog.
    class Own : public TRegisterDialog {
    public:
        using TRegisterDialog::TRegisterDialog;
        void InitRecord(qint64 version) override { calls << u"init %1"_s.arg(version); }
        void LoadRecord(qint64 id) override { calls << u"load %1"_s.arg(id); }
        void UpdateControls() override { }
        qint64 SaveRecord(bool) override
        {
            calls << u"save"_s;
            // The returned number is a position in the list, not an id; the window moves there
            // after the save.
            return 3;
        }
        QStringList calls;
    };
    QStringList log;
    Declaration decl = places();
    // Ownership of the dialog passes to the caller through the unique pointer, while the widget
    // given as owner becomes its Qt parent.
    decl.dialog = [](const Declaration&, TdmAppSession&, QWidget* owner) {
        return std::unique_ptr<TRegisterDialog>(std::make_unique<Own>(owner));
    };
    TfrmRegister window(decl, session, nullptr);
    registers::setModalRunner([&](QDialog& given) {
        // Copies the notes while the dialog is certain to exist. The runner is called before the
        // save, so the log holds the loading alone.
        log = dynamic_cast<Own&>(given).calls;
        return int(QDialog::Accepted);
    });
    // The window opened with its first row current, so the edit has to load the id 11.
    window.view()->action(Edit)->trigger();
    EXPECT_EQ(log, QStringList { u"load 11"_s });
    EXPECT_EQ(window.view()->dmData()->pgntn()->RecNo(), 3) << "the list moves to the saved position";
}

TEST_F(Toolkit, ADeclaredCommandFollowsItsRuleRunsUnderTheErrorRuleAndReloads)
{
    Declaration decl = places();
    QList<qint64> locked;
    // A command is declared as a name, a caption and a hint, then the rule that says when it is
    // allowed and the function that runs it. This rule wants an active row and the admin role,
    // which the fixture's user has.
    decl.commands.push_back({ u"actPlaceLock"_s, u"Uzamknout"_s, u"Uzamknout místo"_s,
        [](const RightsContext& c) { return c.hasRow && c.state == u"A"_s && c.hasRights(u"Role_Admin"_s); },
        [&](TRegisterView& view) {
            // The id is read at the moment of the click, so one command serves whichever row is
            // current.
            const qint64 id = view.dmData()->currentId();
            // Makes the third row fail in the way a server call would, so the same command shows
            // both a good run and a refused one.
            if (id == 13)
                throw platform::ServerError(500, u"Server: místo je použito"_s);
            locked << id;
        } });
    TfrmRegister window(decl, session, nullptr);
    QAction* lock = window.view()->command(u"actPlaceLock"_s);
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(lock->text(), u"Uzamknout"_s);
    EXPECT_TRUE(lock->isEnabled());
    // Record numbers start at one, so this is the second row, the archived one. The action follows
    // the move of the cursor by itself.
    window.view()->dmData()->md()->setRecNo(2);
    EXPECT_FALSE(lock->isEnabled()) << "archived row";
    lock->trigger();
    EXPECT_TRUE(locked.isEmpty()) << "the rule holds also for a trigger past the disabled action";

    window.view()->dmData()->md()->setRecNo(1);
    // Counted before the run; the command has to add exactly one page load to it.
    const int pageLoads = int(session.channel->methods().count(u"TdsnProjectPlaces.getResultLimit"_s));
    lock->trigger();
    EXPECT_EQ(locked, QList<qint64> { 11 });
    EXPECT_EQ(session.channel->methods().count(u"TdsnProjectPlaces.getResultLimit"_s), pageLoads + 1);

    window.view()->dmData()->md()->setRecNo(3);
    lock->trigger();
    ASSERT_EQ(MessageBoxes::shown().size(), 1);
    // The text is made fit for the user: the prefix "Server: " is cut and the first letter raised,
    // so "Server: místo je použito" becomes "Místo je použito".
    EXPECT_EQ(MessageBoxes::shown().front().text, u"Místo je použito"_s);
    ASSERT_FALSE(session.log.empty());
    // The log names the handler by the action's name with Execute added.
    EXPECT_EQ(session.log.back().function, u"actPlaceLockExecute"_s);
}

// A register's own captions and hints replace the generic ones where it gives them, and its
// window takes the size it asks for.
TEST_F(Toolkit, OwnCaptionsHintsAndSizeReplaceTheGenericOnes)
{
    Declaration decl = places();
    // Replaces the caption and the hint of one action. Edit has no entry here and must keep its
    // generic caption.
    decl.captions = { { Delete, { u"Smazat místo"_s, u"Smazání/archivace místa"_s } } };
    decl.windowSize = QSize(1000, 600);
    TfrmRegister window(decl, session, nullptr);
    QAction* remove = window.view()->action(Delete);
    EXPECT_EQ(remove->text(), u"Smazat místo"_s);
    EXPECT_EQ(remove->toolTip(), u"Smazání/archivace místa"_s);
    EXPECT_EQ(window.view()->action(Edit)->text(), u"Editace záznamu"_s);
    EXPECT_EQ(window.size(), QSize(1000, 600));
}

TEST_F(Toolkit, AListKeyedByAnIdReadsThroughItsOwnCallsWithoutAFilter)
{
    Declaration decl = places();
    decl.scope = Scope::Project;
    // Receives the list's key, the first row counted from one and the number of rows wanted, and
    // passes them on in the order this server method takes them.
    decl.calls.page = [](platform::ServerChannel& channel, qint64 key, qint32 from, qint32 count) {
        return std::get<ResultTable>(channel.call(
            u"TdsnProjectPlaces.getResultByProject"_s, { key, from, count }, platform::ResultKind::Table));
    };
    // A page holds just a part of the rows, so the total for the pager needs a call of its own, by
    // the same key.
    decl.calls.count = [](platform::ServerChannel& channel, qint64 key) {
        return std::get<qint64>(
            channel.call(u"TdsnProjectPlaces.getCountByProject"_s, { key }, platform::ResultKind::Int64));
    };
    session.channel->answer(u"TdsnProjectPlaces.getCountByProject"_s, qint64(2));
    session.channel->answer(
        u"TdsnProjectPlaces.getResultByProject"_s, rows({ { 21, "Náměstí", "A" }, { 22, "Park", "A" } }));
    // The first two numbers are the project and the version. With the project scope the key is 7;
    // a list scoped to a version would get 9.
    TRegisterView view(decl, session, nullptr, { 7, 9, nullptr, false });
    view.open();
    EXPECT_TRUE(filtersSent().size() == 1 && filtersSent().front().contains(u"\"Fields\":[]"_s))
        << "only the reset of the opening: " << qPrintable(filtersSent().join(u' '));
    const auto& calls = session.channel->calls();
    const auto page = std::find_if(calls.begin(), calls.end(),
        [](const auto& c) { return c.method == u"TdsnProjectPlaces.getResultByProject"_s; });
    ASSERT_NE(page, calls.end());
    // The key 7, the first row 1 and a page of 25 rows. The scripted answer has two rows, fewer
    // than were asked for.
    EXPECT_EQ(page->params, (std::vector<MethodValue> { qint64(7), qint32(1), qint32(25) }));
    // These two numbers have different sources: the dataset counts the rows of the page, the pager
    // what the count call returned.
    EXPECT_EQ(view.dmData()->md()->recordCount(), 2);
    EXPECT_EQ(view.dmData()->pgntn()->RecordCount(), 2);
    EXPECT_TRUE(balanced());
}

TEST_F(Toolkit, AWholeSetWithoutPagingIsReadOnceAndShownPageByPage)
{
    Declaration decl = places();
    // Turns paging on the server off. The toolkit then reads the whole set and cuts the pages
    // itself, so neither a page call nor a count call is declared.
    decl.calls.paged = false;
    decl.calls.all = [](platform::ServerChannel& channel, qint64 key) {
        return std::get<ResultTable>(
            channel.call(u"TdsnProjectPlaces.getAll"_s, { key }, platform::ResultKind::Table));
    };
    std::vector<std::vector<QVariant>> rows;
    // Thirty rows, five more than a page of 25, so there is a second page that is not full.
    for (int i = 1; i <= 30; ++i)
        rows.push_back({ qlonglong(i), u"Místo %1"_s.arg(i), u"A"_s });
    session.channel->answer(u"TdsnProjectPlaces.getAll"_s, table({ u"ID"_s, u"NAME"_s, u"STATE"_s }, rows));
    TfrmRegister window(decl, session, nullptr);
    EXPECT_EQ(window.view()->dmData()->pgntn()->RecordCount(), 30);
    EXPECT_EQ(window.view()->dmData()->md()->recordCount(), 25);
    // Position 27 lies on the second page, which runs from 26 to 30 and so shows five rows. The
    // move has to choose the page and then the row within it.
    window.view()->moveTo(27);
    EXPECT_EQ(window.view()->dmData()->md()->recordCount(), 5);
    EXPECT_EQ(window.view()->dmData()->currentId(), 27);
    // One read for the opening and one for the move: the set is not kept between moves, and a move
    // reads it once and not a second time for the count.
    EXPECT_EQ(session.channel->methods().count(u"TdsnProjectPlaces.getAll"_s), 2) << "once a move";
    EXPECT_FALSE(session.channel->methods().contains(u"TdsnProjectPlaces.getResultLimit"_s));
}

TEST_F(Toolkit, ADetailFollowsItsMastersRowAndHangsOnMinusOneWithoutOne)
{
    Declaration detail = places();
    detail.name = u"ProjPlacesDetail"_s;
    // Ties the list to the current row of another list: that row's id is sent as a condition on
    // ID_PARENT.
    detail.scope = Scope::Master;
    detail.scopeColumn = u"ID_PARENT"_s;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // Both views are created with the window as their Qt parent, which deletes them; the
    // references just save the pointer syntax.
    auto& master = *new TRegisterView(places(), session, &window, {});
    auto& view = *new TRegisterView(detail, session, &window, {});
    layout->addWidget(&master);
    layout->addWidget(&view);
    // Connected before the detail opens, so its first filter already depends on the master. The
    // master has no row yet, and the id -1 keeps the detail from asking for all rows.
    view.followMaster(master);
    view.open();
    EXPECT_TRUE(filtersSent().last().contains(u"\"ID_PARENT\""_s));
    EXPECT_TRUE(filtersSent().last().contains(u"\"-1\""_s)) << qPrintable(filtersSent().last());

    // Opening the master makes its first row current, and this alone reloads the detail under the
    // id 11. Nothing is called on the detail here.
    master.open();
    EXPECT_TRUE(filtersSent().last().contains(u"\"11\""_s)) << qPrintable(filtersSent().last());
    EXPECT_EQ(view.dmData()->md()->recordCount(), 3);
    window.resize(900, 640);
    window.show();
    saveShot(window, u"toolkit-master-detail"_s);
    // The master moves: the detail empties and reloads for the new row, once.
    session.channel->answer(u"TdsnProjectPlaces.getResultLimit"_s, rows({}));
    // The page and the count have to agree on being empty, since the detail reads both when it
    // reloads.
    session.channel->answer(u"TdsnProjectPlaces.getRecordCount"_s, qint64(0));
    master.dmData()->md()->setRecNo(3);
    EXPECT_TRUE(filtersSent().last().contains(u"\"13\""_s)) << qPrintable(filtersSent().last());
    EXPECT_EQ(view.dmData()->md()->recordCount(), 0);
    const int sent = int(filtersSent().size());
    // Setting the same record number again must cost no call. Comparing the number of filters
    // before and after shows it.
    master.dmData()->md()->setRecNo(3);
    EXPECT_EQ(filtersSent().size(), sent) << "the same row does not reload";
    EXPECT_TRUE(balanced());
}

TEST_F(Toolkit, AConnectionFailureWhileMovingReachesTheUserAndTheLog)
{
    TfrmRegister window(places(), session, nullptr);
    // Drops what the opening logged, so the count at the end belongs to the failed reload alone.
    session.log.clear();
    // Fails the opening of the connection and not a single method, which is set after the window
    // was built so that its first load still succeeds. The reload must catch the error rather than
    // let it leave ReloadData.
    session.channel->failOpen(platform::ServerError::noConnection(u"Server: spojení odmítnuto"_s));
    window.view()->ReloadData();
    ASSERT_EQ(MessageBoxes::shown().size(), 1);
    EXPECT_EQ(MessageBoxes::shown().front().kind, MessageBoxes::Kind::Error);
    EXPECT_EQ(errorsLogged(), 1);
}

TEST_F(Toolkit, RightsRulesSeeTheCardAsAPlainValue)
{
    Declaration tab = places();
    tab.scope = Scope::Version;
    tab.scopeColumn = u"ID_VER"_s;
    // Sees nothing but the action and the context, so the rule can be tested and reused without a
    // form. It first turns down a context without a card; then new asks the card alone, and the
    // other actions ask for the user's own row as well.
    tab.rights = [](Action a, const RightsContext& c) {
        if (!c.card)
            return false;
        const bool open = c.card->flag(ProjectFlag::CanEditProject) && c.card->state != 40;
        return a == New ? open : open && c.ownRow();
    };
    TRegisterTab form(tab, session, nullptr, 7, 9);
    // The setters on the tab are how the hosting card passes its state on. Each of them must
    // refresh the actions itself, since the test calls nothing else before looking at them.
    form.setProjectState(30);
    form.setCanEditProject(true);
    // The context is a snapshot taken now: it keeps the state 30 even after the tab is told 40
    // further down.
    const RightsContext context = form.view()->rightsContext();
    ASSERT_TRUE(context.card);
    EXPECT_EQ(context.card->state, 30);
    EXPECT_TRUE(form.view()->action(New)->isEnabled());
    EXPECT_FALSE(form.view()->action(Edit)->isEnabled()) << "not the user's own row";
    // State 40 closes the version in this rule, so new goes off although the edit right is still
    // set.
    form.setProjectState(40);
    EXPECT_FALSE(form.view()->action(New)->isEnabled());
}

// A write of a list that reloads its card reloads the outermost project form above it (the card,
// not a tab between), once per write the server took; a failing reload leaves the write standing.
TEST_F(Toolkit, AWriteReloadsTheHostingCardOnlyWhenDeclared)
{
    // A project form that counts its reloads and can be made to fail them. It serves both as the
    // real card and as the form in between, so the two counters show which one was chosen.
    class Card : public TProjectDetailForm {
    public:
        using TProjectDetailForm::TProjectDetailForm;
        void ReloadData() override
        {
            // Counted before the throw, so a failing reload still shows up as one attempt.
            ++reloads;
            if (fail)
                throw std::runtime_error("reload failed");
        }
        void UpdateControls() override { }
        int reloads = 0;
        bool fail = false;
    };
    session.channel->answer(u"TdsnProjectPlaces.delRecord"_s, written(11, 1));
    struct Case {
        const char* what;
        bool declared;
        bool fail;
        int reloads;
    };
    // The third case matters for the order of events: the row was already deleted on the server
    // when the reload throws, so the exception must not escape from the action.
    for (const Case& c : { Case { "declared", true, false, 1 }, Case { "not declared", false, false, 0 },
             Case { "declared, the reload fails", true, true, 1 } }) {
        SCOPED_TRACE(c.what);
        Declaration tab = places();
        tab.scope = Scope::Version;
        tab.scopeColumn = u"ID_VER"_s;
        tab.reloadsCard = c.declared;
        // Built before the forms that have it as their parent. The order of destruction is then
        // the tab, the form between and the card, and each child leaves its parent before the
        // parent goes.
        Card card(nullptr, 7, 9);
        card.fail = c.fail;
        Card between(&card, 7, 9); // another project form on the card (a tab holding a picker)
        TRegisterTab form(tab, session, &between, 7, 9);
        // Deleting asks for confirmation first, so the answer has to be ready before the action is
        // triggered, anew for each case.
        MessageBoxes::setNextAnswer(MessageBoxes::Yes);
        form.view()->dmData()->md()->setRecNo(1);
        form.view()->action(Delete)->trigger();
        EXPECT_EQ(card.reloads, c.reloads);
        // The nearest project form above the tab must be passed over: the search goes on to the
        // outermost one.
        EXPECT_EQ(between.reloads, 0);
        EXPECT_GT(session.channel->methods().count(u"TdsnProjectPlaces.delRecord"_s), 0);
    }
}

// A declared toolbar order puts the commands among the standard actions, with separators; what
// it leaves out is only in the popup menu.
TEST_F(Toolkit, TheToolbarFollowsTheDeclaredOrder)
{
    Declaration decl = places();
    // A command without a rule and without a function is enough here, since the test looks at its
    // place and does not run it.
    decl.commands.push_back({ u"actPlaceLock"_s, u"Uzamknout"_s, {}, {}, {}, false });
    // Writes a separator as "|", the same sign the declaration uses, so the shown toolbar can be
    // compared directly with the declared list.
    const auto names = [](const TfrmRegister& window) {
        QStringList shown;
        for (QAction* act : window.findChild<QToolBar*>()->actions())
            shown << (act->isSeparator() ? u"|"_s : act->objectName());
        return shown;
    };
    {
        TfrmRegister window(decl, session, nullptr);
        const QStringList standard = names(window);
        EXPECT_EQ(standard.indexOf(u"actPlaceLock"_s), standard.size() - 1) << "commands come last";
    }
    // Once an order is given, it is the whole toolbar. The edit action is left out on purpose and
    // must still exist in the view.
    decl.toolbar = { u"actPlaceLock"_s, u"|"_s, u"actPlaceNew"_s, u"actPlaceDel"_s };
    TfrmRegister window(decl, session, nullptr);
    EXPECT_EQ(names(window), decl.toolbar);
    EXPECT_NE(window.view()->action(Edit), nullptr) << "left out of the toolbar, not out of the list";
}

// A double click on an empty list opens a new record only where the register says so, and never
// in a picker.
TEST_F(Toolkit, ADoubleClickOnAnEmptyListOpensANewRecordWhereDeclared)
{
    // Both answers are set before any window is built, because the window reads its page and its
    // count while it is constructed.
    session.channel->answer(u"TdsnProjectPlaces.getRecordCount"_s, qint64(0));
    session.channel->answer(u"TdsnProjectPlaces.getResultLimit"_s, rows({}));
    struct Case {
        const char* what;
        bool declared;
        bool picker;
        int dialogs;
    };
    for (const Case& c : { Case { "declared", true, false, 1 }, Case { "not declared", false, false, 0 },
             Case { "declared, in a picker", true, true, 0 } }) {
        SCOPED_TRACE(c.what);
        Declaration decl = places();
        decl.newOnEmptyDoubleClick = c.declared;
        int dialogs = 0;
        // Counts the dialogs and cancels each, so nothing is saved and one double click can give
        // at most the one showing expected.
        setModalRunner([&](QDialog&) {
            ++dialogs;
            return int(QDialog::Rejected);
        });
        // The last argument opens the window as a picker, where a double click is for choosing a
        // row and not for making one.
        TfrmRegister window(decl, session, nullptr, c.picker);
        ASSERT_TRUE(window.view()->dmData()->md()->isEmpty());
        // Row -1 says that the click hit no row. The signal is emitted by hand, as an empty grid
        // has no cell to click.
        emit window.view()->grid()->rowDoubleClicked(-1);
        EXPECT_EQ(dialogs, c.dialogs);
        // The runner refers to the counter declared inside the loop, so it has to be removed
        // before that counter goes out of scope.
        setModalRunner({});
    }
}

TEST_F(LookupCache, AnEditableGridWritesCellsIntoTheDatasetAndRefusesWhatDoesNotFit)
{
    // The first case types a space between thousands and a comma before the decimals, which can be
    // read only with these separators.
    const ServerSeparators separators;

    platform::DataSet rows({ platform::column(u"ID"_s, ColumnType::Id, 0, {}, 0, false),
        platform::column(u"CODE"_s, ColumnType::Text, 6, u"Kód"_s),
        platform::column(u"AMOUNT"_s, ColumnType::Money, 0, u"Částka"_s),
        platform::column(u"PIECES"_s, ColumnType::Integer, 0, u"Počet"_s),
        platform::column(u"DONE"_s, ColumnType::Text, 1, u"Hotovo"_s),
        platform::column(u"ID_KIND"_s, ColumnType::Id, 0, u"Druh"_s),
        platform::column(u"NOTE"_s, ColumnType::Text, 50, u"Pozn."_s) });
    rows.appendRecord({ { u"ID"_s, 5 }, { u"CODE"_s, u"AB12"_s }, { u"AMOUNT"_s, 10.0 }, { u"PIECES"_s, 1 },
        { u"DONE"_s, u"N"_s }, { u"ID_KIND"_s, 2 }, { u"NOTE"_s, u"pevná"_s } });
    using Kind = GridColumn::Kind;
    // Lists the columns that may be edited: name, kind, a pattern the text must match and a
    // code-list name for a lookup. NOTE is in the dataset but not here, which keeps it read-only.
    // The model works on rows directly and takes no copy.
    TEditableGridModel model(
        { { u"CODE"_s, Kind::Text, u"[A-Z]{2}\\d{2}"_s, {} }, { u"AMOUNT"_s, Kind::Money, {}, {} },
            { u"PIECES"_s, Kind::Number, {}, {} }, { u"DONE"_s, Kind::Check, {}, {} },
            { u"ID_KIND"_s, Kind::Lookup, {}, u"mdKinds"_s } },
        &rows);
    // Finds the cell by column name, so the test does not depend on the order in which the model
    // shows the columns.
    auto at = [&](const char* column) { return model.index(0, model.modelColumn(QLatin1String(column))); };

    // taken is what setData returns, stored is what the dataset holds afterwards. After a refusal,
    // stored is the value left by an earlier case, so the order of the cases matters.
    struct Case {
        const char* column;
        QVariant typed;
        bool taken;
        QVariant stored;
    };
    // For AMOUNT, "1 234,5" is read as 1234.5, then "12,3x" is refused and leaves 1234.5 in place.
    // A whole number refuses "7,5", and the code pattern wants two capitals and two digits, which
    // "cd3" fails. The id 0 in a lookup means no choice and is accepted.
    const Case cases[] = {
        { "AMOUNT", u"1 234,5"_s, true, 1234.5 },
        { "AMOUNT", u"12,3x"_s, false, 1234.5 },
        { "PIECES", u"7"_s, true, 7 },
        { "PIECES", u"7,5"_s, false, 7 },
        { "PIECES", u"sedm"_s, false, 7 },
        { "CODE", u"CD34"_s, true, u"CD34"_s },
        { "CODE", u"cd3"_s, false, u"CD34"_s },
        { "ID_KIND", 3, true, 3 },
        { "ID_KIND", 0, true, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " " + c.typed.toString().toStdString());
        EXPECT_EQ(model.setData(at(c.column), c.typed), c.taken);
        EXPECT_EQ(rows.value(0, QLatin1String(c.column)), c.stored);
    }
    // Fifteen digits do not fit a money column of thirteen: refused, and the user is told why.
    MessageBoxes::reset();
    EXPECT_FALSE(model.setData(at("AMOUNT"), u"123456789012345"_s));
    // The value from the earlier cases is still there. The refused amount was neither cut nor
    // rounded to fit.
    EXPECT_EQ(rows.value(0, u"AMOUNT"_s), 1234.5);
    ASSERT_EQ(MessageBoxes::shown().size(), 1);
    EXPECT_TRUE(MessageBoxes::shown().front().text.contains(u"nevejde"_s));
    EXPECT_FALSE(model.flags(at("NOTE")) & Qt::ItemIsEditable) << "undeclared columns stay read-only";
    // The write is refused by the model itself too, so the read-only rule does not rest on the
    // view respecting the flags.
    EXPECT_FALSE(model.setData(at("NOTE"), u"jiná"_s));

    // A check column takes its state through the check role and stores it as text: ticked becomes
    // A, and the same A reads back as checked.
    EXPECT_TRUE(model.setData(at("DONE"), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(rows.value(0, u"DONE"_s).toString(), u"A"_s);
    EXPECT_EQ(model.data(at("DONE"), Qt::CheckStateRole).toInt(), int(Qt::Checked));

    // The lookup's editor: the empty entry, the active rows, and the archived value a row holds.
    rows.setRecNo(1);
    // Writes the archived id 2 past the model, straight into the dataset. The model has to show
    // the new name at the next question, so it cannot hold cells of its own.
    rows.edit();
    rows.setValue(u"ID_KIND"_s, 2);
    rows.post();
    EXPECT_EQ(model.data(at("ID_KIND")).toString(), u"Archivní"_s);
    TEditableGridDelegate delegate;
    QWidget parent;
    // The editor has a parent on the stack and an owning pointer as well. The pointer is declared
    // later, so it deletes the editor first and the parent finds no child left to delete.
    std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, QStyleOptionViewItem(), at("ID_KIND")));
    auto* combo = qobject_cast<QComboBox*>(editor.get());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(items(combo), (QStringList { QString(), u"Aktivní"_s, u"Archivní"_s, u"Výchozí"_s }));
    // The empty entry carries 0, the same value that the cases above store for no choice.
    EXPECT_EQ(combo->itemData(0).toLongLong(), 0);
    delegate.setEditorData(combo, at("ID_KIND"));
    EXPECT_EQ(combo->currentText(), u"Archivní"_s);
    // Takes the way of a real edit back: the entry is chosen in the combo box and the delegate
    // carries its id, not its text, into the model.
    combo->setCurrentIndex(0);
    delegate.setModelData(combo, &model, at("ID_KIND"));
    EXPECT_EQ(rows.value(0, u"ID_KIND"_s).toLongLong(), 0);

    std::unique_ptr<QWidget> line(delegate.createEditor(&parent, QStyleOptionViewItem(), at("PIECES")));
    // Goes through the delegate this time, with a text that is no number. The model's refusal has
    // to leave the 7 in the cell.
    qobject_cast<QLineEdit*>(line.get())->setText(u"x"_s);
    delegate.setModelData(line.get(), &model, at("PIECES"));
    EXPECT_EQ(rows.value(0, u"PIECES"_s).toLongLong(), 7) << "a refused cell keeps its value";

    // Rows: inserted before the first and appended, with the new-row values; then removed.
    ASSERT_TRUE(model.insertRows(0, 1));
    // With one row already inserted there are two, so position 2 stands after the last row and
    // appends.
    ASSERT_TRUE(model.insertRows(2, 1));
    EXPECT_EQ(model.rowCount(), 3);
    // A new row gets the id -1, which marks it as not stored yet. Its check column starts at N and
    // its lookup at 0, so no cell is left without a value.
    EXPECT_EQ(rows.value(0, u"ID"_s).toLongLong(), -1);
    EXPECT_EQ(rows.value(1, u"ID"_s).toLongLong(), 5);
    EXPECT_EQ(rows.value(2, u"DONE"_s).toString(), u"N"_s);
    EXPECT_EQ(rows.value(2, u"ID_KIND"_s).toLongLong(), 0);
    ASSERT_TRUE(model.removeRows(0, 1));
    // After the first removal two rows remain, at 0 and 1, so row 2 no longer exists and the call
    // must refuse.
    EXPECT_FALSE(model.removeRows(2, 1));
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(rows.value(0, u"ID"_s).toLongLong(), 5);
}

TEST(TreeRows, EveryRowOnceRootsByTheShapesRuleAndChildrenInCzechOrder)
{
    platform::DataSet orgs(
        { platform::column(u"ID"_s, ColumnType::Id), platform::column(u"ID_PARENT"_s, ColumnType::Id),
            platform::column(u"BUSSINESS_NAME"_s, ColumnType::Text, 200),
            platform::column(u"STATE"_s, ColumnType::Text, 1) });
    // Id, parent, name and state. Parent 0 makes an ordinary root, the parent 99 of row 5 does not
    // exist, and rows 6 and 7 name each other as parents, so neither can be reached from an
    // ordinary root.
    const std::tuple<int, int, const char*, const char*> rows[]
        = { { 1, 0, "Město", "A" }, { 4, 1, "Zrušený odbor", "N" }, { 2, 1, "Odbor investic", "A" },
              { 3, 2, "Oddělení staveb", "A" }, { 8, 1, "Čistota", "A" }, { 5, 99, "Sirotek", "A" },
              { 6, 7, "Kruh A", "A" }, { 7, 6, "Kruh B", "A" } };
    for (const auto& [id, parent, name, state] : rows)
        orgs.appendRecord({ { u"ID"_s, id }, { u"ID_PARENT"_s, parent },
            { u"BUSSINESS_NAME"_s, QString::fromUtf8(name) }, { u"STATE"_s, QLatin1String(state) } });
    // Only the text column is set, so the names of the id, parent and state columns come from the
    // defaults of the shape.
    TreeShape shape;
    shape.text = u"BUSSINESS_NAME"_s;
    const TTreeRows tree(orgs, shape);
    ASSERT_EQ(tree.nodes().size(), 8u);
    // find turns an id into a position in nodes(), and parents and children are positions too. An
    // id must not be used as an index directly.
    auto node = [&](int id) { return tree.nodes()[size_t(tree.find(id))]; };
    int reachable = 0;
    // Walks down from a node and counts each visit. It would not end on a cycle, so its finishing
    // shows that the ring of 6 and 7 was cut, and a node reached twice would raise the count above
    // 8.
    std::function<void(int)> walk = [&](int n) {
        ++reachable;
        for (int c : tree.nodes()[size_t(n)].children)
            walk(c);
    };
    for (int root : tree.roots())
        walk(root);
    EXPECT_EQ(reachable, 8) << "orphans and cycles still show, once";
    // The three roots are row 1, the orphan 5 and one node of the ring, under which the other one
    // hangs.
    EXPECT_EQ(tree.roots().size(), 3u);
    EXPECT_EQ(node(1).depth, 0);
    EXPECT_EQ(node(5).parent, -1) << "a parent that is not there makes a root";
    // Row 3 lies under 2, which lies under 1: two steps from a root whose depth is 0.
    EXPECT_EQ(node(3).depth, 2);
    QStringList children;
    for (int c : node(1).children)
        children << tree.nodes()[size_t(c)].text;
    // The rows were added as Zrušený, Odbor, Čistota. Ordering by plain character codes would put
    // Č behind Z, so this sequence needs Czech collation.
    EXPECT_EQ(children, (QStringList { u"Čistota"_s, u"Odbor investic"_s, u"Zrušený odbor"_s }));

    // The cached trees: text ids, roots with the parent "null".
    platform::DataSet plan({ platform::column(u"ID"_s, ColumnType::Text, 20),
        platform::column(u"ID_PARENT"_s, ColumnType::Text, 20),
        platform::column(u"NAME"_s, ColumnType::Text, 200) });
    plan.appendRecord(
        { { u"ID"_s, u"root"_s }, { u"ID_PARENT"_s, u"null"_s }, { u"NAME"_s, u"Strategický plán"_s } });
    plan.appendRecord({ { u"ID"_s, u"P1"_s }, { u"ID_PARENT"_s, u"root"_s }, { u"NAME"_s, u"Plán 2030"_s } });
    TreeShape cached;
    // In these trees a root names the word null as its parent, in text. Without this setting, such
    // a parent would merely be one that is not found.
    cached.rootParent = u"null"_s;
    const TTreeRows planTree(plan, cached);
    ASSERT_EQ(planTree.roots().size(), 1u);
    EXPECT_EQ(planTree.nodes()[size_t(planTree.find(u"P1"_s))].depth, 1);

    TTreePicker picker(orgs, shape, nullptr);
    QPushButton* ok = picker.findChild<QPushButton*>(u"btnOk"_s);
    // may says whether the picker lets the node be chosen. The cases end with id 3, and the click
    // on OK near the end of the test relies on that selection.
    struct Case {
        int id;
        bool may;
        const char* why;
    };
    for (const Case& c :
        { Case { 4, false, "archived" }, Case { 1, false, "a root" }, Case { 3, true, "active" } }) {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(picker.showId(c.id));
        // An archived node and a root can be shown but not confirmed, so the button has to follow
        // each change of the selection.
        EXPECT_EQ(ok->isEnabled(), c.may);
    }
    // A list over the tree keeps its node when refilled with a changed table.
    TTreeList list;
    list.setRows(orgs, shape);
    ASSERT_TRUE(list.showId(3));
    // Adds a child under the same parent as the selected node, so positions in the new tree may
    // differ from the old ones and the selection has to be found again by its id.
    orgs.appendRecord({ { u"ID"_s, 9 }, { u"ID_PARENT"_s, 2 }, { u"BUSSINESS_NAME"_s, u"Nové oddělení"_s },
        { u"STATE"_s, u"A"_s } });
    list.setRows(orgs, shape);
    ASSERT_GE(list.currentNode(), 0);
    EXPECT_EQ(list.rows().nodes()[size_t(list.currentNode())].id.toLongLong(), 3);
    // The refill replaced the old items: there are still three roots and not six.
    EXPECT_EQ(list.topLevelItemCount(), 3);

    picker.show();
    saveShot(picker, u"toolkit-tree-picker"_s);
    // Confirms the node 3 that the cases above left selected.
    ok->click();
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_EQ(picker.selectedId().toLongLong(), 3);
}

TEST_F(LookupCache, AButtonEditPicksFromATreeOfTheCacheAndOpensOnItsValue)
{
    platform::DataSet orgs(
        { platform::column(u"ID"_s, ColumnType::Id), platform::column(u"ID_PARENT"_s, ColumnType::Id),
            platform::column(u"BUSSINESS_NAME"_s, ColumnType::Text, 200),
            platform::column(u"STATE"_s, ColumnType::Text, 1) });
    orgs.appendRecord({ { u"ID"_s, 1 }, { u"ID_PARENT"_s, 0 }, { u"BUSSINESS_NAME"_s, u"Město"_s },
        { u"STATE"_s, u"A"_s } });
    orgs.appendRecord({ { u"ID"_s, 2 }, { u"ID_PARENT"_s, 1 }, { u"BUSSINESS_NAME"_s, u"Odbor investic"_s },
        { u"STATE"_s, u"A"_s } });
    orgs.appendRecord({ { u"ID"_s, 3 }, { u"ID_PARENT"_s, 2 }, { u"BUSSINESS_NAME"_s, u"Oddělení staveb"_s },
        { u"STATE"_s, u"A"_s } });
    // Replaces the resolver of the fixture and refers to the local table. The declaration below is
    // a local one too, without the mdKinds lookup, so nothing asks for the replaced name.
    setLookupTables([&](const QString& name) { return name == u"mdOrganization"_s ? &orgs : nullptr; });
    TreeShape shape;
    shape.text = u"BUSSINESS_NAME"_s;
    Declaration decl = places();
    decl.columns.push_back(platform::column(u"ID_ORG"_s, ColumnType::Id));
    decl.columns.push_back(platform::column(u"ORG_NAME"_s, ColumnType::Text, 200));
    Field org;
    org.kind = Field::Kind::Button;
    // The field shows the name column, while the id kept in ID_ORG is what identifies the choice.
    org.column = u"ORG_NAME"_s;
    org.idColumn = u"ID_ORG"_s;
    org.label = u"Organizace"_s;
    // Builds the pick function: it opens a tree over the named table and on confirmation writes
    // the id and the text of the node into the two columns given.
    org.pick = treePick(u"mdOrganization"_s, shape, u"ID_ORG"_s, u"ORG_NAME"_s);
    decl.fields.push_back(org);

    QVariant openedOn;
    // Stands in for the picker's modal loop. It first notes which node was current at the opening,
    // and an invalid value means none; then it chooses node 3 and confirms it as a user would.
    TTreePicker::setRunner([&](TTreePicker& picker) {
        openedOn = picker.tree()->currentItem() ? picker.tree()->currentItem()->text(0) : QVariant();
        picker.showId(3);
        picker.findChild<QPushButton*>(u"btnOk"_s)->click();
        return picker.result();
    });
    TdlgRegister dialog(decl, session, nullptr);
    auto* pick = dialog.findChild<QToolButton*>(u"btnORG_NAMEPick"_s);
    pick->click();
    EXPECT_FALSE(openedOn.isValid()) << "a new record opens on no node";
    EXPECT_EQ(dialog.findChild<QLineEdit*>(u"edtORG_NAME"_s)->text(), u"Oddělení staveb"_s);
    // The id has to arrive with the name, since the text alone would show the new organisation and
    // store the old one.
    EXPECT_EQ(dialog.mdData()->value(u"ID_ORG"_s).toLongLong(), 3);
    pick->click();
    EXPECT_EQ(openedOn.toString(), u"Oddělení staveb"_s) << "opens on the chosen value";

    // Rejects without touching the tree, so the row has to keep the id from the earlier pick.
    TTreePicker::setRunner([](TTreePicker&) { return int(QDialog::Rejected); });
    pick->click();
    EXPECT_EQ(dialog.mdData()->value(u"ID_ORG"_s).toLongLong(), 3) << "cancel changes nothing";
    // TearDown does not clear this hook, so the test removes its runner itself.
    TTreePicker::setRunner({});
}

TEST_F(Toolkit, ARegisterReadsItsNewRecordAndSavesThroughItsOwnMethods)
{
    Declaration decl = places();
    decl.scope = Scope::Version;
    decl.scopeColumn = u"ID_VER"_s;
    decl.columns.push_back(platform::column(u"ID_VER"_s, ColumnType::Id, 0, {}, 0, false));
    // Reads the starting values of a new record from the server, by the key of the list, in place
    // of an empty row.
    decl.calls.newRecord = [](platform::ServerChannel& channel, qint64 key) {
        return std::get<ResultTable>(
            channel.call(u"TdsnProjectPlaces.getRecordInit"_s, { key }, platform::ResultKind::Table));
    };
    // Takes over the saving completely and sends the record through a method of another server
    // class. The answer still has the usual form of an id and a position.
    decl.calls.save
        = [](platform::ServerChannel& channel, bool add, const wire::Json& record, const QString& store,
              bool position) { return TdsnProjectClient(channel).addRecordInit(record, store, position); };
    // The server's row comes with the id 0. The dialog has to put -1 there, because a record with
    // any other id could be taken for an existing one.
    session.channel->answer(u"TdsnProjectPlaces.getRecordInit"_s,
        table({ u"ID"_s, u"NAME"_s, u"CODE"_s }, { { qlonglong(0), u"Předvyplněno"_s, u"PV"_s } }));
    session.channel->answer(u"TdsnProject.addRecordInit"_s, written(70, 2));
    TRegisterTab tab(decl, session, nullptr, 7, 9);
    QStringList seen;
    registers::setModalRunner([&](QDialog& given) {
        auto& dialog = dynamic_cast<TdlgRegister&>(given);
        seen << dialog.findChild<QLineEdit*>(u"edtNAME"_s)->text();
        EXPECT_EQ(dialog.mdData()->value(u"ID"_s).toLongLong(), -1) << "still a new record";
        // The answer has no ID_VER column, so the dialog must add the version 9 itself from the
        // key of its tab.
        EXPECT_EQ(dialog.mdData()->value(u"ID_VER"_s).toLongLong(), 9);
        return int(QDialog::Accepted);
    });
    tab.view()->action(New)->trigger();
    EXPECT_EQ(seen, QStringList { u"Předvyplněno"_s });
    const auto& calls = session.channel->calls();
    const auto init = std::find_if(calls.begin(), calls.end(),
        [](const auto& c) { return c.method == u"TdsnProjectPlaces.getRecordInit"_s; });
    ASSERT_NE(init, calls.end());
    // The scope is the version, so the call gets 9 and not the project 7.
    EXPECT_EQ(init->params, std::vector<MethodValue> { qint64(9) }) << "by the list's key";
    EXPECT_TRUE(session.channel->methods().contains(u"TdsnProject.addRecordInit"_s));
    EXPECT_FALSE(session.channel->methods().contains(u"TdsnProjectPlaces.addRecord"_s));
    EXPECT_TRUE(balanced());
}

TEST_F(Toolkit, AMasterDetailWindowLoadsTheDetailWithItsPageUnderItsSearchAndTheMastersRow)
{
    Declaration detail = places();
    detail.name = u"ProjPlacesDetail"_s;
    detail.scope = Scope::Master;
    detail.scopeColumn = u"ID_PARENT"_s;
    // The detail gets fewer actions than the master: no edit or delete, just new and a search.
    detail.actions = New | Search;
    detail.search = { { u"FULL_TEXT"_s, u"Hledaný text"_s, SearchField::Kind::FullText, {} } };
    // Searching is free, while new depends on the state of the master's row, which the context
    // carries next to the detail's own.
    detail.rights = [](Action a, const RightsContext& c) { return a == Search || c.masterState == u"A"_s; };
    // Shows a value of the master's row above the detail, in the field infoMasterNAME that is read
    // further down.
    detail.rowInfo = { { u"NAME"_s, u"Nadřízený"_s, false, true } };
    TfrmMasterDetail window(places(), detail, { u"Místa"_s, u"Podřízená"_s }, session, nullptr, false);
    TRegisterView& lower = *window.detailView();
    EXPECT_TRUE(lower.dmData()->md()->isEmpty()) << "the detail loads with its page";
    // No filter mentions the parent yet, so the detail has not merely come back empty: it has not
    // been asked for.
    EXPECT_FALSE(filtersSent().join(u' ').contains(u"ID_PARENT"_s));

    // Showing the page is what loads the detail, with the master's current id 11 as its condition.
    window.pageControl()->setCurrentIndex(1);
    EXPECT_TRUE(filtersSent().last().contains(u"\"11\""_s)) << qPrintable(filtersSent().last());
    EXPECT_TRUE(lower.action(New)->isEnabled());
    EXPECT_EQ(lower.findChild<QLineEdit*>(u"infoMasterNAME"_s)->text(), u"Centrum"_s);
    // The detail's search goes with the master's row on every page.
    lower.findChild<QLineEdit*>(u"edtFULL_TEXT"_s)->setText(u"Kor"_s);
    lower.action(Search)->trigger();
    // Both conditions have to be in one filter. A search that replaced the parent's condition
    // would find children of other rows too.
    EXPECT_TRUE(filtersSent().last().contains(u"\"ID_PARENT\""_s));
    EXPECT_TRUE(filtersSent().last().contains(u"\"Kor\""_s)) << qPrintable(filtersSent().last());

    // Another master row: the detail empties, starts its search afresh and waits for its page.
    window.pageControl()->setCurrentIndex(0);
    // Taken while the master's page is in front, so any later filter could come only from the move
    // of the row below.
    const int sent = int(filtersSent().size());
    window.masterView()->dmData()->md()->setRecNo(2);
    EXPECT_TRUE(lower.dmData()->md()->isEmpty());
    EXPECT_TRUE(lower.findChild<QLineEdit*>(u"edtFULL_TEXT"_s)->text().isEmpty());
    // The detail was emptied without asking the server, as its page is hidden. Stale rows of the
    // former master are gone all the same.
    EXPECT_EQ(filtersSent().size(), sent);
    EXPECT_FALSE(lower.action(New)->isEnabled()) << "an archived master";
    EXPECT_TRUE(balanced());
}

TEST_F(LookupCache, ASearchFieldThatStaysInTheFilterIsSentAtOpeningAndGivesANewRecordItsValue)
{
    decl.columns.push_back(platform::column(u"ID_SUBJ_OO"_s, ColumnType::Id, 0, {}, 0, false));
    SearchField department { u"ID_SUBJ_OO"_s, u"Odbor"_s, SearchField::Kind::Lookup, u"mdKinds"_s };
    // The two switches are separate: always puts the field into the filter from the opening on,
    // and fillsNew copies its value into the same column of a new record.
    department.always = true;
    department.fillsNew = true;
    // A function and not a value, so the starting choice can be worked out when the panel is
    // built.
    department.initial = [] { return QVariant(qlonglong(3)); };
    SearchField year { u"CALC_YEAR"_s, u"Rok"_s, SearchField::Kind::Number, {} };
    decl.search = { department, year };
    decl.actions = New | Search;
    // Fills a new record on top of what the search field gives, so the two sources have to work
    // side by side.
    decl.newRow = [](platform::DataSet& row) { row.setValue(u"NAME"_s, u"Nové místo"_s); };
    TfrmRegister window(decl, session, nullptr);
    // The first filter is the one of the opening, before the user searched for anything; it
    // already holds the department 3, compared for equality.
    EXPECT_TRUE(filtersSent().first().contains(u"\"ID_SUBJ_OO\""_s)) << qPrintable(filtersSent().first());
    EXPECT_TRUE(filtersSent().first().contains(u"\"3\""_s));
    EXPECT_TRUE(filtersSent().first().contains(u"opEqual"_s));

    window.view()->findChild<QLineEdit*>(u"edtCALC_YEAR"_s)->setText(u"2027"_s);
    window.view()->action(Search)->trigger();
    EXPECT_TRUE(filtersSent().last().contains(u"\"2027\""_s)) << qPrintable(filtersSent().last());
    // The year is joined to the department and does not push it out of the filter.
    EXPECT_TRUE(filtersSent().last().contains(u"\"3\""_s));

    QVariant newDepartment;
    QString newName;
    // The values are copied out inside the runner, while the dialog is there to be read.
    // Cancelling then leaves the channel without a write.
    registers::setModalRunner([&](QDialog& d) {
        auto& dialog = dynamic_cast<TdlgRegister&>(d);
        newDepartment = dialog.mdData()->value(u"ID_SUBJ_OO"_s);
        newName = dialog.findChild<QLineEdit*>(u"edtNAME"_s)->text();
        return int(QDialog::Rejected);
    });
    window.view()->action(New)->trigger();
    EXPECT_EQ(newDepartment.toLongLong(), 3);
    EXPECT_EQ(newName, u"Nové místo"_s);
}

TEST_F(Toolkit, FieldRulesHiddenFieldsAndWhatAPickCarries)
{
    using Rec = TProjectPlacesRecord;
    Declaration decl = places();
    decl.actions = New | Select;
    decl.columns.push_back(platform::column(u"ID_PARENT"_s, ColumnType::Id, 0, {}, 0, false));
    decl.scope = Scope::Master;
    decl.scopeColumn = u"ID_PARENT"_s;
    // The hidden field binds the parent's column to OrderField of the record, so the parent's id
    // is sent although the user sees no field for it.
    decl.fields = { field<Rec>(Field::Kind::Hidden, u"ID_PARENT"_s, {}, &Rec::OrderField),
        field<Rec>(Field::Kind::Text, u"NAME"_s, u"Název"_s, &Rec::Name),
        field<Rec>(Field::Kind::Check, u"DEFAULT_VALUE"_s, u"Výchozí"_s, &Rec::DefaultValue),
        field<Rec>(Field::Kind::Text, u"CODE"_s, u"Kód"_s, &Rec::Code) };
    // The code is filled only for a default entry, and only while the record is new.
    decl.fields[3].enabled = [](const Values& value) {
        // Both conditions are read from the dialog's current values: the check box must be ticked,
        // and the id must be negative, which marks a new record.
        return value(u"DEFAULT_VALUE"_s).toString() == u"A"_s && value(IdColumn).toLongLong() < 0;
    };
    // Keeps the code out of what a picker hands over, without changing how the dialog shows or
    // saves it.
    decl.fields[3].picked = false;

    TdlgRegister dialog(decl, session, nullptr);
    // Set before InitRecord starts the new row. The key goes into ID_PARENT and on through the
    // hidden field into OrderField, where the save below finds 42.
    dialog.scopeKey = 42;
    dialog.InitRecord(-1);
    auto* code = dialog.findChild<QLineEdit*>(u"edtCODE"_s);
    EXPECT_FALSE(code->isEnabled());
    // Ticking the box must ask the rule again at once; the test calls no refresh of its own.
    dialog.findChild<QCheckBox*>(u"chbDEFAULT_VALUE"_s)->setChecked(true);
    EXPECT_TRUE(code->isEnabled());
    EXPECT_EQ(dialog.control(u"ID_PARENT"_s), nullptr) << "a hidden field has no control";
    dialog.findChild<QLineEdit*>(u"edtNAME"_s)->setText(u"Dolní Ves"_s);
    code->setText(u"DV"_s);
    session.channel->answer(u"TdsnProjectPlaces.addRecord"_s, written(20, 1));
    dialog.SaveRecord(true);
    const auto sent
        = Rec::FromJSON(std::get<nlohmann::ordered_json>(session.channel->calls().back().params.at(0)));
    EXPECT_EQ(sent->OrderField, 42) << "the parent's id from the hidden field";
    EXPECT_EQ(sent->Code, u"DV"_s);

    // A pick carries the fields marked for it only.
    TfrmRegister picker(decl, session, nullptr, true);
    picker.view()->action(Select)->trigger();
    // Selected gives a pointer that knows nothing of the record's type, so the cast has to name
    // the type this register works with.
    const auto* picked = static_cast<const Rec*>(picker.Selected());
    ASSERT_NE(picked, nullptr);
    EXPECT_EQ(picked->Name, u"Centrum"_s);
    EXPECT_TRUE(picked->Code.isEmpty());
}

TEST_F(Toolkit, ATitleClickSortsByTheKeyDeclaredForItsColumn)
{
    Declaration decl = places();
    // A click on NAME is to be sent as an order by ORDER_FIELD. A column without an entry, like
    // CODE, is sorted under its own name.
    decl.sortKeys = { { u"NAME"_s, u"ORDER_FIELD"_s } };
    TfrmRegister window(decl, session, nullptr);
    // The JSON of the newest setOrder call, or an empty text when none was sent, which then fails
    // the comparison.
    auto lastOrder = [&] {
        QString sent;
        for (const auto& call : session.channel->calls())
            if (call.method == u"TdsnProjectPlaces.setOrder"_s)
                sent = jsonText(call.params.at(0));
        return sent;
    };
    emit window.view()->grid()->titleClicked(u"NAME"_s);
    EXPECT_TRUE(lastOrder().contains(u"\"ORDER_FIELD\""_s)) << qPrintable(lastOrder());
    emit window.view()->grid()->titleClicked(u"CODE"_s);
    EXPECT_TRUE(lastOrder().contains(u"\"CODE\""_s)) << qPrintable(lastOrder());
}

TEST_F(Toolkit, AResetThatKeepsTheListEmptiesThePanelAndRunsTheDetailsSearchAfresh)
{
    Declaration master = places();
    master.search = { { u"FULL_TEXT"_s, u"Hledaný text"_s, SearchField::Kind::FullText, {} } };
    // A reset of the master empties its search fields but does not search again, so the list keeps
    // what the last search found.
    master.resetApplies = false;
    master.actions |= Search;
    Declaration detail = places();
    detail.actions |= Search;
    detail.name = u"ProjPlacesDetail"_s;
    detail.scope = Scope::Master;
    detail.scopeColumn = u"ID_PARENT"_s;
    detail.search = { { u"FULL_TEXT_PROJECT"_s, u"Hledaný text"_s, SearchField::Kind::FullText, {} } };
    TfrmMasterDetail window(master, detail, { u"Místa"_s, u"Podřízená"_s }, session, nullptr, false);
    TRegisterView& upper = *window.masterView();
    // Gives each of the two lists a search that has really been sent, so the reset has something
    // to leave alone in the one and to drop in the other.
    upper.findChild<QLineEdit*>(u"edtFULL_TEXT"_s)->setText(u"Cent"_s);
    upper.action(Search)->trigger();
    window.pageControl()->setCurrentIndex(1);
    window.detailView()->findChild<QLineEdit*>(u"edtFULL_TEXT_PROJECT"_s)->setText(u"Dolní"_s);
    window.detailView()->action(Search)->trigger();
    window.pageControl()->setCurrentIndex(0);
    // Counted with the master's page in front again, after both searches. The reset may add just
    // one filter to it.
    const int sent = int(filtersSent().size());

    upper.findChild<QAction*>(u"actFiltrReset"_s)->trigger();
    EXPECT_TRUE(upper.findChild<QLineEdit*>(u"edtFULL_TEXT"_s)->text().isEmpty());
    EXPECT_TRUE(window.detailView()->findChild<QLineEdit*>(u"edtFULL_TEXT_PROJECT"_s)->text().isEmpty());
    ASSERT_EQ(filtersSent().size(), sent + 1) << "only the detail's page, the master keeps its filter";
    // That one filter is the detail's: it names the parent and no longer holds the searched word.
    // It is sent although the detail's page is hidden at this moment.
    EXPECT_TRUE(filtersSent().last().contains(u"\"ID_PARENT\""_s));
    EXPECT_FALSE(filtersSent().last().contains(u"Dolní"_s)) << qPrintable(filtersSent().last());
}

// The server keeps one filter per user and store: a list under a parent sends its own again
// before the export and before the writes whose position it reads, in their own connection.
TEST_F(Toolkit, AListUnderAParentSendsItsFilterAgainBeforeItsExportAndItsWrites)
{
    Declaration decl = places();
    decl.scope = Scope::Project;
    decl.scopeColumn = u"ID_PROJ"_s;
    // Each of the three calls needs an answer, as the test runs the export, the delete and the
    // renewal one after another.
    session.channel->answer(u"TdsnProjectPlaces.getResult"_s, rows({ { 11, "Centrum", "A" } }));
    session.channel->answer(u"TdsnProjectPlaces.delRecord"_s, written(11, 1));
    session.channel->answer(u"TdsnProjectPlaces.undelRecord"_s, written(11, 1));
    TRegisterView view(decl, session, nullptr, { 7, 9, nullptr, false });
    view.open();
    // Finds the newest call of the method from the end and looks at the call made just before it;
    // in reverse order, that is the next element. Anything but a filter there, or nothing at all,
    // gives an empty text and so a failed check.
    const auto sentBefore = [&](const QString& method) {
        const auto& calls = session.channel->calls();
        const auto at
            = std::find_if(calls.rbegin(), calls.rend(), [&](const auto& c) { return c.method == method; });
        if (at == calls.rend() || std::next(at) == calls.rend())
            return QString();
        const auto& before = *std::next(at);
        return before.method == u"TdsnProjectPlaces.setFiltr"_s ? jsonText(before.params.at(0)) : QString();
    };
    // The data module is called directly, without actions or questions to the user, so the filter
    // has to come from the module itself.
    for (const auto& [method, run] : std::vector<std::pair<QString, std::function<void()>>> {
             { u"TdsnProjectPlaces.getResult"_s, [&] { view.dmData()->getAllRecords(); } },
             { u"TdsnProjectPlaces.delRecord"_s, [&] { view.dmData()->del(11); } },
             { u"TdsnProjectPlaces.undelRecord"_s, [&] { view.dmData()->undel(11); } } }) {
        SCOPED_TRACE(method.toStdString());
        run();
        const QString filter = sentBefore(method);
        // The project 7 has to stand in the filter. A filter left by another list of the same
        // store would change the exported rows and the position reported by a write.
        EXPECT_TRUE(filter.contains(u"\"ID_PROJ\""_s) && filter.contains(u"\"7\""_s)) << qPrintable(filter);
    }
    // The exported rows go into a dataset of their own, apart from the page on the screen.
    EXPECT_EQ(view.dmData()->mdAll()->recordCount(), 1);
    EXPECT_TRUE(balanced());
}

TEST_F(Toolkit, APageNoteBesideThePagerShowsWhatItsCallReadsAtEveryPageMove)
{
    Declaration decl = places();
    decl.scope = Scope::Project;
    decl.scopeColumn = u"ID_PROJ"_s;
    int reads = 0;
    bool fail = false;
    // The note is declared as the name of its field and a function that reads the text by the
    // list's key. The counter inside makes each read visible, and the flag lets the test break a
    // later one.
    decl.pageNote = { u"edtLastRead"_s, [&](platform::ServerChannel&, qint64 key) {
                         if (fail)
                             throw std::runtime_error("no note");
                         return u"projekt %1, čtení %2"_s.arg(key).arg(++reads);
                     } };
    TRegisterView view(decl, session, nullptr, { 7, 9, nullptr, false });
    view.open();
    auto* note = view.findChild<QLineEdit*>(u"edtLastRead"_s);
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isReadOnly());
    EXPECT_EQ(note->text(), u"projekt 7, čtení 1"_s);
    // The list is already at position 1, and the move still reads the page and the note again.
    view.moveTo(1);
    EXPECT_EQ(note->text(), u"projekt 7, čtení 2"_s);
    // A failing read ends the page move; the connection is closed all the same.
    fail = true;
    view.moveTo(1);
    // The old text stays in the field: the failed read neither emptied it nor raised the counter,
    // because the throw comes before the counting.
    EXPECT_EQ(note->text(), u"projekt 7, čtení 2"_s);
    EXPECT_TRUE(balanced());
}

TEST_F(Toolkit, AListInTheServersOwnOrderIgnoresTitleClicks)
{
    Declaration decl = places();
    // Leaves the order to the server. A click on a title then has to send no order and read no
    // page, which the two counts taken after the opening show.
    decl.sorts = false;
    TfrmRegister window(decl, session, nullptr);
    const qsizetype orders = session.channel->methods().count(u"TdsnProjectPlaces.setOrder"_s);
    const qsizetype pages = session.channel->methods().count(u"TdsnProjectPlaces.getResultLimit"_s);
    emit window.view()->grid()->titleClicked(u"NAME"_s);
    EXPECT_EQ(session.channel->methods().count(u"TdsnProjectPlaces.setOrder"_s), orders);
    EXPECT_EQ(session.channel->methods().count(u"TdsnProjectPlaces.getResultLimit"_s), pages);
}

TEST_F(Toolkit, AViewShowsTheDataModuleItsHostKeeps)
{
    const Declaration& decl = places();
    // Declared outside the block of the view, so it exists before the view and after it. The view
    // may use it but must not delete it.
    TdmRegister kept(decl, session, nullptr, 7, 9);
    {
        TRegisterView view(decl, session, nullptr, { 7, 9, nullptr, false, &kept });
        EXPECT_EQ(view.dmData(), &kept);
        view.open();
        EXPECT_EQ(kept.md()->recordCount(), 3);
        // The grid and the host's module show the same three rows, so the view filled the module
        // it was given and made none of its own.
        EXPECT_EQ(view.grid()->model()->rowCount(), 3);
    }
    EXPECT_EQ(kept.md()->recordCount(), 3) << "the host's module outlives the view";
}

TEST_F(Toolkit, AFieldsOwnLengthAndARequiredAmountAboveZero)
{
    const ServerSeparators separators;
    Declaration decl = places();
    decl.columns.push_back(platform::column(u"AMOUNT"_s, ColumnType::Money));
    Field name;
    name.column = u"NAME"_s;
    name.label = u"Název"_s;
    // Limits the input to four characters, tighter than the column itself would.
    name.maxLength = 4;
    Field amount;
    amount.column = u"AMOUNT"_s;
    amount.label = u"Částka"_s;
    amount.kind = Field::Kind::Money;
    amount.required = true;
    // Required alone would accept any amount that is filled in; with positive, it must also be
    // above zero.
    amount.positive = true;
    decl.fields = { name, amount };
    TdlgRegister dialog(decl, session, nullptr);
    auto* nameEdit = qobject_cast<QLineEdit*>(dialog.control(u"NAME"_s));
    ASSERT_NE(nameEdit, nullptr);
    EXPECT_EQ(nameEdit->maxLength(), 4);
    auto* amountEdit = qobject_cast<QLineEdit*>(dialog.control(u"AMOUNT"_s));
    ASSERT_NE(amountEdit, nullptr);
    // Empty, 0,00 and -3,50 keep OK disabled, and 0,01 is the smallest amount with two decimals
    // that enables it. The button has to follow each change of the text.
    for (const auto& [text, canSave] : std::vector<std::pair<QString, bool>> { { u""_s, false },
             { u"0,00"_s, false }, { u"-3,50"_s, false }, { u"0,01"_s, true }, { u"12"_s, true } }) {
        SCOPED_TRACE(text.toStdString());
        amountEdit->setText(text);
        EXPECT_EQ(dialog.btnOk()->isEnabled(), canSave);
    }
}

TEST_F(Toolkit, AnAmountBeyondItsColumnIsRefusedInCzechAndADateIsTypedTheCzechWay)
{
    const ServerSeparators separators;
    Declaration decl = places();
    decl.columns.push_back(platform::column(u"AMOUNT"_s, ColumnType::Money));
    decl.columns.push_back(platform::column(u"SINCE"_s, ColumnType::DateTime));
    Field amount;
    amount.column = u"AMOUNT"_s;
    amount.label = u"Částka"_s;
    amount.kind = Field::Kind::Money;
    Field since;
    since.column = u"SINCE"_s;
    since.label = u"Od"_s;
    since.kind = Field::Kind::Date;
    decl.fields = { amount, since };
    std::optional<platform::DataSet> checked;
    // Accepts any row and just keeps a copy, so the test can see which values the typed texts
    // turned into.
    decl.validate = [&](const platform::DataSet& row) -> std::optional<Invalid> {
        checked.emplace(row.columns());
        checked->appendFrom(row);
        return std::nullopt;
    };
    // The answer has neither an amount nor a date, so both fields start empty and the keys below
    // make up their whole text.
    session.channel->answer(u"TdsnProjectPlaces.getRecord"_s,
        table({ u"ID"_s, u"NAME"_s, u"CODE"_s }, { { qlonglong(11), u"Centrum"_s, u"C"_s } }));
    TdlgRegister dialog(decl, session, nullptr);
    dialog.LoadRecord(11);

    // Fifteen digits: the column holds thirteen before the separator.
    auto* const amountEdit = qobject_cast<QLineEdit*>(dialog.control(u"AMOUNT"_s));
    ASSERT_NE(amountEdit, nullptr);
    // The digits arrive one at a time, so the check runs while typing. Thirteen are taken, the
    // fourteenth and fifteenth are refused, and the user is warned.
    QTest::keyClicks(amountEdit, u"123456789012345"_s);
    EXPECT_EQ(amountEdit->text(), u"1234567890123"_s);
    ASSERT_FALSE(MessageBoxes::shown().isEmpty());
    EXPECT_EQ(MessageBoxes::shown().front().kind, MessageBoxes::Kind::Warning);
    EXPECT_TRUE(MessageBoxes::shown().front().text.contains(u"nevejde"_s));
    // The limit of thirteen counts the digits before the separator only, so a comma and two
    // decimals still fit. The third decimal is dropped.
    QTest::keyClicks(amountEdit, u",456"_s);
    EXPECT_EQ(amountEdit->text(), u"1234567890123,45"_s);

    auto* const date = qobject_cast<platform::widgets::DateEdit*>(dialog.control(u"SINCE"_s));
    ASSERT_NE(date, nullptr);
    // Typed into the line edit inside the control, in the order day, month and year.
    QTest::keyClicks(date->lineEdit(), u"31.12.2021"_s);

    EXPECT_TRUE(dialog.ValidateRecord());
    ASSERT_TRUE(checked);
    EXPECT_DOUBLE_EQ(checked->value(u"AMOUNT"_s).toDouble(), 1234567890123.45);
    EXPECT_EQ(checked->value(u"SINCE"_s).value<platform::DateTime>().date(), QDate(2021, 12, 31));
}

TEST_F(Toolkit, AFieldBesideTheOneBeforeSharesItsRowWithALabelOfItsOwn)
{
    Declaration decl = places();
    decl.columns.push_back(platform::column(u"NOTE"_s, ColumnType::Text, 20));
    const auto text = [](const QString& column, const QString& label) {
        Field f;
        f.column = column;
        f.label = label;
        return f;
    };
    Field code = text(u"CODE"_s, u"Kód"_s);
    // Puts this field on the row of the one declared before it. The field after it has no such
    // mark and begins a new row.
    code.beside = true;
    decl.fields = { text(u"NAME"_s, u"Název"_s), code, text(u"NOTE"_s, u"Poznámka"_s) };
    TdlgRegister dialog(decl, session, nullptr);
    dialog.show();
    // The positions compared below are settled only once the layout has run for a visible window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QWidget* nameEdit = dialog.control(u"NAME"_s);
    QWidget* codeEdit = dialog.control(u"CODE"_s);
    QWidget* noteEdit = dialog.control(u"NOTE"_s);
    EXPECT_EQ(codeEdit->geometry().center().y(), nameEdit->geometry().center().y());
    // The left edge of CODE must lie beyond the last pixel of NAME, so the two stand side by side
    // and do not overlap.
    EXPECT_GT(codeEdit->x(), nameEdit->x() + nameEdit->width() - 1);
    EXPECT_GT(noteEdit->y(), nameEdit->y()) << "the next field starts a row of its own";
    QLabel* codeLabel = nullptr;
    // The label is found by the control it belongs to and not by its text, which also checks that
    // its shortcut would lead to the right field.
    for (QLabel* label : dialog.findChildren<QLabel*>())
        if (label->buddy() == codeEdit)
            codeLabel = label;
    ASSERT_NE(codeLabel, nullptr);
    EXPECT_EQ(codeLabel->text(), u"Kód"_s);
    // The tab order still follows the declaration.
    EXPECT_EQ(nameEdit->nextInFocusChain(), codeEdit);
}

TEST_F(Toolkit, RequiredFieldsShowTheirBackgroundWhereTheRegisterAsksForOne)
{
    Declaration decl = places();
    decl.fields.at(0).required = true;
    // The usual background is read from a dialog with the same required field but no colour
    // declared. The temporary dialog lives to the end of this statement, long enough to copy the
    // colour.
    const QColor plain = TdlgRegister(decl, session, nullptr)
                             .control(decl.fields.at(0).column)
                             ->palette()
                             .color(QPalette::Base);
    // The bytes are red, green and blue: F0 is 240, FB is 251 and FF is 255, the colour expected
    // below.
    decl.requiredBackground = 0xF0FBFF;
    TdlgRegister dialog(decl, session, nullptr);
    for (const Field& f : decl.fields) {
        // A hidden field has no control, so asking for its palette would follow a null pointer.
        if (f.kind == Field::Kind::Hidden)
            continue;
        SCOPED_TRACE(f.column.toStdString());
        EXPECT_EQ(dialog.control(f.column)->palette().color(QPalette::Base),
            f.required ? QColor(240, 251, 255) : plain);
    }
}

TEST(EditableGrid, LookupsFollowTheirRowCellsFollowEachOtherAndTheGridCanBeReadOnly)
{
    // The window's own rows of a lookup: sources of two donors.
    platform::DataSet sources({ platform::column(u"ID"_s, ColumnType::Id),
        platform::column(u"NAME"_s, ColumnType::Text), platform::column(u"ID_DON"_s, ColumnType::Id) });
    sources.appendRecord({ { u"ID"_s, 11 }, { u"NAME"_s, u"Dotace A"_s }, { u"ID_DON"_s, 1 } });
    sources.appendRecord({ { u"ID"_s, 12 }, { u"NAME"_s, u"Úvěr A"_s }, { u"ID_DON"_s, 1 } });
    sources.appendRecord({ { u"ID"_s, 21 }, { u"NAME"_s, u"Dotace B"_s }, { u"ID_DON"_s, 2 } });
    // ID_DON is in both tables, and the match between them decides which sources a row may offer.
    // STORED tells a row that is already saved from a new one.
    platform::DataSet rows({ platform::column(u"ID"_s, ColumnType::Id),
        platform::column(u"ID_DON"_s, ColumnType::Id), platform::column(u"ID_SRC"_s, ColumnType::Id),
        platform::column(u"YEAR"_s, ColumnType::Integer), platform::column(u"DONE"_s, ColumnType::Text, 1),
        platform::column(u"STORED"_s, ColumnType::Id) });
    rows.appendRecord({ { u"ID"_s, 1 }, { u"ID_DON"_s, 1 }, { u"ID_SRC"_s, 12 }, { u"YEAR"_s, 0 },
        { u"DONE"_s, u"N"_s }, { u"STORED"_s, 0 } });
    // The source 99 is not among the rows of sources, and STORED is 5, so this row tests an
    // unknown id and a locked donor.
    rows.appendRecord({ { u"ID"_s, 2 }, { u"ID_DON"_s, 2 }, { u"ID_SRC"_s, 99 }, { u"YEAR"_s, 2027 },
        { u"DONE"_s, u"N"_s }, { u"STORED"_s, 5 } });
    using Kind = GridColumn::Kind;
    int followed = 0;
    GridColumn donor { u"ID_DON"_s, Kind::Number, {}, {} };
    // A stored row keeps its donor; another donor leaves no source chosen.
    donor.editable = [](const platform::DataSet& table, int row) {
        return table.value(row, u"STORED"_s).toLongLong() <= 0;
    };
    // Runs after the donor's cell has changed and works on the same row. The old source belongs to
    // the old donor, so it is set back to 0.
    donor.changed = [&](platform::DataSet& row) {
        ++followed;
        row.setValue(u"ID_SRC"_s, 0);
    };
    GridColumn source { u"ID_SRC"_s, Kind::Lookup, {}, {} };
    // Gives the lookup its rows directly instead of a code-list name, so no resolver is needed.
    // The table is referred to and has to outlive the model.
    source.lookupRows = &sources;
    source.emptyText = u"<vyberte>"_s;
    // The first name is a column of the lookup's rows, the second a column of the grid's row. A
    // source is offered when the two hold the same value.
    source.matchColumn = u"ID_DON"_s;
    source.matchRowColumn = u"ID_DON"_s;
    GridColumn year { u"YEAR"_s, Kind::Number, u"\\d{0,4}"_s, {} };
    // Shows a zero as an empty cell while the dataset keeps the 0, as the first row does.
    year.blankZero = true;
    TEditableGridModel model({ donor, source, year, { u"DONE"_s, Kind::Check, {}, {} } }, &rows);
    auto at = [&](int row, const char* column) {
        return model.index(row, model.modelColumn(QLatin1String(column)));
    };
    auto names = [&](int row) {
        QStringList out;
        for (const auto& choice : model.choices(at(row, "ID_SRC")))
            out << choice.name;
        return out;
    };

    EXPECT_EQ(names(0), (QStringList { u"<vyberte>"_s, u"Dotace A"_s, u"Úvěr A"_s }))
        << "the row's donor only";
    EXPECT_EQ(names(1), (QStringList { u"<vyberte>"_s, u"Dotace B"_s }));
    EXPECT_EQ(model.data(at(0, "ID_SRC")).toString(), u"Úvěr A"_s);
    EXPECT_EQ(
        model.data(at(0, "ID_SRC"), Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignVCenter))
        << "a name, though its id is a number";
    EXPECT_EQ(model.data(at(1, "ID_SRC")).toString(), u"<vyberte>"_s) << "an id the list does not hold";
    EXPECT_EQ(model.data(at(0, "YEAR")).toString(), QString());
    EXPECT_EQ(model.data(at(1, "YEAR")).toString(), u"2027"_s);

    // The donor is 1 already, so the write is accepted but changes nothing. If the hook ran here,
    // leaving the editor without a change would lose the chosen source 12.
    EXPECT_TRUE(model.setData(at(0, "ID_DON"), 1)) << "its own value";
    EXPECT_EQ(followed, 0) << "an unchanged cell sets nothing off";
    EXPECT_EQ(rows.value(0, u"ID_SRC"_s).toLongLong(), 12);
    EXPECT_TRUE(model.setData(at(0, "ID_DON"), 2));
    EXPECT_EQ(followed, 1);
    EXPECT_EQ(rows.value(0, u"ID_SRC"_s).toLongLong(), 0);
    EXPECT_EQ(model.data(at(0, "ID_SRC")).toString(), u"<vyberte>"_s);
    // The row's rule shows in the flags and again in setData below, so a write that does not come
    // from the view is refused as well.
    EXPECT_FALSE(model.flags(at(1, "ID_DON")) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.setData(at(1, "ID_DON"), 1)) << "the row's rule refuses";
    EXPECT_EQ(rows.value(1, u"ID_DON"_s).toLongLong(), 2);

    // Read-only covers the check box too, which is set through another role than text and has a
    // flag of its own.
    model.setReadOnly(true);
    EXPECT_FALSE(model.flags(at(0, "DONE")) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model.setData(at(0, "DONE"), Qt::Checked, Qt::CheckStateRole));
    EXPECT_FALSE(model.setData(at(0, "YEAR"), u"2030"_s));
    EXPECT_EQ(rows.value(0, u"DONE"_s).toString(), u"N"_s);
    model.setReadOnly(false);
    EXPECT_TRUE(model.setData(at(0, "DONE"), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(rows.value(0, u"DONE"_s).toString(), u"A"_s);
}

TEST_F(Toolkit, DialogHooksAroundLoadAndSaveExtraButtonsAndTheSavedId)
{
    using Rec = TProjectPlacesRecord;
    Declaration decl = places();
    decl.columns.push_back(platform::column(u"KIND"_s, ColumnType::Text, 1));
    decl.fields = { field<Rec>(Field::Kind::Text, u"NAME"_s, u"Název"_s, &Rec::Name),
        field<Rec>(Field::Kind::Button, u"CODE"_s, u"Kód"_s, &Rec::Code) };
    // The reference points into the list of fields, so no field may be added while it is in use.
    Field& code = decl.fields[1];
    code.pickHint = u"Vybrat vnější kód"_s;
    // The outer pick sets the kind E and the inner one I, and the rule for saving below looks at
    // just that kind.
    code.pick = [](platform::DataSet& row, QWidget*) {
        row.setValue(u"CODE"_s, u"V1"_s);
        row.setValue(u"KIND"_s, u"E"_s);
        return true;
    };
    // Each further pick gets a button of its own beside the first, named by its number: this one
    // is btnCODEPick2.
    code.morePicks = { { u"Vybrat vnitřní kód"_s, [](platform::DataSet& row, QWidget*) {
                            row.setValue(u"CODE"_s, u"N1"_s);
                            row.setValue(u"KIND"_s, u"I"_s);
                            return true;
                        } } };
    // A record read without a name gets one; saving needs an inner code.
    decl.afterLoad = [](platform::DataSet& row) {
        // Runs on the row after it was read and before it is shown, so the dialog displays the
        // name given here for a record that came without one.
        if (row.value(u"NAME"_s).toString().isEmpty())
            row.setValue(u"NAME"_s, u"Bez názvu"_s);
    };
    // Comes on top of the fields' own checks. KIND is not in the server's answer, so OK starts
    // disabled and waits for the inner pick.
    decl.saveEnabled = [](const Values& value) { return value(u"KIND"_s).toString() == u"I"_s; };
    std::vector<QString> remembered;
    // Receives the saved row. Keeping each code in a list shows how many times the hook ran as
    // well as with what.
    decl.afterSave
        = [&](const platform::DataSet& row) { remembered.push_back(row.value(u"CODE"_s).toString()); };
    // A further button of the dialog: its function works on the row like a pick, and true makes
    // the dialog show the changed values.
    decl.dialogButtons = { { u"btnPrevious"_s, u"Předchozí"_s, u"Načíst předchozí hodnoty"_s,
        [](platform::DataSet& row, QWidget*) {
            row.setValue(u"NAME"_s, u"Minule"_s);
            return true;
        } } };
    session.channel->answer(u"TdsnProjectPlaces.getRecord"_s,
        table({ u"ID"_s, u"NAME"_s, u"CODE"_s }, { { qlonglong(11), QString(), u"X"_s } }));

    TdlgRegister dialog(decl, session, nullptr);
    EXPECT_EQ(dialog.savedId(), 0);
    dialog.LoadRecord(11);
    auto* name = dialog.findChild<QLineEdit*>(u"edtNAME"_s);
    EXPECT_EQ(name->text(), u"Bez názvu"_s);
    EXPECT_FALSE(dialog.btnOk()->isEnabled());
    auto* outer = dialog.findChild<QToolButton*>(u"btnCODEPick"_s);
    auto* inner = dialog.findChild<QToolButton*>(u"btnCODEPick2"_s);
    ASSERT_TRUE(outer && inner);
    EXPECT_EQ(outer->toolTip(), u"Vybrat vnější kód"_s);
    EXPECT_EQ(inner->toolTip(), u"Vybrat vnitřní kód"_s);
    outer->click();
    EXPECT_EQ(dialog.findChild<QLineEdit*>(u"edtCODE"_s)->text(), u"V1"_s);
    EXPECT_FALSE(dialog.btnOk()->isEnabled());
    inner->click();
    EXPECT_EQ(dialog.findChild<QLineEdit*>(u"edtCODE"_s)->text(), u"N1"_s);
    EXPECT_TRUE(dialog.btnOk()->isEnabled());
    auto* previous = dialog.findChild<QPushButton*>(u"btnPrevious"_s);
    ASSERT_NE(previous, nullptr);
    EXPECT_EQ(previous->toolTip(), u"Načíst předchozí hodnoty"_s);
    previous->click();
    EXPECT_EQ(name->text(), u"Minule"_s);

    session.channel->answer(u"TdsnProjectPlaces.updRecord"_s, written(11, 4));
    // The two numbers of the answer go different ways: the save returns the position 4, and the id
    // 11 is kept for savedId.
    EXPECT_EQ(dialog.SaveRecord(false), 4);
    EXPECT_EQ(dialog.savedId(), 11);
    EXPECT_EQ(remembered, std::vector<QString> { u"N1"_s });
    const auto sent
        = Rec::FromJSON(std::get<nlohmann::ordered_json>(session.channel->calls().back().params.at(0)));
    EXPECT_EQ(sent->Name, u"Minule"_s);

    // A failed save remembers nothing.
    session.channel->fail(u"TdsnProjectPlaces.updRecord"_s, 500, u"Chyba: nelze"_s);
    // The dialog passes the failure on to its caller, and it does so before the hook after saving,
    // so the list still holds its one entry.
    EXPECT_THROW(dialog.SaveRecord(false), std::exception);
    EXPECT_EQ(remembered.size(), 1u);
}

TEST_F(LookupCache, ALookupCanOfferOnlyTheRowsMatchingTheDialogsRow)
{
    platform::DataSet phases { { platform::column(u"ID"_s, ColumnType::Id),
        platform::column(u"NAME"_s, ColumnType::Text), platform::column(u"STATE"_s, ColumnType::Text, 1),
        platform::column(u"CODE"_s, ColumnType::Text, 1) } };
    // State and CODE are mixed on purpose: rows 1 and 4 are active under A, row 2 is active under
    // N, and row 3 has the code A but is archived.
    phases.appendRecord(
        { { u"ID"_s, 1 }, { u"NAME"_s, u"Podaná žádost"_s }, { u"STATE"_s, u"A"_s }, { u"CODE"_s, u"A"_s } });
    phases.appendRecord(
        { { u"ID"_s, 2 }, { u"NAME"_s, u"Schváleno"_s }, { u"STATE"_s, u"A"_s }, { u"CODE"_s, u"N"_s } });
    phases.appendRecord(
        { { u"ID"_s, 3 }, { u"NAME"_s, u"Zrušeno"_s }, { u"STATE"_s, u"N"_s }, { u"CODE"_s, u"A"_s } });
    phases.appendRecord(
        { { u"ID"_s, 4 }, { u"NAME"_s, u"Přiděleno"_s }, { u"STATE"_s, u"A"_s }, { u"CODE"_s, u"A"_s } });
    setLookupTables([&](const QString& name) { return name == u"mdPhases"_s ? &phases : nullptr; });
    decl.fields.back().lookupTable = u"mdPhases"_s;
    // Names a column found in both places: a phase is offered when its CODE equals the CODE of the
    // dialog's row.
    decl.fields.back().lookupMatch = u"CODE"_s;
    decl.fields.push_back(
        field<TProjectPlacesRecord>(Field::Kind::Button, u"CODE"_s, u"Kód"_s, &TProjectPlacesRecord::Code));
    // Changes the value the lookup depends on, through the row and not through a control.
    decl.fields.back().pick = [](platform::DataSet& row, QWidget*) {
        row.setValue(u"CODE"_s, u"N"_s);
        return true;
    };
    session.channel->answer(u"TdsnProjectPlaces.getRecord"_s,
        table({ u"ID"_s, u"NAME"_s, u"CODE"_s, u"ORDER_FIELD"_s },
            { { qlonglong(11), u"Centrum"_s, u"A"_s, qlonglong(4) } }));
    TdlgRegister dialog(decl, session, nullptr);
    dialog.LoadRecord(11);
    auto* combo = dialog.findChild<QComboBox*>(u"cbbORDER_FIELD"_s);
    // The record has the code A, so row 2 falls out by its code and row 3 by its state, leaving
    // rows 1 and 4.
    EXPECT_EQ(items(combo), (QStringList { u"Podaná žádost"_s, u"Přiděleno"_s }));
    EXPECT_EQ(combo->currentText(), u"Přiděleno"_s);
    dialog.findChild<QToolButton*>(u"btnCODEPick"_s)->click();
    // The changed code refills the combo box at once: under N just row 2 matches. The former
    // choice 4 is no longer among the entries.
    EXPECT_EQ(items(combo), QStringList { u"Schváleno"_s });
}

TEST(IconColumns, AGridShowsEachDeclaredKindByItsColumnsCode)
{
    platform::DataSet rows { { platform::column(u"EXTERNAL_SRC"_s, ColumnType::Text, 1),
        platform::column(u"BUDG_LOCK"_s, ColumnType::Text, 1) } };
    rows.appendRecord({ { u"EXTERNAL_SRC"_s, u"A"_s }, { u"BUDG_LOCK"_s, u"N"_s } });
    platform::DataGrid grid;
    grid.setDataSet(&rows);
    registers::showIconColumns(
        grid, { { u"EXTERNAL_SRC"_s, RowIcon::External }, { u"BUDG_LOCK"_s, RowIcon::Lock } });
    // Icons cannot be compared with each other, so they are drawn at one size and the images are
    // compared.
    const auto same = [](const QIcon& a, const QIcon& b) {
        return a.pixmap(16, 16).toImage() == b.pixmap(16, 16).toImage();
    };
    // The images in declared order, one per code ("A", then "N") of each kind.
    ASSERT_EQ(grid.images().size(), 4);
    EXPECT_TRUE(same(grid.images()[0], RowIcons::GetExternalIcon(u"A"_s)));
    EXPECT_TRUE(same(grid.images()[1], RowIcons::GetExternalIcon(u"N"_s)));
    // Makes sure that the comparison can fail at all, as two blank pictures would pass the checks
    // above.
    EXPECT_FALSE(same(grid.images()[0], RowIcons::GetCheckIcon(u"A"_s)));
    // Two pictures per kind: the lock is the second kind and N its second code, hence index 3.
    EXPECT_TRUE(same(grid.images()[3], RowIcons::GetLockIcon(u"N"_s)));
}

namespace {

// A flag picture that holds only under another column shows on those rows alone.
TEST(IconColumns, APictureBoundToAnotherColumnShowsOnlyWhereThatOneIsTicked)
{
    platform::DataSet rows { { platform::column(u"CALC_YES"_s, ColumnType::Text, 1),
        platform::column(u"BUDG_LOCK"_s, ColumnType::Text, 1) } };
    // The three rows cover a lock outside the calculation, a locked row inside it and an open one
    // inside it. The first has A for its lock, so only the other column can hide it.
    for (const auto& [calc, lock] :
        { std::pair { "N", "A" }, std::pair { "A", "A" }, std::pair { "A", "N" } })
        rows.appendRecord(
            { { u"CALC_YES"_s, QString::fromLatin1(calc) }, { u"BUDG_LOCK"_s, QString::fromLatin1(lock) } });
    platform::DataGrid grid;
    grid.setDataSet(&rows);
    // The third value names the column that must hold A for the picture to be drawn at all.
    registers::showIconColumns(grid, { { u"BUDG_LOCK"_s, RowIcon::Lock, u"CALC_YES"_s } });
    const int column = grid.dataModel()->modelColumn(u"BUDG_LOCK"_s);
    // Gives the index of the picture in the grid's list, where 0 stands for A and 1 for N, or -1
    // when the cell has none.
    const auto shown = [&](int row) { return grid.iconAt(grid.model()->index(row, column)); };
    EXPECT_EQ(shown(0), -1) << "not in the calculation: no lock drawn";
    EXPECT_EQ(shown(1), 0); // the lock of "A"
    EXPECT_EQ(shown(2), 1); // the open lock of "N"
}

} // namespace
