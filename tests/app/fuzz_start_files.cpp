#include "app/u_LanguageTexts.h"
#include "app/u_XmlFileStorage.h"

#include <cstdlib>

// The configuration and language files are read before anything else: whatever they hold,
// reading them either succeeds or raises their error and leaves nothing behind.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    TXmlFileStorage config(QStringLiteral("appConfig"));
    try {
        config.loadData(bytes);
        (void)config.readInteger(QStringLiteral("app\\debugLevel"), 0);
    } catch (const ConfigFileError&) {
        if (config.valueStored(QStringLiteral("app\\debugLevel")))
            std::abort();
    }

    TLanguageTexts texts;
    try {
        texts.loadData(bytes, QStringLiteral("czech.lng"));
        (void)texts.text(QStringLiteral("dmApp\\User"));
    } catch (const LanguageFileError&) {
        if (texts.hasFile() || texts.text(QStringLiteral("dmApp\\User")) != TLanguageTexts::notFound())
            std::abort();
    }
    return 0;
}
