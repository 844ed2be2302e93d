#include "app/SessionFakes.h"
#include "platform/MessageBoxes.h"
#include "platform/MethodWire.h"
#include "platform/ServerMethodClient.h"
#include "server/JsonCodec.h"
#include "server/u_ServerClass.h"
#include "server/u_globalRecord.h"
#include "toolkit/u_RegisterErrors.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <optional>

using namespace Qt::StringLiterals;

using namespace platform;

namespace {

// Words the readers' and the JSON library's own texts are made of; none is a Czech word.
const QStringList englishWords = { u"the"_s, u"is"_s, u"has"_s, u"no"_s, u"not"_s, u"of"_s, u"at"_s, u"an"_s,
    u"and"_s, u"or"_s, u"column"_s, u"columns"_s, u"value"_s, u"values"_s, u"unexpected"_s, u"malformed"_s,
    u"member"_s, u"table"_s, u"descriptor"_s, u"row"_s, u"rows"_s, u"count"_s, u"another"_s, u"byte"_s,
    u"blob"_s, u"expected"_s, u"found"_s, u"parse"_s, u"error"_s, u"syntax"_s, u"while"_s, u"parsing"_s,
    u"literal"_s, u"invalid"_s, u"string"_s, u"number"_s, u"object"_s, u"array"_s, u"type"_s, u"field"_s,
    u"missing"_s, u"unknown"_s, u"record"_s, u"line"_s, u"nul"_s, u"holds"_s, u"integer"_s, u"range"_s,
    u"end"_s, u"input"_s, u"last"_s, u"read"_s, u"token"_s, u"exception"_s };

// What the user reads of a server error: the text after the first colon.
QString shownPart(const ServerError& e)
{
    const QString message = e.message();
    return message.mid(message.indexOf(u':') + 1).trimmed();
}

// The English words of the text, joined for a failure's message; empty when there is none.
QString englishIn(const QString& text)
{
    QStringList found;
    static const QRegularExpression word(u"\\p{L}+"_s);
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QString w = it.next().captured();
        if (englishWords.contains(w, Qt::CaseInsensitive))
            found << w;
    }
    return found.join(u' ');
}

std::optional<ServerError> refusal(const std::function<void()>& read)
{
    try {
        read();
    } catch (const ServerError& e) {
        return e;
    }
    return std::nullopt;
}

struct Malformed {
    const char* body;
    ResultKind kind;
    std::vector<QString> detail; // what the log must name: the column, the value
};

// Answers that do not hold what the call answers, each at a different check of the readers.
const Malformed malformed[] = {
    { R"({"result":[{"table":[["ID",18,0,0,0,8]],"ID":["x"]}]})", ResultKind::Table,
        { u"ID"_s, u"\"x\""_s } },
    { R"({"result":[{"table":[["ID",18,0,0,0,8]],"ID":[1.5]}]})", ResultKind::Table, { u"ID"_s, u"1.5"_s } },
    { R"({"result":[{"table":[["F",7,0,0,0,0]],"F":[true]}]})", ResultKind::Table, { u"F"_s, u"true"_s } },
    { R"({"result":[{"table":[["D",11,0,0,0,0]],"D":["2024-13-01"]}]})", ResultKind::Table,
        { u"D"_s, u"2024-13-01"_s } },
    { R"({"result":[{"table":[["A",6,0,0,0,0]],"A":[[1]]}]})", ResultKind::Table, { u"A"_s } },
    { R"({"result":[{"table":[["B",33,0,0,0,0]],"B":[[1,300]]}]})", ResultKind::Table, { u"B"_s } },
    { R"({"result":[{"table":[["B",33,0,0,0,0]],"B":[[1,[2]]]}]})", ResultKind::Table, { u"B"_s } },
    { R"({"result":[{"table":[["ID",18,0,0,0]],"ID":[1]}]})", ResultKind::Table, {} },
    { R"({"result":[{"table":[[1,18,0,0,0,0]]}]})", ResultKind::Table, {} },
    { R"({"result":[{"table":[["NAME",26,0,0,0,20]]}]})", ResultKind::Table, { u"NAME"_s } },
    { R"({"result":[{"table":[["A",6,0,0,0,0],["B",6,1,0,0,0]],"A":[1],"B":[]}]})", ResultKind::Table,
        { u"B"_s } },
    { R"({"result":[5]})", ResultKind::Table, {} },
    { R"({"result":[{"rows":[]}]})", ResultKind::Table, {} },
    { R"({"result":[{"table":[]}] x)", ResultKind::Table, {} },
    { R"({"result":[1)", ResultKind::Json, {} },
    { R"({"result":[[1,256]]})", ResultKind::Stream, {} },
    { R"({"result":["AAE="]})", ResultKind::Stream, {} },
    { R"({"result":["12"]})", ResultKind::Int64, { u"\"12\""_s } },
    { R"({"result":[1.5]})", ResultKind::Int64, { u"1.5"_s } },
    { R"({"result":[18446744073709551615]})", ResultKind::Int64, { u"18446744073709551615"_s } },
    { R"({"result":[5]})", ResultKind::Text, { u"5"_s } },
    { R"({"result":[1]})", ResultKind::Boolean, { u"1"_s } },
    { R"({"result":["2024-02-30 10:00:00.000"]})", ResultKind::DateTime, { u"2024-02-30 10:00:00.000"_s } },
    { R"({"result":[20240101]})", ResultKind::DateTime, { u"20240101"_s } },
    { R"({"result":[[1]]})", ResultKind::Object, { u"[1]"_s } },
    { R"({"result":{}})", ResultKind::Json, {} },
    { R"({"result":[]})", ResultKind::Text, {} },
};

} // namespace

