#pragma once

#include "server/filters/DECFmt.h"

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>
#include <memory>

enum class TCipherState { csNew, csInitialized, csEncode, csDecode, csPadded, csDone };

// Only cmCTSx is implemented; its tail runs the byte step of cmCFS8.
enum class TCipherMode { cmCTSx, cmCBCx, cmCFB8, cmCFBx, cmOFB8, cmOFBx, cmCFS8, cmCFSx, cmECBx };

// The constant description of a cipher class.
struct TCipherContext {
    std::int32_t KeySize; // largest key in bytes
    std::int32_t BlockSize;
    std::int32_t BufferSize; // unit of the chaining mode
    std::int32_t UserSize; // bytes of the key schedule
    bool UserSave;
};

// A block cipher in the chaining mode cmCTSx: full blocks chained through the feedback
// register, a tail of fewer bytes than a block enciphered byte by byte, so the cipher text
// has the length of the plain text. Not for concurrent use: the object holds the chain.
class TDECCipher {
public:
    virtual ~TDECCipher();
    TDECCipher(const TDECCipher&) = delete;
    TDECCipher& operator=(const TDECCipher&) = delete;

    virtual TCipherContext Context() const = 0;

    // Keys the cipher. An empty initial vector makes it the encipherment of a block of filler
    // bytes; a shorter one is filled up with filler bytes.
    void Init(QByteArrayView key, QByteArrayView initVector, std::uint8_t filler);
    // Ends a message: the next one starts again from the initial vector with the same key.
    void Done();
    // Back to csNew with every buffer and the key schedule wiped.
    void Protect();

    // Source and dest may be the same memory.
    void Encode(const std::uint8_t* source, std::uint8_t* dest, qsizetype size);
    void Decode(const std::uint8_t* source, std::uint8_t* dest, qsizetype size);
    QByteArray EncodeBinary(QByteArrayView source, const TDECFormat& format);
    // Deciphers in place, which matters for triple DES.
    QByteArray DecodeBinary(QByteArrayView source, const TDECFormat& format);

    TCipherState State() const { return m_state; }
    TCipherMode Mode() const { return TCipherMode::cmCTSx; }
    QByteArray InitVector() const;
    int InitVectorSize() const { return m_bufferSize; }
    QByteArray Feedback() const;

protected:
    explicit TDECCipher(const TCipherContext& context);

    virtual void SetupKey(QByteArrayView key) = 0;
    // Drops the key schedule; its owner wipes the memory.
    virtual void WipeKey() = 0;
    // Exactly one block of BufferSize bytes; source and dest may be the same memory.
    virtual void EncipherBlock(const std::uint8_t* source, std::uint8_t* dest) const = 0;
    virtual void DecipherBlock(const std::uint8_t* source, std::uint8_t* dest) const = 0;
    // Deciphers `count` whole blocks, each on its own, into other memory; false when the cipher
    // has no such batch form and the caller goes block by block.
    virtual bool DecipherBlocks(const std::uint8_t* source, std::uint8_t* dest, std::size_t count) const;

private:
    void checkState(TCipherState continuing) const;
    // The cmCFS8 step: one byte through the keystream of the feedback register.
    std::uint8_t tailByte(std::uint8_t in, bool encoding);
    // The whole blocks of Decode; the number of bytes done.
    qsizetype decodeBatched(const std::uint8_t* source, std::uint8_t* dest, qsizetype size);
    void wipeData();

    const int m_bufferSize;
    TCipherState m_state = TCipherState::csNew;
    bool m_keyed = false;
    // One allocation for the initial vector, the feedback register and the work buffer.
    const std::unique_ptr<std::uint8_t[]> m_data;
    std::uint8_t* const m_vector;
    std::uint8_t* const m_feedback;
    std::uint8_t* const m_buffer;
};
