#include "app/ClientOnServer.h"
#include "economy/u_dmQueue.h"
#include "platform/DataSet.h"
#include "platform/HttpServerChannel.h"
#include "server/u_ServerClass.h"
#include "support/HangGuard.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The notices the queue asked for, in order.
struct Notices {
    explicit Notices(TdmQueue& queue)
    {
        QObject::connect(
            &queue, &TdmQueue::noticesShown, &queue, [this](const QStringList& messages, int showMs) {
                shown.push_back({ messages, showMs });
            });
    }
    struct Notice {
        QStringList messages;
        int showMs;
    };
    std::vector<Notice> shown;
};

QString finished(const QString& kind, const QString& number)
{
    return u"Načtení dokladů „%1“ projektu %2 bylo dokončeno."_s.arg(kind, number);
}

// The substitute server with imports that take a moment, the administrator logged in.
class ImportQueueTest : public ::testing::Test {
protected:
    void SetUp() override { startServer(""); }

    void startServer(const QByteArray& lines)
    {
        queue.reset();
        env = std::make_unique<ClientOnServer>("importDelayMs = 300\n" + lines);
        project = env->behindTheClient(u"SELECT MIN(ID_PROJ) FROM EC_SOURCE_DOC"_s).toLongLong();
        number
            = env->behindTheClient(u"SELECT PROJECT_ID FROM PP_PROJ WHERE ID = %1"_s.arg(project)).toString();
        queue = std::make_unique<TdmQueue>();
        queue->setCheckInterval(200);
        notices = std::make_unique<Notices>(*queue);
    }

    void TearDown() override
    {
        notices.reset();
        queue.reset();
        env.reset();
    }

    // Starts the queue as the main window does after login and waits for its first check.
    void start()
    {
        QSignalSpy checked(queue.get(), &TdmQueue::checked);
        queue->Start();
        ASSERT_TRUE(checked.wait(HangGuardMs));
    }

    template <class Proxy> void import()
    {
        TConnectionBracket bracket(*env->app);
        Proxy(bracket.channel()).importEcoDocs(project);
    }

    bool waitForEmptyQueue()
    {
        return QTest::qWaitFor([this] { return queue->queueTable()->isEmpty(); }, HangGuardMs);
    }

    qint64 rows(const QString& code)
    {
        return env
            ->behindTheClient(
                u"SELECT COUNT(*) FROM PP_PROJ_ECO_%1 WHERE ID_PROJ = %2"_s.arg(code).arg(project))
            .toLongLong();
    }

    std::unique_ptr<ClientOnServer> env;
    std::unique_ptr<TdmQueue> queue;
    std::unique_ptr<Notices> notices;
    qint64 project = 0;
    QString number;
};

TEST_F(ImportQueueTest, ImportOfOneKindIsQueuedAndAnnouncedWhenItEnds)
{
    start();
    EXPECT_TRUE(notices->shown.empty()) << "the first check is silent";
    const qint64 before = rows(u"BIL"_s);
    import <TdsnProjectEcoBilClient>();
    queue->newTask(project, u"BIL"_s, number);
    EXPECT_TRUE(queue->isEcoDocExecute(project, u"BIL"_s));
    EXPECT_TRUE(queue->isEcoExecute(project));
    EXPECT_FALSE(queue->isEcoDocExecute(project, u"CON"_s));
    // Asked again while queued: no second row, no second notice.
    queue->newTask(project, u"BIL"_s, number);
    EXPECT_EQ(queue->queueTable()->recordCount(), 1);

    ASSERT_TRUE(waitForEmptyQueue());
    ASSERT_EQ(notices->shown.size(), 2u);
    EXPECT_EQ(notices->shown[0].messages,
        QStringList {
            u"Požadavek na načtení dokladů „Faktury“ projektu %1 byl zařazen do fronty."_s.arg(number) });
    EXPECT_EQ(notices->shown[0].showMs, 10000);
    EXPECT_EQ(notices->shown[1].messages, QStringList { finished(u"Faktury"_s, number) });
    EXPECT_EQ(notices->shown[1].showMs, 20000);
    EXPECT_FALSE(queue->isEcoExecute(project));
    const qint64 after = rows(u"BIL"_s);
    EXPECT_GT(after, before);

    // Importing again brings nothing new and doubles nothing.
    import <TdsnProjectEcoBilClient>();
    queue->newTask(project, u"BIL"_s, number);
    ASSERT_TRUE(waitForEmptyQueue());
    EXPECT_EQ(rows(u"BIL"_s), after);
}

