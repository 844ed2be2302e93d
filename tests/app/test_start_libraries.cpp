#include "platform/XlsxBook.h"
#include "support/HangGuard.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <link.h>

using namespace Qt::StringLiterals;

namespace {

// Libraries the program loads only when first used: the spreadsheet writer with its zip library,
// the cipher library, the archive library, OpenSSL's TLS and cipher libraries, Qt's print support.
const char* const kLoadedLater[] = { "libxlsxwriter", "libminizip", "libcrypto++", "libarchive", "libssl",
    "libcrypto", "libQt6PrintSupport" };

// Whether `file` (a path or a file name) is the library `library` of any version.
bool isLibrary(const QString& file, const char* library)
{
    const QString name = QFileInfo(file).fileName();
    const QString stem = QString::fromLatin1(library) + u".so"_s;
    return name == stem || name.startsWith(stem + u'.');
}

// The file names the dynamic loader would load for the program, as ldd lists them.
QStringList startLibraries()
{
    QProcess client;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"LD_TRACE_LOADED_OBJECTS"_s, u"1"_s);
    client.setProcessEnvironment(environment);
    client.start(QString::fromUtf8(KORMID_CLIENT), {});
    if (!client.waitForFinished(HangGuardMs) || client.exitCode() != 0)
        return {};
    QStringList names;
    for (const QString& line : QString::fromLocal8Bit(client.readAllStandardOutput()).split(u'\n')) {
        const QString name = line.trimmed().section(u' ', 0, 0);
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

bool loadedInProcess(const char* library)
{
    struct Search {
        const char* library;
        bool found;
    } search { library, false };
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            s->found = s->found
                || (info->dlpi_name && isLibrary(QString::fromLocal8Bit(info->dlpi_name), s->library));
            return 0;
        },
        &search);
    return search.found;
}

TEST(StartLibrariesTest, TheProgramStartsWithoutTheLibrariesItLoadsOnFirstUse)
{
    const QStringList names = startLibraries();
    // The list is the loader's: the program's own Qt library is on it.
    ASSERT_TRUE(std::ranges::any_of(names, [](const QString& n) { return isLibrary(n, "libQt6Core"); }))
        << names.join(u' ').toStdString();
    for (const char* library : kLoadedLater)
        EXPECT_FALSE(std::ranges::any_of(names, [&](const QString& n) { return isLibrary(n, library); }))
            << library << " is loaded at the start";
}

TEST(StartLibrariesTest, TheSpreadsheetLibraryIsLoadedWithTheFirstBook)
{
    ASSERT_FALSE(loadedInProcess("libxlsxwriter"));
    QTemporaryDir dir;
    const QString path = dir.filePath(u"kniha.xlsx"_s);
    platform::XlsxBook book(path, dir.path(), false);
    book.text(0, 0, u"Název"_s, nullptr);
    book.close();
    EXPECT_GT(QFileInfo(path).size(), 0);
    EXPECT_TRUE(loadedInProcess("libxlsxwriter"));
}

} // namespace
