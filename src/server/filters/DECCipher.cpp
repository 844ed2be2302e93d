/*
 * Runs a block cipher over messages of any length, leaving the key schedule and the block
 * functions to derived classes. Init keys the cipher and sets the start vector; Encode and Decode
 * chain blocks through m_feedback, and Done returns it to the vector for the next message. A full
 * block follows c = E(p ^ f), then f = f ^ c. Leftover bytes pass through tailByte singly, so
 * output is as long as input, and they end the message: further calls are refused until Done or
 * Init.
 */
#include "server/filters/DECCipher.h"

#include "server/filters/DECUtil.h"

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

std::uint8_t* bytesOf(QByteArray& data)
{
    return reinterpret_cast<std::uint8_t*>(data.data());
}

} // namespace

// One allocation holds three buffers in a row; with 8-byte blocks the vector takes bytes 0 to 7,
// the feedback 8 to 15 and the work buffer 16 to 23. Each pointer is computed from the one before,
// so the members must be declared in this order.
TDECCipher::TDECCipher(const TCipherContext& context)
    : m_bufferSize(context.BufferSize)
    , m_data(std::make_unique<std::uint8_t[]>(3 * static_cast<std::size_t>(context.BufferSize)))
    , m_vector(m_data.get())
    , m_feedback(m_vector + m_bufferSize)
    , m_buffer(m_feedback + m_bufferSize)
{
}

TDECCipher::~TDECCipher()
{
    // Only the buffers are wiped here: the derived part is already destroyed, so a call to WipeKey
    // could no longer reach its override.
    wipeData();
}

void TDECCipher::wipeData()
{
    WipeBuffer(m_data.get(), 3 * static_cast<std::size_t>(m_bufferSize));
}

// Returns the cipher to its keyless state. It also runs before the first key, so a WipeKey
// override must cope with having nothing to wipe.
void TDECCipher::Protect()
{
    m_state = TCipherState::csNew;
    m_keyed = false;
    wipeData();
    WipeKey();
}

void TDECCipher::Init(QByteArrayView key, QByteArrayView initVector, std::uint8_t filler)
{
    // Comes before the length checks, so a refused key or vector leaves the cipher unkeyed instead
    // of still working with the old key.
    Protect();
    if (key.size() > Context().KeySize)
        throw EDECException(u"Keymaterial is too large for use (Security Issue)"_s);
    if (initVector.size() > m_bufferSize)
        throw EDECException(u"Initvector is too large for use (Security Issue)"_s);
    SetupKey(key);
    m_keyed = true;
    // The filler stays behind a short vector: 3 bytes given to an 8-byte cipher leave five filler
    // bytes. With no vector, the whole filler block is enciphered, which needs the schedule made
    // by SetupKey above.
    std::memset(m_vector, filler, static_cast<std::size_t>(m_bufferSize));
    if (initVector.isEmpty())
        EncipherBlock(m_vector, m_vector);
    else
        std::memcpy(m_vector, initVector.data(), static_cast<std::size_t>(initVector.size()));
    std::memcpy(m_feedback, m_vector, static_cast<std::size_t>(m_bufferSize));
    m_state = TCipherState::csInitialized;
}

void TDECCipher::Done()
{
    if (m_state == TCipherState::csDone)
        return;
    m_state = TCipherState::csDone;
    std::memcpy(m_feedback, m_vector, static_cast<std::size_t>(m_bufferSize));
}

void TDECCipher::checkState(TCipherState continuing) const
{
    if (m_state == TCipherState::csPadded)
        throw EDECException(u"Cipher has already been padded, cannot process message"_s);
    // Without a key the schedule is wiped: refuse rather than encipher with it.
    const bool allowed
        = m_state == TCipherState::csInitialized || m_state == TCipherState::csDone || m_state == continuing;
    // m_keyed is tested separately because Done moves even a new cipher to csDone, a state that
    // would otherwise be allowed.
    if (!allowed || !m_keyed)
        throw EDECException(u"Cipher is not in valid state for this action"_s);
}

// Enciphers the feedback and XORs the first byte of the result with the input. The feedback then
// moves down one byte, and the cipher byte is XORed into its last place: `out` when encoding, `in`
// when decoding, so both sides keep the same feedback. Decoding thus uses EncipherBlock too.
std::uint8_t TDECCipher::tailByte(std::uint8_t in, bool encoding)
{
    EncipherBlock(m_feedback, m_buffer);
    std::memmove(m_feedback, m_feedback + 1, static_cast<std::size_t>(m_bufferSize - 1));
    const std::uint8_t out = in ^ m_buffer[0];
    m_feedback[m_bufferSize - 1] ^= encoding ? out : in;
    return out;
}

