#include "platform/FastTableReader.h"
#include "platform/MethodWire.h"
#include "platform/StreamedAnswer.h"
#include "platform/Utf8.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace platform;

namespace {

ResultTable generalRead(const std::string& body)
{
    return ResultTable::fromWire(nlohmann::ordered_json::parse(body)["result"].back());
}

// Page answers in the plain forms the quick reader takes.
const char* const plain[] = {
    // descriptors first, as the client's own encoder and the substitute server write
    R"({"result":[{"table":[["ID",18,0,0,0,8],["NAME",26,1,0,0,20]],"ID":[1,9007199254740993],"NAME":["Čaj","x"]}]})",
    // columns before "table", as a sorted JSON writer puts them
    R"({"result":[{"ID":[1,2],"NAME":["a",null],"table":[["ID",18,0,0,0,8],["NAME",26,1,0,0,20]]}]})",
    // escapes, surrogate pairs, white space, an unknown member, not nullable
    (" { \"result\" : [ { \"table\" : [ [\"T\",26,0,0,0,9,0,0,false] ] , \"x\":{\"a\":[1,{}]}, "
     "\"T\" : [ \"a\\\"b\\\\c\\/\\n\\u00e9\\ud83d\\ude00\" ] } ] } "),
    // whole numbers written as doubles in an id column, integers in a money column
    R"({"result":[{"table":[["ID",18,0,0,0,8],["M",8,1,0,2,15]],"ID":[7.0,-1e2],"M":[3,-0.01]}]})",
    // dates, blobs both ways, Booleans
    R"({"result":[{"table":[["D",11,0,0,0,0],["B",3,1,0,0,0],["F",4,2,0,0,0]],"D":["2024-02-29 23:59:58.007","2024-01-01 00:00"],"B":[[0,255],"ab"],"F":[true,false]}]})",
    R"({"result":[{"table":[]}]})",
    R"({"result":[{"table":[["A",6,0,0,0,0]],"A":[]}]})",
    // whole numbers around 18 and 19 digits and the ends of 64 bits
    (R"({"result":[{"table":[["ID",18,0,0,0,8]],"ID":[999999999999999999,-999999999999999999,)"
     R"(1000000000000000000,9223372036854775807,-9223372036854775808,-0,0]}]})"),
    // long plain texts with the special bytes at either side of an eight-byte step
    (R"({"result":[{"table":[["T",26,0,0,0,99]],"T":["abcdefg\"hijklmnop","abcdefgh\\ijklmnop",)"
     R"("abcdefghi\tjklmnop","abcdefghžluťoučký kůň","abcdefghijklmnopqrstuvwxyz0123456789"]}]})"),
    // decimals short and long, at and past fifteen digits, with exponents, negative zero
    (R"({"result":[{"table":[["F",7,0,0,0,0]],"F":[0.1,1234567.89,-0.01,0.000000000000001,)"
     R"(123456789012345.6,99999999999999.99,0.30000000000000004,9007199254740993.5,-0.0,1.5e3,2E-2]}]})"),
    // characters of two, three and four bytes written as they are, in texts and blobs
    (R"({"result":[{"table":[["T",26,0,0,0,99],["B",3,1,0,0,0]],"T":["ř€😀","abcdefgh€😀ijklmnopř",""],)"
     R"("B":["ř€😀","",null]}]})"),
};

