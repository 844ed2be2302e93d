#pragma once

#include "platform/Sanitizers.h"

#include <QString>
#include <map>
#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;

namespace appserver {

class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ConfigAccount {
    QString login;
    QString password;
};

struct ConfigFilter {
    QString id;
    std::map<QString, QString> parameters;
};

// The server's configuration file: an INI text of sections and "key = value" lines. What each key
// sets, and its default, is explained in docs/server.md ("Configuration"), the one place kept true.
struct ServerConfig {
    QString address = u"127.0.0.1"_s;
    int port = 8080;
    QString serverVersion = u"1.0.0"_s;
    QString minClientVersion = u"1.0.0.0"_s;
    QString versionMessage = u"Verze klienta %1 již není podporována, nainstalujte si novou verzi."_s;
    QString downloadLinks;
    // Largest body of a call that carries no document. The largest legitimate one is a budget table
    // save of maxSaveRows rows: 27 columns a row, at most 525 bytes a row with every id, amount and
    // number at its longest and every text character escaped, 5.3 MB for 10,000 rows. A filter list
    // is far smaller (a kept state is bounded at 256 kB). 8 MB leaves half as much again.
    qint64 maxBodyBytes = 8LL * 1024 * 1024;
    // Largest document (one revision's file) an upload may carry. An upload's body may be as long
    // as these bytes at their longest encoding ("255," each) plus maxBodyBytes for the rest.
    qint64 maxDocumentBytes = 16LL * 1024 * 1024;
    int sessionIdleSeconds = 1800;
    // Threads that run the calls (the database work); connections are served by ioThreads.
    int workerThreads = 16;
    // Calls that may run long at once: a call past 0.2 s of processor time (a large body's or an
    // upload's from its start) takes one of these slots, waiting for one at its next step of SQLite's
    // work; 0: half the processors the server may run on, at least 1.
    int longCallSlots = 0;
    // Threads with a connection of their own that read beside a call's (a new search's count in
    // parts, its first page, a grid's parts), all made at start; a call that finds too few free
    // reads on its own connection. 0: three per two processors the server may run on, at most 48.
    int readHelpers = 0;
    // Longest a call's database work may run, its waits for the write lock not counted; past it, the
    // statement running then is interrupted where SQLite looks at the clock (every thousand steps of
    // its work: a shorter one runs to its end), and the call answers that it took too long, or that
    // its changes were saved where a save of it had committed before (TimeBound). The slowest honest
    // calls at 50,000 projects, the grids of all the projects' financing and operating costs, took
    // 4.4 s and 7.2 s on a machine at a load of 28: this leaves four times as much. A sanitized
    // build runs the same calls several times slower, and its tests and benchmarks make the same
    // honest calls: there the default is ten times as long.
#ifdef KORMID_SANITIZED
    int callSeconds = 300;
#else
    int callSeconds = 30;
#endif
    // Longest a save waits for another program's write (the sqlite3 shell, a bulk load) to let go of
    // the file's write lock; past it, the save is refused as busy (503), storing nothing. The wait
    // holds nothing of the server's: others' reads go on, and their saves wait for that program alone.
    int lockWaitSeconds = 10;
    int ioThreads = 0; // 0: four per processor the server may run on, at most 16
    // A request's header must be complete this long after its connection opened or its previous
    // answer went out; a kept-alive connection idle this long is closed.
    int headerSeconds = 10;
    // The whole request, header and body together, from the same start.
    int requestSeconds = 30;
    // The same for a call that carries a document.
    int uploadSeconds = 300;
    // Longest wait for the client to take one block of its answer, however long the whole answer
    // takes.
    int answerSeconds = 30;
    // Longest wait for the client to send the next block of a request's body (each 64 kB), within
    // the request's whole deadline.
    int bodyBlockSeconds = 30;
    int keepAliveMaxRequests = 1000;
    // Calls of one session read, run or answered at once; more are refused. The calls that bring
    // their password instead of a session count alike, all of one account together.
    int maxCallsPerSession = 8;
    // Uploads read at once across the server, and of one account: past either, more are refused
    // until one ends, so one account's slow uploads leave places to the others. The total leaves
    // room beyond the shares of a few accounts that hold theirs: two slow uploaders never keep a
    // third account out. Each place has an upload worker, and an upload's body is at most
    // 4 * maxDocumentBytes + maxBodyBytes in memory (72 MB at the defaults, 288 MB for all four).
    int uploadsAtOnce = 4;
    int uploadsPerAccount = 1;
    // Bytes of answers being made or made and not yet taken by their clients (in memory and in spill
    // files), of one account and of the server, each taken before the bytes are made; a call whose
    // answer finds no room is refused until some are taken. A user's largest answers are a few
    // megabytes. Each bound of one account here is below its total (parse() refuses it otherwise).
    qint64 answerBytesPerAccount = 256LL * 1024 * 1024;
    qint64 answerBytesTotal = 1024LL * 1024 * 1024;
    // Room that large answers' spill files take in the temporary folder, of one account and of the
    // server; an answer that would pass either is refused while it is made.
    qint64 spillBytesPerAccount = 256LL * 1024 * 1024;
    qint64 spillBytesTotal = 1024LL * 1024 * 1024;
    // Bytes of bodies being read (as their headers announce them; uploads, bounded by their places,
    // aside), of one account and of the server.
    qint64 bodyBytesPerAccount = 64LL * 1024 * 1024;
    qint64 bodyBytesTotal = 256LL * 1024 * 1024;
    // Calls with a large body (1 MB or more, a chunked one by its limit; uploads aside) waiting for
    // or run by the bulk workers.
    int bulkQueue = 16;
    // Of those, the calls of one account.
    int bulkQueuePerAccount = 4;
    // The kernel's send buffer of a connection, in bytes; 0: the system's own, which grows to
    // megabytes for a client that does not read.
    int sendBufferBytes = 256 * 1024;
    // Open connections from one client address, more are closed at once; 0: no bound of its own
    // (an office behind one address may open many; a full room still closes the idle ones of the
    // address holding most).
    int connectionsPerAddress = 0;
    // Connections whose records the loops' pollers make at start, side by side, at most (the
    // open-file limit bounds them too): made one by one during a flood, they lay scattered and held
    // hundreds of pages after it. More are made as they come. Each costs a call to the system at
    // start, so a server started many times over (the tests') reserves few.
    int reservedConnections = 65536;
    // Values of one request's JSON, counted before any is built: each array, object and item one,
    // each object member eight (RequestJson.h). A budget table save of maxSaveRows rows weighs 271,000.
    qint64 maxJsonValues = 1'000'000;
    // Bytes the database's write-ahead log returns under once no read holds its checkpoint back (a
    // long read, the server's or another program's, lets it grow, and a checkpoint held back while
    // it passes this is logged): it is truncated to this as it starts anew, and to nothing once no
    // write has come for a second.
    qint64 walBytes = 64LL * 1024 * 1024;
    // Rows of one table save.
    int maxSaveRows = 10'000;
    // Rows (steps, assignments and dependencies together) one schedule save may send.
    int maxScheduleRows = 50'000;
    // Rows that all the schedule saves one account has under way hold together: two whole saves.
    int maxAccountStagedRows = 100'000;
    // Sessions one account holds open; a further one makes the one he used longest ago expire.
    int maxSessionsPerAccount = 64;
    int passwordIterations = 20000;
    // Threads that check passwords (a slow hash each), apart from the workers; and the checks that
    // wait for them, in each of the two lanes (logins of an account from an address it logged in
    // from lately, and the others). One thread more checks the first lane only. A login past a full
    // lane is refused, to try again. Of the first lane's, the checks of one account (waiting or
    // running): one account logged in from many addresses leaves the lane to the others.
    int loginThreads = 2;
    int loginQueue = 64;
    int loginQueuePerAccount = 8;
    QString accountProfile = u"kormid"_s;
    bool msProjectInterface = false;
    bool economyInterface = true;
    // How long an import job waits in the simulated accounting system before it runs.
    int importDelayMs = 3000;
    // The simulated accounting system is down: every import job that runs fails.
    bool accountingOutage = false;
    bool sslInterface = false;
    // The resolutions register, resp. the economy system's identifier register, does not answer:
    // every call that needs it fails with a message saying so.
    bool resolutionsUnavailable = false;
    bool identifiersUnavailable = false;
    // The external project server does not answer: every call of the schedule's link fails.
    bool msProjectUnavailable = false;
    bool personalDb = true;
    bool test = true;
    QString clientUrl;
    // A fixed time for the server's rules ("2027-03-15"), for demonstrations and tests; empty: the
    // system clock.
    QString clock;
    // The day a new demo database is taken to be made ("2026-06-01"): its dates lie around it.
    // Empty: the server's clock.
    QString demoDay;
    std::vector<ConfigAccount> accounts;
    std::vector<ConfigFilter> filters;

    // The read helpers to make: readHelpers, or its default for this machine.
    int readHelperThreads() const;

    // Throws ConfigError naming the file and line of a fault.
    static ServerConfig load(const QString& path);
    static ServerConfig parse(const QString& text, const QString& origin);
    // The configuration next to the program, or else the example in the source tree; empty when none.
    static QString defaultPath(const QString& programDir);
};

} // namespace appserver
