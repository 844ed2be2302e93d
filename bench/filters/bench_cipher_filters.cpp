#include "Interleaved.h"
#include "server/filters/CipherFilters.h"
#include "server/filters/Cipher_Rijndael.h"

#include <cryptopp/aes.h>
#include <cryptopp/blowfish.h>
#include <cryptopp/des.h>
#include <cryptopp/modes.h>

// Each filter on a 1 MB message against the library over the same bytes, without hex: the
// encoders against CBC encryption (both chain every block, so neither can overlap blocks), the
// decoders against ECB decryption (the block function alone); and the Rijndael chain itself
// against the library's CBC of the same primitive. Each pair is interleaved in one run.

namespace {

constexpr qsizetype MessageSize = 1 << 20;

QByteArray plainMessage()
{
    QByteArray m(MessageSize, Qt::Uninitialized);
    for (qsizetype i = 0; i < m.size(); ++i)
        m[i] = char((i * 131) ^ (i >> 7));
    return m;
}

const CryptoPP::byte LibraryKey[24]
    = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24 };

const CryptoPP::byte* in(const QByteArray& b)
{
    return reinterpret_cast<const CryptoPP::byte*>(b.constData());
}

CryptoPP::byte* out(QByteArray& b)
{
    return reinterpret_cast<CryptoPP::byte*>(b.data());
}

// The library's mode over the whole message, keyed once.
template <typename Mode> struct Library {
    Library()
    {
        if (mode.IsResynchronizable())
            mode.SetKeyWithIV(LibraryKey, mode.DefaultKeyLength(), LibraryKey);
        else
            mode.SetKey(LibraryKey, mode.DefaultKeyLength());
    }
    void operator()(const QByteArray& from, QByteArray& to)
    {
        mode.ProcessData(out(to), in(from), size_t(from.size()));
        benchmark::DoNotOptimize(to.data());
    }
    Mode mode;
};

// The filters met their goal at two thirds of the library's speed; keep them there.
constexpr bench::Target FilterTarget { bench::Target::SpeedAtLeast, 0.67 };

template <typename Filter, typename Cbc> void FilterEncodeVsCbc(benchmark::State& state)
{
    setT3DESFilterKey(QByteArray(DefaultT3DESTransportKey));
    Filter filter;
    Library<Cbc> library;
    const QByteArray plain = plainMessage();
    QByteArray to(MessageSize, Qt::Uninitialized);
    bench::interleave(
        state, FilterTarget, [&] { benchmark::DoNotOptimize(filter.ProcessInput(plain)); },
        [&] { library(plain, to); });
}

template <typename Filter, typename Ecb> void FilterDecodeVsEcb(benchmark::State& state)
{
    setT3DESFilterKey(QByteArray(DefaultT3DESTransportKey));
    Filter filter;
    Library<Ecb> library;
    const QByteArray plain = plainMessage();
    const QByteArray wire = filter.ProcessInput(plain);
    QByteArray to(MessageSize, Qt::Uninitialized);
    bench::interleave(
        state, FilterTarget, [&] { benchmark::DoNotOptimize(filter.ProcessOutput(wire)); },
        [&] { library(plain, to); });
}

// The chain of the Rijndael filter without the hex text, against the library's CBC: both
// chain every block, and decryption can run its blocks side by side in both.
// Decryption's goal is half the library's speed; encryption, serial in both, is a figure only.
constexpr bench::Target RijndaelDecodeTarget { bench::Target::SpeedAtLeast, 0.5 };
constexpr bench::Target RijndaelEncodeFigure { bench::Target::Figure, 0 };

template <typename Cbc, bool Decoding> void RijndaelVsCbc(benchmark::State& state)
{
    TCipher_Rijndael cipher;
    cipher.Init(QByteArrayView(reinterpret_cast<const char*>(LibraryKey), 16), {}, 0xFF);
    Library<Cbc> library;
    const QByteArray message = plainMessage();
    QByteArray to(MessageSize, Qt::Uninitialized);
    bench::interleave(
        state, Decoding ? RijndaelDecodeTarget : RijndaelEncodeFigure,
        [&] {
            cipher.Done();
            if constexpr (Decoding)
                cipher.Decode(in(message), out(to), MessageSize);
            else
                cipher.Encode(in(message), out(to), MessageSize);
            benchmark::DoNotOptimize(to.data());
        },
        [&] { library(message, to); });
}

using AesCbcDec = CryptoPP::CBC_Mode<CryptoPP::AES>::Decryption;
using AesCbcEnc = CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption;
using BlowfishCbcEnc = CryptoPP::CBC_Mode<CryptoPP::Blowfish>::Encryption;
using BlowfishEcbDec = CryptoPP::ECB_Mode<CryptoPP::Blowfish>::Decryption;
// 3TDES does the DES work of triple DES per byte; both compare with the library's DES-EDE3.
using Ede3CbcEnc = CryptoPP::CBC_Mode<CryptoPP::DES_EDE3>::Encryption;
using Ede3EcbDec = CryptoPP::ECB_Mode<CryptoPP::DES_EDE3>::Decryption;

constexpr int Pairs = 41;

} // namespace

BENCHMARK(RijndaelVsCbc<AesCbcDec, true>)->Iterations(bench::samples(Pairs))->Unit(benchmark::kMillisecond);
BENCHMARK(RijndaelVsCbc<AesCbcEnc, false>)->Iterations(bench::samples(Pairs))->Unit(benchmark::kMillisecond);
BENCHMARK(FilterEncodeVsCbc<TBlowfishFilter, BlowfishCbcEnc>)
    ->Iterations(bench::samples(Pairs))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(FilterDecodeVsEcb<TBlowfishFilter, BlowfishEcbDec>)
    ->Iterations(bench::samples(Pairs))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(FilterEncodeVsCbc<T3TDESFilter, Ede3CbcEnc>)
    ->Iterations(bench::samples(Pairs))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(FilterDecodeVsEcb<T3TDESFilter, Ede3EcbDec>)
    ->Iterations(bench::samples(Pairs))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(FilterEncodeVsCbc<T3DESFilter, Ede3CbcEnc>)
    ->Iterations(bench::samples(Pairs))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(FilterDecodeVsEcb<T3DESFilter, Ede3EcbDec>)
    ->Iterations(bench::samples(Pairs))
    ->Unit(benchmark::kMillisecond);

KORMID_BENCHMARK_MAIN();