// Answers the quick reader leaves to the general one.
const char* const other[] = {
    R"({"result":[{"table":[["J",37,0,0,0,0]],"J":[{"a":1}]}]})", // a JSON value column
    R"({"result":[1,{"table":[]}]})", // more than one result
    R"({"result":[{"table":[["ID",18,0,0,0,8]],"ID":[18446744073709551616]}]})", // beyond 64 bits
    R"({"result":[{"table":[["ID",18,0,0,0,8]],"ID":[1.5]}]})", // not whole
    R"({"result":[{"table":[["ID",18,0,0,0,8]],"ID":[1],"ID":[2]}]})", // twice
    R"({"result":[{"table":[["ID",18,0,0,0,8]]}]})", // no values
    R"({"result":[{"table":[["A",6,0,0,0,0],["B",6,0,0,0,0]],"A":[1],"B":[]}]})", // uneven
    "{\"result\":[{\"table\":[[\"T\",26,0,0,0,9]],\"T\":[\"\xc3\x28\"]}]}", // bad UTF-8
    "{\"result\":[{\"table\":[[\"T\",26,0,0,0,9]],\"T\":[\"abcdefghijk\xc3\x28\"]}]}", // later
    "{\"result\":[{\"table\":[[\"T\",26,0,0,0,9]],\"T\":[\"abcdefghijk\x01\"]}]}", // a control
    R"({"result":[{"table":[["T",26,0,0,0,9]],"T":["\udc00"]}]})", // lone surrogate
    "{\"result\":[{\"table\":[[\"T\",26,0,0,0,9]],\"T\":[\"\xc0\xaf\"]}]}", // overlong
    "{\"result\":[{\"table\":[[\"T\",26,0,0,0,9]],\"T\":[\"\xed\xa0\x80\"]}]}", // a surrogate
    "{\"result\":[{\"table\":[[\"T\",26,0,0,0,9]],\"T\":[\"\xf4\x90\x80\x80\"]}]}", // past U+10FFFF
    "{\"result\":[{\"table\":[[\"T\",26,0,0,0,9]],\"T\":[\"abc\xe2\x82\"]}]}", // cut short
    "{\"result\":[{\"table\":[[\"B\",3,0,0,0,9]],\"B\":[\"\xc3\x28\"]}]}", // bad UTF-8 in a blob
    R"({"result":[{"table":[["D",11,0,0,0,0]],"D":["2024-13-01"]}]})", // no date
    R"({"result":[{"table":[]}],"filters":{}})", // another member
};

} // namespace

// The quick reader takes the page answers; where it reads, it must read as the general reader.
TEST(MethodWire, TheQuickTableReaderReadsAsTheGeneralReader)
{
    for (const char* body : plain) {
        SCOPED_TRACE(body);
        const auto quick = wire::readTableAnswer(body);
        ASSERT_TRUE(quick.has_value());
        EXPECT_TRUE(*quick == generalRead(body));
    }
    const auto escaped = wire::readTableAnswer(plain[2]);
    EXPECT_EQ(escaped->value(0, 0).toString(), u"a\"b\\c/\né😀"_s);
    EXPECT_FALSE(escaped->columns[0].nullable);
    const auto raw = wire::readTableAnswer(plain[10]);
    EXPECT_EQ(raw->value(0, 0).toString(), u"ř€😀"_s);
    EXPECT_EQ(raw->value(1, 0).toString(), u"abcdefgh€😀ijklmnopř"_s);
    EXPECT_TRUE(raw->value(2, 0).isValid() && raw->value(2, 0).toString().isEmpty());
    EXPECT_EQ(raw->value(0, 1).toByteArray(), QByteArray("ř€😀"));
}

// Anything else goes to the general reader, which reads it or names the fault.
TEST(MethodWire, TheQuickTableReaderLeavesTheRestToTheGeneralReader)
{
    for (const char* body : other) {
        SCOPED_TRACE(body);
        EXPECT_FALSE(wire::readTableAnswer(body).has_value());
    }
    const auto json = std::get<ResultTable>(wire::decodeAnswer(other[0], false, ResultKind::Table));
    EXPECT_EQ(json.value(0, 0).toString(), uR"({"a":1})"_s);
    EXPECT_THROW(wire::decodeAnswer(other[3], false, ResultKind::Table), ServerError);
}

