// The checks every declared register must pass, run over the whole catalogue: a new register
// gets them by being declared.
#include "app/SessionFakes.h"
#include "app/u_WindowCatalog.h"
#include "platform/widgets/FieldNames.h"
#include "server/JsonCodec.h"
#include "toolkit/u_Registers.h"
#include "toolkit/u_dlgRegister.h"
#include "toolkit/u_dmRegister.h"
#include "toolkit/u_frmRegister.h"
#include "u_SubsystemWindows.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <gtest/gtest.h>
#include <set>

using namespace Qt::StringLiterals;
using namespace registers;

namespace {

// The registers of the subsystems above the toolkit join the catalogue as the program starts.
const bool declared = (registerSubsystemWindows(), true);

// The parameter is an index into declaredRegisters(), looked up anew by decl(); at() throws on an
// index past the end.
class DeclaredRegister : public testing::TestWithParam<size_t> {
protected:
    const Declaration& decl() const { return *declaredRegisters().at(GetParam()); }
};

constexpr qint64 ActiveId = 101;
constexpr qint64 ArchivedId = 102;

// Every call of whatever module the register talks to answers from two rows, an active and an
// archived one; the count says two.
void serveTwoRows(FakeServerChannel& channel)
{
    platform::ResultTable rows;
    rows.columns = { { u"ID"_s, platform::FieldType::Int64 },
        { u"STATE"_s, platform::FieldType::WideString, platform::FieldSubType::None, 1 } };
    rows.rows = { { qlonglong(ActiveId), u"A"_s }, { qlonglong(ArchivedId), u"N"_s } };
    // The rows are captured by value because the channel keeps this handler after the function has
    // returned.
    channel.otherwise([rows](const QString& method, const std::vector<platform::MethodValue>&,
                          platform::ResultKind kind) -> platform::MethodValue {
        switch (kind) {
        case platform::ResultKind::Table:
            return rows;
        case platform::ResultKind::Int64:
            return qint64(2);
        case platform::ResultKind::Text:
            return QString();
        case platform::ResultKind::None:
            return platform::NoValue {};
        // Any other kind of result ends in an error that names the method, so the call that needs
        // an answer can be told.
        default:
            throw platform::ServerError(
                platform::ServerError::Unspecified, u"Test: no answer for "_s + method);
        }
    });
}

// The register as its callers open it in picker mode: a project tab's with a project and a version,
// a stand-alone one as its window, a level of a chain as its list.
struct OpenPicker {
    // Owns the opened widgets; view and the pointer inside selected are plain pointers into it and
    // are valid only as long as it lives.
    std::unique_ptr<QWidget> window;
    TRegisterView* view = nullptr;
    std::function<const wire::Record*()> selected;

    OpenPicker(const Declaration& d, TdmAppSession& session)
    {
        if (d.scope == Scope::Project || d.scope == Scope::Version) {
            auto picker = std::make_unique<TRegisterPicker>(d, session, nullptr, 5, 7);
            view = picker->tab()->view();
            // The raw pointer is taken before the move. Moving the unique_ptr hands over ownership
            // but leaves the picker where it is, so the pointer stays good.
            selected = [p = picker.get()] { return p->Selected(); };
            window = std::move(picker);
        } else if (d.scope == Scope::None) {
            auto frm = std::make_unique<TfrmRegister>(d, session, nullptr, true);
            view = frm->view();
            selected = [f = frm.get()] { return f->Selected(); };
            window = std::move(frm);
        } else {
            // A level of a chain, under a parent list whose current row is active.
            window = std::make_unique<QWidget>();
            // The last flag sets picker mode: off for the parent, on for the level under test.
            // Both views are children of the plain window, which deletes them.
            auto* const parent = new TRegisterView(d, session, window.get(), { -1, -1, nullptr, false });
            view = new TRegisterView(d, session, window.get(), { -1, -1, nullptr, true });
            // The link is made before the parent opens, so the parent's load finds its follower in
            // place. The child is not opened here itself; its two rows have to come through the
            // link.
            view->followMaster(*parent);
            parent->open();
            selected = [v = view] { return v->Selected(); };
        }
    }
    // Null for a level of a chain, whose window is a plain widget; callers check this before they
    // ask for a result.
    QDialog* dialog() const { return qobject_cast<QDialog*>(window.get()); }
};

// The stores the register's calls named, by the method's last word.
std::map<QString, std::set<QString>> storesCalled(const FakeServerChannel& channel)
{
    std::map<QString, std::set<QString>> stores;
    for (const FakeServerChannel::Call& call : channel.calls()) {
        // back() on an empty list is undefined, so calls without parameters are left out first.
        if (call.params.empty())
            continue;
        // The store is taken to be the last parameter when that is a string; other calls are
        // passed over. A call TdsnX.getRecordCount ending in "DEFAULT" is noted as getRecordCount
        // with the set { DEFAULT }.
        const auto* store = std::get_if<QString>(&call.params.back());
        if (store)
            stores[call.method.section(u'.', -1)].insert(*store);
    }
    return stores;
}

} // namespace

