#include "platform/JsonDepth.h"
#include "platform/MethodWire.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

std::string nested(int depth, const std::string& inner = "1")
{
    return std::string(size_t(depth), '[') + inner + std::string(size_t(depth), ']');
}

} // namespace

TEST(JsonDepth, CountsBracketsOutsideStringsOnly)
{
    struct Case {
        std::string text;
        int maxDepth;
        bool within;
    };
    const Case cases[] = {
        { "", 1, true },
        { "1", 0, true },
        { "[]", 1, true },
        { "[[]]", 1, false },
        { R"({"a":[{"b":1}]})", 3, true },
        { R"({"a":[{"b":1}]})", 2, false },
        // Brackets inside strings are text, also after an escaped quote or backslash.
        { R"(["[[[[", "{{{{"])", 1, true },
        { R"(["\"[[[[", "\\", "]"])", 1, true },
        { R"(["\\"[[])", 1, false },
        // Siblings do not add up.
        { "[[],[],[],[]]", 2, true },
        { nested(64), wire::MaxJsonDepth, true },
        { nested(65), wire::MaxJsonDepth, false },
        { "[" + nested(200000), wire::MaxJsonDepth, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(wire::jsonDepthWithin(c.text, c.maxDepth), c.within) << c.text.substr(0, 60);
}

// A hostile server or anyone on a plain-http path must not crash a reader: every kind of answer,
// errors and call bodies are refused as unreadable.
TEST(JsonDepth, EveryReaderRefusesAnAnswerNestedTooDeep)
{
    const std::string deepValue = nested(100000);
    const std::string answer = R"({"result":[)" + deepValue + "]}";
    for (ResultKind kind : { ResultKind::None, ResultKind::Table, ResultKind::Json, ResultKind::Object,
             ResultKind::Text, ResultKind::Stream }) {
        try {
            wire::decodeAnswer(answer, false, kind);
            ADD_FAILURE() << "kind " << int(kind) << " read a deep answer";
        } catch (const ServerError& e) {
            EXPECT_EQ(e.code(), 0);
        }
    }
    const ServerError error = wire::decodeError(500, R"({"error":"x","code":5,"more":)" + deepValue + "}");
    EXPECT_EQ(error.code(), 0);
    EXPECT_THROW(wire::decodeCall(R"({"_parameters":[)" + deepValue + "]}"), ServerError);

    // Within the bound the same readers still read.
    const std::string fine = R"({"result":[)" + nested(60) + "]}";
    EXPECT_NO_THROW(wire::decodeAnswer(fine, false, ResultKind::Json));
}

// A table answer with a member the table does not name: read while the whole text stays within
// the bound, refused as unreadable one level deeper (the answer's object, its result list and
// the table's object count too), and never a stack overflow far deeper.
TEST(JsonDepth, TableAnswerWithADeepExtraMember)
{
    const auto answer = [](int memberDepth) {
        return R"({"result":[{"table":[["ID",18,0,0,0,8]],"ID":[7],"EXTRA":)" + nested(memberDepth) + "}]}";
    };
    const MethodValue read = wire::decodeAnswer(answer(wire::MaxJsonDepth - 3), false, ResultKind::Table);
    const ResultTable& table = std::get<ResultTable>(read);
    ASSERT_EQ(table.rowCount(), 1);
    EXPECT_EQ(table.value(0, 0).toLongLong(), 7);
    for (const int depth : { wire::MaxJsonDepth - 2, 200000 }) {
        try {
            wire::decodeAnswer(answer(depth), false, ResultKind::Table);
            ADD_FAILURE() << "read a table " << depth << " levels deep";
        } catch (const ServerError& e) {
            EXPECT_EQ(e.code(), 0);
        }
    }
}