TEST_F(ImportQueueTest, ImportOfAllKindsIsAnnouncedInOneWindowInQueueOrder)
{
    // Long enough for every job to end before the check after the additions.
    queue->setCheckInterval(1500);
    start();
    import <TdsnProjectEcoConClient>();
    queue->newTask(project, u"CON"_s, number);
    import <TdsnQueueClient>();
    queue->newTaskAll(project, number);
    // The contracts were queued already: eleven rows, not twelve.
    EXPECT_EQ(queue->queueTable()->recordCount(), 11);
    ASSERT_TRUE(waitForEmptyQueue());
    ASSERT_EQ(notices->shown.size(), 3u);
    EXPECT_EQ(notices->shown[1].messages,
        QStringList {
            u"Požadavek na načtení dokladů „Všechny typy dokladů“ projektu %1 byl zařazen do fronty."_s.arg(
                number) });
    const QStringList names = { u"Smlouvy"_s, u"Majetek"_s, u"Faktury"_s, u"Rozbor krytí rozpočtu"_s,
        u"Účetní deník"_s, u"Příjmový poukaz"_s, u"Výdajový poukaz"_s, u"Objednávky"_s,
        u"Převodní poukaz příjmový"_s, u"Převodní poukaz výdajový"_s, u"Přeúčtovací doklad"_s };
    QStringList expected;
    for (const QString& name : names)
        expected << finished(name, number);
    EXPECT_EQ(notices->shown[2].messages, expected);
}

TEST_F(ImportQueueTest, FailedImportIsAnnouncedAsFailed)
{
    startServer("accountingOutage = true\n");
    start();
    import <TdsnProjectEcoOrdClient>();
    queue->newTask(project, u"ORD"_s, number);
    ASSERT_TRUE(waitForEmptyQueue());
    ASSERT_EQ(notices->shown.size(), 2u);
    EXPECT_EQ(notices->shown[1].messages,
        QStringList { u"Načtení dokladů „Objednávky“ projektu %1 se nezdařilo."_s.arg(number) });
}

TEST_F(ImportQueueTest, LogoutForgetsTheUsersImports)
{
    start();
    import <TdsnProjectEcoConClient>();
    queue->newTask(project, u"CON"_s, number);
    queue->Stop();
    EXPECT_TRUE(queue->queueTable()->isEmpty());
    EXPECT_FALSE(queue->isEcoExecute(project));
    EXPECT_FALSE(queue->Schedule());

    // The next user logs in: the first check adopts only his own running jobs, silently.
    env->app->Disconnect();
    env->app->Connect(u"kormid"_s, u"novak"_s, u"Kormid-Novak-2026"_s, 0);
    const size_t before = notices->shown.size();
    start();
    EXPECT_TRUE(queue->queueTable()->isEmpty());
    // The first user's import ends on the server; the queue's next check still says nothing.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return env->behindTheClient(u"SELECT COUNT(*) FROM EC_IMPORT_JOB WHERE RESULT = 'RUN'"_s)
                       .toLongLong()
                == 0;
        },
        HangGuardMs));
    QSignalSpy checked(queue.get(), &TdmQueue::checked);
    ASSERT_TRUE(checked.wait(HangGuardMs));
    EXPECT_EQ(notices->shown.size(), before);
}

// A server that takes the call and answers only when the test lets it.
class HangingChannel : public platform::ServerChannel {
public:
    struct Gate {
        std::mutex lock;
        std::condition_variable opened;
        bool released = false;
        std::atomic<int> calls = 0;
    };
    explicit HangingChannel(Gate& gate)
        : m_gate(gate)
    {
    }
    void open(const platform::ConnectionParams&) override { m_open = true; }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    platform::MethodValue call(
        const QString&, const std::vector<platform::MethodValue>&, platform::ResultKind) override
    {
        ++m_gate.calls;
        std::unique_lock lock(m_gate.lock);
        m_gate.opened.wait(lock, [this] { return m_gate.released; });
        return platform::ResultTable::fromWire(nlohmann::json::parse(
            R"({"table":[["ID_PROJ",18,0,0,0,8,0,0,false,false,0,false,false],["DOC_TYPE",26,1,0,0,3,0,0,false,false,0,false,false]],"ID_PROJ":[],"DOC_TYPE":[]})"));
    }

private:
    Gate& m_gate;
    bool m_open = false;
};

