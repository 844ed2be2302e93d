/*
 * Captures raw return addresses with backtrace() and leaves the costlier symbol lookup to
 * describe(). recordThrow() saves the stack of the latest throw in thread-local storage, so a
 * thread sees just its own, and lastThrowStack() and lastThrowAddress() read it back. The skip
 * count stored with each stack hides the frames of the capturing code.
 */
#include "platform/StackTrace.h"

#include <QFileInfo>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <memory>
#include <sys/syscall.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace platform {

namespace detail {
thread_local RawStack lastThrow;
thread_local bool hasLastThrow = false;

void recordThrow()
{
    // Overwrites the previous record, so just the latest throw is kept, cut at the 48 innermost
    // frames.
    lastThrow.count = ::backtrace(lastThrow.frames.data(), static_cast<int>(lastThrow.frames.size()));
    lastThrow.skip = 2; // this recorder and the throw hook
    lastThrow.takenMs = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch())
                            .count();
    hasLastThrow = true;
}
} // namespace detail

namespace {

QString demangled(const char* name)
{
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, hence the release with free. A name that isn't
    // mangled C++ gives a non-zero status and is returned as it is.
    std::unique_ptr<char, decltype(&std::free)> plain(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    return QString::fromUtf8(status == 0 && plain ? plain.get() : name);
}

} // namespace

std::optional<RawStack> lastThrowStack()
{
    if (!detail::hasLastThrow)
        return std::nullopt;
    return detail::lastThrow;
}

RawStack currentStack()
{
    RawStack stack;
    stack.count = ::backtrace(stack.frames.data(), static_cast<int>(stack.frames.size()));
    stack.skip = 1;
    stack.takenMs = QDateTime::currentMSecsSinceEpoch();
    return stack;
}

StackTrace describe(const RawStack& stack)
{
    StackTrace trace;
    trace.taken = QDateTime::fromMSecsSinceEpoch(stack.takenMs);
    for (int i = stack.skip; i < stack.count; ++i) {
        Dl_info info {};
        // A frame that belongs to no loaded module gives no line, so there can be fewer lines than
        // frames.
        if (!::dladdr(stack.frames[static_cast<size_t>(i)], &info) || !info.dli_fname)
            continue;
        QString line = QLatin1Char('[') + QFileInfo(QString::fromLocal8Bit(info.dli_fname)).fileName()
            + QLatin1Char(']');
        if (info.dli_sname) {
            // Distance from the start of the nearest symbol: address 0x1050 in a symbol at 0x1000
            // prints as + 0x50.
            const auto offset = reinterpret_cast<quintptr>(stack.frames[static_cast<size_t>(i)])
                - reinterpret_cast<quintptr>(info.dli_saddr);
            line += QLatin1Char(' ') + demangled(info.dli_sname) + u" + 0x"_s + QString::number(offset, 16);
        }
        trace.lines << line;
    }
    return trace;
}

quintptr lastThrowAddress()
{
    const auto& stack = detail::lastThrow;
    if (!detail::hasLastThrow || stack.count <= stack.skip)
        return 0;
    return reinterpret_cast<quintptr>(stack.frames[static_cast<size_t>(stack.skip)]);
}

qint64 currentThreadId()
{
    return static_cast<qint64>(::syscall(SYS_gettid));
}

} // namespace platform
