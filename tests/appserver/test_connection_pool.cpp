#include "RawConnection.h"
#include "ServerFixture.h"

using ConnectionsTest = ServerFixture;

// An office behind one address may hold many connections: by default no address has a share, and
// slow connections from it neither shut out its other clients nor starve anyone's calls.
TEST_F(ConnectionsTest, ByDefaultManySlowConnectionsFromOneAddressShutNobodyOut)
{
    restart([](appserver::ServerConfig& c) { c.headerSeconds = 60; });
    const std::string sid = session("admin");
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 200; ++i) {
        held.push_back(std::make_unique<RawConnection>(m_port, "127.0.0.2"));
        ASSERT_TRUE(held.back()->connected());
        held.back()->send("POST /datasnap"); // a request begun, never finished
    }
    // Another client of the same address is served at once.
    RawConnection office(m_port, "127.0.0.2");
    office.send("POST /datasnap/rest/TdsnSystem/%22getUserInfo%22/ HTTP/1.1\r\nHost: x\r\nPragma: dssession="
        + sid + "\r\nContent-Length: 18\r\nConnection: close\r\n\r\n{\"_parameters\":[]}");
    const std::string answer = office.receiveAnswer();
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 200") << answer;
    for (const auto& h : held) {
        bool closed = false;
        h->receive(0, &closed);
        EXPECT_FALSE(closed);
    }
    EXPECT_EQ(result(sid, "TdsnProjectPlaces", "getRecordCount", { "DEFAULT" }), 7);
}

// Where the optional limit is set, one address holds at most its share of connections; further
// ones are closed at once, and clients from other addresses are served meanwhile.
TEST_F(ConnectionsTest, WithTheOptionalLimitOneAddressHoldsItsShare)
{
    restart([](appserver::ServerConfig& c) {
        c.headerSeconds = 60;
        c.connectionsPerAddress = 3;
    });
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<RawConnection>(m_port, "127.0.0.2"));
        ASSERT_TRUE(held.back()->connected());
        held.back()->send("POST /datasnap"); // a request begun, never finished
    }
    RawConnection extra(m_port, "127.0.0.2");
    ASSERT_TRUE(extra.connected());
    bool closed = false;
    extra.receive(HangGuardMs, &closed);
    EXPECT_TRUE(closed);
    for (const auto& h : held) {
        bool heldClosed = false;
        h->receive(0, &heldClosed);
        EXPECT_FALSE(heldClosed);
    }
    EXPECT_EQ(open("admin", adminPassword).status, 200);

    // Once one of them ends, its address may connect again.
    held.pop_back();
    const std::string request = "POST /datasnap/rest/DSAdmin/%22GetPlatformName%22/ HTTP/1.1\r\nHost: x\r\n"
                                "Content-Length: 0\r\nConnection: close\r\n\r\n";
    std::string answer;
    const auto end = std::chrono::steady_clock::now() + HangGuard;
    while (answer.empty() && std::chrono::steady_clock::now() < end) {
        RawConnection again(m_port, "127.0.0.2");
        again.send(request);
        answer = again.receiveAnswer();
    }
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 401") << answer;
}
