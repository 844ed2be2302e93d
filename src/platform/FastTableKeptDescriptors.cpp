/*
 * Remembers one descriptor text per thread with the columns parsed from it, so a page that begins
 * with the same bytes skips the parsing.
 */
#include "platform/FastTableKeptDescriptors.h"

#include <cstring>
#include <string>
#include <utility>

namespace wire::tablescan::keptDescriptors {

namespace {

// Descriptors a thread keeps from one page to the next: a few hundred columns.
constexpr size_t KeptDescriptorBytes = 64 * 1024;

struct KeptRead {
    std::string text;
    std::vector<platform::ResultColumn> columns;
    // Offsets rather than views, since the page they came from may be gone by the next read.
    std::vector<std::pair<quint32, quint32>> names; // where in the text
};

thread_local KeptRead lastDescriptors;

} // namespace

size_t reuse(const char* at, const char* end, std::vector<platform::ResultColumn>& columns,
    std::vector<std::string_view>& names)
{
    const KeptRead& last = lastDescriptors;
    // The length check keeps memcmp inside the new text.
    if (last.text.empty() || size_t(end - at) < last.text.size()
        || std::memcmp(at, last.text.data(), last.text.size()) != 0)
        return 0;
    columns = last.columns;
    names.reserve(last.names.size());
    // The views point into the caller's text, so a later keep() does not disturb them.
    for (const auto& [offset, size] : last.names)
        names.emplace_back(at + offset, size);
    return last.text.size();
}

void keep(const char* start, const char* end, const std::vector<platform::ResultColumn>& columns,
    const std::vector<std::string_view>& names)
{
    // The earlier entry stays, still consistent in itself.
    if (size_t(end - start) > KeptDescriptorBytes)
        return;
    KeptRead& last = lastDescriptors;
    last.text.assign(start, end);
    last.columns = columns;
    last.names.clear();
    for (const std::string_view name : names)
        last.names.emplace_back(quint32(name.data() - start), quint32(name.size()));
}

} // namespace wire::tablescan::keptDescriptors
