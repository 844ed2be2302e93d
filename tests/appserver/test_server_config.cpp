#include "RawConnection.h"
#include "ServerFixture.h"
#include "appserver/store/ServerConfig.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

using namespace Qt::StringLiterals;
using appserver::ConfigError;
using appserver::ServerConfig;

namespace {

constexpr qint64 MiB = 1024 * 1024;

// What an account may hold, as the configuration leaves it.
struct Shares {
    qint64 answer;
    qint64 spill;
    qint64 body;
    int logins;
};

struct ConfigCase {
    const char* what;
    QString text;
    std::optional<Shares> accepted; // or refused:
    QString at; // "origin:line:"
    QString names; // a key the message must name
};

} // namespace

// The room of one account follows a total set alone (keeping its default part of it, a quarter,
// where the total is below it), is refused set at or above its total, and the longest body of a
// call must fit in one account's room for bodies. A refusal names the line that made the values
// disagree and the key set there.
TEST(ServerConfigBounds, SharesFollowTheirTotalsAndABodyMustFitItsRoom)
{
    const ConfigCase cases[] = {
        { "the defaults", u"[server]\n"_s, Shares { 256 * MiB, 256 * MiB, 64 * MiB, 8 }, {}, {} },
        { "an answer total alone below the share: the share keeps a quarter of it",
            u"[server]\nanswerBytesTotal = 134217728\n"_s, Shares { 32 * MiB, 256 * MiB, 64 * MiB, 8 }, {},
            {} },
        { "a total alone above the share leaves the share", u"[server]\nspillBytesTotal = 4294967296\n"_s,
            Shares { 256 * MiB, 256 * MiB, 64 * MiB, 8 }, {}, {} },
        { "a spill total alone equal to the share", u"[server]\nspillBytesTotal = 268435456\n"_s,
            Shares { 256 * MiB, 64 * MiB, 64 * MiB, 8 }, {}, {} },
        { "a login queue alone: one account may fill it", u"[server]\nloginQueue = 4\n"_s,
            Shares { 256 * MiB, 256 * MiB, 64 * MiB, 4 }, {}, {} },
        { "a body as long as the account's room", u"[server]\nmaxBodyBytes = 67108864\n"_s,
            Shares { 256 * MiB, 256 * MiB, 64 * MiB, 8 }, {}, {} },
        { "a body total alone, with bodies short enough for its quarter",
            u"[server]\nmaxBodyBytes = 4194304\nbodyBytesTotal = 16777216\n"_s,
            Shares { 256 * MiB, 256 * MiB, 4 * MiB, 8 }, {}, {} },
        { "an answer share set equal to its total", u"[server]\nanswerBytesPerAccount = 1073741824\n"_s,
            std::nullopt, u"t:2:"_s, u"answerBytesPerAccount"_s },
        { "a total lowered below the share set before it",
            u"[server]\nbodyBytesPerAccount = 33554432\n\nbodyBytesTotal = 16777216\n"_s, std::nullopt,
            u"t:4:"_s, u"bodyBytesTotal"_s },
        { "a login share above its queue", u"[server]\nloginQueuePerAccount = 100\n"_s, std::nullopt,
            u"t:2:"_s, u"loginQueuePerAccount"_s },
        { "a body longer than the account's room", u"[server]\nmaxBodyBytes = 67108865\n"_s, std::nullopt,
            u"t:2:"_s, u"maxBodyBytes"_s },
        { "the account's room lowered below the body limit",
            u"[server]\nmaxBodyBytes = 8388608\nbodyBytesPerAccount = 4194304\n"_s, std::nullopt, u"t:3:"_s,
            u"bodyBytesPerAccount"_s },
        { "a body limit, then a body total whose quarter is below it",
            u"[server]\nmaxBodyBytes = 8388608\nbodyBytesTotal = 16777216\n"_s, std::nullopt, u"t:2:"_s,
            u"maxBodyBytes"_s },
        { "a body total alone whose quarter is below the default body limit",
            u"[server]\n# a small server\nbodyBytesTotal = 16777216\n"_s, std::nullopt, u"t:3:"_s,
            u"bodyBytesTotal"_s },
    };
    for (const ConfigCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.accepted) {
            try {
                const ServerConfig config = ServerConfig::parse(c.text, u"t"_s);
                EXPECT_EQ(config.answerBytesPerAccount, c.accepted->answer);
                EXPECT_EQ(config.spillBytesPerAccount, c.accepted->spill);
                EXPECT_EQ(config.bodyBytesPerAccount, c.accepted->body);
                EXPECT_EQ(config.loginQueuePerAccount, c.accepted->logins);
                EXPECT_LE(config.maxBodyBytes, config.bodyBytesPerAccount);
            } catch (const ConfigError& e) {
                ADD_FAILURE() << "refused: " << e.what();
            }
            continue;
        }
        try {
            ServerConfig::parse(c.text, u"t"_s);
            ADD_FAILURE() << "accepted";
        } catch (const ConfigError& e) {
            const QString message = QString::fromUtf8(e.what());
            EXPECT_TRUE(message.startsWith(c.at)) << e.what();
            EXPECT_TRUE(message.contains(c.names)) << e.what();
        }
    }
}

