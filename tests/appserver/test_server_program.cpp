#include "ServerFixture.h"
#include "ServerProgram.h"
#include "appserver/wire/Allocator.h"
#include "support/Sanitized.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <httplib.h>

using namespace Qt::StringLiterals;

using ServerProgramTest = ServerFixture;

namespace {

// The descriptors the process holds open on the database and its log.
int descriptorsOn(qint64 pid, const QString& database)
{
    const QString file = QFileInfo(database).canonicalFilePath();
    const QString folder = u"/proc/%1/fd"_s.arg(pid);
    int n = 0;
    for (const QString& fd : QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries)) {
        if (QFile::symLinkTarget(folder + u'/' + fd).startsWith(file))
            ++n;
    }
    return n;
}

} // namespace

// The program as an office runs it, a few times over: started on the demo, a user logs in and turns
// a page, the server falls quiet and gives the memory it freed back to the system, the database
// connections of the threads that served the calls among it, then its operator stops it (SIGTERM),
// and it ends of itself with status 0. Each round on the database the round before left.
TEST_F(ServerProgramTest, FallsQuietAfterACallGivesMemoryBackAndStopsCleanly)
{
#ifdef KORMID_THREAD_SANITIZED
    // The thread sanitizer fails its own check in the fork of this threaded test; the program it
    // would start is not the sanitized one anyway.
    GTEST_SKIP() << "the thread sanitizer fails on the fork that starts the program";
#endif
    const QString database = demoCopy(u"program.sqlite"_s);
    ASSERT_FALSE(database.isEmpty());
    const QByteArray config
        = "[server]\npasswordIterations = 1000\ndemoDay = 2026-06-01\nreservedConnections = 64\n"
          "[accounts]\nadmin = "
        + QByteArray(adminPassword) + "\n";
    const std::string credentials
        = "Basic " + QByteArray("1.0.0.1@kormid@admin:").append(adminPassword).toBase64().toStdString();
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        ServerProgram server(m_dir.path(), database, config, true);
        ASSERT_GT(server.port(), 0) << server.log().toStdString();
        httplib::Client client("127.0.0.1", server.port());
        client.set_keep_alive(true);
        const auto opened = client.Post("/datasnap/rest/DSAdmin/%22GetPlatformName%22/",
            { { "Authorization", credentials } }, R"({"_parameters":[]})", "text/plain");
        ASSERT_TRUE(opened && opened->status == 200)
            << (opened ? opened->body : httplib::to_string(opened.error())) << server.log().toStdString();
        const auto page = client.Post("/datasnap/rest/TdsnProject/%22getResultLimit%22/",
            { { "Pragma", opened->get_header_value("Pragma") } }, R"({"_parameters":[1,25,"DEFAULT"]})",
            "text/plain");
        ASSERT_TRUE(page && page->status == 200);
        const int afterCalls = descriptorsOn(server.pid(), database);
        EXPECT_TRUE(server.waitForLog(appserver::QuietGiveBackLine)) << server.log().toStdString();
        const QDeadlineTimer hang(HangGuard);
        while (descriptorsOn(server.pid(), database) >= afterCalls && !hang.hasExpired())
            QThread::msleep(20);
        EXPECT_LT(descriptorsOn(server.pid(), database), afterCalls) << "no connection closed once quiet";
        EXPECT_EQ(server.stop(), "") << server.log().toStdString();
    }
}
