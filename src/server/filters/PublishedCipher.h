#pragma once

#include "server/filters/DECCipher.h"

#include <cryptopp/cryptlib.h>
#include <optional>

// A cipher whose block function is the library's published algorithm, keyed once each way.
template <typename Algorithm> class TPublishedCipher : public TDECCipher {
protected:
    using TDECCipher::TDECCipher;

    void setSchedules(const std::uint8_t* key, std::size_t length)
    {
        m_encryption.emplace(key, length);
        m_decryption.emplace(key, length);
    }

    void WipeKey() override
    {
        m_encryption.reset();
        m_decryption.reset();
    }

    void EncipherBlock(const std::uint8_t* source, std::uint8_t* dest) const override
    {
        m_encryption->ProcessBlock(source, dest);
    }

    void DecipherBlock(const std::uint8_t* source, std::uint8_t* dest) const override
    {
        m_decryption->ProcessBlock(source, dest);
    }

    // The library pipelines independent blocks (several AES rounds in flight at once).
    bool DecipherBlocks(const std::uint8_t* source, std::uint8_t* dest, std::size_t count) const override
    {
        m_decryption->AdvancedProcessBlocks(source, nullptr, dest, count * m_decryption->BlockSize(),
            CryptoPP::BlockTransformation::BT_AllowParallel);
        return true;
    }

private:
    // The library wipes its schedules when they are destroyed.
    std::optional<typename Algorithm::Encryption> m_encryption;
    std::optional<typename Algorithm::Decryption> m_decryption;
};
