#pragma once

#include <cstring>

namespace platform {

// Loads a module of ours that lies beside the wire library (the build and the program folder place
// them so) and returns the address of its entry `entry`; the module stays loaded until the program
// ends, as what it made runs its code. A module that cannot be loaded or has no such entry throws
// std::runtime_error, its text beginning with `what` (for example "the cipher module").
void* loadModuleEntry(const char* fileName, const char* entry, const char* what);

// The entry as the function it is.
template <class Function>
Function loadModuleFunction(const char* fileName, const char* entry, const char* what)
{
    void* const address = loadModuleEntry(fileName, entry, what);
    Function function = nullptr;
    std::memcpy(&function, &address, sizeof function);
    return function;
}

} // namespace platform