TEST(DeclaredRegisters, NamesMenuActionsAndRightWordsAreUnique)
{
    std::set<QString> windows, menus;
    for (const Declaration* d : declaredRegisters()) {
        SCOPED_TRACE(d->name.toStdString());
        // insert() reports false in second when the name is already in the set, which is how a
        // duplicate shows.
        EXPECT_TRUE(windows.insert(d->windowName()).second);
        if (!d->menuAction.isEmpty())
            EXPECT_TRUE(menus.insert(d->menuAction).second);
    }
    // With an empty catalogue the loop above would check nothing and still pass.
    EXPECT_FALSE(declaredRegisters().empty());
}

// The financial sources open for any code of either list or the administrator's; the capital
// proposals for any contact, whose writes ask for their own codes.
TEST(DeclaredRegisters, TheMenuOpensTheBudgetRegistersForTheirCodes)
{
    registerRegisterWindows();
    struct Case {
        const char* action;
        QStringList codes;
    };
    for (const Case& c :
        { Case { "actFinancial",
              { u"Role_Financial_Donator_New"_s, u"Role_Financial_Donator_Edit"_s,
                  u"Role_Financial_Donator_Delete"_s, u"Role_Financial_Source_New"_s,
                  u"Role_Financial_Source_Edit"_s, u"Role_Financial_Source_Delete"_s, u"Role_Admin"_s } },
            Case { "actCapital", { u"Role_I_Am_Contact"_s } },
            Case { "actCapitalOO", { u"Role_I_Am_Contact"_s } } }) {
        SCOPED_TRACE(c.action);
        EXPECT_NE(TWindowCatalog::instance().modal(QLatin1String(c.action)), nullptr);
        // Both lists are sorted before they are compared, so the order of the codes is free, but a
        // missing, extra or repeated code fails.
        QStringList declared = TWindowCatalog::instance().modalRights(QLatin1String(c.action));
        QStringList expected = c.codes;
        declared.sort();
        expected.sort();
        EXPECT_EQ(declared, expected);
    }
    // The catalogue is one shared instance, so it is emptied again for the tests that run after
    // this one.
    TWindowCatalog::instance().clear();
}

