#include "appserver/store/ServerConfig.h"

#include "appserver/sched/Threads.h"
#include "appserver/store/Clock.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <map>
#include <sched.h>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

[[noreturn]] void fail(const QString& origin, int line, const QString& what)
{
    throw ConfigError(u"%1:%2: %3"_s.arg(origin).arg(line).arg(what).toStdString());
}

bool toBool(const QString& v, const QString& origin, int line)
{
    const QString l = v.toLower();
    if (l == QLatin1String("1") || l == QLatin1String("true") || l == QLatin1String("yes"))
        return true;
    if (l == QLatin1String("0") || l == QLatin1String("false") || l == QLatin1String("no"))
        return false;
    fail(origin, line, u"not a yes/no value: %1"_s.arg(v));
}

qint64 toNumber(const QString& v, const QString& origin, int line, qint64 min, qint64 max)
{
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (!ok || n < min || n > max)
        fail(origin, line, u"not a number from %1 to %2: %3"_s.arg(min).arg(max).arg(v));
    return n;
}

// The [server] section's keys, each its member of the configuration and, for a number, its range.
struct IntKey {
    const char* key;
    int ServerConfig::*member;
    qint64 min, max;
};
struct LongKey {
    const char* key;
    qint64 ServerConfig::*member;
    qint64 min, max;
};
struct BoolKey {
    const char* key;
    bool ServerConfig::*member;
};
struct TextKey {
    const char* key;
    QString ServerConfig::*member;
};

