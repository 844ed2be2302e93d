// Uploads the server refuses before it has read them, through the client's own channel against
// the substitute server over http and https: the user gets the refusal's message, the program
// lives on, and the same channel carries the next call.
#include "../app/ClientOnServer.h"
#include "economy/u_EcoDocFiles.h"
#include "platform/HttpServerChannel.h"
#include "platform/ServerError.h"
#include "projectinfo/u_frmProjectDocs.h"
#include "server/u_RecProjectDocs.h"
#include "support/HangGuard.h"
#include "support/TestCertificate.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

constexpr const char* DvorakPassword = "Kormid-Dvorak-2026";

// The first value of a statement on the server's database.
QVariant onServer(const AppServerProcess& server, const QString& statement)
{
    return rowsOnServer(server, statement).value(0);
}

struct Target {
    qint64 version = 0;
    qint64 folder = 0;
};

// The active version of an active project, and its documents' folder.
Target documentTarget(const AppServerProcess& server)
{
    Target t;
    t.version = onServer(server,
        u"SELECT MAX(v.ID) FROM PP_PROJ p JOIN PP_PROJ_VER v ON v.ID_PROJ = p.ID AND v.VERSION = "
        "p.ACTIVE_VERSION WHERE p.STATE = 'A' AND v.STATE = 'A'"_s)
                    .toLongLong();
    t.folder
        = onServer(server, u"SELECT ID_DMS FROM PP_PROJ_VER WHERE ID = %1"_s.arg(t.version)).toLongLong();
    return t;
}

platform::ConnectionParams paramsFor(
    const AppServerProcess& server, bool https, const char* login, const char* password)
{
    platform::ConnectionParams p;
    p.add(platform::ConnectionParams::HostName, u"127.0.0.1"_s);
    p.add(platform::ConnectionParams::Port, QString::number(server.port()));
    p.add(platform::ConnectionParams::CommunicationProtocol, https ? u"https"_s : u"http"_s);
    p.add(platform::ConnectionParams::User,
        u"1.0.0.1@%1@%2"_s.arg(QLatin1String(AppServerProcess::Profile), QLatin1String(login)));
    p.add(platform::ConnectionParams::Password, QLatin1String(password));
    return p;
}

