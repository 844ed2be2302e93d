#include "server/filters/CipherFilterRegistry.h"

#include "platform/TransportFilter.h"

#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <stdexcept>
#include <string>

namespace {

// The server builds filters on several threads; the client on one.
std::mutex keyMutex;
QByteArray t3desFilterKey;

using CreateCipherFilter = platform::TransportFilter* (*)(const char* id);

// The module is looked for beside this library, as the build and the program folder place it.
CreateCipherFilter loadCipherModule()
{
    std::string path = KORMID_CIPHER_MODULE;
    Dl_info self {};
    if (::dladdr(reinterpret_cast<void*>(&loadCipherModule), &self) != 0 && self.dli_fname) {
        const std::string library = self.dli_fname;
        if (const auto slash = library.rfind('/'); slash != std::string::npos)
            path = library.substr(0, slash + 1) + path;
    }
    // Never unloaded: the filters it made run its code until the program ends.
    void* const module = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
    if (!module)
        throw std::runtime_error(std::string("the cipher module cannot be loaded: ") + ::dlerror());
    void* const entry = ::dlsym(module, "kormidCreateCipherFilter");
    if (!entry)
        throw std::runtime_error(std::string("the cipher module has no filters: ") + path);
    CreateCipherFilter create = nullptr;
    std::memcpy(&create, &entry, sizeof create);
    return create;
}

// Loaded once, by the first filter built; a failed load is tried again by the next.
std::unique_ptr<platform::TransportFilter> createCipherFilter(const char* id)
{
    static std::mutex mutex;
    static CreateCipherFilter create = nullptr;
    {
        const std::lock_guard lock(mutex);
        if (!create)
            create = loadCipherModule();
    }
    return std::unique_ptr<platform::TransportFilter>(create(id));
}

} // namespace

void setT3DESFilterKey(const QByteArray& key)
{
    const std::lock_guard lock(keyMutex);
    t3desFilterKey = key;
}

QByteArray T3DESFilterKey()
{
    const std::lock_guard lock(keyMutex);
    return t3desFilterKey;
}

void registerCipherFilters()
{
    for (const char* id : CipherFilterIds) {
        platform::TransportFilterRegistry::instance().registerFilter(
            QString::fromLatin1(id), [id] { return createCipherFilter(id); });
    }
}

void unregisterCipherFilters()
{
    for (const char* id : CipherFilterIds)
        platform::TransportFilterRegistry::instance().unregisterFilter(QString::fromLatin1(id));
    setT3DESFilterKey({});
}
