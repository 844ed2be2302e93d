/*
 * Measures how much a described record class costs to turn into JSON text and back, compared with
 * nlohmann json handling the same texts. The data forms a chain in which records are encoded to
 * texts and the texts are parsed to plain JSON values; each stage is built on first use and then
 * kept. Encoding starts from the records and plain dumping from the values, while decoding and
 * plain parsing both start from the texts. Three benchmarks pair these passes, and only the one
 * covering both directions carries a bound.
 */
#include "Interleaved.h"
#include "server/FieldCodec.h"

#include <QString>
#include <benchmark/benchmark.h>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

// A register record of the usual size: ids, texts, flags, amounts and dates.
class TBenchRecord : public wire::RecordOf<TBenchRecord> {
public:
    // Every member has a default, so a freshly made record holds zeros, empty texts and cleared
    // flags.
    qint64 ID = 0, IDVer = 0, IDProject = 0, IDKind = 0;
    QString Name, Description, Note, State, Code;
    qint32 Year = 0, Sort = 0;
    Extended Amount = 0, AmountPlan = 0, AmountReal = 0, Hours = 0;
    platform::DateTime DateFrom, DateTo, Created;
    bool Active = false, Locked = false;

    // Ties each JSON name to a member pointer. C++ cannot list members by itself, so a member
    // added above must be named here too before the codec can know of it.
    static const wire::ClassInfo& describe()
    {
        using T = TBenchRecord;
        using wire::field;
        // Declared once, on the first call; later calls return the same description.
        static const auto& info = wire::declare<T>("u_benchRecord.TBenchRecord", field("ID", &T::ID),
            field("IDVer", &T::IDVer), field("IDProject", &T::IDProject), field("IDKind", &T::IDKind),
            field("Name", &T::Name), field("Description", &T::Description), field("Note", &T::Note),
            field("State", &T::State), field("Code", &T::Code), field("Year", &T::Year),
            field("Sort", &T::Sort), field("Amount", &T::Amount), field("AmountPlan", &T::AmountPlan),
            field("AmountReal", &T::AmountReal), field("Hours", &T::Hours), field("DateFrom", &T::DateFrom),
            field("DateTo", &T::DateTo), field("Created", &T::Created), field("Active", &T::Active),
            field("Locked", &T::Locked));
        return info;
    }
};

namespace {

constexpr int recordCount = 10'000;

std::vector<TBenchRecord> makeRecords()
{
    std::vector<TBenchRecord> records(recordCount);
    // Everything derives from the index, so each run encodes identical data. The differing moduli
    // keep neighbouring records from being alike.
    for (int i = 0; i < recordCount; ++i) {
        TBenchRecord& r = records[size_t(i)];
        r.ID = 1'000'000 + i;
        r.IDVer = 2'000 + i % 7;
        r.IDProject = 300 + i % 50;
        r.IDKind = i % 4;
        r.Name = u"Rekonstrukce chodníku %1"_s.arg(i);
        r.Description = u"Oprava povrchu a obrubníků v ulici Zahradní, etapa %1"_s.arg(i % 9);
        r.Note = u"bez poznámky"_s;
        r.State = u"A"_s;
        // Padded to six digits, so record 42 gets K-000042.
        r.Code = u"K-%1"_s.arg(i, 6, 10, QLatin1Char('0'));
        r.Year = 2010 + i % 15;
        r.Sort = i;
        // A quarter has an exact binary form and a tenth does not, so the amounts give the number
        // formatting both short and awkward values.
        r.Amount = 1234567.25L + i;
        r.AmountPlan = 99.5L * i;
        r.AmountReal = 0.1L * i;
        r.Hours = 7.5L;
        // The day stays within 1 to 28, which exists in every month, so the results can be
        // dereferenced unchecked. Record 40 gives 13 May 2014.
        r.DateFrom = *platform::DateTime::fromParts(2014, 1 + i % 12, 1 + i % 28);
        r.DateTo = *platform::DateTime::fromParts(2015, 1 + i % 12, 1 + i % 28, 12, 30);
        // Minutes, seconds and milliseconds vary as well: record 1234 gets 8:34:34.234.
        r.Created = *platform::DateTime::fromParts(2013, 5, 31, 8, i % 60, i % 60, i % 1000);
        r.Active = i % 2 == 0;
        r.Locked = i % 3 == 0;
    }
    return records;
}

const std::vector<TBenchRecord>& records()
{
    static const std::vector<TBenchRecord> all = makeRecords();
    return all;
}

// The codec writes these texts itself, so decoding reads exactly what encoding produces.
const std::vector<std::string>& texts()
{
    static const std::vector<std::string> all = [] {
        std::vector<std::string> out;
        for (const TBenchRecord& r : records())
            out.push_back(wire::toJson(&r).dump());
        return out;
    }();
    return all;
}

const std::vector<wire::Json>& values()
{
    // Parsed ahead so that the plain dump starts from finished JSON values and has no parsing in
    // its loop.
    static const std::vector<wire::Json> all = [] {
        std::vector<wire::Json> out;
        for (const std::string& t : texts())
            out.push_back(wire::Json::parse(t));
        return out;
    }();
    return all;
}

// Covers both steps, building the JSON value from the record and dumping it to text.
void encode()
{
    for (const TBenchRecord& r : records())
        benchmark::DoNotOptimize(wire::toJson(&r).dump());
}

void dump()
{
    for (const wire::Json& v : values())
        benchmark::DoNotOptimize(v.dump());
}

// The whole way back: the text is parsed through the codec's own entry point and the result is
// turned into a record.
void decode()
{
    for (const std::string& t : texts())
        benchmark::DoNotOptimize(wire::fromJson<TBenchRecord>(wire::parse(t)));
}

void parse()
{
    for (const std::string& t : texts())
        benchmark::DoNotOptimize(wire::Json::parse(t));
}

// The codec against plain nlohmann json on the same texts, each pair interleaved. The round
// trip stood at 1.35x plain parse and dump; the bound keeps it near there. Its two halves are
// figures only: encoding also builds the JSON that the plain dump is given.
constexpr bench::Target CodecTarget { bench::Target::TimeAtMost, 1.5 };
constexpr bench::Target Figure { bench::Target::Figure, 0 };

void EncodeVsDump(benchmark::State& state)
{
    bench::interleave(state, Figure, encode, dump);
}

void DecodeVsParse(benchmark::State& state)
{
    bench::interleave(state, Figure, decode, parse);
}

// Each side goes over all 10,000 records in both directions and is compared as one sum, so a quick
// half can make up for a slow one. If plain dump and parse take 20 ms together, the codec may take
// 30 ms.
void RoundTripVsParseAndDump(benchmark::State& state)
{
    bench::interleave(
        state, CodecTarget,
        [] {
            encode();
            decode();
        },
        [] {
            dump();
            parse();
        });
}

} // namespace

BENCHMARK(EncodeVsDump)->Iterations(bench::samples(21))->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeVsParse)->Iterations(bench::samples(21))->Unit(benchmark::kMillisecond);
BENCHMARK(RoundTripVsParseAndDump)->Iterations(bench::samples(21))->Unit(benchmark::kMillisecond);
KORMID_BENCHMARK_MAIN();