// Checks the declaration on its own first, then against the proxy and record it creates. ASSERT
// stands where a later line would call or dereference what is missing; the rest are EXPECT, so one
// run tells all the other faults of a register.
TEST_P(DeclaredRegister, ItsPiecesFitTogether)
{
    const Declaration& d = decl();
    EXPECT_FALSE(d.name.isEmpty() || d.word.isEmpty() || d.caption.isEmpty());
    ASSERT_TRUE(d.proxy);
    ASSERT_NE(d.column(IdColumn), nullptr);
    EXPECT_FALSE(d.column(IdColumn)->visible) << "the id is never shown";
    // Only what can be archived has a state (the personnel list has none).
    if (d.has(Delete) || d.has(Renew))
        EXPECT_NE(d.column(u"STATE"_s), nullptr);
    for (const IconColumn& icon : d.icons)
        EXPECT_NE(d.column(icon.column), nullptr) << qPrintable(icon.column);
    // A register under a project, a version or a parent list needs a column to hang on, unless its
    // calls are keyed.
    if (d.scope != Scope::None && !d.calls.keyed())
        EXPECT_FALSE(d.scopeColumn.isEmpty());
    for (const Field& f : d.fields) {
        SCOPED_TRACE(f.column.toStdString());
        EXPECT_NE(d.column(f.column), nullptr);
        if (!f.idColumn.isEmpty())
            EXPECT_NE(d.column(f.idColumn), nullptr);
        if (f.kind == Field::Kind::Lookup)
            EXPECT_FALSE(f.lookupTable.isEmpty());
        if (f.kind == Field::Kind::Radio)
            EXPECT_FALSE(f.choices.empty());
    }
    // Walks the operations by number, so it relies on them being numbered without gaps from
    // InitModule to Search; one added after Search would need the end of the loop moved.
    for (int op = int(Operation::InitModule); op <= int(Operation::Search); ++op)
        EXPECT_FALSE(d.logName(Operation(op)).isEmpty());

    // The module has the writes its actions make, and the record takes its id.
    FakeServerChannel channel;
    channel.open({});
    const auto proxy = d.proxy(channel);
    using W = TRegisterProxy::Write;
    // A register with a dialog of its own is excused from having Add and Update in the proxy, but
    // not from Delete and Renew below.
    if (d.has(New) && !d.dialog)
        EXPECT_TRUE(proxy->has(W::Add));
    if (d.has(Edit) && !d.dialog)
        EXPECT_TRUE(proxy->has(W::Update));
    if (d.has(Delete))
        EXPECT_TRUE(proxy->has(W::Delete));
    if (d.has(Renew))
        EXPECT_TRUE(proxy->has(W::Renew));
    // The actions are bits, so any one of the five is enough to require a record. It must exist
    // before setId() is given a reference to it.
    if (d.actions & (New | Edit | Delete | Renew | Select)) {
        const auto record = d.record.create();
        ASSERT_NE(record, nullptr);
        d.record.setId(*record, 42);
    }
}

TEST_P(DeclaredRegister, ItsDialogHasANamedControlPerFieldAndOpensOnTheFirstEditableOne)
{
    const Declaration& d = decl();
    if (d.dialog || d.fields.empty())
        GTEST_SKIP() << "a dialog of its own";
    TestSession session;
    TdlgRegister dialog(d, session, nullptr);
    QWidget* first = nullptr;
    for (const Field& f : d.fields) {
        SCOPED_TRACE(f.column.toStdString());
        if (f.kind == Field::Kind::Hidden)
            continue;
        QWidget* control = dialog.control(f.column);
        ASSERT_NE(control, nullptr);
        EXPECT_FALSE(control->objectName().isEmpty());
        // A control made of several widgets hands its focus to a proxy, and the proxy is then what
        // the dialog reports as focused.
        if (!first && f.kind != Field::Kind::ReadOnly)
            first = control->focusProxy() ? control->focusProxy() : control;
    }
    platform::widgets::installFieldNames();
    dialog.show();
    // focusWidget() names the child that holds the focus inside this window, so the check does not
    // need the window to be the active one.
    EXPECT_EQ(dialog.focusWidget(), first);
    // A screen reader tells each labelled field by its label, one in a row of fields as well.
    for (const Field& f : d.fields) {
        if (f.kind == Field::Kind::Hidden || f.kind == Field::Kind::Check || f.label.isEmpty())
            continue;
        SCOPED_TRACE(f.column.toStdString());
        // The expected name is the label without outer spaces and one closing colon: "Name: "
        // becomes "Name".
        QString label = f.label.trimmed();
        if (label.endsWith(u':'))
            label.chop(1);
        EXPECT_EQ(dialog.control(f.column)->accessibleName(), label);
    }
    const bool anyRequired
        = std::any_of(d.fields.begin(), d.fields.end(), [](const Field& f) { return f.required; });
    if (anyRequired)
        EXPECT_FALSE(dialog.btnOk()->isEnabled()) << "an empty new record cannot be saved";
}

