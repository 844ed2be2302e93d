/*
 * Exercises the online update: which addresses are allowed, the download, the unpacking and the
 * start of the updater. Archives are built in memory and served by a small HTTP server on the
 * loopback address, and unpacking happens below a temporary folder. The updater is a shell script
 * that runs detached, so its effect is seen through a marker file.
 */
#include "UpdateArchives.h"
#include "app/u_ClientUpdate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <httplib.h>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

class ClientUpdateUnpack : public testing::Test {
protected:
    QTemporaryDir base;
    TClientUpdate update { u"127.0.0.1"_s };
    std::vector<int> steps;

    QString unpack(const QByteArray& zip)
    {
        // Appends the reported steps without clearing earlier ones, so an exact comparison of
        // steps fits a single call per test.
        return update.unpack(zip, base.path(), [this](int s) { steps.push_back(s); });
    }
};

} // namespace

TEST_F(ClientUpdateUnpack, UnpacksTheUpdaterIntoAPrivateFolderAndStartsIt)
{
    const QString marker = base.filePath(u"started"_s);
    const QString updater = unpack(makeZip(
        { { "KormidClientUpdate/readme.txt", "x", {} }, { UpdaterPath, updaterScript(marker), {} } }));

    EXPECT_EQ(steps, (std::vector<int> { 1, 2, 3 }));
    const QFileInfo info(updater);
    EXPECT_TRUE(info.isExecutable());
    EXPECT_EQ(info.dir().dirName(), u"KormidClientUpdate"_s);
    // The updater sits in KormidClientUpdate inside the unpack folder, so one level up is the
    // folder that held the archive.
    const QString folder = info.dir().absolutePath() + u"/.."_s;
    EXPECT_FALSE(QFile::exists(folder + u"/KormidClientUpdate.zip"_s))
        << "the archive is removed after unpacking";
    // The mask keeps just the read and write bits for other users; an empty result means neither
    // is set.
    EXPECT_EQ(
        QFile(QDir(folder).absolutePath()).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther),
        QFileDevice::Permissions());

    // The folder is passed without a final slash and the marker holds "/opt/kormid/", so
    // startUpdater has to add it.
    TClientUpdate::startUpdater(updater, u"/opt/kormid"_s);
    EXPECT_EQ(waitForMarker(marker), "/opt/kormid/");
}

TEST_F(ClientUpdateUnpack, RefusesArchivesThatLeaveTheFolderOrLackTheUpdater)
{
    // The absolute row names this path directly, and the link row reaches it because
    // KormidClientUpdate points at base, making KormidClientUpdate/escaped the same file.
    const QString outside = base.filePath(u"escaped"_s);
    const struct {
        const char* name;
        std::vector<ZipEntry> entries;
    } cases[] = {
        { "parent folder", { { "../escaped", "x", {} }, { UpdaterPath, "x", {} } } },
        { "absolute path", { { outside.toStdString(), "x", {} }, { UpdaterPath, "x", {} } } },
        { "through a symbolic link",
            { { "KormidClientUpdate", "", base.path().toStdString() },
                { "KormidClientUpdate/escaped", "x", {} } } },
        { "no updater", { { "KormidClientUpdate/readme.txt", "x", {} } } },
        { "updater is a link", { { UpdaterPath, "", "/bin/sh" } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(unpack(makeZip(c.entries)), TUpdateUnpackError);
        // The exception alone is not enough, since an entry could have been written before it was
        // thrown. The first two rows include an updater, so their refusal cannot come from a
        // missing one.
        EXPECT_FALSE(QFile::exists(outside));
    }
    EXPECT_THROW(unpack("not an archive at all"), TUpdateUnpackError);
}

TEST(ClientUpdate, StartingAMissingUpdaterFails)
{
    EXPECT_THROW(TClientUpdate::startUpdater(u"/nonexistent/KormidClientUpdater"_s, u"/opt/kormid/"_s),
        TUpdaterStartError);
}

TEST(ClientUpdate, AllowsHttpsAnywhereAndHttpOnlyFromTheServersHost)
{
    // Mixed case here and lower case in the table show that the host is compared without regard to
    // case; port 8080 shows that the port does not matter. An address without a scheme is refused
    // even though its host matches.
    const TClientUpdate update(u"AppServer.example"_s);
    const struct {
        QString address;
        bool allowed;
    } cases[] = {
        { u"https://downloads.example/k.zip"_s, true },
        { u"http://appserver.example:8080/k.zip"_s, true },
        { u"http://downloads.example/k.zip"_s, false },
        { u"ftp://appserver.example/k.zip"_s, false },
        { u"file:///etc/passwd"_s, false },
        { QString(), false },
        { u"appserver.example/k.zip"_s, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        EXPECT_EQ(update.isAllowedSource(c.address), c.allowed);
    }
}

TEST(ClientUpdate, DownloadsFromTheFirstLinkThatAnswers)
{
    httplib::Server server;
    server.Get("/ok", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("ARCHIVE", "application/zip");
    });
    server.Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/ok"); });
    // Binding comes before the thread starts, so the port is known when the links are built.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    // Waits until the server is running, so that neither the downloads nor stop come too early.
    while (!server.is_running())
        std::this_thread::yield();
    const QString base = u"http://127.0.0.1:%1"_s.arg(port);

    const TClientUpdate update(u"127.0.0.1"_s);
    qint64 received = 0;
    const auto progress = [&](qint64 r, qint64) { received = r; };
    EXPECT_EQ(update.download({ u"http://localhost:%1/ok"_s.arg(port), base + u"/moved"_s,
                                  base + u"/missing"_s, QString(), base + u"/ok"_s },
                  progress),
        "ARCHIVE");
    // The last progress call reports the length of "ARCHIVE", 7 bytes.
    EXPECT_EQ(received, 7);
    EXPECT_THROW(update.download({ base + u"/moved"_s, QString() }, progress), TUpdateDownloadError);
    // The address works, but the host differs from the configured one, so the sole link is refused
    // and the download fails.
    EXPECT_THROW(TClientUpdate(u"elsewhere"_s).download({ base + u"/ok"_s }, progress), TUpdateDownloadError);

    // stop ends listen_after_bind, which lets join return; destroying a thread still joinable
    // would terminate the program. The checks above are non-fatal, so a failed one still gets
    // here.
    server.stop();
    thread.join();
}
