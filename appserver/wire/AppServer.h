#pragma once

#include "appserver/access/LoginGuard.h"
#include "appserver/access/LoginLanes.h"
#include "appserver/access/PasswordChecks.h"
#include "appserver/store/AccountBound.h"
#include "appserver/store/ServerConfig.h"
#include "appserver/wire/JobRunner.h"
#include "appserver/wire/Methods.h"
#include "appserver/wire/RefusedAnswers.h"
#include "appserver/wire/RememberedWrites.h"
#include "appserver/wire/Sessions.h"

#include <QString>
#include <atomic>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace appserver {

class Storage;
struct Method;

// One answer of the wire: its status, headers and body, whole or made block by block as it is sent.
struct WireReply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    TextBlocks blocks; // when set, the body, made by the connection as its client takes it
    bool close = false; // the connection ends after it, unread further
};

// What a request's header allows it, settled before a byte of its body is read.
struct RequestBudget {
    enum class Kind { Refused, Open, Close, Call };
    Kind kind = Kind::Refused;
    WireReply refusal; // for Refused
    qint64 bodyLimit = 0;
    int seconds = 0; // the whole request's deadline, from its start
    bool upload = false; // holds one of the server's upload places while its body is read
    QString module;
    QString method;
    const Method* found = nullptr;
    std::shared_ptr<Session> session; // null: the call brings its password (checked apart)
    std::shared_ptr<void> inFlight; // counts the call against its session until its answer is out
    // What the accepted call holds of the server's bounds: a call with its password counted against
    // its account, the room of its body while it is read and run, a place among the large bodies,
    // and the room of its answer, from the moment its body has come whole and it may run, grown
    // before the answer's bytes are made, until the client has taken it.
    std::shared_ptr<void> accountCall;
    std::shared_ptr<BoundShare> bodyRoom; // grown by the tree of its JSON before it is built
    std::shared_ptr<void> bulkPlace;
    std::shared_ptr<BoundShare> answerHeld;
    std::shared_ptr<void> uploadPlace; // one of the server's upload places, while its upload goes on
    size_t callKey = 0; // the call as RefusedAnswers knows it, once its body has come
    Sessions::Fingerprints statesRead; // the list filters and orders its answer was made of
    bool deciphered = false; // its body came through the session's filters and is plain text now
    std::string requestKey; // [ext] X-Kormid-Request-Key: a write's key (RememberedWrites)
};

// The parts of a request's header the server reads.
struct RequestHead {
    std::string method;
    std::string target;
    std::string pragma;
    std::string authorization;
    std::optional<quint64> contentLength;
    bool chunked = false;
    std::string remoteAddress;
    std::string requestKey; // X-Kormid-Request-Key
};

// The wire of the client's server-method channel over HTTP (https with a certificate). Connections
// are served by a few I/O threads, event-driven, so an open connection costs memory and no thread;
// the calls run on a bounded pool of workers, each with its own database connection.
class AppServer {
public:
    AppServer(ServerConfig config, Storage& storage);
    ~AppServer();

    // Binds to the address; port 0 picks a free one. Returns the bound port; throws std::runtime_error.
    int bind(const QString& address, int port, const QString& certFile = {}, const QString& keyFile = {});
    void run(); // serves until stop()
    void start(); // serves on threads of its own
    void stop();

    const ServerConfig& config() const { return m_config; }
    // Before bind(): a method of the embedding program's own besides the server's (a test's call
    // that runs until the test lets it go).
    void addMethod(const QString& module, const QString& method, Signature signature, Handler handler);
    // The calls whose bodies have come that wait for a worker, now.
    int callsWaiting() const;

