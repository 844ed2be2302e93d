#include "app/u_ClientUpdate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

struct ZipEntry {
    std::string path;
    std::string content;
    std::string symlinkTarget; // non-empty: a symbolic link
};

QByteArray makeZip(const std::vector<ZipEntry>& entries)
{
    std::vector<char> buffer(1 << 20);
    size_t used = 0;
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_open_memory(a, buffer.data(), buffer.size(), &used);
    for (const ZipEntry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.c_str());
        if (e.symlinkTarget.empty()) {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            archive_entry_set_size(entry, la_int64_t(e.content.size()));
        } else {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_perm(entry, 0777);
            archive_entry_set_symlink(entry, e.symlinkTarget.c_str());
        }
        archive_write_header(a, entry);
        if (!e.content.empty())
            archive_write_data(a, e.content.data(), e.content.size());
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
    return QByteArray(buffer.data(), qsizetype(used));
}

const std::string UpdaterPath = "KormidClientUpdate/KormidClientUpdater";

class ClientUpdateUnpack : public testing::Test {
protected:
    QTemporaryDir base;
    TClientUpdate update { u"127.0.0.1"_s };
    std::vector<int> steps;

    QString unpack(const QByteArray& zip)
    {
        return update.unpack(zip, base.path(), [this](int s) { steps.push_back(s); });
    }
};

} // namespace

TEST_F(ClientUpdateUnpack, UnpacksTheUpdaterIntoAPrivateFolderAndStartsIt)
{
    const QString marker = base.filePath(u"started"_s);
    const std::string script = "#!/bin/sh\nprintf '%s' \"$1\" > '" + marker.toStdString() + "'\n";
    const QString updater
        = unpack(makeZip({ { "KormidClientUpdate/readme.txt", "x", {} }, { UpdaterPath, script, {} } }));

    EXPECT_EQ(steps, (std::vector<int> { 1, 2, 3 }));
    const QFileInfo info(updater);
    EXPECT_TRUE(info.isExecutable());
    EXPECT_EQ(info.dir().dirName(), u"KormidClientUpdate"_s);
    const QString folder = info.dir().absolutePath() + u"/.."_s;
    EXPECT_FALSE(QFile::exists(folder + u"/KormidClientUpdate.zip"_s))
        << "the archive is removed after unpacking";
    EXPECT_EQ(
        QFile(QDir(folder).absolutePath()).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther),
        QFileDevice::Permissions());

    TClientUpdate::startUpdater(updater, u"/opt/kormid"_s);
    // The updater runs detached; wait for its trace rather than for a fixed time.
    for (int i = 0; i < 1000 && !QFile::exists(marker); ++i)
        QThread::msleep(10);
    QFile out(marker);
    for (int i = 0; i < 100 && out.size() == 0; ++i)
        QThread::msleep(10);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), "/opt/kormid/");
}

TEST_F(ClientUpdateUnpack, RefusesArchivesThatLeaveTheFolderOrLackTheUpdater)
{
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
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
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
    EXPECT_EQ(received, 7);
    EXPECT_THROW(update.download({ base + u"/moved"_s, QString() }, progress), TUpdateDownloadError);
    EXPECT_THROW(TClientUpdate(u"elsewhere"_s).download({ base + u"/ok"_s }, progress), TUpdateDownloadError);

    server.stop();
    thread.join();
}
