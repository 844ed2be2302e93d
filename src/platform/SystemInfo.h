#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace platform {

// What the error report tells about the machine, as Linux gives it (/proc, uname).
struct CpuInfo {
    QString vendor;
    QString model;
    int mhz = 0;
    QStringList marks; // " MMX", " SSE2", " 64 bits", ... in the report's order
};

struct LoadedModule {
    quint64 address = 0;
    QString path;
};

struct ThreadEntry {
    qint64 id = 0;
    QString name;
};

struct SystemVersion {
    QString name;
    QString productType;
    int major = 0;
    int minor = 0;
    int build = 0;
    QString servicePack;
};

CpuInfo parseCpuInfo(const QString& procCpuInfo);
// The mapped files in ascending order of their load address, each once.
std::vector<LoadedModule> parseModules(const QString& procMaps);
// The dotted version a shared object carries in its file name ("libz.so.1.2.13" gives 1.2.13).
QString versionFromFileName(const QString& path);

CpuInfo cpuInfo();
std::vector<LoadedModule> loadedModules();
std::vector<ThreadEntry> threads();
SystemVersion systemVersion();
// Total and free physical memory in whole megabytes.
std::pair<quint64, quint64> physicalMemoryMb();

} // namespace platform
