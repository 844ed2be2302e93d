// The report preview is a module the windows load when a preview is first made: a program folder
// without it must tell the user and go on, before any question or read.
#include "../app/AppFixture.h"
#include "platform/MessageBoxes.h"
#include "projectinfo/u_repProjectDetail.h"
#include "support/WithoutModule.h"

namespace {

using platform::MessageBoxes;

constexpr char kChild[] = "KORMID_PRINT_MODULE_MISSING";

class PrintModuleMissingTest : public AppFixture { };

TEST_F(PrintModuleMissingTest, ThePreviewIsRefusedWithAnErrorAndNothingIsAskedOrRead)
{
    if (qEnvironmentVariableIsEmpty(kChild))
        GTEST_SKIP() << "run by PrintModuleMissingRun";
    writeAppConfig("<debugLevel>2</debugLevel>");
    const auto app = makeApp();
    MessageBoxes::reset();
    bool asked = false;
    TrepProjectDetail::setSectionChooser([&](QWidget*) {
        asked = true;
        return TProjectDetailSections {};
    });
    // No server: a read would fail and show a box of its own.
    EXPECT_EQ(TrepProjectDetail::Execute(*app, 1, 1), nullptr);
    EXPECT_FALSE(asked);
    ASSERT_EQ(MessageBoxes::shown().size(), 1);
    EXPECT_EQ(MessageBoxes::shown().front().kind, MessageBoxes::Kind::Error);
    EXPECT_EQ(MessageBoxes::shown().front().text,
        u"Náhled sestavy nelze zobrazit, modul tisku se nepodařilo načíst."_s);
    const QStringList entries = logEntries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_TRUE(
        entries.front().startsWith(u"Error>TrepProjectDetail.Execute>the print module cannot be loaded"_s))
        << entries.front().toStdString();
    MessageBoxes::reset();
}

TEST(PrintModuleMissingRun, TheProgramWithoutTheModuleGoesOn)
{
    if (!qEnvironmentVariableIsEmpty(kChild))
        GTEST_SKIP() << "the run itself";
    runWithoutModule(KORMID_PRINT_MODULE, kChild,
        u"PrintModuleMissingTest.ThePreviewIsRefusedWithAnErrorAndNothingIsAskedOrRead"_s);
}

} // namespace
