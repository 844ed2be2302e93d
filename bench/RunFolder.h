#pragma once

// What a benchmark leaves behind unless it removes it: the folders it made and the processes it
// started. From the program's start every temporary folder of the run (its own, the libraries',
// its children's) lies in one folder of the run, which TMPDIR names for it and for the processes
// it starts; at its end, and when a failed call ends it at once (bench::callFailed, where no
// destructor runs), the processes it started, and theirs, are ended and that folder removed.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <map>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace bench {

// The processes this one started, and theirs, still running (an ended one not yet reaped is left out).
inline std::vector<pid_t> startedProcesses()
{
    std::multimap<pid_t, pid_t> children;
    if (DIR* proc = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(proc)) {
            char* end = nullptr;
            const long pid = std::strtol(entry->d_name, &end, 10);
            if (pid <= 0 || *end != '\0')
                continue;
            const std::string path = "/proc/" + std::string(entry->d_name) + "/stat";
            FILE* file = std::fopen(path.c_str(), "r");
            if (!file)
                continue;
            char stat[512] = {};
            const size_t read = std::fread(stat, 1, sizeof stat - 1, file);
            std::fclose(file);
            stat[read] = '\0';
            // "pid (name) state ppid …": the name may hold blanks and parentheses.
            const char* afterName = std::strrchr(stat, ')');
            char state = 0;
            long parent = 0;
            if (afterName && std::sscanf(afterName + 1, " %c %ld", &state, &parent) == 2 && state != 'Z')
                children.emplace(pid_t(parent), pid_t(pid));
        }
        ::closedir(proc);
    }
    std::vector<pid_t> found;
    std::vector<pid_t> parents { ::getpid() };
    while (!parents.empty()) {
        const pid_t parent = parents.back();
        parents.pop_back();
        const auto [from, to] = children.equal_range(parent);
        for (auto it = from; it != to; ++it) {
            found.push_back(it->second);
            parents.push_back(it->second);
        }
    }
    return found;
}

// Kills the processes this one started and theirs, and waits (a few seconds at most) until none
// runs: a folder they write into is removed after them.
inline void endStartedProcesses()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        const std::vector<pid_t> running = startedProcesses();
        if (running.empty() || std::chrono::steady_clock::now() > deadline)
            return;
        for (const pid_t pid : running)
            ::kill(pid, SIGKILL);
        while (::waitpid(-1, nullptr, WNOHANG) > 0) { }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

class RunFolder {
public:
    RunFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/kormid-bench-XXXXXX";
        // Without it the folders go where they would have gone, each removed by its own destructor.
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::fprintf(stderr, "no folder for the run in %s: %s\n", pattern.c_str(), std::strerror(errno));
            return;
        }
        m_path = pattern;
        ::setenv("TMPDIR", m_path.c_str(), 1);
    }
    ~RunFolder() { clear(); }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    // Ends the processes the run started and removes its folder with all it holds.
    void clear()
    {
        endStartedProcesses();
        if (m_path.empty())
            return;
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

private:
    std::string m_path;
};

// Made before main, so that the first folder of the run already lies in it.
inline RunFolder runFolder;

} // namespace bench
