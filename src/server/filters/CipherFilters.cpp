#include "server/filters/CipherFilters.h"

#include "server/filters/Cipher_Blowfish.h"
#include "server/filters/Cipher_DES.h"
#include "server/filters/Cipher_Rijndael.h"

#include <mutex>

namespace {

constexpr std::uint8_t InitVectorFiller = 0xFF;

// The server builds filters on several threads; the client on one.
std::mutex keyMutex;
QByteArray t3desFilterKey;

QByteArray T3DESFilterKey()
{
    const std::lock_guard lock(keyMutex);
    return t3desFilterKey;
}

const TFormat_HEXL& hexl()
{
    static const TFormat_HEXL format;
    return format;
}

template <typename... Filters> void registerFilters()
{
    (platform::TransportFilterRegistry::instance().registerFilter(
         Filters::Name(), [] { return std::make_unique<Filters>(); }),
        ...);
}

template <typename... Filters> void unregisterFilters()
{
    (platform::TransportFilterRegistry::instance().unregisterFilter(Filters::Name()), ...);
}

} // namespace

TAbstractCipherFilter::TAbstractCipherFilter(std::unique_ptr<TDECCipher> cipher, const QByteArray& key)
    : m_cipher(std::move(cipher))
{
    m_cipher->Done();
    m_cipher->Init(key, {}, InitVectorFiller);
}

TAbstractCipherFilter::~TAbstractCipherFilter() = default;

bool TAbstractCipherFilter::SetParameterValue(const QString&, const QString&)
{
    return false;
}

QByteArray TAbstractCipherFilter::ProcessInput(const QByteArray& data)
{
    m_cipher->Done();
    return EncryptToHex(data);
}

QByteArray TAbstractCipherFilter::ProcessOutput(const QByteArray& data)
{
    m_cipher->Done();
    return DecryptFromHex(data);
}

QByteArray TAbstractCipherFilter::EncryptToHex(QByteArrayView source)
{
    return m_cipher->EncodeBinary(source, hexl());
}

QByteArray TAbstractCipherFilter::DecryptFromHex(QByteArrayView source)
{
    return m_cipher->DecodeBinary(source, hexl());
}

TBlowfishFilter::TBlowfishFilter()
    : TAbstractCipherFilter(std::make_unique<TCipher_Blowfish>(), {})
{
}

TRijndaelFilter::TRijndaelFilter()
    : TAbstractCipherFilter(std::make_unique<TCipher_Rijndael>(), {})
{
}

T3TDESFilter::T3TDESFilter()
    : TAbstractCipherFilter(std::make_unique<TCipher_3TDES>(), {})
{
}

T3DESFilter::T3DESFilter()
    : TAbstractCipherFilter(std::make_unique<TCipher_3DES>(), T3DESFilterKey())
{
}

void setT3DESFilterKey(const QByteArray& key)
{
    const std::lock_guard lock(keyMutex);
    t3desFilterKey = key;
}

void registerCipherFilters()
{
    registerFilters<TBlowfishFilter, TRijndaelFilter, T3TDESFilter, T3DESFilter>();
}

void unregisterCipherFilters()
{
    unregisterFilters<TBlowfishFilter, TRijndaelFilter, T3TDESFilter, T3DESFilter>();
    setT3DESFilterKey({});
}
