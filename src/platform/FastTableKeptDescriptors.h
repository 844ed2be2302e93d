#pragma once

#include "platform/ResultTable.h"

#include <string_view>
#include <vector>

namespace wire::tablescan {

// The pages of one list describe their columns in the same bytes page after page: the quick page
// reader keeps, for each thread, the last descriptors it read with the columns read from them, and
// the same bytes again are the same columns, their names shared rather than made again.
namespace keptDescriptors {

// When the text from `at` to `end` begins with this thread's kept descriptors: their columns into
// `columns`, their names (within the text from `at` on) into `names`, and the bytes they take; 0
// when it does not.
size_t reuse(const char* at, const char* end, std::vector<platform::ResultColumn>& columns,
    std::vector<std::string_view>& names);

// Keeps the descriptors from `start` to `end`, read as `columns` with their `names` within that
// text, unless they are too long to keep.
void keep(const char* start, const char* end, const std::vector<platform::ResultColumn>& columns,
    const std::vector<std::string_view>& names);

} // namespace keptDescriptors

} // namespace wire::tablescan