TEST(ImportQueueThreadTest, WindowsKeepWorkingWhileTheServerDoesNotAnswer)
{
    HangingChannel::Gate gate;
    TdmQueue queue(nullptr, [&gate] { return std::make_unique<HangingChannel>(gate); });
    queue.setCheckInterval(10);
    QSignalSpy checked(&queue, &TdmQueue::checked);
    queue.Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.calls == 1; }, HangGuardMs));
    EXPECT_TRUE(queue.checking());

    int ticks = 0;
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, [&] { ++ticks; });
    clock.start(20);
    // An addition restarts the short interval; its ticks start no second check.
    queue.newTask(7, u"CON"_s, u"P-7"_s);
    // The server still holds its answer: ticks come only while this thread is free.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 10; }, HangGuardMs))
        << "the user-interface thread was held up";
    EXPECT_EQ(gate.calls, 1);
    EXPECT_TRUE(checked.isEmpty());
    EXPECT_TRUE(queue.isEcoDocExecute(7, u"CON"_s));

    {
        const std::lock_guard lock(gate.lock);
        gate.released = true;
    }
    gate.opened.notify_all();
    ASSERT_TRUE(checked.wait(HangGuardMs));
    // Queued while the server was asked: kept, though the answer did not list it.
    EXPECT_TRUE(queue.isEcoDocExecute(7, u"CON"_s));
    queue.Stop();
}

// A server that takes connections and never says a word.
class SilentServer {
public:
    SilentServer()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
            && ::listen(m_socket, 8) == 0
            && ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~SilentServer() { close(); }
    int port() const { return m_port; }
    // Refuses the connections it held: a waiting caller ends with an error.
    void close()
    {
        if (m_socket >= 0)
            ::close(m_socket);
        m_socket = -1;
    }

private:
    int m_socket = -1;
    int m_port = 0;
};

// The queue's HTTP channel, sent to the silent server whatever the login's parameters say.
class ChannelToSilence : public platform::HttpServerChannel {
public:
    explicit ChannelToSilence(int port)
        : HttpServerChannel(platform::ChannelSettings { HangGuard, {} })
        , m_port(port)
    {
    }
    void open(const platform::ConnectionParams&) override
    {
        platform::ConnectionParams params;
        params.add(platform::ConnectionParams::HostName, u"127.0.0.1"_s);
        params.add(platform::ConnectionParams::Port, QString::number(m_port));
        params.add(platform::ConnectionParams::CommunicationProtocol, u"http"_s);
        params.add(platform::ConnectionParams::User, u"1.0.0.1@kormid@admin"_s);
        params.add(platform::ConnectionParams::Password, u"x"_s);
        HttpServerChannel::open(params);
    }

private:
    int m_port;
};

TEST(ImportQueueThreadTest, ServerThatDoesNotAnswerHoldsUpNothing)
{
    SilentServer silent;
    ASSERT_GT(silent.port(), 0);
    TdmQueue queue(nullptr, [&silent] { return std::make_unique<ChannelToSilence>(silent.port()); });
    queue.newTask(3, u"BIL"_s, u"P-3"_s);
    QSignalSpy shown(&queue, &TdmQueue::noticesShown);
    QSignalSpy checked(&queue, &TdmQueue::checked);
    int ticks = 0;
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, [&] { ++ticks; });
    clock.start(20);
    queue.Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue.checking(); }, HangGuardMs));
    // The server never answers: ticks come only while this thread is free.
    ticks = 0;
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 20; }, HangGuardMs))
        << "the user-interface thread was held up";
    EXPECT_TRUE(queue.checking());
    silent.close();
    ASSERT_TRUE(checked.wait(HangGuardMs));
    // No answer: the import stays queued and nothing is announced.
    EXPECT_TRUE(queue.isEcoDocExecute(3, u"BIL"_s));
    EXPECT_TRUE(shown.isEmpty());
    queue.Stop();
}

} // namespace
