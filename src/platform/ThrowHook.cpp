// Records the stack of every C++ throw so the error report can show where an exception came
// from. The sanitizers hook the same entry point, so the hook stays out of those builds.
#include "platform/Sanitizers.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <typeinfo>

namespace platform::detail {
void recordThrow();
// Referenced by the error report so the linker keeps this object in the program.
bool throwHookLinked = true;
} // namespace platform::detail

#ifndef KORMID_SANITIZED
extern "C" {

using CxaThrow = void (*)(void*, std::type_info*, void (*)(void*));

[[noreturn]] void __cxa_throw(void* object, std::type_info* type, void (*destroy)(void*))
{
    static const CxaThrow next = [] {
        CxaThrow fn = nullptr;
        void* symbol = ::dlsym(RTLD_NEXT, "__cxa_throw");
        std::memcpy(&fn, &symbol, sizeof fn);
        return fn;
    }();
    if (!next)
        std::abort();
    platform::detail::recordThrow();
    next(object, type, destroy);
    __builtin_unreachable();
}
}
#endif
