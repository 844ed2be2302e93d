// Links the core as the client does, not the cipher module: the ciphers and their library are
// loaded only when the first filter is built.
#include "platform/TransportFilter.h"
#include "server/filters/CipherFilterRegistry.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

bool loaded(const char* library)
{
    void* const handle = ::dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        ::dlclose(handle);
    return handle != nullptr;
}

TEST(CipherModule, TheCipherLibraryIsLoadedWithTheFirstFilterBuilt)
{
    ASSERT_FALSE(loaded("libcrypto++.so.8")) << "the program loads the cipher library at its start";
    registerCipherFilters();
    EXPECT_FALSE(loaded("libcrypto++.so.8")) << "registering the filters loaded the cipher library";

    for (const char* id : CipherFilterIds) {
        const auto filter = platform::TransportFilterRegistry::instance().create(QString::fromLatin1(id));
        ASSERT_TRUE(filter) << id;
        EXPECT_EQ(filter->Id(), QString::fromLatin1(id));
        // Lower-case hexadecimal, two characters a byte.
        EXPECT_EQ(filter->ProcessInput("abc").size(), 6) << id;
    }
    EXPECT_TRUE(loaded("libcrypto++.so.8"));
    unregisterCipherFilters();
}

} // namespace
