/*
 * Runs one test case again in a child process that sees a library folder lacking one module, then
 * judges the child by its exit and its printed results. A failed ASSERT leaves this function
 * alone, so the caller continues after it unless it checks for the failure itself.
 */
#include "support/WithoutModule.h"

#include "platform/LoadableModule.h"
#include "support/ChildTest.h"
#include "support/HangGuard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

void runWithoutModule(const char* module, const char* marker, const QString& testName)
{
    Dl_info wire {};
    // dladdr names the library file holding the loader's function, and so the build's folder; it
    // returns 0 on failure.
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&platform::loadModuleEntry), &wire), 0);
    const QDir built = QFileInfo(QString::fromLocal8Bit(wire.dli_fname)).absoluteDir();
    ASSERT_TRUE(built.exists(QString::fromUtf8(module))) << module << " is not built";
    // Must outlive the child, which loads its libraries through these links; it is removed when
    // the function returns.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const QFileInfo& library : built.entryInfoList({ u"*.so*"_s }, QDir::Files)) {
        if (library.fileName() != QString::fromUtf8(module))
            ASSERT_TRUE(QFile::link(library.absoluteFilePath(), folder.filePath(library.fileName())));
    }
    QProcess child;
    QProcessEnvironment environment = childTestEnvironment();
    environment.insert(QString::fromLatin1(marker), u"1"_s);
    environment.insert(u"LD_LIBRARY_PATH"_s, folder.path());
    child.setProcessEnvironment(environment);
    // Both streams in one, so that a failure message shows the child's errors among its test
    // results.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), { u"--gtest_filter="_s + testName });
    ASSERT_TRUE(child.waitForFinished(HangGuardMs));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The case ran in the child, not skipped there too.
    EXPECT_TRUE(output.contains("[       OK ] " + testName.toUtf8())) << output.toStdString();
    EXPECT_FALSE(output.contains("SKIPPED ]")) << output.toStdString();
}