// The check alone (no room given) holds bytes to the same strict rules as the decoding: the
// server writes every text of an answer after it. Cases by the UTF-8 definition, each also past
// a run of ASCII long enough for the vectorised steps.
TEST(MethodWire, Utf8CheckAndDecodingAgree)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool utf8;
    };
    const Case cases[] = {
        { "Czech", "P\xc5\x99\xc3\xadli\xc5\xa1 \xc5\xbelu\xc5\xa5ou\xc4\x8dk\xc3\xbd", true },
        { "four bytes", "\xf0\x9f\x98\x80", true },
        { "last code point", "\xf4\x8f\xbf\xbf", true },
        { "zero byte", std::string("a\0b", 3), true },
        { "overlong slash", "\xc0\xaf", false },
        { "overlong three bytes", "\xe0\x80\xaf", false },
        { "surrogate", "\xed\xa0\x80", false },
        { "past U+10FFFF", "\xf4\x90\x80\x80", false },
        { "cut short", "\xe2\x82", false },
        { "lone continuation", "\x80", false },
        { "bad second byte", "\xc3\x28", false },
    };
    for (const Case& c : cases) {
        for (const std::string& prefix : { std::string(), std::string(40, 'x') }) {
            const std::string bytes = prefix + c.bytes;
            SCOPED_TRACE(std::string(c.name) + (prefix.empty() ? "" : " after ASCII"));
            std::vector<char16_t> units(bytes.size() + 16);
            EXPECT_EQ(wire::decodeUtf8(bytes) >= 0, c.utf8);
            EXPECT_EQ(wire::decodeUtf8(bytes, units.data()) >= 0, c.utf8);
        }
    }
}

// Calls are written without the JSON writer for numbers, flags and texts: byte for byte what it
// writes, escapes and all.
TEST(MethodWire, ACallIsWrittenAsTheJsonWriterWritesIt)
{
    using Json = nlohmann::ordered_json;
    const std::vector<std::pair<std::vector<MethodValue>, Json>> calls = {
        { {}, Json::array() },
        { { qint32(26), qint32(-25), u"DEFAULT"_s }, Json::array({ 26, -25, "DEFAULT" }) },
        { { qint64(9007199254740993), qint64(-9223372036854775807 - 1), true, false, NoValue {} },
            Json::array({ 9007199254740993, -9223372036854775807 - 1, true, false, nullptr }) },
        { { u""_s, u"a\"b\\c/d"_s, u"\b\f\n\r\t"_s, QString(QChar(1)) + QChar(0x1f) + QChar(0x7f),
              u"Nádražní ř€😀"_s },
            Json::array({ "", "a\"b\\c/d", "\b\f\n\r\t", "\x01\x1f\x7f", "Nádražní ř€😀" }) },
        { { QByteArray("\x00\xff", 2) }, Json::array({ Json::array({ 0, 255 }) }) },
    };
    for (const auto& [params, list] : calls) {
        Json body = Json::object();
        body["_parameters"] = list;
        EXPECT_EQ(wire::encodeCall(params), body.dump());
    }
}

// Texts are widened sixteen bytes at a time, with their two-byte characters: Czech letters and
// broken UTF-8 at every place against those steps read as the general reader reads them, or
// refused.
TEST(MethodWire, TextsAreReadAsTheGeneralReaderAtEveryPlaceOfAStep)
{
    const auto page = [](const std::string& text) {
        return R"({"result":[{"table":[["T",26,0,0,0,99]],"T":[")" + text + R"(","x"]}]})";
    };
    const std::string czech = "Příliš žluťoučký kůň úpěl ďábelské ódy";
    const std::vector<std::string> broken
        = { "\xc3\x28", "\xc0\xaf", "\xc1\xbf", "\x80", "\xc3", "\xe2\x82", "\xed\xa0\x80", "\xc3\xa1\xa1" };
    // Short texts at every place of a step, and long ones at every place near the end of the
    // room the first texts of a column get.
    std::vector<size_t> lengths;
    for (size_t k = 0; k <= 20; ++k)
        lengths.push_back(k);
    for (size_t k = 990; k <= 1050; ++k)
        lengths.push_back(k);
    for (const size_t k : lengths) {
        const std::string prefix(k, 'a');
        for (const std::string& text : { prefix + czech, prefix + czech + "\\n" + czech, prefix + "ž",
                 prefix + "\xe2\x82\xac\xf0\x9f\x98\x80ž" }) {
            SCOPED_TRACE(text);
            const auto quick = wire::readTableAnswer(page(text));
            ASSERT_TRUE(quick.has_value());
            EXPECT_TRUE(*quick == generalRead(page(text)));
        }
        for (const std::string& bad : broken) {
            for (const std::string& text : { prefix + bad, prefix + bad + czech, prefix + "ř" + bad + "ř" }) {
                SCOPED_TRACE(text);
                EXPECT_FALSE(wire::readTableAnswer(page(text)).has_value());
            }
        }
    }
}

