// A save whose answer never reaches the client, against the substitute server: the user is told that
// it may have been done, and saving it again stores it once.
#include "addressbook/u_frmExtOrganization.h"
#include "app/ClientOnServer.h"
#include "support/HangGuard.h"
#include "toolkit/u_ModalRunner.h"
#include "toolkit/u_RegisterView.h"
#include "toolkit/u_dlgRegister.h"
#include "toolkit/u_dmRegister.h"

#include <QAction>
#include <QLineEdit>
#include <atomic>
#include <functional>
#include <future>
#include <httplib.h>
#include <thread>

using namespace Qt::StringLiterals;
using platform::MessageBoxes;

namespace {

// Stands between the client and the server and holds the first call of one method until the test
// lets it go: the server then does the save after the client has given up waiting for its answer, as
// a server that stalled (a paused machine, a disk) and went on does. A server process stopped and
// resumed looks the same to the client, but the proxy holds exactly the save, not the opening of
// its session, and the test resumes it at a known point.
class StallingProxy {
public:
    StallingProxy(int serverPort, std::string stalledMethod)
        : m_serverPort(serverPort)
        , m_stalled(std::move(stalledMethod))
        , m_released(m_release.get_future().share())
    {
        m_server.Post(R"(/datasnap/rest/.*)",
            [this](const httplib::Request& req, httplib::Response& res) { pass(req, res); });
        // Bound and listening: a connection waits in the queue until the thread serves it.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~StallingProxy()
    {
        release();
        m_server.stop();
        m_thread.join();
    }

    int port() const { return m_port; }
    void release()
    {
        if (!m_releasedOnce.exchange(true))
            m_release.set_value();
    }
    // The held call's answer came back from the server (to a client that no longer waits).
    bool heldCallDone() { return m_heldDone.get_future().wait_for(HangGuard) == std::future_status::ready; }
    int calls() const { return m_calls; }

private:
    void pass(const httplib::Request& req, httplib::Response& res)
    {
        const bool stalled = req.path.find(m_stalled) != std::string::npos;
        if (stalled)
            ++m_calls;
        const bool hold = stalled && !m_heldOnce.exchange(true);
        if (hold)
            m_released.wait_for(HangGuard);
        httplib::Client server("127.0.0.1", m_serverPort);
        server.set_read_timeout(std::chrono::duration_cast<std::chrono::seconds>(HangGuard));
        httplib::Headers headers;
        for (const char* name :
            { "Pragma", "Authorization", "Accept", "X-DS-Filtered", "X-Kormid-Request-Key" })
            if (req.has_header(name))
                headers.emplace(name, req.get_header_value(name));
        const auto answer = server.Post(req.path, headers, req.body, req.get_header_value("Content-Type"));
        if (hold)
            m_heldDone.set_value();
        if (!answer) {
            res.status = 502;
            return;
        }
        res.status = answer->status;
        for (const char* name : { "Pragma", "X-DS-Filtered" })
            if (answer->has_header(name))
                res.set_header(name, answer->get_header_value(name));
        res.set_content(answer->body, answer->get_header_value("Content-Type"));
    }

    const int m_serverPort;
    const std::string m_stalled;
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    std::promise<void> m_release;
    std::shared_future<void> m_released;
    std::atomic<bool> m_releasedOnce = false;
    std::atomic<bool> m_heldOnce = false;
    std::promise<void> m_heldDone;
    std::atomic<int> m_calls = 0;
};

// Short, so that the client gives up soon; the held save waits for the test, not for a clock.
constexpr std::chrono::milliseconds ClientTimeout { 3000 };

// The substitute server, the proxy in front of it that holds the first call of one method, and a
// client logged in through the proxy, with no message boxes yet.
struct ClientBehindProxy {
    explicit ClientBehindProxy(const char* stalledMethod)
        : client({}, AppServerProcess::AdminLogin, AppServerProcess::AdminPassword,
            { [this, stalledMethod](const AppServerProcess& server) {
                 proxy = std::make_unique<StallingProxy>(
                     server.port(), std::string("\"") + stalledMethod + "\"");
                 return proxy->port();
             },
                platform::ChannelSettings { ClientTimeout, {} } })
    {
        EXPECT_TRUE(client.app->ServerConnected());
        MessageBoxes::reset();
    }
    std::unique_ptr<StallingProxy> proxy; // made while the client is
    ClientOnServer client;
};

} // namespace

// A new external organisation's save reaches the server, which answers it only after the client has
// given up. The client tells that the save may have been done and opens the card again with what was
// typed; saving it again stores the organisation once, found by its key.
TEST(UnansweredSave, ANewRecordSavedAgainAfterItsAnswerWasLostIsStoredOnce)
{
    ClientBehindProxy setup("addRecord");
    ClientOnServer& client = setup.client;
    StallingProxy* const proxy = setup.proxy.get();
    const QString name = u"Čerpadla Zábřeh s.r.o."_s;
    const QString stored = u"SELECT COUNT(*) FROM RO_EXT_SUBJ WHERE BUSSINESS_NAME = '%1'"_s.arg(name);

    TfrmExtOrganization window(*client.app, nullptr, false);
    int shown = 0;
    registers::setModalRunner([&](QDialog& given) {
        auto& card = dynamic_cast<TdlgRegister&>(given);
        ++shown;
        if (shown == 1) {
            card.findChild<QLineEdit*>(u"edtBUSSINESS_NAME"_s)->setText(name);
            card.findChild<QLineEdit*>(u"edtICO"_s)->setText(u"27082440"_s);
            return int(QDialog::Accepted);
        }
        if (shown > 2)
            return int(QDialog::Rejected);
        // Back with what was typed, after the message.
        EXPECT_EQ(card.findChild<QLineEdit*>(u"edtBUSSINESS_NAME"_s)->text(), name);
        EXPECT_EQ(MessageBoxes::shown().size(), 1u);
        // The server goes on and does the first save; the user saves again after it.
        proxy->release();
        EXPECT_TRUE(proxy->heldCallDone());
        EXPECT_EQ(client.behindTheClient(stored).toInt(), 1);
        return int(QDialog::Accepted);
    });
    window.view()->action(registers::New)->trigger();
    registers::setModalRunner({});

    EXPECT_EQ(shown, 2);
    ASSERT_EQ(MessageBoxes::shown().size(), 1u);
    const QString told = MessageBoxes::shown().front().text;
    EXPECT_TRUE(told.contains(u"neodpověděl do 3 sekund"_s)) << told.toStdString();
    EXPECT_TRUE(told.contains(u"Uložení možná proběhlo"_s)) << told.toStdString();
    EXPECT_EQ(proxy->calls(), 2);
    EXPECT_EQ(client.behindTheClient(stored).toInt(), 1);
    // The retry's answer is the first one: the list stands on the stored organisation.
    EXPECT_EQ(window.view()->dmData()->md()->value(u"BUSSINESS_NAME"_s).toString(), name);
    EXPECT_EQ(window.view()->dmData()->currentId(),
        client.behindTheClient(u"SELECT ID FROM RO_EXT_SUBJ WHERE BUSSINESS_NAME = '%1'"_s.arg(name))
            .toLongLong());
}

namespace {

// Lets the held save go on while the user reads the message, and waits until the server has done it:
// the card opens again on what the server then holds.
class ReleaseWhileTheMessageShows : public MessageBoxes::Presenter {
public:
    ReleaseWhileTheMessageShows(StallingProxy& proxy, std::function<void()> meanwhile)
        : m_proxy(proxy)
        , m_meanwhile(std::move(meanwhile))
    {
    }
    int show(MessageBoxes::Kind, const QString&, const QString&) override
    {
        m_proxy.release();
        EXPECT_TRUE(m_proxy.heldCallDone());
        m_meanwhile();
        return MessageBoxes::Ok;
    }

private:
    StallingProxy& m_proxy;
    const std::function<void()> m_meanwhile;
};

} // namespace

// An edit of an external organisation whose answer was lost: the card opens again on the record as
// the server now holds it (here with what the first save stored, and a phone another user changed
// meanwhile), and saving it from there is a new edit that is stored.
TEST(UnansweredSave, AnEditedRecordOpensAgainAsTheServerHoldsIt)
{
    ClientBehindProxy setup("updRecord");
    ClientOnServer& client = setup.client;
    StallingProxy* const proxy = setup.proxy.get();
    const qint64 firm
        = client.behindTheClient(u"SELECT MIN(ID) FROM RO_EXT_SUBJ WHERE STATE = 'A'"_s).toLongLong();
    const auto stored = [&](const char* column) {
        return client
            .behindTheClient(
                u"SELECT %1 FROM RO_EXT_SUBJ WHERE ID = %2"_s.arg(QLatin1String(column)).arg(firm))
            .toString();
    };
    MessageBoxes::setPresenter(std::make_unique<ReleaseWhileTheMessageShows>(*proxy, [&] {
        client.behindTheClient(
            u"UPDATE RO_EXT_SUBJ SET PHONE = '+420 583 999 000' WHERE ID = %1"_s.arg(firm));
    }));

    TfrmExtOrganization window(*client.app, nullptr, false);
    ASSERT_TRUE(window.view()->dmData()->md()->locate(u"ID"_s, { qlonglong(firm) }));
    window.view()->UpdateControls();
    int shown = 0;
    registers::setModalRunner([&](QDialog& given) {
        auto& card = dynamic_cast<TdlgRegister&>(given);
        ++shown;
        auto* const address = card.findChild<QLineEdit*>(u"edtADDRESS"_s);
        if (shown == 1) {
            address->setText(u"Nádražní 9, 789 01 Zábřeh"_s);
            return int(QDialog::Accepted);
        }
        if (shown > 2)
            return int(QDialog::Rejected);
        // What the first save stored and what changed meanwhile, not what the card held before.
        EXPECT_EQ(address->text(), u"Nádražní 9, 789 01 Zábřeh"_s);
        EXPECT_EQ(card.findChild<QLineEdit*>(u"edtPHONE"_s)->text(), u"+420 583 999 000"_s);
        address->setText(u"Nádražní 11, 789 01 Zábřeh"_s);
        return int(QDialog::Accepted);
    });
    window.view()->action(registers::Edit)->trigger();
    registers::setModalRunner({});
    MessageBoxes::setPresenter(nullptr);

    EXPECT_EQ(shown, 2);
    ASSERT_EQ(MessageBoxes::shown().size(), 1u);
    EXPECT_TRUE(MessageBoxes::shown().front().text.contains(u"Uložení možná proběhlo"_s));
    EXPECT_EQ(proxy->calls(), 2);
    EXPECT_EQ(stored("ADDRESS"), u"Nádražní 11, 789 01 Zábřeh"_s);
    EXPECT_EQ(stored("PHONE"), u"+420 583 999 000"_s);
}