// Another user's upload under way, trickling its bytes, so that it keeps the server's one upload
// place while it lives.
class HeldUpload {
public:
    HeldUpload(const AppServerProcess& server, bool https, const Target& target)
        : m_client((https ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(server.port()))
    {
        TProjectDocsRecord record;
        record.VerId = target.version;
        record.ParentObjectId = target.folder;
        record.DisplayName = u"Pomalý"_s;
        record.FileName = u"pomaly.bin"_s;
        record.Extension = u"BIN"_s;
        const std::string credentials = (u"1.0.0.1@%1@%2:%3"_s.arg(QLatin1String(AppServerProcess::Profile),
                                             QLatin1String(AppServerProcess::AdminLogin),
                                             QLatin1String(AppServerProcess::AdminPassword)))
                                            .toUtf8()
                                            .toBase64()
                                            .toStdString();
        m_client.enable_server_certificate_verification(false);
        m_thread = std::thread(
            [this, https, credentials,
                start = R"({"_parameters":[)" + TProjectDocsRecord::ToJSON(&record).dump() + ",["] {
                // Refused while another upload had the place, it tries again.
                while (!m_stop) {
                    m_client.Post(
                        "/datasnap/rest/TdsnProjectDocs/%22addDoc%22/",
                        { { "Authorization", "Basic " + credentials } }, 50'000'000,
                        [&](size_t offset, size_t, httplib::DataSink& sink) {
                            if (offset == 0)
                                return sink.write(start.data(), start.size());
                            std::this_thread::sleep_for(std::chrono::milliseconds(50));
                            // Over https the server's session tickets make the socket readable too:
                            // there a refusal shows as a write that fails once the server closes.
                            pollfd answered { m_client.socket(), POLLIN, 0 };
                            if (m_stop || (!https && ::poll(&answered, 1, 0) != 0))
                                return false;
                            // Fast enough for the server's deadline of a body's next block.
                            static const std::string bytes = [] {
                                std::string b;
                                for (int i = 0; i < 128; ++i)
                                    b += "7,";
                                return b;
                            }();
                            return sink.write(bytes.data(), bytes.size());
                        },
                        "text/plain;charset=UTF-8");
                }
            });
    }
    ~HeldUpload()
    {
        m_stop = true;
        m_thread.join();
    }
    HeldUpload(const HeldUpload&) = delete;
    HeldUpload& operator=(const HeldUpload&) = delete;

private:
    httplib::Client m_client;
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

struct Refusal {
    const char* name; // of its test
    const char* what;
    bool sizeServer; // the server with the small document limit
    const char* login;
    const char* password;
    qint64 limit; // the client's own limit; 0: the one the server announced
    bool held; // another upload holds the server's one place
    bool byServer; // the server's refusal; otherwise the client's own before sending
    const char* message;
};

// A server's demo takes seconds to make, once a program: the refusals of one server are two apart,
// so that each of the program's four shards makes one (a shard takes every fourth test, and a
// refusal's http and https tests neighbour each other).
const Refusal refusals[] = {
    { "NoRightOnTheFolder", "no right on the folder", false, "dvorak", DvorakPassword, 0, false, true,
        "Nemáte oprávnění k této akci (vložení dokumentu projektu)" },
    { "LargerThanTheAnnouncedLimit", "larger than the limit the server announced", true,
        AppServerProcess::AdminLogin, AppServerProcess::AdminPassword, 0, false, false,
        "je větší než povolených" },
    { "TooManyUploadsAtOnce", "too many uploads at once", false, AppServerProcess::AdminLogin,
        AppServerProcess::AdminPassword, 0, true, true, "nahrává příliš mnoho dokumentů najednou" },
    // A client that does not know the limit sends the document, and the server refuses it from the
    // length its header declares.
    { "DeclaredLengthOverTheLimit", "a declared length over the server's limit", true,
        AppServerProcess::AdminLogin, AppServerProcess::AdminPassword, qint64(1) << 30, false, true,
        "tělo požadavku je příliš velké" },
};

// A refusal of the table over http or https: each a test of its own with its one server, so that
// the program's shards run them side by side.
class DocsRefusals : public testing::TestWithParam<std::tuple<int, bool>> { };

TEST_P(DocsRefusals, TheEarlyRefusalShowsItsMessageAndTheChannelGoesOn)
{
    const auto [index, https] = GetParam();
    const Refusal& r = refusals[index];
    SCOPED_TRACE(r.what);
    const TestCertificate certificate;
    const TestCertificate* tls = https ? &certificate : nullptr;
    const AppServerProcess server(r.sizeServer
            ? QByteArray("maxDocumentBytes = 512\nmaxBodyBytes = 1024\n")
            : "uploadsAtOnce = 1\n\n[accounts]\ndvorak = " + QByteArray(DvorakPassword) + "\n",
        tls);
    const platform::ChannelSettings settings { HangGuard, https ? certificate.certFile() : QString() };

    QTemporaryDir dir;
    auto file = [&](const QString& name, qint64 size) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // Bytes at their longest on the wire: "255," each.
        f.write(QByteArray(qsizetype(size), '\xff'));
        return f.fileName();
    };
    const std::pair<const char*, QString> documents[]
        = { { "1 kB", file(u"maly.bin"_s, 1024) }, { "15 MB", file(u"velky.bin"_s, 15 * 1024 * 1024) } };

    const Target target = documentTarget(server);
    ASSERT_GT(target.folder, 0);
    platform::HttpServerChannel channel(settings);
    channel.open(paramsFor(server, https, r.login, r.password));
    std::unique_ptr<HeldUpload> held;
    if (r.held) {
        held = std::make_unique<HeldUpload>(server, https, target);
        // Until the server has given the other upload its place, a trial goes through.
        const QDeadlineTimer hang(HangGuard);
        bool taken = false;
        while (!taken && !hang.hasExpired()) {
            try {
                uploadDocument(
                    channel, { target.version, target.folder, 0, u"Zkouška"_s, file(u"z.bin"_s, 1) });
            } catch (const platform::ServerError& e) {
                taken = e.message().contains(QString::fromUtf8(r.message));
                ASSERT_TRUE(taken) << e.what();
            }
        }
        ASSERT_TRUE(taken);
    }
    for (const auto& [size, path] : documents) {
        SCOPED_TRACE(size);
        const QString name = u"Odmítnutý %1"_s.arg(QLatin1String(size));
        const QString count = u"SELECT COUNT(*) FROM DMS_DOC WHERE DISPLAY_NAME = '%1'"_s.arg(name);
        try {
            uploadDocument(channel, { target.version, target.folder, 0, name, path }, r.limit);
            ADD_FAILURE() << "the upload was taken";
        } catch (const platform::ServerError& e) {
            EXPECT_TRUE(r.byServer) << e.what();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(r.message))) << e.what();
        } catch (const ecodocs::FileError& e) {
            EXPECT_FALSE(r.byServer) << e.what();
            EXPECT_NE(std::string(e.what()).find(r.message), std::string::npos) << e.what();
        }
        EXPECT_EQ(onServer(server, count).toInt(), 0);
        // The channel carries the next call.
        EXPECT_NO_THROW(channel.call(u"TdsnSystem.getRights"_s, {}, platform::ResultKind::Json));
    }
    held.reset();
    channel.close();
}

INSTANTIATE_TEST_SUITE_P(, DocsRefusals,
    testing::Combine(testing::Range(0, int(std::size(refusals))), testing::Bool()),
    [](const testing::TestParamInfo<std::tuple<int, bool>>& info) {
        return std::string(std::get<1>(info.param) ? "Https_" : "Http_")
            + refusals[std::get<0>(info.param)].name;
    });

} // namespace