namespace {

// The answer's last result as a table by the tree reader, the one the client used to read every
// answer with; nothing where it refuses.
std::optional<ResultTable> treeRead(const std::string& body)
{
    const auto j = nlohmann::ordered_json::parse(body, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("result") || !j["result"].is_array()
        || j["result"].empty())
        return std::nullopt;
    try {
        return ResultTable::fromWire(j["result"].back());
    } catch (const ResultTableError&) {
        return std::nullopt;
    }
}

std::optional<MethodValue> streamedRead(const std::string& body, ResultKind kind)
{
    try {
        return wire::readAnswerStreamed(body, kind);
    } catch (const ServerError& e) {
        EXPECT_EQ(e.code(), 0);
        return std::nullopt;
    }
}

} // namespace

// Answers of any size are read event by event; each reads as the tree of the whole answer did.
TEST(MethodWire, TheStreamedReaderReadsAsTheTreeReader)
{
    std::vector<std::string> bodies(std::begin(plain), std::end(plain));
    bodies.insert(bodies.end(), std::begin(other), std::end(other));
    for (const char* body :
        {
            // the last of equal names counts, at every level
            R"({"result":[{"table":[]}],"result":[1,{"table":[["A",6,0,0,0,0]],"A":[5]}]})",
            R"({"result":[{"table":[["A",6,0,0,0,0]],"A":[1]}],"result":7})",
            R"({"result":[{"table":[["A",6,0,0,0,0]],"table":[["B",26,0,0,0,0]],"A":[1],"B":["b"]}]})",
            R"({"result":[{"table":[["A",6,0,0,0,0]],"A":[1,2],"A":[3]}]})",
            R"({"result":[{"table":[["A",6,0,0,0,0]],"A":[1,2],"A":4}]})",
            // the descriptors after the columns, a column named like them, one name twice
            R"({"x":[{"table":1}],"result":[{"A":[1,null],"table":[["A",5,0,0,0,0,0,0,false]]}]})",
            R"({"result":[{"table":[["table",37,0,0,0,0]]}]})",
            R"({"result":[{"table":[["A",6,0,0,0,0],["A",7,1,0,0,0]],"A":[1,2.0]}]})",
            // JSON cells of every shape, blobs of every shape
            R"({"result":[{"table":[["J",37,0,0,0,0]],"J":[{"a":[1,{"b":null}],"a":2},[],"s",1.5,null,true]}]})",
            R"({"result":[{"table":[["B",33,0,0,0,0]],"B":[[],[0,255],"xy",null]}]})",
            R"({"result":[{"table":[["B",33,0,0,0,0]],"B":[[1,[2]]]}]})",
            R"({"result":[{"table":[["B",33,0,0,0,0]],"B":[[1,-1]]}]})",
            R"({"result":[{"table":[["B",33,0,0,0,0]],"B":[{}]}]})",
            R"({"result":[{"table":[["A",6,0,0,0,0]],"A":[[1]]}]})",
            // descriptors short, odd, or with items that are themselves containers
            R"({"result":[{"table":[["A",6,0,0,0]],"A":[1]}]})",
            R"({"result":[{"table":[["A",6,[0],{},1,2,3,4,[true]]],"A":[1]}]})",
            R"({"result":[{"table":[["A",6,0,0,0,0,0,0,true,[1]]],"A":[1]}]})",
            R"({"result":[{"table":[[1,6,0,0,0,0]],"1":[1]}]})",
            R"({"result":[{"table":[["A",99,0,0,0,0]],"A":["text",null]}]})",
            R"({"result":[{"table":[["A",99,0,0,0,0]],"A":[1]}]})",
            R"({"result":[{"table":[1]}]})",
            R"({"result":[{"table":{}}]})",
            R"({"result":[[{"table":[]}]]})",
            R"({"result":[]})",
            R"([{"result":[{"table":[]}]}])",
            R"({"result":[{"table":[]}]} x)",
            R"({"result":[{"table":[]})",
            // dates at the ends of their form, numbers past 64 bits in a money column
            R"({"result":[{"table":[["D",11,0,0,0,0],["M",25,1,0,2,0]],"D":["0001-01-01 00:00:00.000","9999-12-31 23:59:59.999"],"M":[18446744073709551615,-1e300]}]})",
            R"({"result":[{"table":[["I",18,0,0,0,0]],"I":[18446744073709551615,9.3e18,-9.1e18]}]})",
        })
        bodies.emplace_back(body);
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body);
        const std::optional<ResultTable> tree = treeRead(body);
        const std::optional<MethodValue> streamed = streamedRead(body, ResultKind::Table);
        ASSERT_EQ(streamed.has_value(), tree.has_value());
        if (tree)
            EXPECT_TRUE(std::get<ResultTable>(*streamed) == *tree);
    }
}

