#include "fuzz/FuzzTarget.h"
#include "server/filters/CipherFilters.h"
#include "server/filters/DECUtil.h"

#include <cstdlib>

// Incoming bodies are outside input: whatever arrives, ProcessOutput either decodes it or
// raises the library's error, and what it decodes goes back out and in unchanged.
KORMID_FUZZ_TARGET(fuzz_cipher_filters)
{
    static const auto filters = [] {
        setT3DESFilterKey(QByteArray(DefaultT3DESTransportKey));
        std::vector<std::unique_ptr<TAbstractCipherFilter>> all;
        all.push_back(std::make_unique<TBlowfishFilter>());
        all.push_back(std::make_unique<TRijndaelFilter>());
        all.push_back(std::make_unique<T3TDESFilter>());
        all.push_back(std::make_unique<T3DESFilter>());
        return all;
    }();
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const auto& filter : filters) {
        QByteArray plain;
        try {
            plain = filter->ProcessOutput(input);
        } catch (const EDECException&) {
            continue;
        }
        if (plain.size() > input.size() / 2 || filter->ProcessOutput(filter->ProcessInput(plain)) != plain)
            std::abort();
    }
    return 0;
}