const IntKey intKeys[] = {
    { "port", &ServerConfig::port, 0, 65535 },
    { "sessionIdleSeconds", &ServerConfig::sessionIdleSeconds, 1, 86400 * 7 },
    { "workerThreads", &ServerConfig::workerThreads, 1, 1024 },
    { "longCallSlots", &ServerConfig::longCallSlots, 0, 1024 },
    { "readHelpers", &ServerConfig::readHelpers, 0, 256 },
    { "callSeconds", &ServerConfig::callSeconds, 1, 3600 },
    { "lockWaitSeconds", &ServerConfig::lockWaitSeconds, 0, 3600 },
    { "ioThreads", &ServerConfig::ioThreads, 0, 64 },
    { "headerSeconds", &ServerConfig::headerSeconds, 1, 300 },
    { "requestSeconds", &ServerConfig::requestSeconds, 1, 3600 },
    { "uploadSeconds", &ServerConfig::uploadSeconds, 1, 3600 },
    { "answerSeconds", &ServerConfig::answerSeconds, 1, 3600 },
    { "bodyBlockSeconds", &ServerConfig::bodyBlockSeconds, 1, 3600 },
    { "bulkQueue", &ServerConfig::bulkQueue, 1, 100000 },
    { "sendBufferBytes", &ServerConfig::sendBufferBytes, 0, 1 << 30 },
    { "keepAliveMaxRequests", &ServerConfig::keepAliveMaxRequests, 1, 100000 },
    { "maxCallsPerSession", &ServerConfig::maxCallsPerSession, 1, 10000 },
    { "uploadsAtOnce", &ServerConfig::uploadsAtOnce, 1, 1000 },
    { "uploadsPerAccount", &ServerConfig::uploadsPerAccount, 1, 1000 },
    { "bulkQueuePerAccount", &ServerConfig::bulkQueuePerAccount, 1, 100000 },
    { "loginThreads", &ServerConfig::loginThreads, 1, 64 },
    { "loginQueue", &ServerConfig::loginQueue, 1, 100000 },
    { "loginQueuePerAccount", &ServerConfig::loginQueuePerAccount, 1, 100000 },
    { "connectionsPerAddress", &ServerConfig::connectionsPerAddress, 0, 1000000 },
    { "reservedConnections", &ServerConfig::reservedConnections, 0, 65536 },
    { "maxSaveRows", &ServerConfig::maxSaveRows, 1, 10'000'000 },
    { "maxScheduleRows", &ServerConfig::maxScheduleRows, 1, 10'000'000 },
    { "maxAccountStagedRows", &ServerConfig::maxAccountStagedRows, 1, 100'000'000 },
    { "maxSessionsPerAccount", &ServerConfig::maxSessionsPerAccount, 1, 100'000 },
    { "passwordIterations", &ServerConfig::passwordIterations, 1000, 10000000 },
    { "importDelayMs", &ServerConfig::importDelayMs, 0, 3'600'000 },
};
const LongKey longKeys[] = {
    { "maxBodyBytes", &ServerConfig::maxBodyBytes, 1024, 1LL << 40 },
    { "answerBytesPerAccount", &ServerConfig::answerBytesPerAccount, 1024 * 1024, 1LL << 50 },
    { "answerBytesTotal", &ServerConfig::answerBytesTotal, 1024 * 1024, 1LL << 50 },
    { "spillBytesPerAccount", &ServerConfig::spillBytesPerAccount, 1024 * 1024, 1LL << 50 },
    { "spillBytesTotal", &ServerConfig::spillBytesTotal, 1024 * 1024, 1LL << 50 },
    { "bodyBytesPerAccount", &ServerConfig::bodyBytesPerAccount, 1024 * 1024, 1LL << 50 },
    { "bodyBytesTotal", &ServerConfig::bodyBytesTotal, 1024 * 1024, 1LL << 50 },
    { "maxJsonValues", &ServerConfig::maxJsonValues, 1000, 1LL << 40 },
    { "maxDocumentBytes", &ServerConfig::maxDocumentBytes, 1, 1LL << 40 },
    { "walBytes", &ServerConfig::walBytes, 1024 * 1024, 1LL << 50 },
};
const BoolKey boolKeys[] = {
    { "msProjectInterface", &ServerConfig::msProjectInterface },
    { "economyInterface", &ServerConfig::economyInterface },
    { "accountingOutage", &ServerConfig::accountingOutage },
    { "sslInterface", &ServerConfig::sslInterface },
    { "resolutionsUnavailable", &ServerConfig::resolutionsUnavailable },
    { "identifiersUnavailable", &ServerConfig::identifiersUnavailable },
    { "msProjectUnavailable", &ServerConfig::msProjectUnavailable },
    { "personalDb", &ServerConfig::personalDb },
    { "test", &ServerConfig::test },
};
const TextKey textKeys[] = {
    { "address", &ServerConfig::address },
    { "version", &ServerConfig::serverVersion },
    { "minClientVersion", &ServerConfig::minClientVersion },
    { "versionMessage", &ServerConfig::versionMessage },
    { "downloadLinks", &ServerConfig::downloadLinks },
    { "accountProfile", &ServerConfig::accountProfile },
    { "clientUrl", &ServerConfig::clientUrl },
};

// A bound of one account and the server's bound it shares. Bytes: one account's stays below the
// total, so that the total is reached only by several accounts and one account's work never keeps
// the others out; a share left at its default keeps its default part of a total set below it.
// Places: small counts, so a share may equal its total, and a share left at its default follows a
// smaller total. A share set at or above its total is a mistake.
template <class T> struct SharedBound {
    const char* perAccountKey;
    T ServerConfig::*perAccount;
    const char* totalKey;
    T ServerConfig::*total;
};
const SharedBound<qint64> byteBounds[] = {
    { "answerBytesPerAccount", &ServerConfig::answerBytesPerAccount, "answerBytesTotal",
        &ServerConfig::answerBytesTotal },
    { "spillBytesPerAccount", &ServerConfig::spillBytesPerAccount, "spillBytesTotal",
        &ServerConfig::spillBytesTotal },
    { "bodyBytesPerAccount", &ServerConfig::bodyBytesPerAccount, "bodyBytesTotal",
        &ServerConfig::bodyBytesTotal },
};
const SharedBound<int> placeBounds[] = {
    { "uploadsPerAccount", &ServerConfig::uploadsPerAccount, "uploadsAtOnce", &ServerConfig::uploadsAtOnce },
    { "bulkQueuePerAccount", &ServerConfig::bulkQueuePerAccount, "bulkQueue", &ServerConfig::bulkQueue },
    { "loginQueuePerAccount", &ServerConfig::loginQueuePerAccount, "loginQueue", &ServerConfig::loginQueue },
};

// Sets the [server] section's key from its table; false when no table has it.
bool setServerKey(ServerConfig& c, const QString& key, const QString& value, const QString& origin, int n)
{
    for (const IntKey& k : intKeys) {
        if (key == QLatin1String(k.key)) {
            c.*k.member = int(toNumber(value, origin, n, k.min, k.max));
            return true;
        }
    }
    for (const LongKey& k : longKeys) {
        if (key == QLatin1String(k.key)) {
            c.*k.member = toNumber(value, origin, n, k.min, k.max);
            return true;
        }
    }
    for (const BoolKey& k : boolKeys) {
        if (key == QLatin1String(k.key)) {
            c.*k.member = toBool(value, origin, n);
            return true;
        }
    }
    for (const TextKey& k : textKeys) {
        if (key == QLatin1String(k.key)) {
            c.*k.member = value;
            return true;
        }
    }
    return false;
}

} // namespace

ServerConfig ServerConfig::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw ConfigError(u"cannot read the configuration %1"_s.arg(path).toStdString());
    return parse(QString::fromUtf8(file.readAll()), path);
}

