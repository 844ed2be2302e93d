#include "server/filters/CipherFilters.h"

#include <benchmark/benchmark.h>
#include <cryptopp/aes.h>
#include <cryptopp/blowfish.h>
#include <cryptopp/des.h>
#include <cryptopp/modes.h>

// Each filter on a 1 MB message against the library's own ECB over the same bytes (the block
// function alone, no chaining and no hex), and against the block function called one block
// at a time. Bytes processed count the plain message in both directions.

namespace {

constexpr qsizetype MessageSize = 1 << 20;

QByteArray plainMessage()
{
    QByteArray m(MessageSize, Qt::Uninitialized);
    for (qsizetype i = 0; i < m.size(); ++i)
        m[i] = char((i * 131) ^ (i >> 7));
    return m;
}

template <typename Filter> void FilterEncode(benchmark::State& state)
{
    setT3DESFilterKey(QByteArray(DefaultT3DESTransportKey));
    Filter filter;
    const QByteArray plain = plainMessage();
    for (auto _ : state)
        benchmark::DoNotOptimize(filter.ProcessInput(plain));
    state.SetBytesProcessed(state.iterations() * MessageSize);
}

template <typename Filter> void FilterDecode(benchmark::State& state)
{
    setT3DESFilterKey(QByteArray(DefaultT3DESTransportKey));
    Filter filter;
    const QByteArray wire = filter.ProcessInput(plainMessage());
    for (auto _ : state)
        benchmark::DoNotOptimize(filter.ProcessOutput(wire));
    state.SetBytesProcessed(state.iterations() * MessageSize);
}

template <typename Mode> void LibraryEcb(benchmark::State& state)
{
    const CryptoPP::byte key[24]
        = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24 };
    Mode mode;
    mode.SetKey(key, mode.DefaultKeyLength());
    const QByteArray plain = plainMessage();
    QByteArray out(MessageSize, Qt::Uninitialized);
    for (auto _ : state) {
        mode.ProcessData(reinterpret_cast<CryptoPP::byte*>(out.data()),
            reinterpret_cast<const CryptoPP::byte*>(plain.constData()), MessageSize);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * MessageSize);
}

template <typename Cipher> void LibraryBlockByBlock(benchmark::State& state)
{
    const CryptoPP::byte key[24]
        = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24 };
    Cipher cipher;
    cipher.SetKey(key, cipher.DefaultKeyLength());
    const qsizetype block = cipher.BlockSize();
    const QByteArray plain = plainMessage();
    QByteArray out(MessageSize, Qt::Uninitialized);
    const auto* in = reinterpret_cast<const CryptoPP::byte*>(plain.constData());
    auto* to = reinterpret_cast<CryptoPP::byte*>(out.data());
    for (auto _ : state) {
        for (qsizetype i = 0; i < MessageSize; i += block)
            cipher.ProcessBlock(in + i, to + i);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * MessageSize);
}

void HexEncode(benchmark::State& state)
{
    const TFormat_HEXL hexl;
    const QByteArray plain = plainMessage();
    for (auto _ : state)
        benchmark::DoNotOptimize(hexl.Encode(plain));
    state.SetBytesProcessed(state.iterations() * MessageSize);
}

void HexDecode(benchmark::State& state)
{
    const TFormat_HEXL hexl;
    const QByteArray text = hexl.Encode(plainMessage());
    for (auto _ : state)
        benchmark::DoNotOptimize(hexl.Decode(text));
    state.SetBytesProcessed(state.iterations() * MessageSize);
}

} // namespace

// The text form alone, part of every filter's cost.
BENCHMARK(HexEncode);
BENCHMARK(HexDecode);

BENCHMARK(FilterEncode<TBlowfishFilter>);
BENCHMARK(FilterDecode<TBlowfishFilter>);
BENCHMARK(LibraryEcb<CryptoPP::ECB_Mode<CryptoPP::Blowfish>::Encryption>);
BENCHMARK(LibraryEcb<CryptoPP::ECB_Mode<CryptoPP::Blowfish>::Decryption>);
BENCHMARK(LibraryBlockByBlock<CryptoPP::Blowfish::Encryption>);
BENCHMARK(LibraryBlockByBlock<CryptoPP::Blowfish::Decryption>);

BENCHMARK(FilterEncode<TRijndaelFilter>);
BENCHMARK(FilterDecode<TRijndaelFilter>);
BENCHMARK(LibraryEcb<CryptoPP::ECB_Mode<CryptoPP::AES>::Encryption>);
BENCHMARK(LibraryEcb<CryptoPP::ECB_Mode<CryptoPP::AES>::Decryption>);
BENCHMARK(LibraryBlockByBlock<CryptoPP::AES::Encryption>);
BENCHMARK(LibraryBlockByBlock<CryptoPP::AES::Decryption>);

// 3TDES does the DES work of triple DES per byte; both compare with the library's DES-EDE3.
BENCHMARK(FilterEncode<T3TDESFilter>);
BENCHMARK(FilterDecode<T3TDESFilter>);
BENCHMARK(FilterEncode<T3DESFilter>);
BENCHMARK(FilterDecode<T3DESFilter>);
BENCHMARK(LibraryEcb<CryptoPP::ECB_Mode<CryptoPP::DES_EDE3>::Encryption>);
BENCHMARK(LibraryEcb<CryptoPP::ECB_Mode<CryptoPP::DES_EDE3>::Decryption>);
BENCHMARK(LibraryBlockByBlock<CryptoPP::DES_EDE3::Encryption>);
BENCHMARK(LibraryBlockByBlock<CryptoPP::DES_EDE3::Decryption>);

BENCHMARK_MAIN();
