// The checks every declared register must pass, run over the whole catalogue: a new register
// gets them by being declared.
#include "app/SessionFakes.h"
#include "app/u_WindowCatalog.h"
#include "budget/u_BudgetWindows.h"
#include "project/u_Project.h"
#include "registers/u_Registers.h"
#include "registers/u_dlgRegister.h"

#include <QApplication>
#include <QPushButton>
#include <gtest/gtest.h>
#include <set>

using namespace Qt::StringLiterals;
using namespace registers;

namespace {

// The registers of the subsystems above the toolkit join the catalogue as the program starts.
const bool budgetDeclared = (registerBudgetWindows(), true);
// The comma expression runs the registration for its side effect and leaves `true` to initialise
// the constant. It happens during static initialisation, so these registers are already in the
// catalogue when the parameter range at the end of the file is evaluated.
const bool projectDeclared = (registerProjectWindows(), true);

// The parameter is a position in declaredRegisters(), so each declared register gets its own run
// of every TEST_P below.
class DeclaredRegister : public testing::TestWithParam<size_t> {
protected:
    const Declaration& decl() const { return *declaredRegisters().at(GetParam()); }
};

} // namespace

// insert() answers false for a value already in the set, so the second register to use a window
// name or menu action fails, with its name in the trace. Empty menu actions are passed over, so
// registers without one do not clash.
TEST(DeclaredRegisters, NamesMenuActionsAndRightWordsAreUnique)
{
    std::set<QString> windows, menus;
    for (const Declaration* d : declaredRegisters()) {
        SCOPED_TRACE(d->name.toStdString());
        EXPECT_TRUE(windows.insert(d->windowName()).second);
        if (!d->menuAction.isEmpty())
            EXPECT_TRUE(menus.insert(d->menuAction).second);
    }
    // With an empty catalogue the loop above would pass without checking anything.
    EXPECT_FALSE(declaredRegisters().empty());
}

TEST(DeclaredRegisters, TheMenuOpensTheBudgetRegistersForAnyOfTheirRights)
{
    registerRegisterWindows();
    struct Case {
        const char* action;
        const char* detailRight;
    };
    for (const Case& c :
        { Case { "actFinancial", "Role_Financial_Source_New" }, Case { "actCapital", "Role_Capital_Project" },
            Case { "actCapitalOO", "Role_Capital_OO_Project" } }) {
        SCOPED_TRACE(c.action);
        EXPECT_NE(TWindowCatalog::instance().modal(QLatin1String(c.action)), nullptr);
        EXPECT_TRUE(TWindowCatalog::instance()
                        .modalRights(QLatin1String(c.action))
                        .contains(QLatin1String(c.detailRight)));
    }
    // The catalogue is shared by the whole process, so what this test registered is taken out
    // again.
    TWindowCatalog::instance().clear();
}

// Checks the declaration against itself first and then against the proxy it creates. The proxy and
// the id column are asserted, not just expected, because the code below calls the one and
// dereferences the other.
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
    // A register with a scope needs either keyed calls or a scope column.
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
    // The loop runs over the numeric values from InitModule to Search, so an operation placed
    // outside that range would not be checked.
    for (int op = int(Operation::InitModule); op <= int(Operation::Search); ++op)
        EXPECT_FALSE(d.logName(Operation(op)).isEmpty());

    // The module has the writes its actions make, and the record takes its id.
    FakeServerChannel channel;
    channel.open({});
    const auto proxy = d.proxy(channel);
    using W = TRegisterProxy::Write;
    // A register with a dialog of its own is excused from Add and Update here; Delete and Renew
    // are required whenever their actions are declared.
    if (d.has(New) && !d.dialog)
        EXPECT_TRUE(proxy->has(W::Add));
    if (d.has(Edit) && !d.dialog)
        EXPECT_TRUE(proxy->has(W::Update));
    if (d.has(Delete))
        EXPECT_TRUE(proxy->has(W::Delete));
    if (d.has(Renew))
        EXPECT_TRUE(proxy->has(W::Renew));
    // The actions are bit flags, and one of these five is enough to require a record. A register
    // with none of them may do without.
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
        // A control with a focus proxy passes the focus on, and focusWidget() then names the
        // proxy, so the proxy is what must be remembered. Hidden fields were skipped above and
        // read-only ones do not count as a place to start typing.
        if (!first && f.kind != Field::Kind::ReadOnly)
            first = control->focusProxy() ? control->focusProxy() : control;
    }
    dialog.show();
    EXPECT_EQ(dialog.focusWidget(), first);
    const bool anyRequired
        = std::any_of(d.fields.begin(), d.fields.end(), [](const Field& f) { return f.required; });
    if (anyRequired)
        EXPECT_FALSE(dialog.btnOk()->isEnabled()) << "an empty new record cannot be saved";
}

// Each instance is named after its register, so a failure shows which one is wrong. GoogleTest
// accepts only unique names of letters, digits and underscores here, which therefore binds the
// register names too.
INSTANTIATE_TEST_SUITE_P(Catalogue, DeclaredRegister, testing::Range(size_t(0), declaredRegisters().size()),
    [](const testing::TestParamInfo<size_t>& info) {
        return declaredRegisters().at(info.param)->name.toStdString();
    });