// Refuses a share of one account that would take what all accounts share (or, where `mayEqual`, more
// than all of it), at the line of the key set later: it made them disagree. A share the file leaves
// at its default follows the total down instead.
template <class T>
void checkShare(ServerConfig& c, const SharedBound<T>& b, const std::map<QString, int>& lineOf,
    const QString& origin, bool mayEqual)
{
    const T perAccount = c.*b.perAccount;
    const T total = c.*b.total;
    if (perAccount < total || (mayEqual && perAccount == total))
        return;
    const QString per = QLatin1String(b.perAccountKey);
    const QString all = QLatin1String(b.totalKey);
    const auto perLine = lineOf.find(per);
    if (perLine == lineOf.end()) {
        const ServerConfig defaults;
        c.*b.perAccount = mayEqual
            ? total
            : T(std::max<qint64>(
                1, qint64(double(total) * double(defaults.*b.perAccount) / double(defaults.*b.total))));
        return;
    }
    const auto allLine = lineOf.find(all);
    fail(origin, std::max(perLine->second, allLine == lineOf.end() ? 0 : allLine->second),
        u"%1 (%2) must be %3 %4 (%5): one account would take what all the others share"_s.arg(per,
            QString::number(perAccount), mayEqual ? u"at most"_s : u"below"_s, all, QString::number(total)));
}

// The longest body of a call must fit in its account's room for bodies, or every call that long
// would be refused for want of room, however often it was tried.
void checkBodyFits(const ServerConfig& c, const std::map<QString, int>& lineOf, const QString& origin)
{
    if (c.maxBodyBytes <= c.bodyBytesPerAccount)
        return;
    // The line of the two keys' set last: it made them disagree. Only with neither set, the total's,
    // whose part the account's room followed down.
    int line = 0;
    for (const QString& key : { u"maxBodyBytes"_s, u"bodyBytesPerAccount"_s }) {
        const auto at = lineOf.find(key);
        if (at != lineOf.end())
            line = std::max(line, at->second);
    }
    if (const auto total = lineOf.find(u"bodyBytesTotal"_s); line == 0 && total != lineOf.end())
        line = total->second;
    const QString share = lineOf.count(u"bodyBytesPerAccount"_s) || !lineOf.count(u"bodyBytesTotal"_s)
        ? QString::number(c.bodyBytesPerAccount)
        : u"%1, its part of bodyBytesTotal (%2)"_s.arg(c.bodyBytesPerAccount).arg(c.bodyBytesTotal);
    fail(origin, line,
        u"maxBodyBytes (%1) must be at most bodyBytesPerAccount (%2): no body that long would ever be read"_s
            .arg(QString::number(c.maxBodyBytes), share));
}

ServerConfig ServerConfig::parse(const QString& text, const QString& origin)
{
    ServerConfig c;
    std::map<QString, int> lineOf; // of each [server] key set
    QString section;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const int n = i + 1;
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']')))
                fail(origin, n, u"a section name needs a closing bracket"_s);
            section = line.mid(1, line.size() - 2).trimmed();
            if (section.startsWith(QLatin1String("filter:")))
                c.filters.push_back({ section.mid(7).trimmed(), {} });
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            fail(origin, n, u"expected key = value"_s);
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (section == QLatin1String("accounts")) {
            if (value.isEmpty())
                fail(origin, n, u"the account %1 has no password"_s.arg(key));
            c.accounts.push_back({ key, value });
        } else if (section.startsWith(QLatin1String("filter:"))) {
            c.filters.back().parameters[key] = value;
        } else if (section == QLatin1String("server")) {
            lineOf[key] = n;
            if (setServerKey(c, key, value, origin, n))
                continue;
            if (key == QLatin1String("clock")) {
                if (!parseClock(value))
                    fail(origin, n, u"not a date (yyyy-MM-dd [HH:mm]): %1"_s.arg(value));
                c.clock = value;
            } else if (key == QLatin1String("demoDay")) {
                if (!parseClock(value))
                    fail(origin, n, u"not a date (yyyy-MM-dd): %1"_s.arg(value));
                c.demoDay = value;
            } else
                fail(origin, n, u"unknown key %1"_s.arg(key));
        } else {
            fail(origin, n, u"a key outside a known section"_s);
        }
    }
    for (const SharedBound<qint64>& b : byteBounds)
        checkShare(c, b, lineOf, origin, false);
    for (const SharedBound<int>& b : placeBounds)
        checkShare(c, b, lineOf, origin, true);
    checkBodyFits(c, lineOf, origin);
    return c;
}

QString ServerConfig::defaultPath(const QString& programDir)
{
    const QString beside = programDir + u"/appserver.conf"_s;
    if (QFileInfo::exists(beside))
        return beside;
    const QString example = QStringLiteral(KORMID_APPSERVER_SOURCE_DIR "/appserver.conf.example");
    return QFileInfo::exists(example) ? example : QString();
}

int ServerConfig::readHelperThreads() const
{
    // A call's reads side by side take three helpers; more at once than half the processors would
    // only take the processors of other calls.
    return readHelpers > 0 ? readHelpers : std::min(3 * std::max(affinityProcessors() / 2, 1), 48);
}

} // namespace appserver
