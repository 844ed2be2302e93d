// The report preview is a module the windows load when a preview is first made: a program folder
// without it must tell the user and go on, before any question or read. The program runs itself
// again over a folder of links to the build's libraries without the module, found first through
// LD_LIBRARY_PATH; the module loader looks beside the wire library it loaded from there.
#include "../app/AppFixture.h"
#include "platform/LoadableModule.h"
#include "platform/MessageBoxes.h"
#include "projectinfo/u_repProjectDetail.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <dlfcn.h>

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
    Dl_info wire {};
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&platform::loadModuleEntry), &wire), 0);
    const QDir built = QFileInfo(QString::fromLocal8Bit(wire.dli_fname)).absoluteDir();
    ASSERT_TRUE(built.exists(QString::fromUtf8(KORMID_PRINT_MODULE))) << "the module is not built";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const QFileInfo& library : built.entryInfoList({ u"*.so*"_s }, QDir::Files)) {
        if (library.fileName() != QString::fromUtf8(KORMID_PRINT_MODULE))
            ASSERT_TRUE(QFile::link(library.absoluteFilePath(), folder.filePath(library.fileName())));
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChild), u"1"_s);
    environment.insert(u"LD_LIBRARY_PATH"_s, folder.path());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
        { u"--gtest_filter=PrintModuleMissingTest.ThePreviewIsRefusedWithAnErrorAndNothingIsAskedOrRead"_s });
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The case ran in the child, not skipped there too.
    EXPECT_TRUE(output.contains("[       OK ] PrintModuleMissingTest.")) << output.toStdString();
    EXPECT_FALSE(output.contains("SKIPPED ]")) << output.toStdString();
}

} // namespace
