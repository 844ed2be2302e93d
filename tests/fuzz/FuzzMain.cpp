/*
 * Keeps the table of fuzz targets and passes libFuzzer's inputs to one of them. Targets enter the
 * table before main, the initializer picks one by name from the environment, and each input then
 * goes to that choice.
 */
#include "FuzzTarget.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

std::map<std::string, fuzz::Entry>& fuzzTargets()
{
    // Built on first use, so a target can register before this file's own statics are set up.
    static std::map<std::string, fuzz::Entry> targets;
    return targets;
}

fuzz::Entry chosenTarget = nullptr;

} // namespace

bool fuzz::registerTarget(const char* name, Entry entry)
{
    // emplace keeps the existing entry and reports false for a duplicate name.
    if (!fuzzTargets().emplace(name, entry).second) {
        std::fprintf(stderr, "fuzz target %s is named twice\n", name);
        std::abort();
    }
    return true;
}

// libFuzzer calls this once before the first input: an unknown or missing name stops the run
// instead of fuzzing nothing.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* name = std::getenv("KORMID_FUZZ_TARGET");
    const auto found = name ? fuzzTargets().find(name) : fuzzTargets().end();
    if (found == fuzzTargets().end()) {
        std::fprintf(stderr, "KORMID_FUZZ_TARGET names none of the targets:");
        for (const auto& [known, entry] : fuzzTargets())
            std::fprintf(stderr, " %s", known.c_str());
        std::fprintf(stderr, "\n");
        std::exit(2);
    }
    chosenTarget = found->second;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Never null here, since the initializer exits unless it found a target.
    return chosenTarget(data, size);
}
