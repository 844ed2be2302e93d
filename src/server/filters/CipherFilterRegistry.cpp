#include "server/filters/CipherFilterRegistry.h"

#include "platform/LoadableModule.h"
#include "platform/TransportFilter.h"

#include <mutex>

namespace {

// The server builds filters on several threads; the client on one.
std::mutex keyMutex;
QByteArray t3desFilterKey;

using CreateCipherFilter = platform::TransportFilter* (*)(const char* id);

// Loaded once, by the first filter built; a failed load is tried again by the next.
std::unique_ptr<platform::TransportFilter> createCipherFilter(const char* id)
{
    static std::mutex mutex;
    static CreateCipherFilter create = nullptr;
    {
        const std::lock_guard lock(mutex);
        if (!create)
            create = platform::loadModuleFunction<CreateCipherFilter>(
                KORMID_CIPHER_MODULE, "kormidCreateCipherFilter", "the cipher module");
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