// Every refusal of a malformed answer reads in Czech; what is wrong in it, down to the column and
// the value, is in the text that goes to the log.
TEST(AnswerTexts, AMalformedAnswerIsRefusedInCzechWithTheDetailForTheLog)
{
    for (const Malformed& c : malformed) {
        SCOPED_TRACE(c.body);
        const auto e = refusal([&] { wire::decodeAnswer(c.body, false, c.kind); });
        ASSERT_TRUE(e.has_value()) << "read";
        EXPECT_EQ(e->code(), ServerError::NoConnection);
        const QString shown = shownPart(*e);
        EXPECT_TRUE(shown.startsWith(u"odpověď serveru nelze přečíst ("_s)) << shown.toStdString();
        EXPECT_EQ(englishIn(shown).toStdString(), "") << shown.toStdString();
        for (const QString& part : c.detail) {
            EXPECT_TRUE(e->logText().contains(part))
                << part.toStdString() << " not in " << e->logText().toStdString();
            EXPECT_TRUE(e->detail().contains(part)) << part.toStdString();
        }
        EXPECT_TRUE(e->logText().startsWith(e->message()));
    }
}

// A record the server answers in a form its class does not read: the class and the field go to
// the log, the user reads Czech.
TEST(AnswerTexts, ARecordOfTheWrongFormIsRefusedInCzech)
{
    using Record = ResultOf<std::unique_ptr<TResultRecord>>;
    for (const char* record : {
             R"({"type":"u_globalRecord.TResultRecord","id":1,"fields":{"ID":"x","Position":1}})",
             R"({"type":"u_globalRecord.TResultRecord","id":1,"fields":{"ID":1}})",
             R"({"type":"u_globalRecord.TUserInfo","id":1,"fields":{"IDAuth":1,"FullName":"x"}})",
         }) {
        SCOPED_TRACE(record);
        const auto e = refusal([&] { Record::take(nlohmann::ordered_json::parse(record)); });
        ASSERT_TRUE(e.has_value());
        const QString shown = shownPart(*e);
        EXPECT_EQ(englishIn(shown).toStdString(), "") << shown.toStdString();
        EXPECT_TRUE(e->detail().contains(u"TResultRecord"_s)) << e->detail().toStdString();
    }
    const auto field = refusal([] {
        Record::take(nlohmann::ordered_json::parse(
            R"({"type":"u_globalRecord.TResultRecord","id":1,"fields":{"ID":"x","Position":1}})"));
    });
    EXPECT_TRUE(field->detail().contains(u"ID"_s));
}

// Through a register's error rule: the box shows the Czech text, the log keeps the detail.
TEST(AnswerTexts, ARegisterShowsTheCzechTextAndLogsTheDetail)
{
    TestSession app;
    MessageBoxes::reset();
    MessageBoxes::clearShown();
    const bool ran = registers::guarded(app, nullptr, u"LoadList"_s, [] {
        wire::decodeAnswer(
            R"({"result":[{"table":[["STATE",26,0,0,0,1]],"STATE":[7]}]})", false, ResultKind::Table);
    });
    EXPECT_FALSE(ran);
    const QList<MessageBoxes::Shown> shown = MessageBoxes::shown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(englishIn(shown[0].text).toStdString(), "") << shown[0].text.toStdString();
    EXPECT_FALSE(shown[0].text.contains(u"STATE"_s));
    ASSERT_EQ(app.log.size(), 1u);
    EXPECT_EQ(app.log[0].function, u"LoadList"_s);
    EXPECT_TRUE(app.log[0].message.contains(u"STATE"_s)) << app.log[0].message.toStdString();
    EXPECT_TRUE(app.log[0].message.contains(u"7"_s));
    MessageBoxes::clearShown();

    // Where a window shows a server error without logging it, an unreadable answer's detail is
    // still logged, and a refusal in the server's own words is not.
    app.log.clear();
    const auto unreadable = refusal([] {
        wire::decodeAnswer(
            R"({"result":[{"table":[["STATE",26,0,0,0,1]],"STATE":[7]}]})", false, ResultKind::Table);
    });
    app.AddToLogAnswerDetail(nullptr, u"Execute"_s, *unreadable);
    app.AddToLogAnswerDetail(nullptr, u"Execute"_s, ServerError(7, u"Projekt: Projekt je uzamčen."_s));
    ASSERT_EQ(app.log.size(), 1u);
    EXPECT_TRUE(app.log[0].message.contains(u"STATE"_s)) << app.log[0].message.toStdString();
}

