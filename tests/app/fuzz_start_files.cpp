#include "app/u_LanguageTexts.h"
#include "app/u_XmlFileStorage.h"
#include "fuzz/FuzzTarget.h"

#include <cstdlib>

using namespace Qt::StringLiterals;

// The configuration and language files are read before anything else: whatever they hold,
// reading them either succeeds or raises their error and leaves nothing behind.
KORMID_FUZZ_TARGET(fuzz_start_files)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    TXmlFileStorage config(u"appConfig"_s);
    try {
        config.loadData(bytes);
        (void)config.readInteger(u"app\\debugLevel"_s, 0);
    } catch (const ConfigFileError&) {
        if (config.valueStored(u"app\\debugLevel"_s))
            std::abort();
    }

    TLanguageTexts texts;
    try {
        texts.loadData(bytes, u"czech.lng"_s);
        (void)texts.text(u"dmApp\\User"_s);
    } catch (const LanguageFileError&) {
        if (texts.hasFile() || texts.text(u"dmApp\\User"_s) != TLanguageTexts::notFound())
            std::abort();
    }
    return 0;
}