// The archived row is tried first, while nothing has been picked yet, so a null selection proves
// that the refused pick left no trace. The active row is then picked in the same window.
TEST_P(DeclaredRegister, InPickerModeOnlyAnActiveRowIsPickedAndFillsSelected)
{
    const Declaration& d = decl();
    if (!d.has(Select))
        GTEST_SKIP() << "no picker";
    TestSession session;
    // Logged in without any rights: picking a row must not depend on one.
    session.setTestLogin({});
    serveTwoRows(*session.channel);
    const OpenPicker picker(d, session);
    QAction* const select = picker.view->action(Select);
    ASSERT_NE(select, nullptr);
    EXPECT_TRUE(select->isVisible()) << "a picker shows its select";
    platform::DataSet& rows = *picker.view->dmData()->md();
    ASSERT_EQ(rows.recordCount(), 2);

    // Without a STATE column no row can be told as archived, so only the active pick is tried.
    if (d.column(u"STATE"_s)) {
        ASSERT_TRUE(rows.locate(u"ID"_s, { ArchivedId }));
        // The action's state is brought up to the row just located before it is read.
        picker.view->UpdateControls();
        EXPECT_FALSE(select->isEnabled()) << "an archived row";
        // Qt ignores trigger() on a disabled action, so neither the selection nor the dialog's
        // result may change.
        select->trigger();
        EXPECT_EQ(picker.selected(), nullptr);
        if (picker.dialog())
            EXPECT_NE(picker.dialog()->result(), QDialog::Accepted);
    }
    ASSERT_TRUE(rows.locate(u"ID"_s, { ActiveId }));
    picker.view->UpdateControls();
    ASSERT_TRUE(select->isEnabled()) << "an active row";
    select->trigger();
    const wire::Record* const chosen = picker.selected();
    ASSERT_NE(chosen, nullptr);
    // Whatever else the pick carries, it names the row.
    const wire::Json json = wire::toJson(chosen);
    ASSERT_TRUE(json.contains("fields"));
    // The record's type differs from register to register, so its id is read from the JSON form,
    // with the case of the name ignored.
    for (const auto& [name, value] : json["fields"].items())
        if (QString::fromStdString(name).compare(u"ID"_s, Qt::CaseInsensitive) == 0)
            EXPECT_EQ(value.get<qint64>(), ActiveId) << json.dump();
    if (picker.dialog())
        EXPECT_EQ(picker.dialog()->result(), QDialog::Accepted);
}

TEST_P(DeclaredRegister, TheListTheCountAndThePickerGoToTheirStores)
{
    const Declaration& d = decl();
    if (d.calls.keyed())
        GTEST_SKIP() << "reads through calls of its own";
    // Each mode gets a session of its own, so the calls of the list are not counted among those of
    // the picker.
    for (const bool asDialog : { false, true }) {
        if (asDialog && !d.has(Select))
            continue;
        SCOPED_TRACE(asDialog ? "picker" : "list");
        TestSession session;
        session.setTestLogin({});
        serveTwoRows(*session.channel);
        TRegisterView view(d, session, nullptr, { 5, 7, nullptr, asDialog });
        view.open();
        // The picker's store replaces the list's only in picker mode, and the count follows the
        // list unless it has its own. With store L, picker store P and no count store, the list
        // reads and counts in L and the picker in P; with a count store C, both count in C.
        const QString list = asDialog && !d.pickerStore.isEmpty() ? d.pickerStore : d.store;
        const QString count = d.countStore.isEmpty() ? list : d.countStore;
        auto stores = storesCalled(*session.channel);
        // The whole set is compared, so a call to a second store fails, and so does no call at
        // all, which leaves the set empty.
        EXPECT_EQ(stores[u"getRecordCount"_s], std::set<QString> { count });
        EXPECT_EQ(stores[u"getResultLimit"_s], std::set<QString> { list });
        // Filter and order calls may be absent; when made, they must name the same store as the
        // list.
        for (const QString& method : { u"setFiltr"_s, u"setOrder"_s })
            if (!stores[method].empty())
                EXPECT_EQ(stores[method], std::set<QString> { list }) << qPrintable(method);
        EXPECT_EQ(view.dmData()->saveStore(), d.saveStore.isEmpty() ? list : d.saveStore);
    }
}

// googletest evaluates the range when it registers the tests in main, after the static
// declarations above have filled the catalogue. A register declared later than that would get no
// tests.
INSTANTIATE_TEST_SUITE_P(Catalogue, DeclaredRegister, testing::Range(size_t(0), declaredRegisters().size()),
    [](const testing::TestParamInfo<size_t>& info) {
        // The register's name becomes part of the test's name, so googletest needs it to be unique
        // and made of letters, digits and underscores.
        return declaredRegisters().at(info.param)->name.toStdString();
    });