namespace {

// A valid answer of each kind, as the servers write it, and the same with something after it.
struct Answer {
    const char* body;
    ResultKind kind;
};
const Answer wellFormed[] = {
    // the plain page form the quick table reader takes, and one it leaves to the general reader
    { R"({"result":[{"table":[["ID",18,0,0,0,8]],"ID":[1]}]})", ResultKind::Table },
    { R"({"result":[{"table":[["J",37,0,0,0,0]],"J":[{"a":1}]}]})", ResultKind::Table },
    { R"({"result":[1]})", ResultKind::Json },
    { R"({"result":[{"type":"x"}]})", ResultKind::Object },
    { R"({"result":[[1,2]]})", ResultKind::Stream },
    { R"({"result":[1]})", ResultKind::Int64 },
    { R"({"result":["a"]})", ResultKind::Text },
    { R"({"result":[true]})", ResultKind::Boolean },
    { R"({"result":["2024-01-02 03:04:05.006"]})", ResultKind::DateTime },
    { R"({"result":[]})", ResultKind::None },
};

} // namespace

// An answer is its JSON to the last byte, as the server reads a call: a NUL after it, which the
// JSON library takes for the end of a C string, does not hide a second answer, nor anything else.
TEST(AnswerTexts, AnythingAfterTheJsonIsRefusedOnEveryReaderPath)
{
    using namespace std::string_literals;
    for (const Answer& a : wellFormed) {
        SCOPED_TRACE(a.body);
        const std::string body = a.body;
        EXPECT_NO_THROW(wire::decodeAnswer(body, false, a.kind));
        EXPECT_NO_THROW(wire::decodeAnswer(body + " \r\n\t", false, a.kind)) << "white space ends JSON";
        for (const std::string& after :
            { "\0"s, "\0{\"result\":[2]}"s, "\0 "s, " \0"s, "{\"result\":[2]}"s, " x"s, "\0\0"s, ","s }) {
            SCOPED_TRACE(testing::PrintToString(after));
            const auto e = refusal([&] { wire::decodeAnswer(body + after, false, a.kind); });
            ASSERT_TRUE(e.has_value()) << "read with something after it";
            EXPECT_EQ(englishIn(shownPart(*e)).toStdString(), "");
        }
        const std::string before = "\0"s + body;
        EXPECT_TRUE(refusal([&] { wire::decodeAnswer(before, false, a.kind); }).has_value());
    }
    // The NUL of the issue's answer: the 1 before it is not taken.
    const std::string two = "{\"result\":[1]}\0{\"result\":[2]}"s;
    EXPECT_TRUE(refusal([&] { wire::decodeAnswer(two, false, ResultKind::Int64); }).has_value());
    EXPECT_TRUE(
        refusal([&] { wire::decodeAnswer("{\"result\":[\"a\0b\"]}"s, false, ResultKind::Text); }).has_value())
        << "a raw NUL inside a string";

    // A server error's body: one with a NUL is no error body, whatever it holds before it.
    const ServerError error = wire::decodeError(500, "{\"error\":\"Chyba\",\"code\":7}\0x"s);
    EXPECT_EQ(error.code(), ServerError::NoConnection);
    EXPECT_EQ(wire::decodeError(500, R"({"error":"Chyba","code":7})").code(), 7);

    // A call's body, as the in-process server reads it.
    EXPECT_NO_THROW(wire::decodeCall(R"({"_parameters":[1]})"));
    EXPECT_THROW(wire::decodeCall("{\"_parameters\":[1]}\0{\"_parameters\":[2]}"s), ServerError);

    // A record's JSON, as the record classes read it.
    EXPECT_NO_THROW(wire::parse(R"({"a":1})"));
    EXPECT_THROW(wire::parse("{\"a\":1}\0{\"a\":2}"s), ConversionError);
}
