#include "appserver/store/ServerConfig.h"

#include "appserver/store/Clock.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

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

} // namespace

ServerConfig ServerConfig::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw ConfigError(u"cannot read the configuration %1"_s.arg(path).toStdString());
    return parse(QString::fromUtf8(file.readAll()), path);
}

ServerConfig ServerConfig::parse(const QString& text, const QString& origin)
{
    ServerConfig c;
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
            if (key == QLatin1String("address"))
                c.address = value;
            else if (key == QLatin1String("port"))
                c.port = int(toNumber(value, origin, n, 0, 65535));
            else if (key == QLatin1String("version"))
                c.serverVersion = value;
            else if (key == QLatin1String("minClientVersion"))
                c.minClientVersion = value;
            else if (key == QLatin1String("versionMessage"))
                c.versionMessage = value;
            else if (key == QLatin1String("downloadLinks"))
                c.downloadLinks = value;
            else if (key == QLatin1String("maxBodyBytes"))
                c.maxBodyBytes = toNumber(value, origin, n, 1024, 1LL << 40);
            else if (key == QLatin1String("sessionIdleSeconds"))
                c.sessionIdleSeconds = int(toNumber(value, origin, n, 1, 86400 * 7));
            else if (key == QLatin1String("workerThreads"))
                c.workerThreads = int(toNumber(value, origin, n, 1, 1024));
            else if (key == QLatin1String("ioThreads"))
                c.ioThreads = int(toNumber(value, origin, n, 0, 64));
            else if (key == QLatin1String("headerSeconds"))
                c.headerSeconds = int(toNumber(value, origin, n, 1, 300));
            else if (key == QLatin1String("requestSeconds"))
                c.requestSeconds = int(toNumber(value, origin, n, 1, 3600));
            else if (key == QLatin1String("uploadSeconds"))
                c.uploadSeconds = int(toNumber(value, origin, n, 1, 3600));
            else if (key == QLatin1String("answerSeconds"))
                c.answerSeconds = int(toNumber(value, origin, n, 1, 3600));
            else if (key == QLatin1String("bodyBlockSeconds"))
                c.bodyBlockSeconds = int(toNumber(value, origin, n, 1, 3600));
            else if (key == QLatin1String("answerBytesPerAccount"))
                c.answerBytesPerAccount = toNumber(value, origin, n, 1024 * 1024, 1LL << 50);
            else if (key == QLatin1String("answerBytesTotal"))
                c.answerBytesTotal = toNumber(value, origin, n, 1024 * 1024, 1LL << 50);
            else if (key == QLatin1String("spillBytesPerAccount"))
                c.spillBytesPerAccount = toNumber(value, origin, n, 1024 * 1024, 1LL << 50);
            else if (key == QLatin1String("spillBytesTotal"))
                c.spillBytesTotal = toNumber(value, origin, n, 1024 * 1024, 1LL << 50);
            else if (key == QLatin1String("bodyBytesPerAccount"))
                c.bodyBytesPerAccount = toNumber(value, origin, n, 1024 * 1024, 1LL << 50);
            else if (key == QLatin1String("bodyBytesTotal"))
                c.bodyBytesTotal = toNumber(value, origin, n, 1024 * 1024, 1LL << 50);
            else if (key == QLatin1String("bulkQueue"))
                c.bulkQueue = int(toNumber(value, origin, n, 1, 100000));
            else if (key == QLatin1String("sendBufferBytes"))
                c.sendBufferBytes = int(toNumber(value, origin, n, 0, 1 << 30));
            else if (key == QLatin1String("keepAliveMaxRequests"))
                c.keepAliveMaxRequests = int(toNumber(value, origin, n, 1, 100000));
            else if (key == QLatin1String("maxCallsPerSession"))
                c.maxCallsPerSession = int(toNumber(value, origin, n, 1, 10000));
            else if (key == QLatin1String("uploadsAtOnce"))
                c.uploadsAtOnce = int(toNumber(value, origin, n, 1, 1000));
            else if (key == QLatin1String("connectionsPerAddress"))
                c.connectionsPerAddress = int(toNumber(value, origin, n, 0, 1000000));
            else if (key == QLatin1String("maxJsonValues"))
                c.maxJsonValues = toNumber(value, origin, n, 1000, 1LL << 40);
            else if (key == QLatin1String("maxSaveRows"))
                c.maxSaveRows = int(toNumber(value, origin, n, 1, 10'000'000));
            else if (key == QLatin1String("maxScheduleRows"))
                c.maxScheduleRows = int(toNumber(value, origin, n, 1, 10'000'000));
            else if (key == QLatin1String("maxAccountStagedRows"))
                c.maxAccountStagedRows = int(toNumber(value, origin, n, 1, 100'000'000));
            else if (key == QLatin1String("maxSessionsPerAccount"))
                c.maxSessionsPerAccount = int(toNumber(value, origin, n, 1, 100'000));
            else if (key == QLatin1String("passwordIterations"))
                c.passwordIterations = int(toNumber(value, origin, n, 1000, 10000000));
            else if (key == QLatin1String("accountProfile"))
                c.accountProfile = value;
            else if (key == QLatin1String("msProjectInterface"))
                c.msProjectInterface = toBool(value, origin, n);
            else if (key == QLatin1String("economyInterface"))
                c.economyInterface = toBool(value, origin, n);
            else if (key == QLatin1String("importDelayMs"))
                c.importDelayMs = int(toNumber(value, origin, n, 0, 3'600'000));
            else if (key == QLatin1String("accountingOutage"))
                c.accountingOutage = toBool(value, origin, n);
            else if (key == QLatin1String("sslInterface"))
                c.sslInterface = toBool(value, origin, n);
            else if (key == QLatin1String("resolutionsUnavailable"))
                c.resolutionsUnavailable = toBool(value, origin, n);
            else if (key == QLatin1String("identifiersUnavailable"))
                c.identifiersUnavailable = toBool(value, origin, n);
            else if (key == QLatin1String("msProjectUnavailable"))
                c.msProjectUnavailable = toBool(value, origin, n);
            else if (key == QLatin1String("maxDocumentBytes"))
                c.maxDocumentBytes = toNumber(value, origin, n, 1, 1LL << 40);
            else if (key == QLatin1String("personalDb"))
                c.personalDb = toBool(value, origin, n);
            else if (key == QLatin1String("test"))
                c.test = toBool(value, origin, n);
            else if (key == QLatin1String("clientUrl"))
                c.clientUrl = value;
            else if (key == QLatin1String("clock")) {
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

} // namespace appserver
