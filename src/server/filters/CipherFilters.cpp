/*
 * Connects the block ciphers to the platform's transport filters. The base class keys its cipher
 * once, at construction; each message then restarts the chain with Done and is turned into
 * hexadecimal text or back. Both directions share one cipher and its feedback without a lock, so
 * calls on the same filter must not overlap.
 */
#include "server/filters/CipherFilters.h"

#include "server/filters/Cipher_Blowfish.h"
#include "server/filters/Cipher_DES.h"
#include "server/filters/Cipher_Rijndael.h"

namespace {

constexpr std::uint8_t InitVectorFiller = 0xFF;

const TFormat_HEXL& hexl()
{
    static const TFormat_HEXL format;
    return format;
}

template <typename Filter> bool named(const char* id)
{
    return Filter::Name() == QLatin1String(id);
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
    // Done also clears the padded state: after a 10-byte message through an 8-byte cipher, two
    // leftover bytes close the chain, and the next Encode would throw without this call.
    m_cipher->Done();
    return EncryptToHex(data);
}

QByteArray TAbstractCipherFilter::ProcessOutput(const QByteArray& data)
{
    m_cipher->Done();
    return DecryptFromHex(data);
}

// Does not restart the chain: a direct call carries on from the feedback of the previous one,
// unlike ProcessInput.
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

platform::TransportFilter* kormidCreateCipherFilter(const char* id)
{
    // Name() reads the same CipherFilterIds entries that registration uses, so the two agree; the
    // comparison is case-sensitive.
    if (named<TBlowfishFilter>(id))
        return new TBlowfishFilter;
    if (named<TRijndaelFilter>(id))
        return new TRijndaelFilter;
    if (named<T3TDESFilter>(id))
        return new T3TDESFilter;
    if (named<T3DESFilter>(id))
        return new T3DESFilter;
    return nullptr;
}