// A stream and a JSON value, each the last result: by hand, as the wire's form says.
TEST(MethodWire, TheStreamedReaderTakesTheLastStreamAndJsonValue)
{
    const struct {
        const char* body;
        std::optional<QByteArray> bytes;
    } streams[] = {
        { R"({"result":[[0,1,255]]})", QByteArray("\x00\x01\xff", 3) },
        { R"({"result":[[9],[]]})", QByteArray() },
        { R"({"result":[[7]],"result":[1,[2,3]]})", QByteArray("\x02\x03", 2) },
        { R"({"result":[[1,256]]})", std::nullopt },
        { R"({"result":[[1,-1]]})", std::nullopt },
        { R"({"result":[[1,[2]]]})", std::nullopt },
        { R"({"result":[[1,2.0]]})", std::nullopt },
        { R"({"result":[[1,2],5]})", std::nullopt },
        { R"({"result":["AAE="]})", std::nullopt },
    };
    for (const auto& c : streams) {
        SCOPED_TRACE(c.body);
        const std::optional<MethodValue> v = streamedRead(c.body, ResultKind::Stream);
        ASSERT_EQ(v.has_value(), c.bytes.has_value());
        if (v)
            EXPECT_EQ(std::get<QByteArray>(*v), *c.bytes);
    }
    using Json = nlohmann::ordered_json;
    const struct {
        const char* body;
        const char* json; // as dumped
    } values[] = {
        { R"({"result":[1,{"b":[1,{"c":null}],"a":2,"b":3}]})", R"({"b":3,"a":2})" },
        { R"({"result":[{"x":1},[true,"s",-0.5]]})", R"([true,"s",-0.5])" },
        { R"({"result":[{"x":1},"text"]})", R"("text")" },
        { R"({"result":[{"x":1},null]})", "null" },
    };
    for (const auto& c : values) {
        SCOPED_TRACE(c.body);
        const std::optional<MethodValue> v = streamedRead(c.body, ResultKind::Json);
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(std::get<Json>(*v).dump(), c.json);
    }
}
