/*
 * Opens a shared module in the directory of the library that holds this code and looks up one
 * symbol in it.
 */
#include "platform/LoadableModule.h"

#include <dlfcn.h>
#include <stdexcept>
#include <string>

namespace platform {

void* loadModuleEntry(const char* fileName, const char* entry, const char* what)
{
    std::string path = fileName;
    Dl_info self {};
    // When dladdr fails or the library's path has no slash, the file name goes to dlopen as given.
    if (::dladdr(reinterpret_cast<void*>(&loadModuleEntry), &self) != 0 && self.dli_fname) {
        const std::string library = self.dli_fname;
        if (const auto slash = library.rfind('/'); slash != std::string::npos)
            path = library.substr(0, slash + 1) + path;
    }
    void* const module = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
    if (!module)
        throw std::runtime_error(std::string(what) + " cannot be loaded: " + ::dlerror());
    // An entry whose address is null counts as missing.
    void* const address = ::dlsym(module, entry);
    if (!address)
        throw std::runtime_error(std::string(what) + " has no " + entry + ": " + path);
    return address;
}

} // namespace platform
