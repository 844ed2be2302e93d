/*
 * Gathers facts about the CPU, mapped files, threads, kernel and memory from /proc, uname and
 * sysinfo. The parse functions take the text as an argument and touch no files; cpuInfo() and
 * loadedModules() feed them the live /proc text. A source that cannot be read yields empty or zero
 * values instead of an error.
 */
#include "platform/SystemInfo.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSysInfo>
#include <algorithm>
#include <cmath>
#include <map>
#include <sys/sysinfo.h>
#include <sys/utsname.h>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// An unreadable file gives an empty string, which the parsers turn into an empty result.
QString readProcFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

CpuInfo parseCpuInfo(const QString& procCpuInfo)
{
    CpuInfo info;
    QHash<QString, QString> fields;
    // The first processor block describes them all.
    for (const QString& line : procCpuInfo.split(QLatin1Char('\n'))) {
        // Blank lines before the first block are skipped; the first one after it ends the loop.
        if (line.trimmed().isEmpty()) {
            if (!fields.isEmpty())
                break;
            continue;
        }
        // Splits at the first colon, so a value may hold further colons.
        const auto colon = line.indexOf(QLatin1Char(':'));
        if (colon > 0)
            fields.insert(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    info.vendor = fields.value(u"vendor_id"_s);
    info.model = fields.value(u"model name"_s);
    // "2893.437" gives 2893; a missing field converts to 0.
    info.mhz = static_cast<int>(std::lround(fields.value(u"cpu MHz"_s).toDouble()));
    const QStringList flags = fields.value(u"flags"_s).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (fields.value(u"fdiv_bug"_s) == QLatin1String("yes"))
        info.marks << u" [FDIV Bug]"_s;
    static const std::pair<const char*, const char*> kMarks[] = {
        { "mmxext", " MMXex" },
        { "mmx", " MMX" },
        { "sse", " SSE" },
        { "sse2", " SSE2" },
        { "pni", " SSE3" },
        { "ssse3", " SSSE3" },
        { "sse4_1", " SSE41" },
        { "sse4_2", " SSE42" },
        { "sse4a", " SSE4A" },
        { "sse5", " SSE5" },
        { "3dnowext", " 3DNow!ex" },
        { "3dnow", " 3DNow!" },
        { "lm", " 64 bits" },
        { "nx", " DEP" },
    };
    // Flags are compared as whole words, so "sse2" alone does not also set " SSE". The marks
    // follow the table's order, not that of the flags line.
    for (const auto& [flag, mark] : kMarks) {
        if (flags.contains(QLatin1String(flag)))
            info.marks << QLatin1String(mark);
    }
    return info;
}

std::vector<LoadedModule> parseModules(const QString& procMaps)
{
    // A file is usually mapped in several segments; the lowest start stands for its load address.
    std::map<QString, quint64> lowest;
    for (const QString& line : procMaps.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // address perms offset dev inode path
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Anonymous mappings have no sixth field, and names such as [heap] do not start with a
        // slash.
        if (parts.size() < 6 || !parts.at(5).startsWith(QLatin1Char('/')))
            continue;
        bool ok = false;
        const quint64 start = parts.at(0).section(QLatin1Char('-'), 0, 0).toULongLong(&ok, 16);
        if (!ok)
            continue;
        // A path with spaces was split too, so its pieces are joined again.
        const QString path = parts.mid(5).join(QLatin1Char(' '));
        auto it = lowest.find(path);
        if (it == lowest.end() || start < it->second)
            lowest[path] = start;
    }
    std::vector<LoadedModule> modules;
    for (const auto& [path, address] : lowest)
        modules.push_back({ address, path });
    // The map is ordered by path, so the list still needs sorting by address.
    std::sort(modules.begin(), modules.end(),
        [](const LoadedModule& a, const LoadedModule& b) { return a.address < b.address; });
    return modules;
}

QString versionFromFileName(const QString& path)
{
    // Anchored at the end: "libfoo-1.2.so" has no digits after ".so." and gives an empty string.
    static const QRegularExpression pattern(uR"(\.so\.(\d+(?:\.\d+)*)$)"_s);
    const auto match = pattern.match(path);
    return match.hasMatch() ? match.captured(1) : QString();
}

CpuInfo cpuInfo()
{
    return parseCpuInfo(readProcFile(u"/proc/cpuinfo"_s));
}

std::vector<LoadedModule> loadedModules()
{
    return parseModules(readProcFile(u"/proc/self/maps"_s));
}

std::vector<ThreadEntry> threads()
{
    std::vector<ThreadEntry> list;
    const QDir tasks(u"/proc/self/task"_s);
    for (const QString& entry : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 id = entry.toLongLong(&ok);
        // A thread that ends after the listing stays in the list with an empty name.
        if (ok)
            list.push_back({ id, readProcFile(tasks.filePath(entry + u"/comm"_s)).trimmed() });
    }
    std::sort(
        list.begin(), list.end(), [](const ThreadEntry& a, const ThreadEntry& b) { return a.id < b.id; });
    return list;
}

SystemVersion systemVersion()
{
    SystemVersion version;
    version.name = QSysInfo::prettyProductName();
    version.productType = QSysInfo::kernelType();
    utsname uts {};
    if (::uname(&uts) == 0) {
        // "6.8.0-45-generic" is cut at the first dash to "6.8.0", giving 6, 8 and 0; a missing
        // part reads as 0.
        const QStringList numbers
            = QString::fromLocal8Bit(uts.release).section(QLatin1Char('-'), 0, 0).split(QLatin1Char('.'));
        version.major = numbers.value(0).toInt();
        version.minor = numbers.value(1).toInt();
        version.build = numbers.value(2).toInt();
        version.servicePack = QString::fromLocal8Bit(uts.version);
    }
    return version;
}

std::pair<quint64, quint64> physicalMemoryMb()
{
    struct sysinfo info { };
    if (::sysinfo(&info) != 0)
        return { 0, 0 };
    // The counts are in units of mem_unit bytes: 4194304 units of 4096 bytes make 16384 MB.
    const quint64 unit = info.mem_unit;
    return { quint64(info.totalram) * unit / 1024 / 1024, quint64(info.freeram) * unit / 1024 / 1024 };
}

} // namespace platform