    // Called by the connections (the transport in HttpTransport.cpp).
    // On an I/O thread: the budget of a request from its header alone.
    RequestBudget judge(const RequestHead& head);
    // On an I/O thread: the lane of the remembered logins' threads that takes the login of a request
    // that brings its password: the account's own once it has logged in, else the one of all others
    // (LoginLanes). Nothing else of the login is done on an I/O thread: the guard and the password
    // checks are shared with the threads that check passwords, and an I/O thread that waited for
    // them held up every connection it serves.
    qint64 loginLane(const RequestHead& head) const;
    // On one of those threads: whether the request's login may be taken without the slow hash
    // (rememberedLogin: the account's, from an address it logged in from lately).
    bool mayBeRemembered(const RequestHead& head);
    // On one of those threads: the login so taken, filling budget.session; false when the
    // password's check must decide it (checkPassword).
    bool loginRemembered(RequestBudget& budget, const RequestHead& head);
    // On one of those threads: queues the password's check of a request that brings its password
    // (check calls loginFor) in its lane: the account's from an address it logged in from lately,
    // the office's, or the others'. False when that lane is full: the refusal is loginsBusy().
    bool checkPassword(const RequestHead& head, PasswordChecks::Check check);
    WireReply loginsBusy() const;
    // On a password check's thread: the login of a request that brings its password; fills
    // budget.session, or the refusal to send.
    bool loginFor(RequestBudget& budget, const RequestHead& head, WireReply& refusal);
    // On an I/O thread, once the caller is known (from the session, or the password's login): whether
    // the call fits the bounds of what the server holds for its account and for all, taking its
    // share; the refusal to send when not.
    std::optional<WireReply> admit(RequestBudget& budget, const RequestHead& head);
    // On an I/O thread, once a call's body has come whole and it may run: the room of its answer,
    // taken now (budget.answerHeld); the refusal to send when its account has no more.
    std::optional<WireReply> roomForAnswer(RequestBudget& budget);
    // The answer's room, fitted to the answer as made, until the share goes (its client has taken
    // it); an answer made past what its account may hold is replaced by its refusal.
    std::shared_ptr<BoundShare> holdAnswer(RequestBudget& budget, WireReply& answer);
    // On a worker: the answer to a request whose body has arrived whole.
    WireReply answer(RequestBudget& budget, std::string body);
    // On a worker: whether an upload may go on, from its first parameter (the method's precheck)
    // before its bytes are read; the refusal to send when not. Whether the method has such a check
    // and the session sends plain text is the caller's to know (hasPrecheck).
    std::optional<WireReply> precheck(RequestBudget& budget, std::string_view first);
    static bool hasPrecheck(const RequestBudget& budget);
    // Whether a call whose body has come runs on the bulk workers, apart from the others: its body is
    // large, or the tree of its JSON would be (many small values).
    static bool runsOnBulk(const RequestBudget& budget, std::string_view body);
    // On a worker, before the call runs: a body that came through the session's filters deciphered
    // in place; true when its values are so many that the call goes on on the bulk workers.
    bool decipher(RequestBudget& budget, std::string& body);
    // A refusal of the transport's own (a body too large, too slow), shaped as the server's others.
    WireReply refusal(int status, const QString& message, const Session* session = nullptr,
        int code = CodeBadRequest) const;
    // One of the server's upload places for the upload (budget.uploadPlace), within its account's
    // share; the refusal to send when none is free to it.
    std::optional<WireReply> takeUploadPlace(RequestBudget& budget);
    // Counts a connection from the address; false when its address has its share already.
    bool connectionOpened(const std::string& address);
    void connectionClosed(const std::string& address);
    // Whether the connections open take all the descriptors the server gives them; the address
    // holding the most of them, with their count.
    bool connectionsFull() const;
    std::pair<std::string, int> busiestAddress() const;
    // The connections the open-file limit allows now, besides what the server keeps for itself:
    // at start, and again when a connection finds no descriptor (the limit lowered meanwhile).
    void measureConnectionRoom();

    struct Transport; // the sockets, defined with the connections

private:
    std::shared_ptr<Session> login(const RequestHead& head, WireReply& refusal);
    std::vector<std::shared_ptr<platform::TransportFilter>> makeFilters() const;
    std::pair<std::string, std::string> sessionHeader(const Session& session) const;
    WireReply call(RequestBudget& budget, std::string received);
    // Before a call is made: the refusal that stands for it, when the same call's answer found no
    // room lately and its account has no more room than it had then.
    std::optional<QString> refusedBefore(RequestBudget& budget, std::string_view body);
    // The call's answer found no room in the bound: what it took goes back, and the same call waits
    // for more room than its account has now.
    void answerRefused(RequestBudget& budget, NoAnswerRoom::Bound bound, const QString& message);
    // The bound an answer found no room in.
    AccountBound& boundOf(NoAnswerRoom::Bound bound) const;
    // The room the call's account has in the bound besides the call's own share: what a refusal
    // keeps, and what the same call finds when it comes again.
    qint64 roomBesides(const RequestBudget& budget, NoAnswerRoom::Bound bound) const;

    ServerConfig m_config;
    Storage& m_storage;
    Sessions m_sessions;
    LoginGuard m_loginGuard;
    LoginLanes m_loginLanes;
    MethodTable m_methods;
    std::shared_ptr<AccountBound> m_passwordCalls;
    // Answers made or being made, in memory and in spill files alike; the spill files count besides
    // in m_spill, the room of the temporary folder.
    std::shared_ptr<AccountBound> m_answers;
    std::shared_ptr<AccountBound> m_spill;
    std::shared_ptr<AccountBound> m_bodies;
    std::shared_ptr<AccountBound> m_bulk;
    std::shared_ptr<AccountBound> m_uploadPlaces;
    RefusedAnswers m_refusedAnswers;
    RememberedWrites m_rememberedWrites;
    mutable std::mutex m_addressMutex;
    std::map<std::string, int> m_perAddress;
    std::atomic<int> m_connections = 0;
    // The connections the descriptors allow, besides those the server keeps for its database and
    // its files; and one address's part of them. Set once it listens.
    std::atomic<int> m_connectionRoom = std::numeric_limits<int>::max();
    std::atomic<int> m_addressShare = std::numeric_limits<int>::max();
    JobRunner m_jobs;
    std::unique_ptr<PasswordChecks> m_passwordChecks;
    std::unique_ptr<Transport> m_transport; // last, so its connections end while what they use is there
};

} // namespace appserver