void TDECCipher::Encode(const std::uint8_t* source, std::uint8_t* dest, qsizetype size)
{
    checkState(TCipherState::csEncode);
    const auto n = static_cast<std::size_t>(m_bufferSize);
    qsizetype i = 0;
    for (; size - i >= m_bufferSize; i += m_bufferSize) {
        XorBlocks(source + i, m_feedback, n, dest + i);
        // Source and destination are the same here, which TCipher_3DES needs for its three passes
        // to chain.
        EncipherBlock(dest + i, dest + i);
        XorBlocks(dest + i, m_feedback, n, m_feedback);
    }
    // With 20 bytes and 8-byte blocks the loop stops at i = 16 and four bytes remain, so the
    // message is closed. With 16 bytes none remain, and another Encode call may continue the
    // chain.
    m_state = i < size ? TCipherState::csPadded : TCipherState::csEncode;
    for (; i < size; ++i)
        dest[i] = tailByte(source[i], true);
}

bool TDECCipher::DecipherBlocks(const std::uint8_t*, std::uint8_t*, std::size_t) const
{
    return false;
}

// Returns how many bytes it decoded, in whole blocks; Decode handles the rest. Zero means that the
// block size does not suit or that DecipherBlocks declined.
qsizetype TDECCipher::decodeBatched(const std::uint8_t* source, std::uint8_t* dest, qsizetype size)
{
    // A plain block depends on its cipher block and the feedback only, so the block function
    // can run over many blocks at once (pipelined) into a side buffer, and the chaining follows.
    // A cipher block is read before its plain block is written over it in an in-place pass.
    constexpr std::size_t ChunkBytes = 4096;
    constexpr std::size_t MaxWords = 4;
    const auto n = static_cast<std::size_t>(m_bufferSize);
    const std::size_t words = n / 8;
    if (n % 8 != 0 || words > MaxWords)
        return 0;
    std::uint8_t deciphered[ChunkBytes];
    // The feedback in words of a local array, which the compiler keeps out of memory.
    std::uint64_t feedback[MaxWords];
    std::memcpy(feedback, m_feedback, n);
    const std::size_t whole = static_cast<std::size_t>(size) / n * n;
    std::size_t done = 0;
    while (done < whole) {
        // Rounds the chunk down to whole blocks: 24-byte blocks give 170 blocks, or 4080 bytes.
        const std::size_t bytes = std::min(whole - done, ChunkBytes / n * n);
        if (!DecipherBlocks(source + done, deciphered, bytes / n))
            break;
        for (std::size_t b = 0; b < bytes; b += n) {
            for (std::size_t w = 0; w < words; ++w) {
                std::uint64_t plain;
                std::uint64_t cipher;
                std::memcpy(&plain, deciphered + b + 8 * w, 8);
                std::memcpy(&cipher, source + done + b + 8 * w, 8);
                plain ^= feedback[w];
                feedback[w] ^= cipher;
                std::memcpy(dest + done + b + 8 * w, &plain, 8);
            }
        }
        done += bytes;
    }
    // Stored after an early break as well, so the loop in Decode continues the chain exactly where
    // this one stopped.
    std::memcpy(m_feedback, feedback, n);
    return static_cast<qsizetype>(done);
}

void TDECCipher::Decode(const std::uint8_t* source, std::uint8_t* dest, qsizetype size)
{
    checkState(TCipherState::csDecode);
    const auto n = static_cast<std::size_t>(m_bufferSize);
    qsizetype i = decodeBatched(source, dest, size);
    for (; size - i >= m_bufferSize; i += m_bufferSize) {
        // The next feedback comes from the cipher block, which an in-place pass overwrites.
        XorBlocks(source + i, m_feedback, n, m_buffer);
        DecipherBlock(source + i, dest + i);
        XorBlocks(dest + i, m_feedback, n, dest + i);
        std::memcpy(m_feedback, m_buffer, n);
    }
    m_state = i < size ? TCipherState::csPadded : TCipherState::csDecode;
    for (; i < size; ++i)
        dest[i] = tailByte(source[i], false);
}

QByteArray TDECCipher::EncodeBinary(QByteArrayView source, const TDECFormat& format)
{
    QByteArray bytes(source.size(), Qt::Uninitialized);
    Encode(reinterpret_cast<const std::uint8_t*>(source.data()), bytesOf(bytes), source.size());
    return format.Encode(bytes);
}

QByteArray TDECCipher::DecodeBinary(QByteArrayView source, const TDECFormat& format)
{
    QByteArray bytes = format.Decode(source);
    // Decodes in place, so DecipherBlock gets the same pointer twice, as TCipher_3DES needs to
    // undo what Encode did.
    Decode(bytesOf(bytes), bytesOf(bytes), bytes.size());
    return bytes;
}

QByteArray TDECCipher::InitVector() const
{
    return QByteArray(reinterpret_cast<const char*>(m_vector), m_bufferSize);
}

QByteArray TDECCipher::Feedback() const
{
    return QByteArray(reinterpret_cast<const char*>(m_feedback), m_bufferSize);
}
