#pragma once

#include <QDateTime>
#include <QStringList>
#include <array>
#include <optional>

namespace platform {

// Return addresses of one stack, taken cheaply; turned into text only when read.
struct RawStack {
    std::array<void*, 48> frames {};
    int count = 0;
    int skip = 0; // frames of the taker itself
    qint64 takenMs = 0;
};

struct StackTrace {
    QDateTime taken;
    QStringList lines;
};

// The stack recorded at the last throw on the calling thread, if any throw was seen.
std::optional<RawStack> lastThrowStack();
// The calling thread's stack at this moment, without the frames of this call.
RawStack currentStack();
// One line per frame: the module and, where known, the procedure with its offset.
StackTrace describe(const RawStack& stack);
// The address the last throw of the calling thread came from, 0 when unknown.
quintptr lastThrowAddress();

qint64 currentThreadId();

} // namespace platform