// The server's start reads its file: a refusal names the file itself.
TEST(ServerConfigBounds, ARefusalNamesTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"appserver.conf"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[server]\nport = 0\nmaxBodyBytes = 134217728\n");
    file.close();
    try {
        ServerConfig::load(path);
        ADD_FAILURE() << "accepted";
    } catch (const ConfigError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(path + u":3:"_s)) << e.what();
    }
}

// The connections reserved at start are read, 65536 at most, and 0 is taken: a server may reserve none.
TEST(ServerConfigBounds, ReservedConnectionsAreBounded)
{
    const struct {
        const char* line;
        std::optional<int> read; // or refused
    } cases[] = {
        { "", 65536 },
        { "reservedConnections = 0", 0 },
        { "reservedConnections = 64", 64 },
        { "reservedConnections = 65536", 65536 },
        { "reservedConnections = 65537", std::nullopt },
        { "reservedConnections = -1", std::nullopt },
        { "reservedConnections = many", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const QString text = u"[server]\n%1\n"_s.arg(QLatin1String(c.line));
        if (c.read) {
            EXPECT_EQ(ServerConfig::parse(text, u"t"_s).reservedConnections, *c.read);
            continue;
        }
        try {
            ServerConfig::parse(text, u"t"_s);
            ADD_FAILURE() << "accepted";
        } catch (const ConfigError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(u"t:2: not a number from 0 to 65536"_s))
                << e.what();
        }
    }
}

using ReservedConnectionsTest = ServerFixture;

// A server that reserved fewer connections than it is given, or none, holds and serves them all at
// once: the records past the reserved ones are made as the connections come.
TEST_F(ReservedConnectionsTest, ConnectionsPastTheReservedOnesAreServed)
{
    for (const int reserved : { 0, 2 }) {
        SCOPED_TRACE(reserved);
        restart([&](appserver::ServerConfig& c) {
            c.ioThreads = 2;
            c.reservedConnections = reserved;
            c.maxCallsPerSession = 64; // every connection's call of one session at once
        });
        const std::string sid = session("admin");
        std::vector<std::unique_ptr<RawConnection>> held;
        for (int i = 0; i < 16; ++i) {
            held.push_back(std::make_unique<RawConnection>(m_port));
            ASSERT_TRUE(held.back()->connected());
        }
        for (const auto& h : held)
            ASSERT_TRUE(h->send("POST /datasnap/rest/TdsnSystem/%22getUserInfo%22/ HTTP/1.1\r\nHost: x\r\n"
                                "Pragma: dssession="
                + sid + "\r\nContent-Length: 18\r\n\r\n{\"_parameters\":[]}"));
        for (const auto& h : held) {
            const std::string answer = h->receiveAnswer();
            EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 200") << answer;
        }
    }
}
